// The service's policy as a table of scenarios: readings over time in, the
// actions and their times out. Every rule of the shutdown sequence, the
// calendar, the full discharge, the battery test and the link is here.
#include "service/Policy.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <sstream>

using namespace upssrv;

namespace {

const int32_t Local0 = 1700000000; // calendar time at the start

std::string Describe(const Action& a) {
    std::ostringstream s;
    switch (a.Kind) {
    case ActionKind::Event:
        s << "EVENT " << a.Name;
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
        s << "LOCAL " << ReasonName(a.Why);
        break;
    case ActionKind::LocalAbort:
        s << "ABORT";
        break;
    case ActionKind::StoreNextDischarge:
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
    double At;
    std::function<void(Reading&)> Apply;
};

Change Mains(double at, bool on) {
    return {at, [on](Reading& r) { r.OnBattery = !on; }};
}
Change Charge(double at, float c) {
    return {at, [c](Reading& r) { r.Charge = c; }};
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
    return {at, [on](Reading& r) {
                r.Valid = !on;
                r.OutputOff = on;
                if (on) {
                    r.OnBattery = true;
                    r.Charge = 0;
                }
            }};
}

struct Scenario {
    const char* Name;
    std::function<void(PolicySettings&)> Settings;
    std::vector<Change> Changes;
    double Until;
    std::vector<std::string> Expected; ///< "@seconds text", logs left out
};

PolicySettings Base() {
    PolicySettings s;
    s.AutonomyMs = 60000;
    s.LowBatteryTimeMs = 10000;
    s.LowBatteryLevel = 20;
    s.ShutdownUps = true;
    s.ShutdownTime = 30;
    return s;
}

// Ticks every 250 ms; returns every action but the log entries, with its time.
std::vector<std::string> RunScenario(const Scenario& sc, std::vector<std::string>* logs = nullptr,
                                     Policy** keep = nullptr) {
    PolicySettings set = Base();
    if (sc.Settings) sc.Settings(set);
    static Policy* last = nullptr;
    delete last;
    last = new Policy(set, 0, Local0);
    Policy& p = *last;
    if (keep) *keep = last;
    Reading r;
    r.Link = true;
    r.Charge = 100;
    std::vector<std::string> out;
    for (int64_t ms = 0; ms <= int64_t(sc.Until * 1000); ms += 250) {
        for (const Change& c : sc.Changes)
            if (int64_t(c.At * 1000) == ms) c.Apply(r);
        for (const Action& a : p.Tick(r, ms, Local0 + int32_t(ms / 1000))) {
            std::ostringstream s;
            s << "@" << ms / 1000.0 << " " << Describe(a);
            if (a.Kind == ActionKind::Log) {
                if (logs) logs->push_back(s.str());
            } else {
                out.push_back(s.str());
            }
        }
    }
    return out;
}

} // namespace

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
          "@61 LOCAL autonomy", "@91 UPSOFF 0 0"}},
        {"stand-by and no UPS switch-off",
         [](PolicySettings& s) {
             s.ShutdownUps = false;
             s.StandBy = true;
         },
         {Mains(1, false)},
         200,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=-1",
          "@61 LOCAL autonomy"}},
        {"stand-by handed to the UPS command",
         [](PolicySettings& s) {
             s.StandBy = true;
             s.ShutdownTime = 0;
         },
         {Mains(1, false)},
         70,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=0",
          "@61 LOCAL autonomy", "@61 UPSOFF 0 1"}},
        {"mains back during the shutdown: cancelled",
         nullptr,
         {Mains(1, false), Mains(70, true)},
         120,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=30",
          "@61 LOCAL autonomy", "@70 EVENT MAINSBACK", "@70 EVENT CANCEL reason=autonomy",
          "@70 ABORT"}},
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
         [](PolicySettings& s) { s.ShutdownTime = 10; },
         {Mains(1, false), Output(72, true), Mains(80, true), Output(82, false), Mains(100, false)},
         170,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=10",
          "@61 LOCAL autonomy", "@71 UPSOFF 0 0", "@80 EVENT MAINSBACK",
          "@100 EVENT ONBATTERY autonomy=60", "@160 EVENT SHUTDOWN reason=autonomy left=10",
          "@160 LOCAL autonomy", "@170 UPSOFF 0 0"}},
        {"stand-by masks the mains and the charge: no low battery, back when valid",
         [](PolicySettings& s) { s.ShutdownTime = 10; },
         {Mains(1, false), StandBy(72, true), Mains(80, true), Charge(80, 50), StandBy(85, false),
          Output(85, true), Output(86, false), Mains(150, false)},
         160,
         {"@1 EVENT ONBATTERY autonomy=60", "@61 EVENT SHUTDOWN reason=autonomy left=10",
          "@61 LOCAL autonomy", "@71 UPSOFF 0 0", "@85 EVENT MAINSBACK",
          "@150 EVENT ONBATTERY autonomy=60"}},
        {"calendar: power-off time with the UPS switched off and on again",
         [](PolicySettings& s) {
             s.ShutdownUps = false; // the calendar switches it off all the same
             s.PowerOff = {Local0 - 100, Local0 + 20};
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
             s.NextDischarge = Local0 + 5;
             s.DischargeInterval = 30;
         },
         {Testing(6, true), Testing(26, false)},
         40,
         {"@5 STORE +2592005", "@5 DISCHARGE", "@26 TEST 1 the battery carried the load"}},
        {"full discharge long overdue: the next time lies ahead of now",
         [](PolicySettings& s) {
             s.NextDischarge = Local0 - 86400 * 10 - 5;
             s.DischargeInterval = 7;
         },
         {Testing(1, true), Testing(2, false)},
         3,
         {"@0 STORE +345595", "@0 DISCHARGE", "@2 TEST 1 the battery carried the load"}},
        {"full discharge waits for the mains",
         [](PolicySettings& s) {
             s.NextDischarge = Local0 + 5;
             s.DischargeInterval = 0;
         },
         {Mains(1, false), Mains(10, true)},
         30,
         {"@1 EVENT ONBATTERY autonomy=60", "@10 EVENT MAINSBACK", "@10 STORE +-1700000000",
          "@10 DISCHARGE", "@25 TEST 0 the test did not start"}},
        {"output dropping in a test fails it",
         [](PolicySettings& s) { s.NextDischarge = Local0 + 1; },
         {Testing(2, true), Output(5, true)},
         10,
         {"@1 STORE +10368001", "@1 DISCHARGE", "@5 TEST 0 the output dropped on battery"}},
        {"link lost and back; the clocks run on without it",
         nullptr,
         {Mains(1, false), Link(5, false), Link(70, true), Mains(71, true)},
         80,
         {"@1 EVENT ONBATTERY autonomy=60", "@5 EVENT LINKLOST",
          "@61 EVENT SHUTDOWN reason=autonomy left=30", "@61 LOCAL autonomy", "@70 EVENT LINKBACK",
          "@71 EVENT MAINSBACK", "@71 EVENT CANCEL reason=autonomy", "@71 ABORT"}},
        {"a UPS that never answers is lost after the grace",
         nullptr,
         {Link(0, false)},
         20,
         {"@15 EVENT LINKLOST"}},
    };
    for (const Scenario& sc : scenarios)
        EXPECT_EQ(RunScenario(sc), sc.Expected) << sc.Name;
}

