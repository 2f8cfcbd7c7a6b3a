// upssrv: the suite's monitoring service
//
//   upssrv --console UPSDIR [--port N] [--addr A] [--http-port N] [--http-addr A]
//                          [--seconds S]
//                          runs in this console, the log lines printed;
//                          "quit" on the input ends it, "shutdown" plays
//                          this computer going down (the service watches
//                          on); never shuts this computer down (it says
//                          when it would); --seconds S ends it after S
//                          seconds
//   upssrv --install [UPSDIR]   registers the service (default UPS directory:
//                          the install directory's "001") and its source in
//                          the Windows Event Log
//   upssrv --uninstall     stops and removes both
//   upssrv --set-option UPSDIR KEY VALUE   writes one option of the UPS
//                          directory's upssrv.cfg through cvxcfg.dll
//   upssrv --set-option UPSDIR SHAREDKEY   the shared key, read from the
//                          first line of standard input (never from the
//                          command line) and stored protected; a key
//                          shorter than 20 characters is refused
//   upssrv --set-option UPSDIR NUTUSERS    the NUT listener's users with
//                          their passwords, likewise from standard input
//   upssrv --new-key [UPSDIR]   prints a new random key (140 bits, seven
//                          groups of four characters); with UPSDIR also
//                          stores it as that directory's shared key
//   upssrv --service UPSDIR     what the service control manager starts
// Exit codes: 0 done, 2 bad command line, 3 cannot run (the message says
// why), 4 service registration failed.
#include "service/CfgLibrary.h"
#include "service/Control.h"
#include "service/Monitor.h"
#include "service/web/EventLog.h"
#include "netproto/SharedKey.h"
#include "support/system/ServiceSetup.h"

#include <windows.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <thread>

using namespace upssrv;

namespace {

const char* const ServiceName = kMonitorService.Name;

const char Usage[] =
    "usage: upssrv --console UPSDIR [--port N] [--addr A] [--http-port N] [--http-addr A]\n"
    "                              [--seconds S]\n"
    "       upssrv --install [UPSDIR] | --uninstall\n"
    "       upssrv --set-option UPSDIR KEY VALUE\n"
    "       upssrv --set-option UPSDIR SHAREDKEY|NUTUSERS   (the value on standard input)\n"
    "       upssrv --new-key [UPSDIR]\n";

Monitor* Running = nullptr;
SERVICE_STATUS_HANDLE StatusHandle = nullptr;
SERVICE_STATUS Status{};
std::string ServiceDir;

void PrintLine(const std::string& line) {
    SYSTEMTIME t;
    GetLocalTime(&t);
    printf("[%02d:%02d:%02d.%03d] %s\n", t.wHour, t.wMinute, t.wSecond, t.wMilliseconds,
           line.c_str());
    fflush(stdout);
}

BOOL WINAPI OnConsoleControl(DWORD) {
    if (Running) Running->RequestStop();
    return TRUE;
}

int RunConsole(int argc, char** argv) {
    MonitorOptions o;
    o.Console = true;
    double seconds = -1;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if ((a == "--port" || a == "--addr" || a == "--http-port" || a == "--http-addr" ||
             a == "--seconds") &&
            i + 1 < argc) {
            const std::string v = argv[++i];
            if (a == "--port")
                o.PortOverride = atoi(v.c_str());
            else if (a == "--addr")
                o.AddrOverride = v;
            else if (a == "--http-port")
                o.HttpPortOverride = atoi(v.c_str());
            else if (a == "--http-addr")
                o.HttpAddrOverride = v;
            else
                seconds = atof(v.c_str());
        } else if (o.UpsDir.empty() && a.compare(0, 2, "--") != 0) {
            o.UpsDir = a;
        } else {
            fprintf(stderr, "unknown option %s\n%s", a.c_str(), Usage);
            return 2;
        }
    }
    if (o.UpsDir.empty()) {
        fprintf(stderr, "%s", Usage);
        return 2;
    }
    o.UpsDir = UpsDirFromArgument(o.UpsDir, InstallDirectory());
    Monitor m(o);
    m.Print = PrintLine;
    std::string error;
    if (!m.Start(error)) {
        fprintf(stderr, "upssrv: %s\n", error.c_str());
        return 3;
    }
    Running = &m;
    SetConsoleCtrlHandler(OnConsoleControl, TRUE);
    std::thread([&m] {
        std::string line;
        while (std::getline(std::cin, line)) {
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line == "quit") {
                m.RequestStop();
                return;
            }
            if (line == "shutdown") m.RequestLocalShutdown();
        }
    }).detach();
    // The timer waits on an event that the end of the run sets, so that a
    // "quit" or Ctrl+C before the time ends the process at once.
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::thread timer;
    if (seconds >= 0 && done)
        timer = std::thread([&m, seconds, done] {
            if (WaitForSingleObject(done, DWORD(seconds * 1000)) == WAIT_TIMEOUT) m.RequestStop();
        });
    m.Run();
    if (done) SetEvent(done);
    if (timer.joinable()) timer.join();
    if (done) CloseHandle(done);
    Running = nullptr;
    return 0;
}

