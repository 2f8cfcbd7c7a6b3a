// Which logged events reach the Windows Event Log, with which type and id,
// and the delayed report of a lost link; the schedule the service shows.
#include "service/web/EventReporter.h"
#include "service/web/ServiceWeb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// code 0 replays a Tick at time t; any other code is passed to OnLogEvent with value and an empty
// text.
struct Step {
    int code; // 0: a Tick
    int value;
    int32_t t;
};

// Builds a fresh reporter whose sink appends to out, with 60 as its second argument, and replays
// the steps in order. The cases show its effect: a link lost at 100 is reported by a Tick at 160
// but not by one at 159.
std::vector<WindowsEvent> Replay(const std::vector<Step>& steps) {
    std::vector<WindowsEvent> out;
    EventReporter r([&](const WindowsEvent& e) { out.push_back(e); }, 60);
    for (const Step& s : steps) {
        if (s.code == 0)
            r.Tick(s.t);
        else
            r.OnLogEvent(s.code, s.value, "", s.t);
    }
    return out;
}

std::vector<int> Ids(const std::vector<WindowsEvent>& events) {
    std::vector<int> ids;
    for (const auto& e : events)
        ids.push_back(e.id);
    return ids;
}

} // namespace

// Each case lists its steps and the ids expected, in order; codes that map to no event must yield
// nothing.
TEST(EventReporter, ReportsTheEventsAdministratorsWatch) {
    struct {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> ids;
    } cases[] = {
        {"mains lost and back", {{3, 0, 10}, {4, 0, 20}}, {EventId::mainsLost, EventId::mainsBack}},
        {"shutdown and cancel",
         {{6, 2, 10}, {7, 2, 20}},
         {EventId::shutdownStarted, EventId::shutdownCancelled}},
        {"battery test",
         {{11, 1, 10}, {11, 0, 20}},
         {EventId::batteryTestPassed, EventId::batteryTestFailed}},
        {"the rest stays in the log file",
         {{5, 0, 1},
          {8, 1, 2},
          {9, 0, 3},
          {10, 0, 4},
          {12, 0, 5},
          {13, 0, 6},
          {14, 0, 7},
          {99, 0, 8}},
         {}},
        {"short link loss: nothing", {{1, 0, 100}, {0, 0, 159}, {2, 0, 159}, {0, 0, 300}}, {}},
        {"link lost for a minute",
         {{1, 0, 100}, {0, 0, 150}, {0, 0, 160}, {0, 0, 170}, {2, 0, 200}},
         {EventId::linkLost, EventId::linkBack}},
        {"repeated loss keeps its first time",
         {{1, 0, 100}, {1, 0, 150}, {0, 0, 160}},
         {EventId::linkLost}},
        {"a second loss after a return counts anew",
         {{1, 0, 100}, {0, 0, 170}, {2, 0, 180}, {1, 0, 200}, {0, 0, 250}, {0, 0, 260}},
         {EventId::linkLost, EventId::linkBack, EventId::linkLost}},
    };
    // Every case runs on its own reporter, so no state carries over between cases.
    for (const auto& c : cases)
        EXPECT_EQ(Ids(Replay(c.steps)), c.ids) << c.name;
}

TEST(EventReporter, TypesAndTexts) {
    // Six steps give five events: the Tick at 70 emits the link loss logged at 10, 60 seconds
    // later, while the link and Tick steps themselves yield nothing else. Order: mains lost,
    // shutdown with value 3, link lost, battery test with value 0, mains back.
    auto events = Replay({{3, 0, 1}, {6, 3, 2}, {1, 0, 10}, {0, 0, 70}, {11, 0, 80}, {4, 0, 90}});
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].type, WindowsEvent::Warning);
    EXPECT_EQ(events[1].type, WindowsEvent::Warning);
    EXPECT_NE(events[1].text.find("scheduled"), std::string::npos) << events[1].text;
    EXPECT_EQ(events[2].type, WindowsEvent::Error);
    // The link-loss text carries the loss time 10 formatted as a UTC date and time.
    EXPECT_NE(events[2].text.find("01/01/1970 00:00:10"), std::string::npos) << events[2].text;
    EXPECT_EQ(events[3].type, WindowsEvent::Warning);
    EXPECT_EQ(events[4].type, WindowsEvent::Information);

    std::vector<WindowsEvent> out;
    // Built without the delay argument; a mains event needs no Tick to be reported.
    EventReporter r([&](const WindowsEvent& e) { out.push_back(e); });
    r.OnLogEvent(3, 0, "input 0 V", 5);
    ASSERT_EQ(out.size(), 1u);
    // The text given to OnLogEvent ends up in parentheses after the fixed message.
    EXPECT_EQ(out[0].text, "Mains power lost: the UPS runs on battery. (input 0 V)");
}

// NextSchedule takes the earliest off and on times strictly after now, or -1 when none is left.
// The discharge value is not compared with now: 5000 and even 1 pass through, while 0 and -1 give
// -1. Example: off {300, 200, 50} at now 100 gives 200; on {400, 150} gives 150.
TEST(ServiceWebSchedule, EarliestTimesAfterNow) {
    struct {
        std::vector<int32_t> off, on;
        int32_t discharge, now;
        int32_t nextOff, nextOn, nextDischarge;
    } cases[] = {
        {{}, {}, 0, 100, -1, -1, -1},
        {{300, 200, 50}, {400, 150}, 5000, 100, 200, 150, 5000},
        {{100}, {99}, -1, 100, -1, -1, -1}, // "now" itself is past
        {{200, 200}, {}, 1, 100, 200, -1, 1},
    };
    for (const auto& c : cases) {
        ScheduleSnapshot s = NextSchedule(c.off, c.on, c.discharge, c.now);
        EXPECT_EQ(s.nextPowerOff, c.nextOff);
        EXPECT_EQ(s.nextPowerOn, c.nextOn);
        EXPECT_EQ(s.nextDischarge, c.nextDischarge);
    }
}
