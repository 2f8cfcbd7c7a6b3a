// SystemActions, Windows side.
#include "client/SystemActions.h"

#include <windows.h>
#include <powrprof.h>
#include <wtsapi32.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace sysact {

namespace {

// Formats a Win32 error code as "error" and the number, followed by the system's text when there
// is one. FormatMessageA allocates that text, which is freed with LocalFree, and its trailing CR,
// LF and spaces are trimmed.
std::string SystemError(DWORD code) {
    char* text = nullptr;
    FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                       FORMAT_MESSAGE_IGNORE_INSERTS,
                   nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string s = text ? text : "";
    if (text) LocalFree(text);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r' || s.back() == ' '))
        s.pop_back();
    return "error " + std::to_string(code) + (s.empty() ? "" : ": " + s);
}

// Must run right after the failing call, before anything else can change the thread's last error.
bool Fail(std::string& error) {
    error = SystemError(GetLastError());
    return false;
}

// AdjustTokenPrivileges succeeds even when the privilege was not granted, so the last error must
// also be ERROR_SUCCESS. Callers ignore the result: without the privilege, the system call that
// follows fails and reports its own error.
bool EnableShutdownPrivilege() {
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES tp{};
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    bool ok = LookupPrivilegeValueA(nullptr, SE_SHUTDOWN_NAME, &tp.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &tp, 0, nullptr, nullptr) &&
              GetLastError() == ERROR_SUCCESS;
    CloseHandle(token);
    return ok;
}

} // namespace

int PopupToSessions(const std::string& caption, const std::string& text) {
    WTS_SESSION_INFOA* sessions = nullptr;
    DWORD count = 0;
    if (!WTSEnumerateSessionsA(WTS_CURRENT_SERVER_HANDLE, 0, 1, &sessions, &count)) return 0;
    int reached = 0;
    for (DWORD i = 0; i < count; ++i) {
        // Only sessions that are active or disconnected get the message; every other state is
        // skipped.
        if (sessions[i].State != WTSActive && sessions[i].State != WTSDisconnected) continue;
        DWORD response = 0;
        // With bWait FALSE and no time-out, the call returns without waiting for the user. reached
        // counts the sessions where the send succeeded.
        if (WTSSendMessageA(WTS_CURRENT_SERVER_HANDLE, sessions[i].SessionId,
                            const_cast<char*>(caption.c_str()), static_cast<DWORD>(caption.size()),
                            const_cast<char*>(text.c_str()), static_cast<DWORD>(text.size()),
                            MB_OK | MB_ICONWARNING | MB_SETFOREGROUND, 0, &response, FALSE))
            ++reached;
    }
    WTSFreeMemory(sessions);
    return reached;
}

void PopupBox(const std::string& caption, const std::string& text) {
    // The lambda captures copies of both strings because the detached thread may outlive the
    // caller's.
    std::thread([caption, text] {
        MessageBoxA(nullptr, text.c_str(), caption.c_str(),
                    MB_OK | MB_ICONWARNING | MB_SETFOREGROUND | MB_TOPMOST);
    }).detach();
}

bool RunProgram(const std::string& commandLine, unsigned& processId, std::string& error) {
    // CreateProcessA may write into its command-line buffer, so it gets a writable, NUL-terminated
    // copy.
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si,
                        &pi))
        return Fail(error);
    processId = pi.dwProcessId;
    // Both handles are closed right away; the process keeps running and only its id is handed
    // back.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return true;
}

bool HibernateAllowed() {
    return IsPwrHibernateAllowed() != FALSE;
}

bool Hibernate(std::string& error) {
    EnableShutdownPrivilege();
    // TRUE asks for hibernation rather than sleep.
    if (!SetSuspendState(TRUE, FALSE, FALSE)) return Fail(error);
    return true;
}

bool ShutDown(const std::string& message, int graceSeconds, std::string& error) {
    EnableShutdownPrivilege();
    // TRUE forces applications to close without asking, and FALSE means no restart after the
    // shutdown.
    if (!InitiateSystemShutdownExA(nullptr, const_cast<char*>(message.c_str()),
                                   static_cast<DWORD>(graceSeconds), TRUE, FALSE,
                                   SHTDN_REASON_MAJOR_POWER | SHTDN_REASON_MINOR_ENVIRONMENT |
                                       SHTDN_REASON_FLAG_PLANNED))
        return Fail(error);
    return true;
}

bool AbortShutDown(std::string& error) {
    EnableShutdownPrivilege();
    if (!AbortSystemShutdownA(nullptr)) return Fail(error);
    return true;
}

std::string ComputerName() {
    char name[MAX_COMPUTERNAME_LENGTH + 1];
    // n goes in as the buffer size and comes back as the name's length without its NUL.
    DWORD n = sizeof name;
    if (!GetComputerNameA(name, &n)) return "localhost";
    return std::string(name, n);
}

std::string MailDate() {
    SYSTEMTIME t;
    // System time is UTC, hence the fixed "+0000" zone in the text.
    GetSystemTime(&t);
    static const char* const days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    char b[64];
    // wDayOfWeek is 0 for Sunday and wMonth runs from 1 to 12, so (wMonth + 11) % 12 maps January
    // (1) to 0 and December (12) to 11.
    snprintf(b, sizeof b, "%s, %d %s %04d %02d:%02d:%02d +0000", days[t.wDayOfWeek % 7], t.wDay,
             months[(t.wMonth + 11) % 12], t.wYear, t.wHour, t.wMinute, t.wSecond);
    return b;
}

} // namespace sysact
