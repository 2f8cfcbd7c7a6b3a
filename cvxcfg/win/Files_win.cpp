// Files_win: directories of the library
#include "cvxcfg/win/Files.h"

#include "support/system/FilePath.h"
#include "support/system/FileTests.h"

#include <windows.h>

namespace cvxcfg {

bool EnsureDir(const std::string& dir) {
    // A trailing backslash is dropped first, so "C:\a\" and "C:\a" behave alike.
    std::string d = ExcludeTrailingBackslash(dir);
    if (d.empty() || DirectoryExists(d)) return true;
    // Only one level is created. If another process creates the directory in between,
    // ERROR_ALREADY_EXISTS still counts as success.
    return CreateDirectoryA(d.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

bool IsWriteProtected(const std::string& path) {
    DWORD attributes = GetFileAttributesA(path.c_str());
    // A missing path or a directory counts as not protected.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    if (attributes & FILE_ATTRIBUTE_READONLY) return true;
    HANDLE h = CreateFileA(path.c_str(), FILE_WRITE_DATA,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Only a refused write-open counts as protected; other failures, such as a sharing violation,
    // return false.
    if (h == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_ACCESS_DENIED;
    CloseHandle(h);
    return false;
}

std::vector<std::string> ListDir(const std::string& dir, const char* pattern, bool dirs) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((IncludeTrailingBackslash(dir) + pattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
        bool isDir = (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
        std::string name = fd.cFileName;
        // "." and ".." are skipped. Names come in the order FindNextFileA gives them, and the list
        // is empty when the directory is missing or nothing matches.
        if (isDir == dirs && name != "." && name != "..") names.push_back(name);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

} // namespace cvxcfg