void Report(DWORD state, DWORD exitCode = NO_ERROR) {
    Status.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    Status.dwCurrentState = state;
    Status.dwWin32ExitCode = exitCode;
    Status.dwControlsAccepted =
        state == SERVICE_RUNNING
            ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN | SERVICE_ACCEPT_PRESHUTDOWN
            : 0;
    Status.dwWaitHint = state == SERVICE_RUNNING || state == SERVICE_STOPPED ? 0 : 10000;
    ++Status.dwCheckPoint;
    SetServiceStatus(StatusHandle, &Status);
}

DWORD WINAPI OnServiceControl(DWORD control, DWORD, void*, void*) {
    switch (control) {
    case SERVICE_CONTROL_STOP:
        Report(SERVICE_STOP_PENDING);
        if (Running) Running->RequestStop();
        return NO_ERROR;
    case SERVICE_CONTROL_PRESHUTDOWN:
    case SERVICE_CONTROL_SHUTDOWN:
        // This computer goes down (a restart or a power-off: Windows does
        // not say which). Only a shutdown sequence already running hands
        // its time left to the UPS; otherwise no client is told and the UPS
        // stays on.
        Report(SERVICE_STOP_PENDING);
        if (Running) Running->RequestLocalShutdown();
        return NO_ERROR;
    case SERVICE_CONTROL_INTERROGATE:
        return NO_ERROR;
    }
    return ERROR_CALL_NOT_IMPLEMENTED;
}

void WINAPI ServiceMain(DWORD, char**) {
    StatusHandle = RegisterServiceCtrlHandlerExA(ServiceName, OnServiceControl, nullptr);
    if (!StatusHandle) return;
    Report(SERVICE_START_PENDING);
    MonitorOptions o;
    o.UpsDir = ServiceDir;
    Monitor m(o);
    std::string error;
    if (!m.Start(error)) {
        Report(SERVICE_STOPPED, ERROR_SERVICE_SPECIFIC_ERROR);
        return;
    }
    Running = &m;
    Report(SERVICE_RUNNING);
    m.Run();
    Running = nullptr;
    Report(SERVICE_STOPPED);
}

std::string ExePath() {
    char b[MAX_PATH * 2];
    DWORD n = GetModuleFileNameA(nullptr, b, sizeof b);
    return std::string(b, n < sizeof b ? n : 0);
}

int Install(const std::string& dirArg) {
    const std::string dir = UpsDirFromArgument(dirArg.empty() ? "1" : dirArg, InstallDirectory());
    std::string d = dir;
    if (d.size() > 3 && d.back() == '\\') d.pop_back(); // a quoted "C:\x\" would end in \"
    const std::string cmd = "\"" + ExePath() + "\" --service \"" + d + "\"";
    std::string error;
    if (!CreateSuiteService(kMonitorService, cmd, &error)) {
        fprintf(stderr, "upssrv: %s\n", error.c_str());
        return 4;
    }
    printf("service %s registered for %s\n", ServiceName, dir.c_str());
    if (InstallEventSource(kEventSourceName, InstallDirectory() + "upsevents.dll", &error))
        printf("event source \"%s\" registered\n", kEventSourceName);
    else
        fprintf(stderr, "upssrv: %s\n", error.c_str());
    return 0;
}

