#include "support/config/BaseDir.h"

#include "support/config/RegClass.h"
#include "support/system/FilePath.h"
#include "support/system/Folders.h"
#include "support/text/Convert.h"

#include <vector>

namespace {
// The text of a value as the registry-backed configuration reads it:
// strings as stored, expandable strings expanded, integers in decimal.
std::string ValueText(RegClass& reg, const char* name) {
    switch (reg.GetValueType(name)) {
    case rvString:
        return reg.ReadString(name, "");
    case rvExpandString: {
        std::string raw = reg.ReadString(name, "");
        DWORD n = ExpandEnvironmentStringsA(raw.c_str(), nullptr, 0);
        if (n == 0) return raw;
        std::vector<char> expanded(n + 1);
        DWORD m = ExpandEnvironmentStringsA(raw.c_str(), expanded.data(), n + 1);
        return (m == 0 || m > n + 1) ? raw : std::string(expanded.data());
    }
    case rvInteger:
        return reg.ValueExists(name) ? IntToStr(reg.ReadInteger(name, 0), 0, '0') : std::string();
    default:
        return std::string();
    }
}

std::string RecordedInstallDir() {
    RegClass reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    // Opened for writing (and created when missing), as the suite's other
    // readers of this key do; a process without those rights still reads it.
    if (!reg.OpenKey("\\Software\\Quorvel", true, KEY_ALL_ACCESS) &&
        !reg.OpenKeyReadOnly("\\Software\\Quorvel"))
        return std::string();
    if (!reg.OpenKeyReadOnly("CORVANTIX")) return std::string();
    return ValueText(reg, "PATH");
}
} // namespace

std::string GetBaseDir() {
    std::string dir = RecordedInstallDir();
    if (dir.empty()) dir = ExtractFilePath(GetExeFileName(false));
    return dir.empty() ? dir : IncludeTrailingBackslash(dir);
}
