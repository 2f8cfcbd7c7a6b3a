// Win32 primitives of AtomicFile: a unique file beside the target,
// FlushFileBuffers, and MoveFileExA with replace and write-through.
#include "support/config/AtomicFile.h"

#include <windows.h>

namespace atomic_file_detail {

namespace {
// The directory part with its separator (C:\dir\ or C:), or "." for a bare name.
std::string DirectoryOf(const std::string& path) {
    std::string::size_type sep = path.find_last_of("\\/:");
    return sep == std::string::npos ? std::string(".") : path.substr(0, sep + 1);
}
} // namespace

FileReadStatus ReadAll(const std::string& path, std::string& data) {
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return FileReadStatus::OpenFailed;
    char buffer[65536];
    FileReadStatus status = FileReadStatus::Ok;
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h, buffer, sizeof buffer, &n, nullptr)) {
            status = FileReadStatus::ReadFailed;
            break;
        }
        if (n == 0) break;
        data.append(buffer, n);
    }
    CloseHandle(h);
    return status;
}

bool CreateTempBeside(const std::string& target, std::string& tempName) {
    char buffer[MAX_PATH + 1];
    if (GetTempFileNameA(DirectoryOf(target).c_str(), "cfg", 0, buffer) == 0) return false;
    tempName = buffer;
    return true;
}

bool WriteAndSync(const std::string& name, const char* data, std::size_t size) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, TRUNCATE_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = true;
    while (ok && size > 0) {
        DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        ok = WriteFile(h, data, chunk, &written, nullptr) && written == chunk;
        data += written;
        size -= written;
    }
    ok = ok && FlushFileBuffers(h);
    return CloseHandle(h) && ok;
}

bool SyncFile(const std::string& name) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = FlushFileBuffers(h);
    return CloseHandle(h) && ok;
}

bool MoveReplace(const std::string& source, const std::string& target) {
    return MoveFileExA(source.c_str(), target.c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

void RemoveFile(const std::string& name) {
    DeleteFileA(name.c_str());
}

bool Length(const std::string& path, unsigned long long& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

} // namespace atomic_file_detail
