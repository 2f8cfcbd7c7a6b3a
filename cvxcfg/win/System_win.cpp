// System_win: programs, ports, UPS list, services
//
// The functions of the library that read the system rather than settings:
// starting programs, serial ports, the UPS and model lists, the system
// language, log files, services and processes, the network browse list,
// version and rights.
#include "cvxcfg/cvxcfg.h"

#include "cvxcfg/core/HandleTable.h"
#include "cvxcfg/core/ValueText.h"
#include "cvxcfg/win/Files.h"
#include "support/config/AtomicFile.h"
#include "support/config/BaseDir.h"
#include "support/config/CfgClass.h"
#include "support/system/FileTests.h"

#include <windows.h>
#include <lm.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace cvxcfg;

namespace {

// COMn names from the system's serial-port map, in port-number order.
std::vector<std::string> SerialPorts() {
    std::vector<std::string> ports;
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
        return ports;
    for (DWORD i = 0;; ++i) {
        char name[256], data[256];
        // dataSize leaves one byte spare, so writing data[dataSize] below stays inside the array.
        DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
        LONG r = RegEnumValueA(key, i, name, &nameSize, nullptr, &type,
                               reinterpret_cast<BYTE*>(data), &dataSize);
        // Any other error skips only that entry, and the loop goes on with the next index.
        if (r == ERROR_NO_MORE_ITEMS) break;
        if (r == ERROR_SUCCESS && type == REG_SZ) {
            data[dataSize] = '\0';
            ports.push_back(data);
        }
    }
    RegCloseKey(key);
    auto number = [](const std::string& p) {
        // The number after the first three characters: "COM10" gives 10, so COM2 sorts before
        // COM10. Equal numbers fall back to comparing the text.
        return atoi(p.c_str() + std::min<size_t>(3, p.size()));
    };
    std::sort(ports.begin(), ports.end(), [&](const std::string& a, const std::string& b) {
        return number(a) != number(b) ? number(a) < number(b) : a < b;
    });
    return ports;
}

std::vector<std::string> UpsDirs() {
    std::string base = GetBaseDir();
    std::vector<std::string> dirs;
    // Only three-digit names holding an upssrv.cfg count. Because the width is fixed, sorting as
    // text is also numeric order.
    for (const std::string& d : ListDir(base, "*", true))
        if (d.size() == 3 && IsDecimalDigits(d) && FileExists(base + d + "\\upssrv.cfg"))
            dirs.push_back(d);
    std::sort(dirs.begin(), dirs.end());
    return dirs;
}

std::vector<int32_t> UpsTypes() {
    std::vector<int32_t> types;
    for (const std::string& f : ListDir(GetBaseDir(), "upscfg*.cfg", false)) {
        // "upscfg" is 6 characters and ".cfg" is 4, so the middle is the number: "upscfg07.cfg"
        // gives "07" and then 7. Names that give the same number are merged below.
        if (f.size() <= 10) continue;
        std::string number = f.substr(6, f.size() - 10);
        if (IsDecimalDigits(number)) types.push_back(atoi(number.c_str()));
    }
    std::sort(types.begin(), types.end());
    types.erase(std::unique(types.begin(), types.end()), types.end());
    return types;
}

// Opens a family's model description file read-only.
bool OpenModelFile(int32_t family, CfgClass& cfg) {
    if (family < 0) return false;
    char name[32];
    // The family is padded to two digits: 7 opens upscfg07.cfg, and 123 opens upscfg123.cfg.
    snprintf(name, sizeof name, "upscfg%02d.cfg", int(family));
    return cfg.OpenReadOnly(GetBaseDir() + name);
}

struct LogLines {
    std::vector<std::string> Lines;
};

struct BrowseList {
    std::vector<std::string> Names;
};

HandleTable<LogLines>& Logs() {
    static HandleTable<LogLines> table;
    return table;
}

HandleTable<BrowseList>& Browses() {
    static HandleTable<BrowseList> table;
    return table;
}

// Runs op on the opened service; false when it cannot be opened.
template <class Op> bool WithService(const char* name, DWORD access, Op op) {
    if (!name || !*name) return false;
    // CONNECT is all the manager needs for OpenServiceA; the rights come from the access passed
    // per service.
    SC_HANDLE scm = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!scm) return false;
    bool ok = false;
    SC_HANDLE srv = OpenServiceA(scm, name, access);
    if (srv) {
        ok = op(srv);
        CloseServiceHandle(srv);
    }
    CloseServiceHandle(scm);
    return ok;
}

} // namespace

