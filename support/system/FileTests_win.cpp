/*
 * Implements the file tests with the Windows API. Each test opens an existing path with the access
 * it asks about and closes the handle at once. IsSameFile compares two files by their volume
 * serial number and file index.
 */
#include "support/system/FileTests.h"

#include <windows.h>

namespace {
bool CanOpen(const char* path, DWORD access, DWORD flags) {
    if (!path || !*path) return false;
    // OPEN_EXISTING never creates a file. Sharing read, write and delete lets the test succeed
    // while others hold the file open, and keeps it from blocking them.
    HANDLE h = CreateFileA(path, access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           nullptr, OPEN_EXISTING, flags, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}
} // namespace

bool FileExists(const char* path) {
    return CanOpen(path, GENERIC_READ, FILE_ATTRIBUTE_NORMAL);
}

bool FileIsWritable(const char* path) {
    // FILE_APPEND_DATA is the Windows counterpart of the POSIX O_APPEND test.
    return CanOpen(path, FILE_APPEND_DATA, FILE_ATTRIBUTE_NORMAL);
}

// Entering a directory needs it to be one and the right to traverse it;
// asking that directly leaves the process's current directory alone, which
// other threads may be relying on.
bool DirectoryExists(const char* path) {
    if (!path || !*path) return false;
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    // A directory handle can only be opened with FILE_FLAG_BACKUP_SEMANTICS, and FILE_TRAVERSE
    // asks for the right to enter it.
    return CanOpen(path, FILE_TRAVERSE | SYNCHRONIZE, FILE_FLAG_BACKUP_SEMANTICS);
}

bool IsSameFile(const char* a, const char* b) {
    BY_HANDLE_FILE_INFORMATION info[2];
    const char* names[2] = {a, b};
    for (int i = 0; i < 2; i++) {
        if (!names[i] || !*names[i]) return false;
        // Access 0 only queries attributes, so files the caller cannot read still compare. Backup
        // semantics lets directories be opened too.
        HANDLE h = CreateFileA(names[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        BOOL ok = GetFileInformationByHandle(h, &info[i]);
        CloseHandle(h);
        if (!ok) return false;
    }
    // The volume serial number and the 64-bit file index together identify one file.
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}
