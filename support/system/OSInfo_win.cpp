/*
 * Reads the system's identity and the caller's rights through the Windows API. GatherFacts fills
 * an OSVersionFacts from the version record and the native processor architecture. For naming an
 * NT system it also reads system metrics, product information and registry keys. GetOSInfo passes
 * the facts to ClassifyOS and GetOSName passes them to DescribeOS. IsAdministrator looks for the
 * built-in Administrators group in the caller's token and, on version 6 and later, checks whether
 * the service manager opens with full access. Functions that only newer systems have are looked up
 * at run time.
 */
#include "support/system/OSInfo.h"

#include "support/system/OSVersion.h"

#include <windows.h>

#include <vector>

namespace {
// The version record, extended where the system offers it.
bool QueryVersion(OSVERSIONINFOEXA* v, bool* extended) {
    ZeroMemory(v, sizeof *v);
    v->dwOSVersionInfoSize = sizeof(OSVERSIONINFOEXA);
    // The extended record size is tried first, and a system that does not know it refuses the
    // call.
    if (GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(v))) {
        *extended = true;
        return true;
    }
    // The record is cleared and the call retried with the basic size. extended = false tells
    // GatherFacts that productType and suiteMask were not filled.
    ZeroMemory(v, sizeof *v);
    v->dwOSVersionInfoSize = sizeof(OSVERSIONINFOA);
    *extended = false;
    return GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(v)) != 0;
}

WORD NativeArchitecture() {
    using Fn = void(WINAPI*)(LPSYSTEM_INFO);
    // The function is looked up at run time so the module still loads where it is missing. The
    // cast through void* converts the returned function pointer.
    Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetNativeSystemInfo")));
    if (!fn) return PROCESSOR_ARCHITECTURE_UNKNOWN;
    SYSTEM_INFO si;
    ZeroMemory(&si, sizeof si);
    fn(&si);
    // This reports the machine's own architecture, also for a 32-bit process on a 64-bit system.
    return si.wProcessorArchitecture;
}

DWORD ProductInfo(const OSVERSIONINFOEXA& v) {
    using Fn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, PDWORD);
    Fn fn = reinterpret_cast<Fn>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetProductInfo")));
    DWORD type = 0;
    // GetProductInfo is called only for major version 6 and later; a missing function or a failed
    // call gives 0.
    if (!fn ||
        !fn(v.dwMajorVersion, v.dwMinorVersion, v.wServicePackMajor, v.wServicePackMinor, &type))
        return 0;
    return type;
}

bool ReadProductOptions(std::string* out) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    // 81 bytes with a reported size of 80 keep a terminating zero.
    char value[81] = {};
    DWORD size = 80;
    LONG rc = RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<BYTE*>(value),
                               &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return false;
    *out = std::string(value, strnlen(value, size));
    return true;
}

