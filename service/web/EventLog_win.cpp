/*
 * Implements the Event Log source on Windows. Installing and removing it writes or deletes the
 * source's key under the Application log in HKEY_LOCAL_MACHINE. EventLogWriter holds a handle from
 * RegisterEventSourceA, and Write passes that handle to ReportEventA with an id built from the
 * event's type and number. Open first closes any earlier handle, and the destructor closes the
 * last one.
 */
#include "service/web/EventLog.h"

#include <windows.h>

namespace {

std::string SourceKey(const std::string& source) {
    return "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\" + source;
}

// Entry ids carry the customer bit and severity of a message compiled by
// the message compiler: severity in the top two bits, then the customer bit.
DWORD MessageId(const WindowsEvent& e) {
    // Error maps to 3, Warning to 2 and any other type to 1, so an Error with id 5 gives (3 << 30)
    // | 5.
    DWORD severity = e.type == WindowsEvent::Error ? 3u : e.type == WindowsEvent::Warning ? 2u : 1u;
    return (severity << 30) | static_cast<DWORD>(e.id);
}

} // namespace

bool InstallEventSource(const std::string& source, const std::string& messageFile,
                        std::string* error) {
    HKEY key;
    DWORD disposition;
    // The disposition is never checked, so installing over an existing key simply rewrites its
    // values.
    LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, SourceKey(source).c_str(), 0, nullptr, 0,
                              KEY_SET_VALUE, nullptr, &key, &disposition);
    if (rc != ERROR_SUCCESS) {
        if (error)
            *error = "cannot create the event source's key (error " + std::to_string(rc) + ")";
        return false;
    }
    DWORD types = EVENTLOG_ERROR_TYPE | EVENTLOG_WARNING_TYPE | EVENTLOG_INFORMATION_TYPE;
    // The size counts the terminating zero, which REG_EXPAND_SZ data must include.
    rc = RegSetValueExA(key, "EventMessageFile", 0, REG_EXPAND_SZ,
                        reinterpret_cast<const BYTE*>(messageFile.c_str()),
                        static_cast<DWORD>(messageFile.size() + 1));
    // TypesSupported is written only if the message file was, so the error text carries the first
    // failing call's code.
    if (rc == ERROR_SUCCESS)
        rc = RegSetValueExA(key, "TypesSupported", 0, REG_DWORD,
                            reinterpret_cast<const BYTE*>(&types), sizeof types);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS && error)
        *error = "cannot write the event source's values (error " + std::to_string(rc) + ")";
    return rc == ERROR_SUCCESS;
}

bool RemoveEventSource(const std::string& source) {
    LONG rc = RegDeleteKeyA(HKEY_LOCAL_MACHINE, SourceKey(source).c_str());
    // A key that is already gone counts as removed, so uninstalling twice still reports success.
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

EventLogWriter::~EventLogWriter() {
    Close();
}

bool EventLogWriter::Open(const std::string& source) {
    Close();
    handle = RegisterEventSourceA(nullptr, source.c_str());
    return handle != nullptr;
}

bool EventLogWriter::Write(const WindowsEvent& e) {
    // Without an open handle nothing is written, and the entry is dropped.
    if (!handle) return false;
    const char* strings[1] = {e.text.c_str()};
    return ReportEventA(static_cast<HANDLE>(handle), static_cast<WORD>(e.type), 0, MessageId(e),
                        nullptr, 1, 0, strings, nullptr) != FALSE;
}

void EventLogWriter::Close() {
    if (handle) DeregisterEventSource(static_cast<HANDLE>(handle));
    handle = nullptr;
}
