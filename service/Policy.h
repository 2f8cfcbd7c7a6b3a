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
// Phases (docs/service.md has the diagram and the hazard table):
//   Normal       mains present (or nothing known yet)
//   OnBattery    the UPS runs on battery (mains absent, or the UPS's own
//                on-battery state: a brownout): the autonomy clock runs
//                from the loss; the low-battery clock runs while the battery
//                is low (charge at or below the level, or the UPS's own
//                battery-low indication), with hysteresis; a UPS that goes
//                silent on battery is critical after LinkDeadMs
//   ShuttingDown clients and the local computer were told; the UPS is
//                switched off when the time allowed for the shutdown has
//                passed (when the settings say so, and always for the
//                calendar). Mains back (and steady for CancelSettleMs)
//                before that cancels an autonomy or low-battery shutdown.
//   UpsOff       the UPS was commanded off; everything starts over once its
//                output was seen off and then on again (on mains or on
//                battery), or when it never went off within a minute.
// No power reason shuts anything down before the UPS has been on battery
// for DebounceMs, whatever the autonomy; returns of the mains shorter than
// FlapMs do not restart the autonomy clock.
// Beside the phases: the link to the UPS (lost / back), the power-off
// times of the calendar, the full battery discharge every N days, and a
// battery test in progress (started by the discharge or on request).
#pragma once

#include "netproto/Message.h"

#include <climits>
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
    LogPlanSkipped = 15, ///< a full discharge postponed, a power-off time skipped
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
    uint32_t DischargeInterval = 120; ///< days; 0: no full discharge
    bool DischargeEnabled = true;     ///< option FULLDISCHARGE
    std::vector<int32_t> PowerOff;    ///< calendar power-off times
    std::vector<int32_t> PowerOn;     ///< calendar power-on times
};

/// One reading of the UPS.
struct Reading {
    bool Link = false;         ///< the driver talks to the UPS
    bool OnBattery = false;    ///< mains absent (the event bit)
    bool UpsOnBattery = false; ///< the UPS's own on-battery state bit
    bool BatteryLow = false;   ///< the UPS's own battery-low indication
    bool OutputOff = false;    ///< the UPS's output is off or in stand-by
    bool TestRunning = false;  ///< the UPS reports a battery test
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
    StoreOutage,        ///< Value 1: on battery for Seconds so far; 0: mains back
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
    /// No power reason shuts down before this much time on battery.
    static constexpr int64_t DebounceMs = 5000;
    /// A loss this soon after the mains returned continues the outage.
    static constexpr int64_t FlapMs = 60000;
    /// Mains back for this long before a power shutdown is cancelled.
    static constexpr int64_t CancelSettleMs = 3000;
    /// A UPS silent this long while on battery is critical.
    static constexpr int64_t LinkDeadMs = 15000;
    /// Low battery ends only with the charge this many points above the level.
    static constexpr int LowHysteresis = 5;
    /// The lowest low-battery level and time allowed the policy works with.
    static constexpr int MinLowBatteryLevel = 5;
    static constexpr int MinShutdownTime = 30;
    /// After a power shutdown the UPS is programmed to come back on this
    /// long after its countdown, once the mains are usable.
    static constexpr int PowerOnAfter = 30;
    /// Full discharge only at this charge and this long after an outage.
    static constexpr int DischargeMinCharge = 95;
    static constexpr int64_t DischargeStableMs = 6 * 3600 * 1000LL;
    /// A stored outage older than this is not the same outage.
    static constexpr int64_t ResumeMaxMs = 24 * 3600 * 1000LL;
    /// The longest countdown and power-on time the UPS can hold, seconds.
    static constexpr int MaxUpsCountdown = 254;
    static constexpr int64_t MaxUpsTimer = 16777215;

    Policy(const PolicySettings& settings, int64_t nowMs, int32_t localNow);

    /// New settings (a reload); clocks already running keep running.
    void Apply(const PolicySettings& settings);
    const PolicySettings& Settings() const { return Set; }

    /// One reading at nowMs (monotonic) and localNow (calendar seconds).
    Actions Tick(const Reading& r, int64_t nowMs, int32_t localNow);

    /// What the service stored before it last stopped: on battery for
    /// onBatteryForMs (-1: not on battery), the mains back for mainsForMs
    /// (-1: no outage known). A stored outage counts only when the first
    /// reading shows the UPS still on battery.
    void Resume(int64_t onBatteryForMs, int64_t mainsForMs, int64_t nowMs);

    /// A shutdown asked for from outside (reason Command or Local). Local:
    /// the local computer is going down (a restart cannot be told from a
    /// power-off); only a sequence already running hands the time it has
    /// left to the UPS's countdown; otherwise nothing happens at all.
    Actions RequestShutdown(Reason why, int64_t nowMs, int32_t localNow);

    /// A battery test asked for; refused (a failed TestResult) unless the
    /// UPS is on mains, linked, and nothing else is going on.
    Actions RequestBatteryTest(int64_t nowMs);

    /// Every host that was waited for has gone (the NUT clients logged out
    /// and no shutdown client is connected): a pending switch-off of the
    /// UPS comes due now instead of at the end of the time allowed.
    void HostsGone(int64_t nowMs);

    /// The loop reports that a UPS command failed.
    Actions CommandFailed(Command command, int64_t nowMs);

    Phase CurrentPhase() const { return Ph; }
    /// What the policy takes the UPS to be on: also the last known state
    /// while the UPS is silent.
    bool OnBattery() const { return Battery; }
    TestPhase CurrentTest() const { return Test; }
    /// The pending shutdown: its reason and the seconds until the UPS
    /// switches off (-1: it does not). false when none is pending.
    bool PendingShutdown(int64_t nowMs, Reason& why, int& left) const;

private:
    void StartShutdown(Reason why, int64_t nowMs, int32_t localNow, Actions& out);
    void SwitchUpsOff(int seconds, int32_t localNow, Actions& out);
    void Mains(const Reading& r, int64_t nowMs, Actions& out);
    void Cancel(const char* why, Actions& out);
    void Discharge(const Reading& r, int64_t nowMs, int32_t localNow, Actions& out);
    int AllowedSeconds() const;
    void EndTest(bool passed, const std::string& why, Actions& out);
    bool UpsGoesOff(Reason why) const;

    PolicySettings Set;
    Phase Ph = Phase::Normal;
    int64_t StartMs;
    bool LinkKnown = false, LinkUp = false, LinkLostSaid = false;
    bool Battery = false;
    int64_t BatterySinceMs = 0, LowSinceMs = -1;
    int64_t BatteryForMs = 0; ///< time on battery when the mains last returned
    int64_t MainsBackMs = -1; ///< when the mains last returned; -1 none
    static constexpr int64_t NoSteadyMains = INT64_MIN;
    int64_t MainsSinceMs;     ///< mains steady since (full discharge); NoSteadyMains
    int64_t LinkLostMs = -1;  ///< when the link was lost; -1 linked
    int64_t ResumeForMs = -1; ///< a stored outage not yet confirmed
    bool Resuming = false;
    bool LowSaid = false, Low = false, SilentSaid = false;
    int32_t LastActedOff = INT32_MIN; ///< the last power-off time acted on
    int32_t PostponedFor = 0;         ///< the discharge time a postponement was logged for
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
