// The operating system's identity, the caller's rights and privileges, and
// the last system error.
#pragma once

#include <cstdint>
#include <string>

// Filled by GetOSInfo.
struct OSInfo {
    // 0 Win32s, 1 Windows 95, 2 Windows 98, 3 Windows Millennium Edition,
    // 4 NT 4.0 or older, 5 Windows 2000, 6 Windows XP (also XP Professional
    // x64), 7 Windows Server 2003, 8 Windows Vista, 9 Windows Server 2008 and
    // 2008 R2, 10 Windows 7, 11 anything newer or unknown.
    int32_t osCode = 11;
    // 0 Win32s, 1 the Windows 95 family, 2 the NT family.
    int32_t platform = 0;
    bool server = false;
    // major + minor / 10, or + minor / 100 for a two-digit minor (4.90 -> 4.9).
    float version = 0;
    float servicePack = 0;
};

bool GetOSInfo(OSInfo& info);
bool GetOSInfo(OSInfo* info);

// Name, edition, service pack and build, e.g. "Microsoft Windows 7
// Ultimate Edition Service Pack 1 (Build 7601)"; empty if the system does
// not tell its version.
std::string GetOSName();

// Whether the caller belongs to the built-in Administrators group; unless
// skipElevationTest is 1, on Vista and later also whether it runs elevated.
bool IsAdministrator(int skipElevationTest = 0);

// The calling thread's last system error code.
uint32_t LastErrorCode();

// The platform id of the version query (0 Win32s, 1 the 95 family, 2 NT);
// 1 if the query fails.
int PlatformId();

// Enables (or disables) a privilege in the process's token, e.g.
// "SeSystemtimePrivilege". True does not mean the account holds it.
bool EnablePrivilege(const char* name, bool enable);
bool EnablePrivilege(const std::string& name, bool enable);
