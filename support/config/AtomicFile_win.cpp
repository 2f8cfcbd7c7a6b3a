// Win32 primitives of AtomicFile: a unique file beside the target, held
// open without delete sharing until the move, FlushFileBuffers, and
// MoveFileExA with replace and write-through.
#include "support/config/AtomicFile.h"

#include <windows.h>

#include <aclapi.h>

#include <vector>

namespace atomic_file_detail {

namespace {
// The directory part with its separator (C:\dir\ or C:), or "." for a bare name.
std::string DirectoryOf(const std::string& path) {
    std::string::size_type sep = path.find_last_of("\\/:");
    return sep == std::string::npos ? std::string(".") : path.substr(0, sep + 1);
}

// Whether a move that failed with error may succeed when tried again: a
// target that another writer is replacing in the same moment refuses the
// move for a moment (access denied or a sharing violation); a read-only
// target refuses it for good. A few tries at most.
bool TargetBusy(DWORD error, const std::string& target, int attempt) {
    if (attempt >= 20 || (error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION))
        return false;
    DWORD attributes = GetFileAttributesA(target.c_str());
    return attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY);
}

// The security descriptor of a target whose access list was set on it
// (protected, nothing inherited from its folder), for its replacement to
// have from its first byte; nullptr otherwise (LocalFree it).
PSECURITY_DESCRIPTOR OwnAccessList(const std::string& target) {
    PSECURITY_DESCRIPTOR sd = nullptr;
    PACL dacl = nullptr;
    if (GetNamedSecurityInfoA(const_cast<char*>(target.c_str()), SE_FILE_OBJECT,
                              DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                              &sd) != ERROR_SUCCESS)
        return nullptr;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (dacl && GetSecurityDescriptorControl(sd, &control, &revision) &&
        (control & SE_DACL_PROTECTED))
        return sd;
    LocalFree(sd);
    return nullptr;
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

bool CreateTemp(const std::string& target, TempFile& temp) {
    // "<target>.XXXXXX": six letters or digits, tried until a new file results.
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static volatile LONG counter = 0;
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    unsigned long long seed =
        static_cast<unsigned long long>(now.QuadPart) ^
        (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
        (static_cast<unsigned long long>(InterlockedIncrement(&counter)) << 48) ^
        0x9E3779B97F4A7C15ull;
    // A file with an access list of its own (a secrets file) keeps it.
    SECURITY_ATTRIBUTES sa{sizeof sa, OwnAccessList(target), FALSE};
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = target + ".";
        for (int i = 0; i < 6; ++i) {
            seed ^= seed << 13; // xorshift64
            seed ^= seed >> 7;
            seed ^= seed << 17;
            name += kChars[seed % 62];
        }
        // No delete sharing: another writer's clean-up cannot remove it
        // while it is held.
        HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, &sa,
                               CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        const DWORD error = GetLastError();
        if (h != INVALID_HANDLE_VALUE) {
            temp.name = name;
            temp.handle = reinterpret_cast<intptr_t>(h);
            LocalFree(sa.lpSecurityDescriptor);
            return true;
        }
        if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) break;
    }
    LocalFree(sa.lpSecurityDescriptor);
    return false;
}

bool WriteTemp(TempFile& temp, const char* data, std::size_t size) {
    if (temp.handle == -1) return false;
    HANDLE h = reinterpret_cast<HANDLE>(temp.handle);
    bool ok = true;
    while (ok && size > 0) {
        DWORD chunk = size > 0x10000000 ? 0x10000000 : static_cast<DWORD>(size);
        DWORD written = 0;
        ok = WriteFile(h, data, chunk, &written, nullptr) && written == chunk;
        data += written;
        size -= written;
    }
    return ok && FlushFileBuffers(h);
}

bool CommitTemp(TempFile& temp, const std::string& target) {
    // Renamed through its own handle, so the file stays held (and out of
    // reach of a clean-up) until it has become the target. Tried again
    // while the target is busy.
    if (temp.handle == -1) return MoveReplace(temp.name, target);
    const int wide = MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, nullptr, 0);
    if (wide <= 0) {
        ReleaseTemp(temp, true);
        return false;
    }
    std::vector<char> buffer(sizeof(FILE_RENAME_INFO) + static_cast<size_t>(wide) * sizeof(WCHAR));
    auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
    info->ReplaceIfExists = TRUE;
    info->RootDirectory = nullptr;
    info->FileNameLength = static_cast<DWORD>((wide - 1) * sizeof(WCHAR));
    MultiByteToWideChar(CP_ACP, 0, target.c_str(), -1, info->FileName, wide);
    HANDLE h = reinterpret_cast<HANDLE>(temp.handle);
    for (int attempt = 0;; ++attempt) {
        if (SetFileInformationByHandle(h, FileRenameInfo, info,
                                       static_cast<DWORD>(buffer.size()))) {
            FlushFileBuffers(h);
            ReleaseTemp(temp, false);
            return true;
        }
        if (!TargetBusy(GetLastError(), target, attempt)) break;
        Sleep(1 + attempt / 4);
    }
    // Where renaming through the handle is refused, the move by name.
    ReleaseTemp(temp, false);
    return MoveReplace(temp.name, target);
}

void ReleaseTemp(TempFile& temp, bool remove) {
    if (temp.handle != -1) CloseHandle(reinterpret_cast<HANDLE>(temp.handle));
    temp.handle = -1;
    if (remove) DeleteFileA(temp.name.c_str());
}

bool SyncFile(const std::string& name) {
    HANDLE h = CreateFileA(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    bool ok = FlushFileBuffers(h);
    return CloseHandle(h) && ok;
}

bool MoveReplace(const std::string& source, const std::string& target) {
    for (int attempt = 0;; ++attempt) {
        if (MoveFileExA(source.c_str(), target.c_str(),
                        MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            return true;
        if (!TargetBusy(GetLastError(), target, attempt)) return false;
        Sleep(1 + attempt / 4);
    }
}

bool Length(const std::string& path, unsigned long long& size) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) ||
        (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return false;
    size = (static_cast<unsigned long long>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

void RemoveTempsBeside(const std::string& target) {
    std::string dir = DirectoryOf(target);
    std::string base = target.substr(dir == "." ? 0 : dir.size());
    if (dir == ".") dir.clear();
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((target + ".*").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        // A file that a writer holds refuses the deletion.
        if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
            IsTempNameOf(base, found.cFileName, true))
            DeleteFileA((dir + found.cFileName).c_str());
    } while (FindNextFileA(h, &found));
    FindClose(h);
}

} // namespace atomic_file_detail
