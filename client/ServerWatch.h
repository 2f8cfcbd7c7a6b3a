// ServerWatch: what the client knows of the power while it cannot hear
// the server
//
// The monitoring service is the client's only view of the UPS. This keeps
// the server's last word on the mains (ONBATTERY, MAINSBACK, STATE
// onbattery=) and the state of the connection, and answers two questions:
//
// - When must the client act on its own? A server that goes away while the
//   mains are out may never come back to ask for the shutdown (its own
//   computer lost power, the network between went down with the mains).
//   After LostWaitSeconds without an authenticated connection, or sooner
//   when the autonomy the server announced runs out first (but never before
//   MinLostWaitSeconds, time enough for a service that restarts), the
//   client starts its shutdown sequence itself. Mains back, or a new
//   connection, withdraws the deadline.
// - Did the server drop a shutdown while we were away? On every new
//   connection the server sends a pending SHUTDOWN right after the
//   handshake, before its first STATE; a first STATE without one means
//   nothing is pending, so a sequence still running here (its CANCEL was
//   missed, or it was the client's own) is cancelled.
//
// Clock-driven and without system calls, like ShutdownSequence.
#pragma once

#include <cstdint>
#include <string>

class ServerWatch {
public:
    static constexpr int LostWaitSeconds = 30;
    static constexpr int MinLostWaitSeconds = 15;
    /// On battery a silent connection is probed with PING after this
    /// many seconds and given up after SilentOnBatterySeconds.
    static constexpr int PingAfterSeconds = 10;
    static constexpr int SilentOnBatterySeconds = 30;

    /// A connection finished its handshake.
    void Authenticated(int64_t nowMs);
    /// The connection is lost (or a connection attempt failed while there
    /// was none).
    void Lost(int64_t nowMs);
    /// An event of the connection. autonomy: ONBATTERY's seconds, -1 when
    /// not given.
    void Event(const std::string& kind, int autonomy, int64_t nowMs);
    /// A STATE line; onBattery its value ("1", "0", anything else: not
    /// known, the last word stands). true on the connection's first STATE
    /// when no SHUTDOWN came before it: the server has nothing pending.
    bool State(const std::string& onBattery, int64_t nowMs);
    /// Forgets the power's state (after the computer resumed from
    /// hibernation: the world went on meanwhile).
    void Forget() { *this = ServerWatch(); }

    bool OnBattery() const { return onBattery_; }
    /// When the client is to start its shutdown on its own; INT64_MAX when
    /// it is not.
    int64_t AloneAt() const;

private:
    bool connected_ = false, onBattery_ = false, stateSeen_ = false, shutdownSeen_ = false;
    int64_t lostAt_ = 0, batterySince_ = 0;
    int autonomy_ = -1;
};
