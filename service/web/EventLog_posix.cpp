#include "service/web/EventLog.h"

// No Windows Event Log on the host: nothing is registered or written.
bool InstallEventSource(const std::string&, const std::string&, std::string* error) {
    if (error) *error = "no Windows Event Log here";
    return false;
}

bool RemoveEventSource(const std::string&) {
    return false;
}

EventLogWriter::~EventLogWriter() = default;

bool EventLogWriter::Open(const std::string&) {
    return false;
}

bool EventLogWriter::Write(const WindowsEvent&) {
    return false;
}

void EventLogWriter::Close() {}
