// ServiceWeb: everything the monitoring service's loop does for its status
// page and the Windows Event Log, behind one object.
//
// The loop posts a snapshot after each pass (Post) and the schedule with it
// (PostSchedule), hands over every event it writes to logevt.qvl
// (OnLogEvent) and ticks it once a pass (Tick: the delayed "link lost"
// entry). StartPage is allowed to fail (port taken, address refused): the
// service runs on without a page and says why. Nothing here blocks the loop:
// posting copies a snapshot under a short lock, and an Event Log entry is one
// ReportEvent call.
#pragma once

#include "service/web/EventLog.h"
#include "service/web/EventReporter.h"
#include "service/web/StatusBoard.h"
#include "service/web/StatusPage.h"

#include <cstdint>
#include <string>
#include <vector>

class ServiceWeb {
public:
    ServiceWeb();
    ~ServiceWeb();

    bool StartPage(const StatusPageOptions& options, std::string& error);
    // Opens the event source; false when the system refuses (entries are
    // then dropped, the event log file still has them).
    bool OpenEventSource(const std::string& source = kEventSourceName);
    void Stop();

    void Post(const StatusSnapshot& state) { board.Post(state); }
    void PostSchedule(const ScheduleSnapshot& schedule) { board.PostSchedule(schedule); }
    void OnLogEvent(int code, int value, const std::string& text, int32_t t);
    void Tick(int32_t t);

    bool PageRunning() const { return pageRunning; }
    std::string Url() const { return page.Url(); }
    int Port() const { return page.Port(); }

private:
    StatusBoard board;
    StatusPage page;
    EventLogWriter writer;
    EventReporter reporter;
    bool pageRunning = false;
};

// The schedule as the page shows it: the earliest power-off and power-on
// times after now (-1 for none) and the next full discharge (-1 when the
// setting holds none).
ScheduleSnapshot NextSchedule(const std::vector<int32_t>& powerOff,
                              const std::vector<int32_t>& powerOn, int32_t nextDischarge,
                              int32_t now);
