// The service's policy as a table of scenarios: readings over time in, the
// actions and their times out. Every rule of the shutdown sequence, the
// calendar, the full discharge, the battery test and the link is here, and
// a row for every hazard of docs/service.md's table.
#include "service/Policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

using namespace upssrv;

namespace {

// Calendar time the clock starts from. Every PowerOff, PowerOn and NextDischarge in the scenarios
// is an offset from it, and STORE actions print their time relative to it.
const int32_t Local0 = 1700000000; // calendar time at the start

// Renders an action as the short text the Expected lists compare against. Each kind prints only
// the fields the scenarios check, so adding a field here changes every expected string of that
// kind.
std::string Describe(const Action& a) {
    std::ostringstream s;
    switch (a.Kind) {
    case ActionKind::Event:
        s << "EVENT " << a.Name;
        // Pairs come out in the container's own iteration order, so "reason=autonomy left=30"
        // depends on that order as much as on the values.
        for (auto& v : a.Values)
            s << " " << v.first << "=" << v.second;
        break;
    case ActionKind::Log:
        s << "LOG " << a.Code << " " << a.Value;
        break;
    case ActionKind::UpsShutdown:
        s << "UPSOFF " << a.Seconds << " " << a.Option;
        break;
    case ActionKind::UpsPowerOn:
        s << "UPSON " << a.Seconds;
        break;
    case ActionKind::UpsDischarge:
        s << "DISCHARGE";
        break;
    case ActionKind::LocalShutdown:
        // Prints the reason by its name, as in "LOCAL autonomy", "LOCAL lowbattery", "LOCAL
        // scheduled" or "LOCAL command".
        s << "LOCAL " << ReasonName(a.Why);
        break;
    case ActionKind::LocalAbort:
        s << "ABORT";
        break;
    case ActionKind::StoreOutage:
        // Value then Seconds. The event-log test expects "OUTAGE 1 0" at the loss and "OUTAGE 0 0"
        // when the mains return. A resumed outage of 50000 ms stores "OUTAGE 1 50".
        s << "OUTAGE " << a.Value << " " << a.Seconds;
        break;
    case ActionKind::StoreNextDischarge:
        // Relative to Local0. A due time of Local0 + 5 with a 30-day interval prints 5 + 30 ×
        // 86400 = +2592005.
        s << "STORE +" << (a.Time - Local0);
        break;
    case ActionKind::TestResult:
        s << "TEST " << a.Value << " " << a.Text;
        break;
    }
    return s.str();
}

// What changes in the readings at a time (seconds from the start).
struct Change {
    // Seconds from the start. RunScenario fires a change only when int64_t(At × 1000) equals a
    // tick's milliseconds exactly, so At must be a multiple of 0.25. For example, 2.5 fires, but
    // 2.1 never would.
    double At;
    // Changes the one shared Reading. The value stays until a later change alters it again.
    std::function<void(Reading&)> Apply;
};

Change Mains(double at, bool on) {
    // The reading stores the opposite sense: mains on means OnBattery false.
    return {at, [on](Reading& r) { r.OnBattery = !on; }};
}
Change Charge(double at, float c) {
    return {at, [c](Reading& r) { r.Charge = c; }};
}
// The UPS on battery by its own state bit alone (a brownout).
Change Brownout(double at, bool on) {
    // Only the UPS's own bit is set; OnBattery stays false, so the input still looks present.
    return {at, [on](Reading& r) { r.UpsOnBattery = on; }};
}
// The UPS's own battery-low indication.
Change BatteryLow(double at, bool on) {
    return {at, [on](Reading& r) { r.BatteryLow = on; }};
}
Change Link(double at, bool up) {
    return {at, [up](Reading& r) { r.Link = up; }};
}
Change Output(double at, bool off) {
    return {at, [off](Reading& r) { r.OutputOff = off; }};
}
Change Testing(double at, bool on) {
    return {at, [on](Reading& r) { r.TestRunning = on; }};
}
// The UPS in stand-by: output off, input "absent", every value 0.
Change StandBy(double at, bool on) {
    // Leaving stand-by restores only Valid and OutputOff. OnBattery and Charge keep what was set,
    // so scenarios pair it with Mains or Charge changes. Charge(150, 80) beside StandBy(150,
    // false) is one such pair, and an OnBattery left true there gives a fresh ONBATTERY.
    return {at, [on](Reading& r) {
                r.Valid = !on;
                r.OutputOff = on;
                if (on) {
                    r.OnBattery = true;
                    r.Charge = 0;
                }
            }};
}

// One row of the policy table: settings applied over Base, timed changes to the readings, how long
// to run, and the non-log actions expected.
struct Scenario {
    const char* Name;
    // Null keeps Base() unchanged; otherwise it edits a copy of Base before the Policy is built.
    std::function<void(PolicySettings&)> Settings;
    std::vector<Change> Changes;
    // Seconds, inclusive. Until 100 runs ticks at 0, 250 … 100000 ms, which is 401 ticks.
    double Until;
    std::vector<std::string> Expected; ///< "@seconds text", logs left out
};

// Defaults for every row: autonomy 60 s, shutdown after 10 s at or below 20 %, UPS switched off,
// 30 s allowed. Traced on a failure at 1 s, SHUTDOWN comes at 61 and UPSOFF at 61 + 30 = 91.
PolicySettings Base() {
    PolicySettings s;
    s.AutonomyMs = 60000;
    s.LowBatteryTimeMs = 10000;
    s.LowBatteryLevel = 20;
    s.ShutdownUps = true;
    s.ShutdownTime = 30;
    return s;
}

// Ticks every 250 ms; returns every action but the log entries and the
// stored outage, with its time.
std::vector<std::string> RunScenario(const Scenario& sc, std::vector<std::string>* logs = nullptr,
                                     Policy** keep = nullptr) {
    // Each row builds its own Policy from Base plus its edits, so no state carries from one
    // scenario to the next.
    PolicySettings set = Base();
    if (sc.Settings) sc.Settings(set);
    // The Policy outlives the call so a pointer handed out through keep stays valid until the next
    // RunScenario, which deletes it.
    static Policy* last = nullptr;
    delete last;
    // Built at clock 0 ms and calendar Local0, the same values the first tick passes.
    last = new Policy(set, 0, Local0);
    Policy& p = *last;
    if (keep) *keep = last;
    // Starts linked, fully charged and on mains. A change at 0 s still applies before the first
    // tick, so Link(0, false) means the UPS never answered.
    Reading r;
    r.Link = true;
    r.Charge = 100;
    std::vector<std::string> out;
    // Fixed 250 ms steps. Anything the policy does between ticks shows at the next multiple of 250
    // ms.
    for (int64_t ms = 0; ms <= int64_t(sc.Until * 1000); ms += 250) {
        // Changes are applied before the tick at the same moment, so an action at @1 already sees
        // a change made at 1 s.
        for (const Change& c : sc.Changes)
            if (int64_t(c.At * 1000) == ms) c.Apply(r);
        // Calendar time advances by whole seconds, truncated: at 1250 ms it is Local0 + 1.
        for (const Action& a : p.Tick(r, ms, Local0 + int32_t(ms / 1000))) {
            std::ostringstream s;
            // Prints 2500 ms as "@2.5" and 61000 ms as "@61", matching the Expected strings.
            s << "@" << ms / 1000.0 << " " << Describe(a);
            // Logs and stored outages are kept apart so the scenario rows can stay short. They are
            // collected only when the caller asks for them.
            if (a.Kind == ActionKind::Log || a.Kind == ActionKind::StoreOutage) {
                if (logs) logs->push_back(s.str());
            } else {
                out.push_back(s.str());
            }
        }
    }
    return out;
}

} // namespace

