// ServiceSetup, Windows side: the service manager's calls.
#include "support/system/ServiceSetup.h"

#include <windows.h>

namespace {

// Builds "cannot <what> <name> (error N)" from GetLastError, so it must run straight after the
// failing call, before anything else can reset that error.
std::string Failed(const char* what, const char* name) {
    return std::string("cannot ") + what + " " + name + " (error " +
           std::to_string(GetLastError()) + ")";
}

// Applies the description, the preshutdown time-out and the recovery actions in that order, and
// stops at the first one refused. The description is copied because SERVICE_DESCRIPTIONA takes a
// writable pointer. A PreshutdownMs of 0 skips that setting, so the system default stays.
bool Configure(SC_HANDLE s, const ServiceSpec& entry, std::string* error) {
    std::string text = entry.Description;
    SERVICE_DESCRIPTIONA desc{&text[0]};
    if (!ChangeServiceConfig2A(s, SERVICE_CONFIG_DESCRIPTION, &desc)) {
        if (error) *error = Failed("describe", entry.Name);
        return false;
    }
    if (entry.PreshutdownMs) {
        SERVICE_PRESHUTDOWN_INFO pre{entry.PreshutdownMs};
        if (!ChangeServiceConfig2A(s, SERVICE_CONFIG_PRESHUTDOWN_INFO, &pre)) {
            if (error) *error = Failed("set the preshutdown time-out of", entry.Name);
            return false;
        }
    }
    SC_ACTION actions[3];
    for (int i = 0; i < 3; ++i)
        actions[i] = {SC_ACTION_RESTART, kRestartDelaysMs[i]};
    SERVICE_FAILURE_ACTIONSA fa{};
    fa.dwResetPeriod = kFailureResetSeconds;
    fa.cActions = 3;
    fa.lpsaActions = actions;
    if (!ChangeServiceConfig2A(s, SERVICE_CONFIG_FAILURE_ACTIONS, &fa)) {
        if (error) *error = Failed("set the recovery actions of", entry.Name);
        return false;
    }
    // A start that fails (the service stops with an error) is a failure too.
    // Systems without this setting (Wine) restart after crashes only.
    SERVICE_FAILURE_ACTIONS_FLAG flag{TRUE};
    // The result is ignored, so a system without this setting still counts as configured.
    ChangeServiceConfig2A(s, SERVICE_CONFIG_FAILURE_ACTIONS_FLAG, &flag);
    return true;
}

} // namespace

// Needs the create right on the service manager. If configuration is refused, the service stays
// registered; only the handles are closed.
bool CreateSuiteService(const ServiceSpec& entry, const std::string& commandLine,
                        std::string* error) {
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CREATE_SERVICE);
    if (!scm) {
        if (error) *error = Failed("open the service manager for", entry.Name);
        return false;
    }
    SC_HANDLE s =
        CreateServiceA(scm, entry.Name, entry.DisplayName, SERVICE_ALL_ACCESS,
                       SERVICE_WIN32_OWN_PROCESS, SERVICE_AUTO_START, SERVICE_ERROR_NORMAL,
                       commandLine.c_str(), nullptr, nullptr, nullptr, nullptr, nullptr);
    bool ok = s != nullptr;
    if (!ok && error) *error = Failed("register", entry.Name);
    if (ok) ok = Configure(s, entry, error);
    if (s) CloseServiceHandle(s);
    CloseServiceHandle(scm);
    return ok;
}

// Connects only, then asks for change-config and start access on the service. A failure to open
// the manager and a failure to open the service give the same "cannot open" message.
bool ConfigureService(const ServiceSpec& entry, std::string* error) {
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    SC_HANDLE s =
        scm ? OpenServiceA(scm, entry.Name, SERVICE_CHANGE_CONFIG | SERVICE_START) : nullptr;
    bool ok = s != nullptr;
    if (!ok && error) *error = Failed("open", entry.Name);
    if (ok) ok = Configure(s, entry, error);
    if (s) CloseServiceHandle(s);
    if (scm) CloseServiceHandle(scm);
    return ok;
}