TEST(Policy, EventLogFollowsTheEvents) {
    std::vector<std::string> logs;
    Scenario sc{"", nullptr, {Mains(1, false), Charge(2, 10), Mains(13, true)}, 20, {}};
    RunScenario(sc, &logs);
    const std::vector<std::string> expected = {
        "@0 LOG 2 0",  // the UPS answered
        "@1 LOG 3 0",  // mains lost
        "@2 LOG 5 10", // low battery at 10 %
        "@12 LOG 6 2", // shutdown, reason low battery
        "@13 LOG 4 0", // mains back
        "@13 LOG 7 2", // cancelled
    };
    EXPECT_EQ(logs, expected);
}

TEST(Policy, RequestsFromOutside) {
    Reading r;
    r.Link = true;
    r.Charge = 100;
    auto describe = [](const Actions& as) {
        std::vector<std::string> v;
        for (const Action& a : as)
            if (a.Kind != ActionKind::Log) v.push_back(Describe(a));
        return v;
    };
    {
        // The local computer going down switches the UPS off through its
        // own countdown, at once, and tells the clients.
        PolicySettings s = Base();
        s.PowerOn = {Local0 + 600};
        Policy p(s, 0, Local0);
        p.Tick(r, 0, Local0);
        EXPECT_EQ(describe(p.RequestShutdown(Reason::Local, 1000, Local0 + 1)),
                  (std::vector<std::string>{"EVENT SHUTDOWN reason=local left=30", "UPSOFF 30 0",
                                            "UPSON 599"}));
        p.Tick(r, 1250, Local0 + 1);
        EXPECT_EQ(p.CurrentPhase(), Policy::Phase::UpsOff);
        // Beyond what the UPS holds: the longest countdown, no power-on.
        s.ShutdownTime = 300;
        s.PowerOn = {Local0 + 200 * 86400};
        Policy far(s, 0, Local0);
        EXPECT_EQ(
            describe(far.RequestShutdown(Reason::Local, 0, Local0)),
            (std::vector<std::string>{"EVENT SHUTDOWN reason=local left=254", "UPSOFF 254 0"}));
        // Without the setting the local shutdown concerns nobody else.
        s.ShutdownUps = false;
        Policy q(s, 0, Local0);
        EXPECT_TRUE(describe(q.RequestShutdown(Reason::Local, 1000, Local0)).empty());
    }
    {
        // Going down in the middle of a sequence hands the rest to the UPS.
        Policy p(Base(), 0, Local0);
        r.OnBattery = true;
        for (int64_t ms = 0; ms <= 61000; ms += 250)
            p.Tick(r, ms, Local0);
        Reason why;
        int left = 0;
        ASSERT_TRUE(p.PendingShutdown(71000, why, left));
        EXPECT_EQ(why, Reason::Autonomy);
        EXPECT_EQ(left, 19); // shutdown at 60 s (on battery from 0), UPS off at 90 s
        EXPECT_EQ(describe(p.RequestShutdown(Reason::Local, 71000, Local0)),
                  (std::vector<std::string>{"UPSOFF 19 0"}));
        // A second request changes nothing.
        EXPECT_TRUE(describe(p.RequestShutdown(Reason::Command, 72000, Local0)).empty());
        r.OnBattery = false;
    }
    {
        // A battery test is refused while on battery, accepted on mains;
        // a refused command ends it.
        Policy p(Base(), 0, Local0);
        r.OnBattery = true;
        p.Tick(r, 0, Local0);
        EXPECT_EQ(describe(p.RequestBatteryTest(100)),
                  (std::vector<std::string>{"TEST 0 not on mains"}));
        r.OnBattery = false;
        p.Tick(r, 250, Local0);
        EXPECT_EQ(describe(p.RequestBatteryTest(300)), (std::vector<std::string>{"DISCHARGE"}));
        EXPECT_EQ(describe(p.RequestBatteryTest(400)),
                  (std::vector<std::string>{"TEST 0 a test is running"}));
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
}