// All the rows share one test; the scenario's name labels whichever row differs.
TEST(Policy, Scenarios) {
    const Scenario scenarios[] = {
        {"short failure: no shutdown",
         nullptr,
         {Mains(1, false), Mains(11, true)},
         100,
         {"@1 EVENT ONBATTERY autonomy=60", "@11 EVENT MAINSBACK"}},
        {"long failure: shutdown at the autonomy, UPS off after the time allowed",
         nullptr,
         {Mains(1, false)},
         100,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@91 UPSOFF 0 0", "@91 UPSON 30"}},
        {"stand-by and no UPS switch-off",
         [](PolicySettings& s) {
             // With the UPS left on and stand-by set, the clients are told left=-1 and no UPSOFF
             // follows.
             s.ShutdownUps = false;
             s.StandBy = true;
         },
         {Mains(1, false)},
         200,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=-1",
          "@61 LOCAL autonomy"}},
        {"stand-by handed to the UPS command; time allowed 0 still leaves the clients time",
         [](PolicySettings& s) {
             // A time allowed of 0 still yields left=30 and the switch-off at 91. The UPS command
             // carries option 1 for stand-by.
             s.StandBy = true;
             s.ShutdownTime = 0;
         },
         {Mains(1, false)},
         100,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@91 UPSOFF 0 1", "@91 UPSON 30"}},
        {"mains back during the shutdown: cancelled",
         nullptr,
         {Mains(1, false), Mains(70, true)},
         120,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@70 EVENT MAINSBACK", "@73 EVENT CANCEL reason=autonomy",
          "@73 ABORT"}},
        {"low battery for the low-battery time",
         nullptr,
         {Mains(1, false), Charge(5, 20), Charge(6, 19)},
         40,
         {"@1 EVENT ONBATTERY autonomy=60", "@5 EVENT LOWBATTERY charge=20",
          "@15 EVENT SHUTDOWN reason=lowbattery left=30", "@15 LOCAL lowbattery"}},
        {"charge back above the level restarts the low-battery clock",
         nullptr,
         {Mains(1, false), Charge(5, 15), Charge(12, 30), Charge(14, 15)},
         30,
         {"@1 EVENT ONBATTERY autonomy=60", "@5 EVENT LOWBATTERY charge=15",
          "@24 EVENT SHUTDOWN reason=lowbattery left=30", "@24 LOCAL lowbattery"}},
        {"low charge on mains is no reason", nullptr, {Charge(1, 5)}, 30, {}},
        {"UPS switched off, comes back with the mains",
         nullptr,
         {Mains(1, false), Output(92, true), Mains(110, true), Output(112, false),
          Mains(200, false)},
         300,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@91 UPSOFF 0 0", "@91 UPSON 30", "@110 EVENT MAINSBACK",
          "@200 EVENT ONBATTERY autonomy=60", "@260 EVENT SHUTDOWN reason=autonomy left=30",
          "@260 LOCAL autonomy", "@290 UPSOFF 0 0", "@290 UPSON 30"}},
        {"stand-by masks the mains and the charge: no low battery, back when valid",
         nullptr,
         {Mains(1, false), StandBy(92, true), Mains(100, true), Charge(100, 50),
          StandBy(105, false), Output(105, true), Output(106, false), Mains(200, false)},
         210,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@91 UPSOFF 0 0", "@91 UPSON 30", "@105 EVENT MAINSBACK",
          "@200 EVENT ONBATTERY autonomy=60"}},
        {"calendar: power-off time with the UPS switched off and on again",
         [](PolicySettings& s) {
             // The UPS is switched off here even with ShutdownUps false, because a calendar time
             // is acted on all the same.
             s.ShutdownUps = false; // the calendar switches it off all the same
             // Local0 − 100 is already past at the start and is not acted on; only Local0 + 20
             // starts the sequence.
             s.PowerOff = {Local0 - 100, Local0 + 20};
             // Local0 + 10 has passed by the switch-off at 50 s. The next power-on, Local0 + 3600,
             // gives 3600 − 50 = 3550 in UPSON.
             s.PowerOn = {Local0 + 10, Local0 + 3600, Local0 + 7200};
         },
         {},
         60,
         {"@20 EVENT SHUTDOWN reason=scheduled left=30", "@20 LOCAL scheduled", "@50 UPSOFF 0 0",
          "@50 UPSON 3550"}},
        {"calendar while on battery takes over the autonomy clock",
         [](PolicySettings& s) { s.PowerOff = {Local0 + 20}; },
         {Mains(1, false), Mains(30, true)},
         60,
         {"@1 EVENT ONBATTERY autonomy=60", "@20 EVENT SHUTDOWN reason=scheduled left=30",
          "@20 LOCAL scheduled", "@30 EVENT MAINSBACK", "@50 UPSOFF 0 0"}},
        {"full discharge due: test, next time stored",
         [](PolicySettings& s) {
             // Due 5 s after the start with a 30-day interval. The next due time is stored before
             // DISCHARGE is commanded.
             s.NextDischarge = Local0 + 5;
             s.DischargeInterval = 30;
         },
         // The UPS's on-battery state during the test is no outage.
         {Testing(6, true), Brownout(6, true), Testing(26, false), Brownout(26, false)},
         40,
         {"@5 STORE +2592005", "@5 DISCHARGE", "@26 TEST 1 the battery carried the load"}},
        {"full discharge long overdue: the next time lies ahead of now",
         [](PolicySettings& s) {
             // Due 10 days and 5 s ago with a 7-day interval. Adding 7 days once is still past,
             // and twice gives 14 × 86400 − 864005 = +345595, the first time ahead of now.
             s.NextDischarge = Local0 - 86400 * 10 - 5;
             s.DischargeInterval = 7;
         },
         {Testing(1, true), Testing(2, false)},
         3,
         {"@0 STORE +345595", "@0 DISCHARGE", "@2 TEST 1 the battery carried the load"}},
        {"full discharge waits for a full battery and the mains steady for hours",
         [](PolicySettings& s) {
             // The discharge is held until the mains have been steady since 10 s and the charge is
             // high. It happens at 10 + 6 × 3600 = 21610. With no TestRunning reading it fails 15
             // s later.
             s.NextDischarge = Local0 + 5;
             s.DischargeInterval = 30;
         },
         {Mains(1, false), Charge(9, 30), Mains(10, true), Charge(20, 96)},
         6 * 3600 + 30,
         {"@1 EVENT ONBATTERY autonomy=60", "@10 EVENT MAINSBACK", "@21610 STORE +2592005",
          "@21610 DISCHARGE", "@21625 TEST 0 the test did not start"}},
        {"full discharge right after a start with a low charge: postponed",
         [](PolicySettings& s) { s.NextDischarge = Local0 + 5; },
         {Charge(0, 30), Charge(100, 95)},
         101,
         {"@100 STORE +10368005", "@100 DISCHARGE"}},
        {"full discharge interval 0 or turned off: none",
         [](PolicySettings& s) {
             // An interval of 0 disables the full discharge, even with a due time set.
             s.NextDischarge = Local0 + 5;
             s.DischargeInterval = 0;
         },
         {},
         30,
         {}},
        {"full discharge turned off by its option",
         [](PolicySettings& s) {
             // With the option off, a due time and the default interval still produce nothing.
             s.NextDischarge = Local0 + 5;
             s.DischargeEnabled = false;
         },
         {},
         30,
         {}},
        {"output dropping in a test fails it",
         [](PolicySettings& s) { s.NextDischarge = Local0 + 1; },
         {Testing(2, true), Output(5, true)},
         10,
         {"@1 STORE +10368001", "@1 DISCHARGE", "@5 TEST 0 the output dropped on battery"}},
        {"UPS silent on battery: critical after the dead time; the UPS command waits for it",
         nullptr,
         {Mains(1, false), Link(5, false), Link(70, true), Mains(71, true)},
         80,
         {"@1 EVENT ONBATTERY autonomy=60", "@5 EVENT LINKLOST",
          "@20 EVENT SHUTDOWN reason=lowbattery left=30", "@20 LOCAL lowbattery",
          "@70 EVENT LINKBACK", "@70 UPSOFF 0 0", "@70 UPSON 30", "@71 EVENT MAINSBACK"}},
        {"UPS silent on mains, back on battery: the clocks start at the loss",
         nullptr,
         {Link(5, false), Mains(30, false), Link(40, true)},
         105,
         {"@5 EVENT LINKLOST", "@40 EVENT LINKBACK", "@40 EVENT ONBATTERY autonomy=60",
          "@100 EVENT SHUTDOWN reason=autonomy left=30", "@100 LOCAL autonomy"}},
        {"brownout: on battery by the UPS's own state, input present",
         nullptr,
         {Brownout(1, true), Charge(30, 15)},
         60,
         {"@1 EVENT ONBATTERY autonomy=60", "@30 EVENT LOWBATTERY charge=15",
          "@40 EVENT SHUTDOWN reason=lowbattery left=30", "@40 LOCAL lowbattery"}},
        {"the UPS's own battery-low indication is low battery",
         nullptr,
         {Mains(1, false), Charge(1, 50), BatteryLow(5, true)},
         20,
         {"@1 EVENT ONBATTERY autonomy=60", "@5 EVENT LOWBATTERY charge=50",
          "@15 EVENT SHUTDOWN reason=lowbattery left=30", "@15 LOCAL lowbattery"}},
        {"a flicker with autonomy 0 shuts nothing down; a real loss after the debounce",
         [](PolicySettings& s) { s.AutonomyMs = 0; },
         {Mains(1, false), Mains(2.5, true), Mains(70, false)},
         80,
         {"@1 EVENT ONBATTERY autonomy=0", "@2.5 EVENT MAINSBACK", "@70 EVENT ONBATTERY autonomy=0",
          "@75 EVENT SHUTDOWN reason=autonomy left=30", "@75 LOCAL autonomy"}},
        {"a low charge on a flicker: no shutdown before the debounce",
         [](PolicySettings& s) { s.LowBatteryTimeMs = 0; },
         {Charge(0, 8), Mains(1, false), Mains(3, true)},
         10,
         {"@1 EVENT ONBATTERY autonomy=60", "@1 EVENT LOWBATTERY charge=8", "@3 EVENT MAINSBACK"}},
        {"flapping mains: the autonomy clock counts the time on battery",
         nullptr,
         {Mains(1, false), Mains(31, true), Mains(41, false), Mains(51, true), Mains(61, false)},
         90,
         {"@1 EVENT ONBATTERY autonomy=60", "@31 EVENT MAINSBACK",
          "@41 EVENT ONBATTERY autonomy=30", "@51 EVENT MAINSBACK",
          "@61 EVENT ONBATTERY autonomy=20", "@81 EVENT SHUTDOWN reason=autonomy left=30",
          "@81 LOCAL autonomy"}},
        {"flapping during the shutdown: cancelled once the mains stay",
         nullptr,
         {Mains(1, false), Mains(62, true), Mains(63, false), Mains(64, true)},
         100,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@62 EVENT MAINSBACK", "@63 EVENT ONBATTERY autonomy=0",
          "@64 EVENT MAINSBACK", "@67 EVENT CANCEL reason=autonomy", "@67 ABORT"}},
        {"mains back just before the UPS command: held, then cancelled",
         nullptr,
         {Mains(1, false), Mains(89, true)},
         100,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@89 EVENT MAINSBACK", "@92 EVENT CANCEL reason=autonomy",
          "@92 ABORT"}},
        {"a charge wobbling at the level keeps the low-battery clock running",
         nullptr,
         {Mains(1, false), Charge(5, 20), Charge(6, 21), Charge(7, 20), Charge(8, 22),
          Charge(9, 19), Charge(10, 24), Charge(11, 20), Charge(12, 21), Charge(13, 20)},
         20,
         {"@1 EVENT ONBATTERY autonomy=60", "@5 EVENT LOWBATTERY charge=20",
          "@15 EVENT SHUTDOWN reason=lowbattery left=30", "@15 LOCAL lowbattery"}},
        {"low-battery level 0 still shuts down at the least level",
         [](PolicySettings& s) { s.LowBatteryLevel = 0; },
         {Mains(1, false), Charge(5, 6), Charge(8, 5)},
         20,
         {"@1 EVENT ONBATTERY autonomy=60", "@8 EVENT LOWBATTERY charge=5",
          "@18 EVENT SHUTDOWN reason=lowbattery left=30", "@18 LOCAL lowbattery"}},
        {"UPS restarted by hand on battery after the switch-off is protected again",
         nullptr,
         {Mains(1, false), StandBy(95, true), StandBy(150, false), Charge(150, 80)},
         215,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@91 UPSOFF 0 0", "@91 UPSON 30",
          "@150 EVENT ONBATTERY autonomy=60", "@210 EVENT SHUTDOWN reason=autonomy left=30",
          "@210 LOCAL autonomy"}},
        {"the UPS silent on mains is no reason",
         nullptr,
         {Link(5, false)},
         60,
         {"@5 EVENT LINKLOST"}},
        {"a UPS that never answers is lost after the grace",
         nullptr,
         {Link(0, false)},
         20,
         {"@15 EVENT LINKLOST"}},
    };
    // Every row runs against a fresh Policy; the name labels a failing row.
    for (const Scenario& sc : scenarios)
        EXPECT_EQ(RunScenario(sc), sc.Expected) << sc.Name;
}

