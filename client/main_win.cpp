// upsshut: the shutdown client.
//
// Runs as the Windows service "upsshut" (started by the service manager)
// or in a console (--console); installs and removes its service. See
// docs/client.md.
#include "client/ClientOptions.h"
#include "client/SettingsSource.h"
#include "client/ShutdownClient.h"
#include "netproto/SharedKey.h"
#include "support/system/ServiceSetup.h"

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* const kServiceName = kShutdownClientService.Name;

// Parsed in main before the dispatcher starts, then read by ServiceMain on the service's thread.
ClientOptions g_options;
// A manual-reset event created in main and passed to RunShutdownClient. The service or console
// control handler sets it, and it stays set once set.
HANDLE g_stop = nullptr;
SERVICE_STATUS_HANDLE g_status = nullptr;

// The service accepts stop and system-shutdown controls only while running, and none in any other
// state. The 3000 ms wait hint tells the service manager how long a pending state may last.
void ReportStatus(DWORD state, DWORD exitCode = 0) {
    SERVICE_STATUS st{};
    st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
    st.dwCurrentState = state;
    st.dwControlsAccepted =
        state == SERVICE_RUNNING ? SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN : 0;
    st.dwWin32ExitCode = exitCode;
    st.dwWaitHint = 3000;
    SetServiceStatus(g_status, &st);
}

// Stop and system shutdown both report stop pending and set the stop event. Every other control
// just returns NO_ERROR.
DWORD WINAPI ServiceControl(DWORD control, DWORD, void*, void*) {
    if (control == SERVICE_CONTROL_STOP || control == SERVICE_CONTROL_SHUTDOWN) {
        ReportStatus(SERVICE_STOP_PENDING);
        SetEvent(g_stop);
    }
    return NO_ERROR;
}

void WINAPI ServiceMain(DWORD, char**) {
    // The handler must be registered before any status is reported, since ReportStatus uses the
    // handle it returns.
    g_status = RegisterServiceCtrlHandlerExA(kServiceName, ServiceControl, nullptr);
    if (!g_status) return;
    ReportStatus(SERVICE_RUNNING);
    // Blocks until the client returns; a nonzero code ends the service with
    // ERROR_SERVICE_SPECIFIC_ERROR.
    int rc = RunShutdownClient(g_options, g_stop);
    ReportStatus(SERVICE_STOPPED, rc == 0 ? 0 : ERROR_SERVICE_SPECIFIC_ERROR);
}

// Every console event sets the stop event. Returning TRUE marks it handled, so the default
// handler, which ends the process, does not run.
BOOL WINAPI ConsoleControl(DWORD) {
    SetEvent(g_stop);
    return TRUE;
}

int Install(const ClientOptions& o) {
    char exe[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, exe, sizeof exe);
    // GetModuleFileNameA returns the full buffer size when the path is truncated, so n >= sizeof
    // exe means the path did not fit.
    if (n == 0 || n >= sizeof exe) return 1;
    // The path is quoted so a directory with spaces still names the right file. --dry-run and
    // --dir are carried over so the service runs with the same choices as this install call.
    std::string cmd = "\"" + std::string(exe) + "\"";
    if (o.DryRun) cmd += " --dry-run";
    if (!o.Dir.empty()) cmd += " --dir \"" + o.Dir + "\"";
    std::string error;
    if (!CreateSuiteService(kShutdownClientService, cmd, &error)) {
        fprintf(stderr, "upsshut: %s\n", error.c_str());
        return 1;
    }
    printf("service %s installed: %s\n", kServiceName, cmd.c_str());
    return 0;
}

int Uninstall() {
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE svc = scm ? OpenServiceA(scm, kServiceName, SERVICE_STOP | DELETE) : nullptr;
    if (!svc) {
        fprintf(stderr, "upsshut: service %s not found (error %lu)\n", kServiceName,
                GetLastError());
        if (scm) CloseServiceHandle(scm);
        return 1;
    }
    SERVICE_STATUS st;
    // The stop request's outcome is ignored, so a service that is not running is still deleted.
    ControlService(svc, SERVICE_CONTROL_STOP, &st);
    bool ok = DeleteService(svc) != FALSE;
    CloseServiceHandle(svc);
    CloseServiceHandle(scm);
    if (ok) printf("service %s removed\n", kServiceName);
    return ok ? 0 : 1;
}

