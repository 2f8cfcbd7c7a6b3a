// The package's actions on the suite's services.
//
// ConfigureServices runs after the package's service table registered the
// services and before they start: it gives each suite service that exists
// the description, preshutdown time-out and recovery actions that the
// programs' own "--install" gives (support/system/ServiceSetup.h), which
// the service table cannot express.
//
// WaitServicesGone runs in the script right after the services were
// stopped, where services are stopped for good or for new files (removal,
// feature removal, repair, the newer version of an upgrade). The service
// manager reports a service stopped before its process has ended and let
// go of the suite's libraries, and a library a process still holds cannot
// be removed or replaced. So this waits, at most 20 seconds in all, for
// every process started from the install directory's upssrv.exe or
// upsshut.exe to end, except one that is a running service: a service the
// script did not stop (another product's, or the newer version's own during
// an upgrade) is never waited for. The install directory comes as the
// action's data; failures are logged, never reported (the installation
// goes on as it would without the wait).
#include "ActionSupport.h"
#include "support/system/ServiceSetup.h"

#include <tlhelp32.h>

#include <set>
#include <string>

using namespace cvxsetup;

namespace {

const DWORD kWaitMs = 20000;

// Process ids of the suite's services that the service manager reports
// running (or starting, or pausing): those are not waited for.
std::set<DWORD> RunningServicePids() {
    std::set<DWORD> pids;
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!scm) return pids;
    for (const ServiceSpec* entry : {&kMonitorService, &kShutdownClientService}) {
        SC_HANDLE s = OpenServiceA(scm, entry->Name, SERVICE_QUERY_STATUS);
        if (!s) continue;
        SERVICE_STATUS_PROCESS st{};
        DWORD n = 0;
        if (QueryServiceStatusEx(s, SC_STATUS_PROCESS_INFO, reinterpret_cast<BYTE*>(&st), sizeof st,
                                 &n) &&
            st.dwCurrentState != SERVICE_STOPPED && st.dwCurrentState != SERVICE_STOP_PENDING &&
            st.dwProcessId != 0)
            pids.insert(st.dwProcessId);
        CloseServiceHandle(s);
    }
    CloseServiceHandle(scm);
    return pids;
}

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall WaitServicesGone(MSIHANDLE install) {
    std::string dir = Lower(ActionFields(install)[0]);
    if (dir.empty()) return ERROR_SUCCESS;
    if (dir.back() != '\\') dir += '\\';

    const std::set<DWORD> running = RunningServicePids();
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
    const DWORD start = GetTickCount();
    int waited = 0;
    PROCESSENTRY32 pe;
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
        const std::string name = Lower(pe.szExeFile);
        if (name != "upssrv.exe" && name != "upsshut.exe") continue;
        if (running.count(pe.th32ProcessID)) continue;
        HANDLE h =
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
        if (!h) continue;
        char path[2 * MAX_PATH];
        DWORD len = sizeof path;
        if (QueryFullProcessImageNameA(h, 0, path, &len) &&
            Lower(std::string(path, len)).compare(0, dir.size(), dir) == 0) {
            const DWORD spent = GetTickCount() - start;
            if (spent < kWaitMs && WaitForSingleObject(h, kWaitMs - spent) != WAIT_OBJECT_0)
                LogLine(install, "process " + std::to_string(pe.th32ProcessID) + " (" + name +
                                     ") still runs after 20 s");
            ++waited;
        }
        CloseHandle(h);
    }
    CloseHandle(snap);
    LogLine(install, "waited " + std::to_string(GetTickCount() - start) + " ms for " +
                         std::to_string(waited) + " service process(es)");
    return ERROR_SUCCESS;
}

extern "C" __declspec(dllexport) UINT __stdcall ConfigureServices(MSIHANDLE install) {
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    for (const ServiceSpec* entry : {&kMonitorService, &kShutdownClientService}) {
        SC_HANDLE s = scm ? OpenServiceA(scm, entry->Name, SERVICE_QUERY_STATUS) : nullptr;
        if (!s) continue; // not part of this installation
        CloseServiceHandle(s);
        std::string error;
        if (ConfigureService(*entry, &error))
            LogLine(install, std::string("service ") + entry->Name +
                                 ": description, preshutdown time-out and recovery set");
        else
            LogLine(install, error);
    }
    if (scm) CloseServiceHandle(scm);
    return ERROR_SUCCESS;
}