// Logs and stored outages, the actions RunScenario leaves out of the scenario rows.
TEST(Policy, EventLogFollowsTheEvents) {
    std::vector<std::string> logs;
    // Charge 10 is at or below 20, so the shutdown comes 10 s later at 12. The mains return at 13
    // and stay, so the cancel follows 3 s later at 16.
    Scenario sc{"", nullptr, {Mains(1, false), Charge(2, 10), Mains(13, true)}, 20, {}};
    RunScenario(sc, &logs);
    const std::vector<std::string> expected = {
        "@0 LOG 2 0",    // the UPS answered
        "@1 LOG 3 0",    // mains lost
        "@1 OUTAGE 1 0", // the outage stored
        "@2 LOG 5 10",   // low battery at 10 %
        "@12 LOG 6 2",   // shutdown, reason low battery
        "@13 LOG 4 0",   // mains back
        "@13 OUTAGE 0 0",
        "@16 LOG 7 2", // cancelled once the mains stayed
    };
    EXPECT_EQ(logs, expected);
}

TEST(Policy, RequestsFromOutside) {
    // Shared by every block below. A block that puts it on battery sets it back before the next
    // block runs.
    Reading r;
    r.Link = true;
    r.Charge = 100;
    auto describe = [](const Actions& as) {
        std::vector<std::string> v;
        for (const Action& a : as)
            if (a.Kind != ActionKind::Log && a.Kind != ActionKind::StoreOutage)
                v.push_back(Describe(a));
        return v;
    };
    {
        // This computer going down outside a sequence (a restart cannot be
        // told from a power-off): no client is told, the UPS stays on.
        PolicySettings s = Base();
        // A power-on time is set, yet a request outside a sequence still commands nothing.
        s.PowerOn = {Local0 + 600};
        Policy p(s, 0, Local0);
        p.Tick(r, 0, Local0);
        EXPECT_TRUE(describe(p.RequestShutdown(Reason::Local, 1000, Local0 + 1)).empty());
        p.Tick(r, 1250, Local0 + 1);
        EXPECT_EQ(p.CurrentPhase(), Policy::Phase::Normal);
    }
    {
        // Going down in the middle of a power sequence hands the rest to the
        // UPS, and the UPS is programmed to come back with the mains.
        Policy p(Base(), 0, Local0);
        // On battery from 0 ms. The calendar stays at Local0 so no calendar time interferes with
        // the autonomy clock.
        r.OnBattery = true;
        for (int64_t ms = 0; ms <= 61000; ms += 250)
            p.Tick(r, ms, Local0);
        Reason why;
        int left = 0;
        // Asked at 71 s: the UPS switch-off is due at 60 + 30 = 90 s, so 19 s remain.
        ASSERT_TRUE(p.PendingShutdown(71000, why, left));
        EXPECT_EQ(why, Reason::Autonomy);
        EXPECT_EQ(left, 19); // shutdown at 60 s (on battery from 0), UPS off at 90 s
        // The rest goes to the UPS: off in 19 s, on again 19 + 30 = 49 s from now.
        EXPECT_EQ(describe(p.RequestShutdown(Reason::Local, 71000, Local0)),
                  (std::vector<std::string>{"UPSOFF 19 0", "UPSON 49"}));
        // A second request changes nothing.
        EXPECT_TRUE(describe(p.RequestShutdown(Reason::Command, 72000, Local0)).empty());
        r.OnBattery = false;
    }
    {
        // A calendar sequence keeps the calendar's power-on; beyond what the
        // UPS holds: the longest countdown, no power-on.
        PolicySettings s = Base();
        // A sequence started at 1 s with 300 s allowed would leave 299 s at 2 s. The row expects
        // 254, the longest countdown per the block's comment.
        s.ShutdownTime = 300;
        s.PowerOff = {Local0 + 1};
        s.PowerOn = {Local0 + 3600};
        Policy p(s, 0, Local0);
        p.Tick(r, 0, Local0);
        p.Tick(r, 1000, Local0 + 1);
        // Power-on counts from the request's calendar time to the calendar's entry: 3600 − 2 =
        // 3598.
        EXPECT_EQ(describe(p.RequestShutdown(Reason::Local, 2000, Local0 + 2)),
                  (std::vector<std::string>{"UPSOFF 254 0", "UPSON 3598"}));
        // A power-on 200 days out is beyond what the UPS holds, so only the switch-off is sent.
        s.PowerOn = {Local0 + 200 * 86400};
        Policy far(s, 0, Local0);
        far.Tick(r, 0, Local0);
        far.Tick(r, 1000, Local0 + 1);
        EXPECT_EQ(describe(far.RequestShutdown(Reason::Local, 2000, Local0 + 2)),
                  (std::vector<std::string>{"UPSOFF 254 0"}));
    }
    {
        // A battery test is refused while on battery, accepted on mains;
        // a refused command ends it.
        Policy p(Base(), 0, Local0);
        // On battery, the request is refused at once, and no DISCHARGE is sent.
        r.OnBattery = true;
        p.Tick(r, 0, Local0);
        EXPECT_EQ(describe(p.RequestBatteryTest(100)),
                  (std::vector<std::string>{"TEST 0 not on mains"}));
        r.OnBattery = false;
        p.Tick(r, 250, Local0);
        EXPECT_EQ(describe(p.RequestBatteryTest(300)), (std::vector<std::string>{"DISCHARGE"}));
        EXPECT_EQ(describe(p.RequestBatteryTest(400)),
                  (std::vector<std::string>{"TEST 0 a test is running"}));
        // A failed Discharge command reports the refusal and returns the test to Idle, so a new
        // request is accepted.
        EXPECT_EQ(describe(p.CommandFailed(Command::Discharge, 500)),
                  (std::vector<std::string>{"TEST 0 the UPS refused the test"}));
        EXPECT_EQ(p.CurrentTest(), Policy::TestPhase::Idle);
    }
    {
        // A command shutdown is not cancelled by the mains.
        Policy p(Base(), 0, Local0);
        r.OnBattery = true;
        p.Tick(r, 0, Local0);
        EXPECT_EQ(
            describe(p.RequestShutdown(Reason::Command, 1000, Local0)),
            (std::vector<std::string>{"EVENT SHUTDOWN reason=command left=30", "LOCAL command"}));
        r.OnBattery = false;
        EXPECT_EQ(describe(p.Tick(r, 2000, Local0)), (std::vector<std::string>{"EVENT MAINSBACK"}));
        EXPECT_EQ(describe(p.Tick(r, 31000, Local0)), (std::vector<std::string>{"UPSOFF 0 0"}));
    }
    {
        // The hosts waited for gone: the UPS goes off at the next pass, not
        // at the end of the time allowed; before a shutdown, or for one
        // that does not switch the UPS off, it changes nothing.
        Policy p(Base(), 0, Local0);
        p.Tick(r, 0, Local0);
        // Before any shutdown, HostsGone has no effect on the next tick.
        p.HostsGone(500);
        EXPECT_TRUE(describe(p.Tick(r, 750, Local0)).empty());
        p.RequestShutdown(Reason::Command, 1000, Local0);
        EXPECT_TRUE(describe(p.Tick(r, 5000, Local0)).empty());
        // During the shutdown, the UPS goes off at the next tick, 5250 ms, not at 31000 ms.
        p.HostsGone(5100);
        EXPECT_EQ(describe(p.Tick(r, 5250, Local0)), (std::vector<std::string>{"UPSOFF 0 0"}));
        PolicySettings s = Base();
        // With ShutdownUps false there is no switch-off to bring forward, and none comes even past
        // the time allowed.
        s.ShutdownUps = false;
        Policy keep(s, 0, Local0);
        keep.Tick(r, 0, Local0);
        keep.RequestShutdown(Reason::Command, 1000, Local0);
        keep.HostsGone(2000);
        EXPECT_TRUE(describe(keep.Tick(r, 2250, Local0)).empty());
        EXPECT_TRUE(describe(keep.Tick(r, 40000, Local0)).empty());
    }
}

