// Policy: what the monitoring service decides, as a state machine
//
// The service's loop feeds the policy with what it read from the UPS and
// with the clock (a monotonic millisecond count and the local calendar time
// of the schedule lists); the policy answers with actions for the loop to
// carry out: events for the shutdown clients, event-log entries, UPS
// commands, the local computer's shutdown, the next full-discharge time to
// store. It reads no clock, touches no file and calls nothing, so every rule
// below is tested on the host with a table of cases.
//
// Phases (docs/service.md has the diagram):
//   Normal       mains present (or nothing known yet)
//   OnBattery    mains lost: the autonomy clock runs from the loss; the
//                low-battery clock runs while the charge is at or below the
//                low-battery level
//   ShuttingDown clients and the local computer were told; the UPS is
//                switched off when the time allowed for the shutdown has
//                passed (when the settings say so, and always for the
//                calendar). Mains back before that cancels an autonomy or
//                low-battery shutdown.
//   UpsOff       the UPS was commanded off; back to Normal once its output
//                was seen off and then on again with mains present (or when
//                it never went off within a minute).
// Beside the phases: the link to the UPS (lost / back), the power-off
// times of the calendar, the full battery discharge every N days, and a
// battery test in progress (started by the discharge or on request).
#pragma once

#include "netproto/Message.h"

#include <cstdint>
#include <string>
#include <vector>

namespace upssrv {

enum class Reason { None = 0, Autonomy = 1, LowBattery = 2, Scheduled = 3, Local = 4, Command = 5 };
/// The protocol's name of a reason ("autonomy", ...); "" for None.
const char* ReasonName(Reason why);

/// Event-log codes (docs/service.md).
enum LogCode {
    LogLinkLost = 1,
    LogLinkBack = 2,
    LogMainsLost = 3,
    LogMainsBack = 4,
    LogLowBattery = 5,
    LogShutdownStarted = 6,
    LogShutdownCancelled = 7,
    LogUpsCommand = 8,
    LogSettingsReloaded = 9,
    LogTestStarted = 10,
    LogTestResult = 11,
    LogServiceStarted = 12,
    LogServiceStopped = 13,
    LogClientRefused = 14,
};

/// UPS commands as logged (event 8's value).
enum class Command { Shutdown = 1, PowerOn = 2, Discharge = 3 };

struct PolicySettings {
    uint32_t AutonomyMs = 5 * 60000;
    uint32_t LowBatteryTimeMs = 20000;
    uint32_t LowBatteryLevel = 10;    ///< percent
    bool ShutdownUps = false;         ///< switch the UPS off at a shutdown
    bool StandBy = false;             ///< partial (stand-by) instead of full
    int32_t ShutdownTime = 120;       ///< seconds allowed for the shutdown
    int32_t NextDischarge = 0;        ///< local calendar time; 0 or less: none
    uint32_t DischargeInterval = 120; ///< days
    std::vector<int32_t> PowerOff;    ///< calendar power-off times
    std::vector<int32_t> PowerOn;     ///< calendar power-on times
};

/// One reading of the UPS.
struct Reading {
    bool Link = false;        ///< the driver talks to the UPS
    bool OnBattery = false;   ///< mains absent (decoded state)
    bool OutputOff = false;   ///< the UPS's output is off or in stand-by
    bool TestRunning = false; ///< the UPS reports a battery test
    /// Mains state and measurements mean something (not so while the UPS
    /// stands by: it then reports every input absent and every value 0).
    bool Valid = true;
    float Charge = 0, Load = 0, InputVoltage = 0, OutputVoltage = 0, Temperature = 0;
};

enum class ActionKind {
    Event,              ///< Name + Values to every client
    Log,                ///< Code, Value, Text to the event log
    UpsShutdown,        ///< ShutdownNoBreak(Seconds, Option: 1 stand-by)
    UpsPowerOn,         ///< ProgPowerOn(Seconds, Option)
    UpsDischarge,       ///< DischargeBattery
    LocalShutdown,      ///< shut this computer down (Why)
    LocalAbort,         ///< abort that shutdown (mains came back)
    StoreNextDischarge, ///< Time: the next full-discharge time to store
    TestResult,         ///< Value 1 passed / 0 failed, Text: why
};

struct Action {
    ActionKind Kind = ActionKind::Log;
    std::string Name;
    netproto::NamedValues Values;
    int Code = 0, Value = 0, Seconds = 0, Option = 0;
    int32_t Time = 0;
    Reason Why = Reason::None;
    std::string Text;
};

using Actions = std::vector<Action>;

class Policy {
public:
    enum class Phase { Normal, OnBattery, ShuttingDown, UpsOff };
    enum class TestPhase { Idle, Starting, Running };

    /// How long the link may stay down at start before it counts as lost,
    /// how long a test may take to show, and to run.
    static constexpr int64_t LinkGraceMs = 15000;
    static constexpr int64_t TestStartMs = 15000;
    static constexpr int64_t TestMaxMs = 3 * 3600 * 1000LL;
    static constexpr int64_t UpsOffWaitMs = 60000;
    /// The longest countdown and power-on time the UPS can hold, seconds.
    static constexpr int MaxUpsCountdown = 254;
    static constexpr int64_t MaxUpsTimer = 16777215;

    Policy(const PolicySettings& settings, int64_t nowMs, int32_t localNow);

    /// New settings (a reload); clocks already running keep running.
    void Apply(const PolicySettings& settings);
    const PolicySettings& Settings() const { return Set; }

    /// One reading at nowMs (monotonic) and localNow (calendar seconds).
    Actions Tick(const Reading& r, int64_t nowMs, int32_t localNow);

    /// A shutdown asked for from outside (reason Command or Local). Local:
    /// the local computer is already going down, so the UPS is commanded at
    /// once with the time allowed still to run (when the settings switch it
    /// off at all), and nobody tells the local computer again.
    Actions RequestShutdown(Reason why, int64_t nowMs, int32_t localNow);

    /// A battery test asked for; refused (a failed TestResult) unless the
    /// UPS is on mains, linked, and nothing else is going on.
    Actions RequestBatteryTest(int64_t nowMs);

    /// The loop reports that a UPS command failed.
    Actions CommandFailed(Command command, int64_t nowMs);

    Phase CurrentPhase() const { return Ph; }
    TestPhase CurrentTest() const { return Test; }
    /// The pending shutdown: its reason and the seconds until the UPS
    /// switches off (-1: it does not). false when none is pending.
    bool PendingShutdown(int64_t nowMs, Reason& why, int& left) const;

private:
    void StartShutdown(Reason why, int64_t nowMs, int32_t localNow, Actions& out);
    void SwitchUpsOff(int seconds, int32_t localNow, Actions& out);
    void EndTest(bool passed, const std::string& why, Actions& out);
    bool UpsGoesOff(Reason why) const;

    PolicySettings Set;
    Phase Ph = Phase::Normal;
    int64_t StartMs;
    bool LinkKnown = false, LinkUp = false, LinkLostSaid = false;
    bool Battery = false;
    int64_t BatterySinceMs = 0, LowSinceMs = -1;
    bool LowSaid = false;
    Reason Why = Reason::None;
    int64_t UpsOffAtMs = -1; ///< when the UPS command is due; -1 none
    bool UpsCommanded = false;
    int64_t CommandedAtMs = 0;
    bool SawOutputOff = false;
    int32_t LastLocal;
    TestPhase Test = TestPhase::Idle;
    int64_t TestSinceMs = 0;
    bool TestOutputDropped = false;
};

} // namespace upssrv