extern "C" {

int32_t CVXAPI CreateNewProc(const char* commandLine, int32_t showCmd) {
    if (!commandLine || !*commandLine) return 0;
    std::string cmd = commandLine; // CreateProcessA may write into it
    STARTUPINFOA si;
    memset(&si, 0, sizeof si);
    si.cb = sizeof si;
    // A negative showCmd leaves the window to the new process's default.
    if (showCmd >= 0) {
        si.dwFlags = STARTF_USESHOWWINDOW;
        si.wShowWindow = WORD(showCmd);
    }
    PROCESS_INFORMATION pi;
    if (!CreateProcessA(nullptr, &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return 0;
    // Both handles are closed at once; the process runs on, and the caller gets only its id.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    // An id of 0 is reported as 1, so success never reads as the failure value 0.
    return int32_t(pi.dwProcessId ? pi.dwProcessId : 1);
}

int32_t CVXAPI GetSerialPortCount() {
    // The registry is read again on each call, so a count and a later lookup by index can disagree
    // if ports change in between.
    return int32_t(SerialPorts().size());
}

int32_t CVXAPI GetSerialPortName(int32_t index, char* buffer, int32_t size) {
    std::vector<std::string> ports = SerialPorts();
    return index >= 0 && size_t(index) < ports.size() && CopyToBuffer(ports[index], buffer, size);
}

int32_t CVXAPI GetUpsCount() {
    return int32_t(UpsDirs().size());
}

int32_t CVXAPI GetUpsName(int32_t index, char* buffer, int32_t size) {
    std::vector<std::string> dirs = UpsDirs();
    return index >= 0 && size_t(index) < dirs.size() && CopyToBuffer(dirs[index], buffer, size);
}

int32_t CVXAPI GetUpsTypeCount() {
    return int32_t(UpsTypes().size());
}

int32_t CVXAPI GetUpsType(int32_t index) {
    std::vector<int32_t> types = UpsTypes();
    return index >= 0 && size_t(index) < types.size() ? types[index] : -1;
}

int32_t CVXAPI GetUpsModelName(int32_t family, int32_t subModel, char* buffer, int32_t size) {
    CfgClass cfg;
    // The sub-model number, as decimal text, is the key in the MODELO section.
    const std::string key = std::to_string(subModel);
    return OpenModelFile(family, cfg) && cfg.KeyExists("MODELO", key.c_str()) &&
           CopyToBuffer(cfg.ReadString("MODELO", key.c_str(), ""), buffer, size);
}

int32_t CVXAPI GetUpsModelCaps(int32_t family, uint32_t* caps) {
    CfgClass cfg;
    if (!caps || !OpenModelFile(family, cfg)) return 0;
    // Bit 1 is always set. Bit 2 is for a file of version 2.0 or later, and bits 4, 8 and 16 for
    // INIT, END and CONST sections that have keys.
    uint32_t c = 1;
    if (cfg.ReadFloat("UPSCFG", "VERSION", 1.0) >= 2.0) c |= 2;
    if (cfg.KeyCount("INIT") > 0) c |= 4;
    if (cfg.KeyCount("END") > 0) c |= 8;
    if (cfg.KeyCount("CONST") > 0) c |= 16;
    *caps = c;
    return 1;
}

int32_t CVXAPI GetSysLangText(char* buffer, int32_t size) {
    char name[256];
    // This is the language name of the user's default locale.
    if (!GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SLANGUAGE, name, sizeof name)) return 0;
    return CopyToBuffer(name, buffer, size);
}

TCvxHandle CVXAPI OpenLogReader(const char* fileName) {
    std::string text;
    if (!fileName || ReadWholeFile(fileName, text) != FileReadStatus::Ok) return nullptr;
    std::unique_ptr<LogLines> log(new LogLines);
    size_t pos = 0;
    // The text is split at each '\n' and one trailing '\r' is dropped, and a final line break adds
    // no empty line. So "a\r\nb\n" gives "a" and "b", and an empty file gives no lines.
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        log->Lines.push_back(line);
        pos = end + 1;
    }
    return Logs().Add(std::move(log));
}

int32_t CVXAPI GetLogLineCount(TCvxHandle handle) {
    LogLines* log = Logs().Find(handle);
    // A bad handle gives -1, so it is not mistaken for an empty log.
    return log ? int32_t(log->Lines.size()) : -1;
}

int32_t CVXAPI GetLogLine(TCvxHandle handle, int32_t index, char* buffer, int32_t size) {
    LogLines* log = Logs().Find(handle);
    return log && index >= 0 && size_t(index) < log->Lines.size() &&
           CopyToBuffer(log->Lines[index], buffer, size);
}

int32_t CVXAPI CloseLogReader(TCvxHandle handle) {
    return Logs().Remove(handle) != nullptr;
}

int32_t CVXAPI SrvStart(const char* serviceName) {
    return WithService(serviceName, SERVICE_START,
                       [](SC_HANDLE s) { return StartServiceA(s, 0, nullptr) != 0; });
}

int32_t CVXAPI SrvStop(const char* serviceName) {
    return WithService(serviceName, SERVICE_STOP, [](SC_HANDLE s) {
        SERVICE_STATUS st;
        return ControlService(s, SERVICE_CONTROL_STOP, &st) != 0;
    });
}

int32_t CVXAPI SrvGetState(const char* serviceName) {
    // This stays 0 when the service cannot be opened or queried; otherwise it is the service's
    // current state value.
    DWORD state = 0;
    WithService(serviceName, SERVICE_QUERY_STATUS, [&](SC_HANDLE s) {
        SERVICE_STATUS st;
        if (!QueryServiceStatus(s, &st)) return false;
        state = st.dwCurrentState;
        return true;
    });
    return int32_t(state);
}

int32_t CVXAPI ProcIsRunning(const char* exeName) {
    if (!exeName || !*exeName) return 0;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 pe;
    pe.dwSize = sizeof pe;
    bool found = false;
    // The match is on the executable name only, ignoring case, and the loop stops at the first
    // match.
    for (BOOL more = Process32First(snap, &pe); more && !found; more = Process32Next(snap, &pe))
        found = lstrcmpiA(pe.szExeFile, exeName) == 0;
    CloseHandle(snap);
    return found;
}

TCvxHandle CVXAPI OpenNetBrowse() {
    SERVER_INFO_100* info = nullptr;
    DWORD read = 0, total = 0;
    // Level 100 returns names only. ERROR_MORE_DATA is accepted, and the entries actually read are
    // kept.
    NET_API_STATUS r =
        NetServerEnum(nullptr, 100, reinterpret_cast<BYTE**>(&info), MAX_PREFERRED_LENGTH, &read,
                      &total, SV_TYPE_ALL, nullptr, nullptr);
    if (r != NERR_Success && r != ERROR_MORE_DATA) {
        if (info) NetApiBufferFree(info);
        return nullptr;
    }
    std::unique_ptr<BrowseList> list(new BrowseList);
    for (DWORD i = 0; i < read; ++i) {
        char name[256];
        // Names are converted to the ANSI code page, and a name that fails to convert is skipped.
        int n = WideCharToMultiByte(CP_ACP, 0, info[i].sv100_name, -1, name, sizeof name, nullptr,
                                    nullptr);
        if (n > 0) list->Names.push_back(name);
    }
    if (info) NetApiBufferFree(info);
    std::sort(list->Names.begin(), list->Names.end());
    return Browses().Add(std::move(list));
}

int32_t CVXAPI GetNetBrowseCount(TCvxHandle handle) {
    BrowseList* list = Browses().Find(handle);
    return list ? int32_t(list->Names.size()) : -1;
}

int32_t CVXAPI GetNetBrowseName(TCvxHandle handle, int32_t index, char* buffer, int32_t size) {
    BrowseList* list = Browses().Find(handle);
    return list && index >= 0 && size_t(index) < list->Names.size() &&
           CopyToBuffer(list->Names[index], buffer, size);
}

int32_t CVXAPI CloseNetBrowse(TCvxHandle handle) {
    return Browses().Remove(handle) != nullptr;
}

int32_t CVXAPI GetCvxCfgVersion() {
    // The major version goes in the high 16 bits and the minor in the low 16: 1.0 gives 0x10000.
    return (1 << 16) | 0;
}

int32_t CVXAPI IsUserAdmin() {
    SID_IDENTIFIER_AUTHORITY nt = {SECURITY_NT_AUTHORITY};
    PSID admins = nullptr;
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &admins))
        return 0;
    BOOL member = FALSE;
    // A null token checks the calling thread's own token. In a non-elevated token the group is
    // deny-only, so this gives 0 there.
    if (!CheckTokenMembership(nullptr, admins, &member)) member = FALSE;
    FreeSid(admins);
    return member ? 1 : 0;
}

} // extern "C"
