// cvxsetup.dll: the package's own custom action.
//
// WaitServicesGone runs in the removal script right after the services
// were stopped. The service manager reports a service stopped before its
// process has ended and let go of the suite's libraries, and a library a
// process still holds cannot be removed: the removal would leave it behind.
// So this waits, at most 20 seconds in all, for every process started from
// the install directory's upssrv.exe or upsshut.exe to end. The install
// directory comes as the action's data; failures are never reported (the
// removal goes on as it would without the wait).
#include <windows.h>

#include <msiquery.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

const DWORD kWaitMs = 20000;

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall WaitServicesGone(MSIHANDLE install) {
    char data[2 * MAX_PATH] = "";
    DWORD n = sizeof data;
    if (MsiGetPropertyA(install, "CustomActionData", data, &n) != ERROR_SUCCESS || n == 0)
        return ERROR_SUCCESS;
    std::string dir = Lower(data);
    if (dir.back() != '\\') dir += '\\';

    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return ERROR_SUCCESS;
    const DWORD start = GetTickCount();
    PROCESSENTRY32 pe;
    pe.dwSize = sizeof pe;
    for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) {
        const std::string name = Lower(pe.szExeFile);
        if (name != "upssrv.exe" && name != "upsshut.exe") continue;
        HANDLE h =
            OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pe.th32ProcessID);
        if (!h) continue;
        char path[2 * MAX_PATH];
        DWORD len = sizeof path;
        if (QueryFullProcessImageNameA(h, 0, path, &len) &&
            Lower(std::string(path, len)).compare(0, dir.size(), dir) == 0) {
            const DWORD spent = GetTickCount() - start;
            if (spent < kWaitMs) WaitForSingleObject(h, kWaitMs - spent);
        }
        CloseHandle(h);
    }
    CloseHandle(snap);
    return ERROR_SUCCESS;
}
