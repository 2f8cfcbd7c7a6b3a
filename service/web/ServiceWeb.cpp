/*
 * Wires the status board, the page, the Event Log writer and the event reporter into one object,
 * and computes the schedule times shown on the page. The page reads from the board. OnLogEvent
 * both counts an event on the board and forwards it to the reporter, whose entries go to the
 * writer.
 */
#include "service/web/ServiceWeb.h"

namespace {

// Returns the smallest time strictly after now, or -1. Example: {50, 120, 90} with now 100 gives
// 120.
int32_t Earliest(const std::vector<int32_t>& times, int32_t now) {
    int32_t best = -1;
    for (int32_t t : times)
        if (t > now && (best < 0 || t < best)) best = t;
    return best;
}

} // namespace

// board is declared before page and writer before reporter, so each is constructed before anything
// that refers to it.
ServiceWeb::ServiceWeb()
    : page(board), reporter([this](const WindowsEvent& e) { writer.Write(e); }) {}

ServiceWeb::~ServiceWeb() {
    Stop();
}

bool ServiceWeb::StartPage(const StatusPageOptions& options, std::string& error) {
    pageRunning = page.Start(options, &error);
    return pageRunning;
}

bool ServiceWeb::OpenEventSource(const std::string& source) {
    return writer.Open(source);
}

void ServiceWeb::Stop() {
    page.Stop();
    pageRunning = false;
    writer.Close();
}

void ServiceWeb::OnLogEvent(int code, int value, const std::string& text, int32_t t) {
    board.CountEvent(code);
    reporter.OnLogEvent(code, value, text, t);
}

void ServiceWeb::Tick(int32_t t) {
    reporter.Tick(t);
}

ScheduleSnapshot NextSchedule(const std::vector<int32_t>& powerOff,
                              const std::vector<int32_t>& powerOn, int32_t nextDischarge,
                              int32_t now) {
    ScheduleSnapshot s;
    s.nextPowerOff = Earliest(powerOff, now);
    s.nextPowerOn = Earliest(powerOn, now);
    // A zero or negative discharge time means none.
    s.nextDischarge = nextDischarge > 0 ? nextDischarge : -1;
    return s;
}
