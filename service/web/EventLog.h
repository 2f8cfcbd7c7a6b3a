// EventLog: the service's source in the Windows Event Log (Application log).
//
// InstallEventSource registers the source (at --install), naming the
// resource DLL upsevents.dll as its message file so the Event Viewer shows
// the entries' texts; RemoveEventSource undoes it (at --uninstall). Both need
// administrator rights. EventLogWriter writes EventReporter's entries; an
// entry that cannot be written is dropped (the event log file keeps it).
#pragma once

#include "service/web/EventReporter.h"

#include <string>

constexpr const char* kEventSourceName = "Corvantix UPS Service";

bool InstallEventSource(const std::string& source, const std::string& messageFile,
                        std::string* error);
bool RemoveEventSource(const std::string& source);

class EventLogWriter {
public:
    EventLogWriter() = default;
    ~EventLogWriter();
    EventLogWriter(const EventLogWriter&) = delete;
    EventLogWriter& operator=(const EventLogWriter&) = delete;

    bool Open(const std::string& source);
    bool Write(const WindowsEvent& event);
    void Close();

private:
    void* handle = nullptr;
};