TEST(Policy, AnOutageSurvivesARestart) {
    // Each run starts a fresh Policy as if just restarted, given a stored outage of storedMs
    // before its first tick.
    auto run = [](bool onBattery, int64_t storedMs, std::vector<std::string>& stored) {
        Policy p(Base(), 0, Local0);
        // The stored outage length goes in first; the remaining arguments stay as shown in every
        // run.
        p.Resume(storedMs, -1, 0);
        Reading r;
        r.Link = true;
        r.Charge = 80;
        r.OnBattery = onBattery;
        std::vector<std::string> out;
        for (int64_t ms = 0; ms <= 30000; ms += 250)
            for (const Action& a : p.Tick(r, ms, Local0 + int32_t(ms / 1000))) {
                std::ostringstream s;
                s << "@" << ms / 1000.0 << " " << Describe(a);
                if (a.Kind == ActionKind::StoreOutage)
                    stored.push_back(s.str());
                else if (a.Kind != ActionKind::Log)
                    out.push_back(s.str());
            }
        return out;
    };
    // Collects the StoreOutage actions of a run; cleared before each of the next runs.
    std::vector<std::string> stored;
    // 50 s into an outage of 60 s autonomy: the shutdown 10 s after the start.
    EXPECT_EQ(run(true, 50000, stored),
              (std::vector<std::string>{"@0 EVENT ONBATTERY autonomy=10",
                                        "@10 EVENT SHUTDOWN reason=autonomy left=30",
                                        "@10 LOCAL autonomy"}));
    EXPECT_EQ(stored, (std::vector<std::string>{"@0 OUTAGE 1 50"}));
    // The mains came back while the service was away: the record is cleared.
    stored.clear();
    // On mains after the restart, nothing is sent to clients, but the stored record is overwritten
    // with 0.
    EXPECT_TRUE(run(false, 50000, stored).empty());
    EXPECT_EQ(stored, (std::vector<std::string>{"@0 OUTAGE 0 0"}));
    // A record older than a day is not this outage.
    stored.clear();
    // Past ResumeMaxMs the stored time is ignored and the full 60 s apply.
    EXPECT_EQ(run(true, Policy::ResumeMaxMs + 1000, stored).front(),
              "@0 EVENT ONBATTERY autonomy=60");
}

