// A Windows service that does nothing but run until it is stopped: the
// package test installs it under the service programs' names when the suite
// directory does not hold them yet, so that their registration, start, stop
// and removal by the package are exercised all the same. Like the real
// services it holds a library of the install directory (cvxcfg.dll), and
// its process ends a moment after it reported itself stopped: a removal
// that does not wait for the process leaves the library behind.
#include <windows.h>

namespace {

SERVICE_STATUS_HANDLE g_status = nullptr;
HANDLE g_stop = nullptr;

void Report(DWORD state) {
    SERVICE_STATUS s = {};
    s.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    s.dwCurrentState = state;
    s.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    SetServiceStatus(g_status, &s);
}

DWORD WINAPI Handler(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        Report(SERVICE_STOP_PENDING);
        SetEvent(g_stop);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, char** argv) {
    g_status = RegisterServiceCtrlHandlerExA(argv[0], Handler, nullptr);
    if (!g_status) return;
    Report(SERVICE_RUNNING);
    WaitForSingleObject(g_stop, INFINITE);
    Report(SERVICE_STOPPED);
}

} // namespace

int main() {
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HMODULE held = LoadLibraryA("cvxcfg.dll");
    char name[] = "";
    SERVICE_TABLE_ENTRYA table[] = {{name, ServiceMain}, {nullptr, nullptr}};
    // Started other than by the service manager: nothing to do.
    const BOOL ran = StartServiceCtrlDispatcherA(table);
    if (ran) Sleep(1500);
    if (held) FreeLibrary(held);
    return ran ? 0 : 1;
}
