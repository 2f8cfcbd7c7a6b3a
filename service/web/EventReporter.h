// EventReporter: which of the service's events also go to the Windows Event
// Log, and with what text.
//
// The event log logevt.qvl stays the full record; the Windows Event Log gets
// what an administrator's monitoring watches for: mains lost and back,
// shutdown started and cancelled, the battery test result, and a lost link
// to the UPS once it has lasted linkLostDelay seconds (a short dropout is
// not worth an alarm), followed by a "back" entry only when its loss was
// reported. The service feeds every event it logs, with its time, and calls
// Tick on each pass so that the delayed link entry comes due. Platform-free;
// EventLogWriter writes the entries on Windows.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

struct WindowsEvent {
    enum Type { Error = 1, Warning = 2, Information = 4 }; // EVENTLOG_*_TYPE
    Type type = Information;
    int id = 0; // message id of EventMessages.mc
    std::string text;
};

// Message ids (EventMessages.mc).
namespace EventId {
enum : int {
    mainsLost = 1,
    mainsBack = 2,
    shutdownStarted = 3,
    shutdownCancelled = 4,
    linkLost = 5,
    linkBack = 6,
    batteryTestPassed = 7,
    batteryTestFailed = 8,
};
}

class EventReporter {
public:
    using Sink = std::function<void(const WindowsEvent&)>;

    explicit EventReporter(Sink sink, int linkLostDelay = 60);
    // An event as written to logevt.qvl (code, value, text) at local time t.
    void OnLogEvent(int code, int value, const std::string& text, int32_t t);
    void Tick(int32_t t);

private:
    void Emit(WindowsEvent::Type type, int id, const std::string& text);

    Sink sink;
    int linkLostDelay;
    int32_t linkLostAt = -1;
    bool linkLossReported = false;
};