// The key from one line of standard input, so it shows in no process list;
// a key too short to withstand guessing is refused.
int SetKey(const ClientOptions& o) {
    std::string key, why;
    // The exit codes are 2 when no key line is read, 3 when the key is refused, and 1 when loading
    // or storing fails.
    if (!netproto::ReadKeyLine(stdin, key)) {
        fprintf(stderr, "upsshut: no key on standard input\n");
        return 2;
    }
    if (!netproto::AcceptableKey(key, why)) {
        SecureZeroMemory(&key[0], key.size());
        fprintf(stderr, "upsshut: %s\n", why.c_str());
        return 3;
    }
    SettingsSource source(o.Dir);
    if (!source.LoadError().empty()) {
        fprintf(stderr, "upsshut: %s\n", source.LoadError().c_str());
        return 1;
    }
    int rc = 0;
    // The key goes first into the client's own directory. A failure there still lets the UPS
    // directory be tried, and a failure in either makes the exit code 1.
    if (source.SetSharedKey(1, o.Dir, key)) {
        printf("shared key stored in %supsshut.cfg\n", source.Directory().c_str());
    } else {
        fprintf(stderr, "upsshut: the key could not be stored in upsshut.cfg\n");
        rc = 1;
    }
    if (!o.UpsDir.empty()) {
        if (source.SetSharedKey(0, o.UpsDir, key)) {
            printf("shared key stored in the UPS directory %s\n", o.UpsDir.c_str());
        } else {
            fprintf(stderr, "upsshut: the key could not be stored in %s\n", o.UpsDir.c_str());
            rc = 1;
        }
    }
    SecureZeroMemory(&key[0], key.size());
    return rc;
}

// The password of the NUT server's user, from one line of standard input
// like the key, stored protected (NUTPASSWORD in upsshut.key).
int SetNutPassword(const ClientOptions& o) {
    char line[512];
    std::string password;
    // fgets reads at most 511 characters. The stack buffer is wiped once its text is copied, and
    // an unread line stores an empty password.
    if (fgets(line, sizeof line, stdin)) password = line;
    SecureZeroMemory(line, sizeof line);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r'))
        password.pop_back();
    SettingsSource source(o.Dir);
    if (!source.LoadError().empty()) {
        fprintf(stderr, "upsshut: %s\n", source.LoadError().c_str());
        return 1;
    }
    const bool ok = source.SetOption("NUTPASSWORD", password);
    if (!password.empty()) SecureZeroMemory(&password[0], password.size());
    if (!ok) {
        fprintf(stderr, "upsshut: the NUT password could not be stored in upsshut.cfg\n");
        return 1;
    }
    printf("NUT password stored for %supsshut.cfg\n", source.Directory().c_str());
    return 0;
}

// The monitoring server of upsshut.cfg: a name or an IPv4 address (the
// other field emptied, since an address wins over a name), and the port
// when one is given. The service picks it up with its next settings check.
int SetServer(const ClientOptions& o) {
    SettingsSource source(o.Dir);
    if (!source.LoadError().empty()) {
        fprintf(stderr, "upsshut: %s\n", source.LoadError().c_str());
        return 1;
    }
    TShutSrvConfig record;
    source.Read(record); // the factory settings where there are none yet
    const bool ip = IsIPv4Text(o.ServerHost);
    // Both fields are cleared so a name stored earlier cannot outlive a new address, and the other
    // way round.
    memset(record.IPServer, 0, sizeof record.IPServer);
    memset(record.HostServer, 0, sizeof record.HostServer);
    char* field = ip ? record.IPServer : record.HostServer;
    // memcpy copies no terminator; the zeroed field supplies it when the parsed length leaves
    // room.
    memcpy(field, o.ServerHost.data(), o.ServerHost.size()); // length checked when parsed
    // A port of zero or less keeps the stored one.
    if (o.ServerPort > 0) record.TCPPortServer = o.ServerPort;
    if (!source.Write(record)) {
        fprintf(stderr, "upsshut: the server could not be stored in upsshut.cfg\n");
        return 1;
    }
    printf("server %s:%d stored in %supsshut.cfg\n", o.ServerHost.c_str(),
           int(record.TCPPortServer), source.Directory().c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    std::string error;
    if (!ParseClientOptions(argc, argv, g_options, error)) {
        fprintf(stderr, "upsshut: %s\n%s", error.c_str(), kClientUsage);
        return 2;
    }
    if (g_options.Help) {
        printf("%s", kClientUsage);
        return 0;
    }
    // Only the first of these one-shot commands that is set runs, in this order, and the program
    // then exits without starting the client.
    if (g_options.Install) return Install(g_options);
    if (g_options.Uninstall) return Uninstall();
    if (g_options.SetKey) return SetKey(g_options);
    if (g_options.SetServer) return SetServer(g_options);
    if (g_options.SetNutPassword) return SetNutPassword(g_options);
    g_stop = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (g_options.Console) {
        SetConsoleCtrlHandler(ConsoleControl, TRUE);
        return RunShutdownClient(g_options, g_stop);
    }
    SERVICE_TABLE_ENTRYA table[] = {{const_cast<char*>(kServiceName), ServiceMain},
                                    {nullptr, nullptr}};
    // The dispatcher fails when the process was not started by the service manager; otherwise it
    // blocks until the service has stopped.
    if (!StartServiceCtrlDispatcherA(table)) {
        fprintf(stderr,
                "upsshut: not started by the service manager; use --console to run "
                "here\n%s",
                kClientUsage);
        return 2;
    }
    return 0;
}
