// NutHost: what a NUT session needs from the rest of the service, and the
// settings it runs on.
//
// A session is platform-free and owns no socket: the listener feeds it the
// bytes a client sent and sends back what it answers. Everything it learns
// about the UPS comes from a snapshot the host copies (NutSnapshot), and
// everything it asks of the service goes out through NutHost: a command for
// the UPS, a forced shutdown, the count of logins, a failed password. None of
// these calls may wait for the UPS: the host posts a command and returns.
#pragma once

#include "upslib/protocol/NBState.h"

#include <cstdint>
#include <string>
#include <vector>

namespace nut {

// The UPS as the service sees it at one moment.
struct NutSnapshot {
    bool haveUps = false; // a UPS driver runs
    bool link = false;    // the UPS answers; values are stale without it
    bool onBattery = false;
    bool forcedShutdown = false; // the service told its clients to shut down
    int lowBatteryLevel = 10;    // percent, the service's low-battery setting
    NBState state{};
    uint32_t statusBits = 0;
    uint16_t faultBits = 0;
};

// What a user may do. Monitor: LOGIN and every read. Admin: also PRIMARY
// (MASTER), FSD and INSTCMD.
enum class Role { Monitor, Admin };

struct NutUser {
    std::string name;
    std::string password;
    Role role = Role::Monitor;
};

struct NutConfig {
    std::string upsName = "ups";
    std::string upsDescription = "UPS";
    std::string serverVersion; // VER's answer
    std::string manufacturer;  // device.mfr
    std::vector<NutUser> users;
};

// The instant commands a session passes on.
enum class NutCommand {
    BatteryTest,     // test.battery.start
    ShutdownReturn,  // shutdown.return: off now, on again when the mains is back
    ShutdownStayOff, // shutdown.stayoff: off now, stays off
    LoadOffDelay,    // load.off.delay: off after `seconds`
};

class NutHost {
public:
    virtual ~NutHost() = default;
    virtual NutSnapshot Snapshot() = 0;
    // Posts the command to the UPS loop; false when it cannot take it (no
    // UPS). user: who asked, for the log.
    virtual bool PostCommand(NutCommand command, int seconds, const std::string& user) = 0;
    // FSD from a NUT primary: the service shuts its clients down as for a
    // command.
    virtual void ForcedShutdown(const std::string& user) = 0;
    // Sessions logged in to the UPS (LOGIN) come and go.
    virtual void LoginStarted(const std::string& peer) = 0;
    virtual void LoginEnded(const std::string& peer) = 0;
    virtual int LoginCount() = 0;
    // Addresses of the sessions logged in (LIST CLIENT).
    virtual std::vector<std::string> LoggedInPeers() = 0;
    // Password attempts: false while the peer must wait after failures
    // (the session then refuses without checking); every failure reported.
    virtual bool PasswordAttemptAllowed(const std::string& peer) = 0;
    virtual void PasswordFailed(const std::string& peer) = 0;
};

} // namespace nut