bool KeyExists(HKEY root, const char* path) {
    HKEY key;
    if (RegOpenKeyExA(root, path, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// What the system says about itself; false if it does not tell its version.
bool GatherFacts(OSVersionFacts* f, bool forName) {
    OSVERSIONINFOEXA v;
    if (!QueryVersion(&v, &f->extended)) return false;
    f->platform = static_cast<int>(v.dwPlatformId);
    f->major = v.dwMajorVersion;
    f->minor = v.dwMinorVersion;
    f->build = v.dwBuildNumber;
    f->servicePackText =
        std::string(v.szCSDVersion, strnlen(v.szCSDVersion, sizeof v.szCSDVersion));
    if (f->extended) {
        f->productType = v.wProductType;
        f->suiteMask = v.wSuiteMask;
    }
    WORD arch = NativeArchitecture();
    f->amd64 = arch == PROCESSOR_ARCHITECTURE_AMD64;
    f->itanium = arch == PROCESSOR_ARCHITECTURE_IA64;
    // GetOSInfo passes forName false and stops here, so the extra metrics and registry reads are
    // done only for naming an NT system.
    if (!forName || f->platform != VER_PLATFORM_WIN32_NT) return true;
    f->serverR2 = GetSystemMetrics(SM_SERVERR2) != 0;
    f->mediaCenter = GetSystemMetrics(SM_MEDIACENTER) != 0;
    f->starter = GetSystemMetrics(SM_STARTER) != 0;
    f->tabletPc = GetSystemMetrics(SM_TABLETPC) != 0;
    if (f->major >= 6) f->productInfo = ProductInfo(v);
    // Without the extended record, an NT system before version 6 gives its product type through
    // the registry.
    if (f->major < 6 && !f->extended)
        f->productOptionsRead = ReadProductOptions(&f->productOptions);
    // The hotfix key is looked up only on NT 4.
    if (f->major == 4)
        f->hotfixQ246009 = KeyExists(
            HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009");
    return true;
}

// The token of the calling thread, or of the process when the thread has none.
HANDLE QueryToken() {
    HANDLE token = nullptr;
    // A thread that impersonates has its own token, which comes first. TRUE makes the open use the
    // process's own security context.
    if (OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return token;
    return nullptr;
}

bool InAdministratorsGroup(HANDLE token) {
    // Sized by the system: a user in many groups needs more than a fixed
    // buffer holds, and must not be taken for a plain user for that.
    DWORD size = 1024;
    std::vector<BYTE> buffer(size);
    // The first call tries 1024 bytes. When that is too small, size receives the length needed and
    // the buffer is grown to it once.
    if (!GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) {
        if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return false;
        buffer.resize(size);
        if (!GetTokenInformation(token, TokenGroups, buffer.data(), size, &size)) return false;
    }
    SID_IDENTIFIER_AUTHORITY nt = SECURITY_NT_AUTHORITY;
    PSID admins = nullptr;
    // This builds the SID of the built-in Administrators group, which is compared with each group
    // in the token.
    if (!AllocateAndInitializeSid(&nt, 2, SECURITY_BUILTIN_DOMAIN_RID, DOMAIN_ALIAS_RID_ADMINS, 0,
                                  0, 0, 0, 0, 0, &admins))
        return false;
    const TOKEN_GROUPS* groups = reinterpret_cast<const TOKEN_GROUPS*>(buffer.data());
    bool found = false;
    // The loop stops at the first match.
    for (DWORD i = 0; i < groups->GroupCount && !found; i++)
        found = EqualSid(groups->Groups[i].Sid, admins);
    FreeSid(admins);
    return found;
}
} // namespace

bool GetOSInfo(OSInfo& info) {
    OSVersionFacts facts;
    if (!GatherFacts(&facts, false)) return false;
    info = ClassifyOS(facts);
    return true;
}

bool GetOSInfo(OSInfo* info) {
    return info && GetOSInfo(*info);
}

std::string GetOSName() {
    OSVersionFacts facts;
    if (!GatherFacts(&facts, true)) return std::string();
    return DescribeOS(facts);
}

bool IsAdministrator(int skipElevationTest) {
    // The Windows 95 family has no security model, so every user counts as an administrator.
    if (PlatformId() == VER_PLATFORM_WIN32_WINDOWS) return true;
    HANDLE token = QueryToken();
    if (!token) return false;
    bool admin = InAdministratorsGroup(token);
    CloseHandle(token);
    OSInfo info;
    // On version 6 and later a member of the group may run with a filtered token; a failed
    // full-access open marks it as not elevated.
    if (admin && skipElevationTest != 1 && GetOSInfo(info) && info.version >= 6.0f) {
        // Only an elevated token may open the service manager with full access.
        SC_HANDLE manager = OpenSCManagerA(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
        if (manager)
            CloseServiceHandle(manager);
        else
            admin = false;
    }
    return admin;
}

uint32_t LastErrorCode() {
    return GetLastError();
}

int PlatformId() {
    OSVERSIONINFOA v;
    ZeroMemory(&v, sizeof v);
    v.dwOSVersionInfoSize = sizeof v;
    // A failed query gives 1, so callers treat the system as the 95 family and skip their token
    // work.
    return GetVersionExA(&v) ? static_cast<int>(v.dwPlatformId) : VER_PLATFORM_WIN32_WINDOWS;
}

bool EnablePrivilege(const char* name, bool enable) {
    // The 95 family has no privileges, so the request is reported as done.
    if (PlatformId() == VER_PLATFORM_WIN32_WINDOWS) return true;
    if (!name) return false;
    HANDLE token;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token))
        return false;
    TOKEN_PRIVILEGES tp;
    tp.PrivilegeCount = 1;
    tp.Privileges[0].Attributes = enable ? SE_PRIVILEGE_ENABLED : 0;
    bool ok = LookupPrivilegeValueA(nullptr, name, &tp.Privileges[0].Luid) &&
              AdjustTokenPrivileges(token, FALSE, &tp, sizeof tp, nullptr, nullptr);
    CloseHandle(token);
    return ok;
}

bool EnablePrivilege(const std::string& name, bool enable) {
    return EnablePrivilege(name.c_str(), enable);
}