int Uninstall() {
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE s = scm ? OpenServiceA(scm, ServiceName, SERVICE_STOP | DELETE | SERVICE_QUERY_STATUS)
                      : nullptr;
    if (!s) {
        fprintf(stderr, "upssrv: service %s not found (error %lu)\n", ServiceName, GetLastError());
        if (scm) CloseServiceHandle(scm);
        return 4;
    }
    SERVICE_STATUS st;
    if (ControlService(s, SERVICE_CONTROL_STOP, &st))
        for (int i = 0;
             i < 100 && QueryServiceStatus(s, &st) && st.dwCurrentState != SERVICE_STOPPED; ++i)
            Sleep(100);
    const bool ok = DeleteService(s) != 0;
    RemoveEventSource(kEventSourceName);
    if (ok)
        printf("service %s removed\n", ServiceName);
    else
        fprintf(stderr, "upssrv: cannot remove %s (error %lu)\n", ServiceName, GetLastError());
    CloseServiceHandle(s);
    CloseServiceHandle(scm);
    return ok ? 0 : 4;
}

int SetOption(const std::string& dirArg, const std::string& key, const std::string& value) {
    std::string why;
    if (key == "SHAREDKEY" && !netproto::AcceptableKey(value, why)) {
        fprintf(stderr, "upssrv: %s\n", why.c_str());
        return 3;
    }
    const std::string install = InstallDirectory();
    const std::string dir = UpsDirFromArgument(dirArg, install);
    CfgLibrary cfg;
    std::string error;
    if (!cfg.Load(install, error)) {
        fprintf(stderr, "upssrv: %s\n", error.c_str());
        return 3;
    }
    if (!cfg.SetOption(0, dir, key.c_str(), value)) {
        fprintf(stderr, "upssrv: cannot set %s in %supssrv.cfg\n", key.c_str(), dir.c_str());
        return 3;
    }
    printf("%s set in %supssrv.cfg\n", key.c_str(), dir.c_str());
    return 0;
}

// Options that hold secrets: their values come from standard input only,
// never from a command line that other accounts can read.
bool IsSecretOption(const std::string& key) {
    return key == "SHAREDKEY" || key == "NUTUSERS";
}

// A secret option's value from the first line of standard input.
int SetSecretFromInput(const std::string& dirArg, const std::string& key) {
    std::string value;
    if (!netproto::ReadKeyLine(stdin, value)) {
        fprintf(stderr, "upssrv: no value for %s on standard input\n", key.c_str());
        return 3;
    }
    return SetOption(dirArg, key, value);
}

int NewKey(const std::string& dirArg) {
    const std::string key = netproto::NewSharedKey();
    if (key.empty()) {
        fprintf(stderr, "upssrv: the system's random generator failed\n");
        return 3;
    }
    if (!dirArg.empty()) {
        const int r = SetOption(dirArg, "SHAREDKEY", key);
        if (r != 0) return r;
    }
    printf("%s\n", key.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "--console") return RunConsole(argc, argv);
    if (mode == "--install" && argc <= 3) return Install(argc == 3 ? argv[2] : "");
    if (mode == "--uninstall" && argc == 2) return Uninstall();
    if (mode == "--set-option" && argc == 4 && IsSecretOption(argv[3]))
        return SetSecretFromInput(argv[2], argv[3]);
    if (mode == "--set-option" && argc == 5 && IsSecretOption(argv[3])) {
        fprintf(stderr, "upssrv: %s is read from standard input, never from the command line\n",
                argv[3]);
        return 2;
    }
    if (mode == "--set-option" && argc == 5) return SetOption(argv[2], argv[3], argv[4]);
    if (mode == "--new-key" && argc <= 3) return NewKey(argc == 3 ? argv[2] : "");
    if (mode == "--service" && argc == 3) {
        ServiceDir = UpsDirFromArgument(argv[2], InstallDirectory());
        SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(ServiceName), ServiceMain},
                                        {nullptr, nullptr}};
        return StartServiceCtrlDispatcherA(table) ? 0 : 3;
    }
    fprintf(stderr, "%s", Usage);
    return mode == "--help" || mode == "-h" ? 0 : 2;
}
