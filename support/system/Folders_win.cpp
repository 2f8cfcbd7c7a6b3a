/*
 * Finds directories and files through the Windows API, the registry and the environment. Helpers
 * read environment and Shell Folders values and, when asked, turn a path into its short form.
 * GetShellFolder and GetTempDir fall back to the directory of the executable, which GetExeFileName
 * gives. The trailing backslash is added last, after any short-form conversion.
 */
#include "support/system/Folders.h"

#include "support/system/FilePath.h"
#include "support/system/FileTests.h"

#include <windows.h>

#include <vector>

namespace {
const int kPathBuffer = 4097;

std::string ShortForm(const std::string& path, bool shortName, DWORD buffer = kPathBuffer) {
    if (!shortName || path.empty()) return path;
    std::vector<char> b(buffer);
    DWORD n = GetShortPathNameA(path.c_str(), b.data(), buffer);
    // On success GetShortPathNameA returns the length without the terminator. When the buffer is
    // too small it returns the size needed, so n >= buffer keeps the long form.
    return (n == 0 || n >= buffer) ? path : std::string(b.data(), n);
}

std::string EnvironmentValue(const char* name) {
    std::vector<char> b(kPathBuffer);
    DWORD n = GetEnvironmentVariableA(name, b.data(), static_cast<DWORD>(b.size()));
    // When the buffer is too small the call returns the size needed, including the terminator. The
    // second try uses that size, and a value that grew in between gives empty text.
    if (n >= b.size()) {
        b.resize(n + 1);
        n = GetEnvironmentVariableA(name, b.data(), static_cast<DWORD>(b.size()));
        if (n >= b.size()) return std::string();
    }
    return std::string(b.data(), n);
}

std::string ReadShellFolderValue(const char* valueName) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER,
                      "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return std::string();
    // 2049 bytes with a reported size of 2048 leave a final zero even when the value fills the
    // buffer, and strnlen stops at size.
    char value[2049] = {};
    DWORD size = 2048, type = 0;
    LONG rc =
        RegQueryValueExA(key, valueName, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return std::string();
    std::string text(value, strnlen(value, size));
    char expanded[4096];
    DWORD n = ExpandEnvironmentStringsA(text.c_str(), expanded, sizeof expanded);
    // The call returns the size it needs, including the terminator, so n above the buffer size
    // means it did not fit and the unexpanded text is kept.
    return (n == 0 || n > sizeof expanded) ? text : std::string(expanded);
}
} // namespace

std::string GetCurrentDir(bool shortName) {
    std::vector<char> b(kPathBuffer);
    DWORD n = GetCurrentDirectoryA(static_cast<DWORD>(b.size()), b.data());
    // This follows the same convention: a too-small buffer returns the size needed, and the buffer
    // is grown once.
    if (n >= b.size()) {
        b.resize(n + 1);
        n = GetCurrentDirectoryA(static_cast<DWORD>(b.size()), b.data());
    }
    if (n == 0 || n >= b.size()) return std::string();
    return IncludeTrailingBackslash(ShortForm(std::string(b.data(), n), shortName));
}

std::string GetExeFileName(bool shortName) {
    char b[kPathBuffer];
    DWORD n = GetModuleFileNameA(nullptr, b, sizeof b);
    // n equal to the buffer size means the name was truncated.
    if (n == 0 || n >= sizeof b) return std::string();
    return ShortForm(std::string(b, n), shortName);
}

std::string GetShellFolder(int kind, bool shortName) {
    const char* valueName = kind == kShellPersonal  ? "Personal"
                            : kind == kShellStartup ? "Startup"
                                                    : "AppData";
    std::string folder = ReadShellFolderValue(valueName);
    if (kind == kShellAppDataParent) folder = ExtractFilePath(ExcludeTrailingBackslash(folder));
    // A missing value, or a parent path with no backslash, falls back to the executable's
    // directory.
    if (folder.empty()) folder = ExtractFilePath(GetExeFileName(false));
    folder = ShortForm(folder, shortName, 2048);
    return folder.empty() ? folder : IncludeTrailingBackslash(folder);
}

std::string GetTempDir(bool shortName) {
    std::string dir;
    for (const char* name : {"TMP", "TEMP", "USERPROFILE"}) {
        dir = EnvironmentValue(name);
        if (!dir.empty()) break;
    }
    if (dir.empty()) dir = "C:\\TEMP\\";
    if (!DirectoryExists(dir)) dir = ExtractFilePath(GetExeFileName(false));
    dir = ShortForm(dir, shortName);
    return dir.empty() ? dir : IncludeTrailingBackslash(dir);
}

std::string GetTempFile(bool shortName) {
    // The long form is used to create the file, and the result is shortened only afterwards.
    std::string dir = GetTempDir(false);
    if (dir.empty()) return dir;
    char name[MAX_PATH + 1];
    std::string file =
        GetTempFileNameA(dir.c_str(), "tmp", 0, name) ? std::string(name) : dir + "tmp.tmp";
    return ShortForm(file, shortName);
}
