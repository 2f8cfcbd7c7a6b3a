// NutWatch: what the status of a NUT server's UPS means for this computer
//
// The words of ups.status (OL on line, OB on battery, LB low battery, FSD
// the server's primary is shutting everything down, and others this client
// does not act on) become the events the client acts on with its own
// service, so that notices, program and e-mail follow the same rules:
//
//   OB              ONBATTERY  (once, when the UPS goes on battery)
//   OB LB, or FSD   SHUTDOWN reason=lowbattery / reason=fsd  (unless a
//                   shutdown is under way)
//   OL without FSD  MAINSBACK after OB; CANCEL reason=mainsback when a
//                   shutdown is under way
//
// A NUT server's primary that sees OB LB or FSD waits only briefly for its
// secondaries to log out, then shuts itself down and the UPS off: the time
// left is short and not told. SHUTDOWN therefore says left=SwitchOffSeconds,
// the system's time and the cancel countdown, so the final step is taken at
// once (a program's delay is cut) and an OL in the countdown still aborts it.
//
// The first status of a new connection that asks for no shutdown (OB
// alone) cancels one under way, as the service's first STATE does: the
// shutdown the client started on its own while the server was away, or one
// whose OL was missed. OL LB (charging) does nothing; a status with neither OL nor OB (OFF,
// BYPASS alone, empty) changes nothing. The server lost while the last
// status was OB is ServerWatch's: ONBATTERY tells it.
#pragma once

#include "netproto/Message.h"

#include <string>
#include <vector>

/// The words of a ups.status value that matter here.
struct NutPower {
    bool OnLine = false, OnBattery = false, LowBattery = false, ForcedShutdown = false;
};

NutPower ParseNutStatus(const std::string& status);

class NutWatch {
public:
    /// The UPS's time assumed on OB LB or FSD.
    static const int SwitchOffSeconds;

    /// A status came (first: the connection's first). underWay: the
    /// client's shutdown sequence runs (or its final step was taken). The
    /// events to act on, in order.
    void Status(const std::string& status, bool first, bool underWay,
                std::vector<netproto::Event>& out);
    bool OnBattery() const { return onBattery_; }
    /// Forgets the power's state (after a hibernation).
    void Forget() { onBattery_ = false; }

private:
    bool onBattery_ = false;
};