// The calendar jumping past a power-off time must log the skip, not start a sequence late.
TEST(Policy, ClockSetForwardSkipsThePowerOffTimes) {
    PolicySettings s = Base();
    s.PowerOff = {Local0 + 1800};
    Policy p(s, 0, Local0);
    Reading r;
    r.Link = true;
    r.Charge = 100;
    p.Tick(r, 0, Local0);
    std::vector<int> codes;
    // Monotonic 250 ms while the calendar leaps from Local0 to Local0 + 3600 in one tick.
    for (const Action& a : p.Tick(r, 250, Local0 + 3600)) {
        EXPECT_NE(a.Kind, ActionKind::Event) << Describe(a);
        if (a.Kind == ActionKind::Log) codes.push_back(a.Code);
    }
    EXPECT_EQ(codes, std::vector<int>{LogPlanSkipped});
    // Set back and forward again in small steps: the time passes again and
    // is acted on once.
    int shutdowns = 0;
    // The calendar restarts at Local0 and climbs by 1 s per tick while the millisecond clock keeps
    // rising. It crosses Local0 + 1800 once, which must start exactly one shutdown.
    for (int i = 0; i <= 3600; ++i)
        for (const Action& a : p.Tick(r, 500 + i * 1000LL, Local0 + i))
            shutdowns += a.Kind == ActionKind::LocalShutdown;
    EXPECT_EQ(shutdowns, 1);
}
