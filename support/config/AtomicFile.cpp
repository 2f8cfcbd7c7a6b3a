/*
 * Drives whole-file reads and all-or-nothing replacement through the platform primitives in
 * atomic_file_detail. Each call first removes leftover temporaries of its target. A write creates
 * a held temporary, writes and syncs it, then commits it over the target. The process-wide
 * FileFaults set by tests can stop a write or read at a chosen step. Only a commit whose temporary
 * has vanished is retried, up to five times; any other failure ends the write with false.
 */
#include "support/config/AtomicFile.h"

#include <cctype>

namespace detail = atomic_file_detail;

namespace {
// Shared by every call in the process; tempVanishesOnce is the only flag the code clears by
// itself.
FileFaults faults;
}

void SetFileFaults(const FileFaults& f) {
    faults = f;
}

FileReadStatus ReadWholeFile(const std::string& path, std::string& data) {
    data.clear();
    RemoveLeftoverTemps(path);
    FileReadStatus status = detail::ReadAll(path, data);
    // With failReadAfter 10 and a 25-byte file, data keeps 10 bytes and ReadFailed results; a file
    // of 10 bytes or fewer reads as Ok.
    if (status == FileReadStatus::Ok && faults.failReadAfter >= 0 &&
        data.size() > static_cast<std::size_t>(faults.failReadAfter)) {
        data.resize(static_cast<std::size_t>(faults.failReadAfter));
        return FileReadStatus::ReadFailed;
    }
    return status;
}

bool WriteFileAtomic(const std::string& path, const std::string& data) {
    RemoveLeftoverTemps(path);
    for (int attempt = 0; attempt < 5; ++attempt) {
        detail::TempFile temp;
        if (faults.failCreateTemp || !detail::CreateTemp(path, temp)) return false;
        if (faults.failWriteTemp) {
            // What a crash in the middle of the write leaves: half the text.
            detail::WriteTemp(temp, data.data(), data.size() / 2);
            detail::ReleaseTemp(temp, true);
            return false;
        }
        if (!detail::WriteTemp(temp, data.data(), data.size())) {
            detail::ReleaseTemp(temp, true);
            return false;
        }
        if (faults.crashBeforeReplace) {
            // Closed but not removed, so the complete temporary waits for the next clean-up, as
            // after a killed process.
            detail::ReleaseTemp(temp, false);
            return false;
        }
        if (faults.failReplace) {
            detail::ReleaseTemp(temp, true);
            return false;
        }
        if (faults.tempVanishesOnce) {
            // Once unheld, the temporary is removed by the clean-up; the name is restored so the
            // failed commit below finds it gone and tries again.
            faults.tempVanishesOnce = false;
            std::string name = temp.name;
            detail::ReleaseTemp(temp, false);
            RemoveLeftoverTemps(path);
            temp.name = name;
        }
        if (detail::CommitTemp(temp, path)) return true;
        // A temporary file that another writer's clean-up removed in the
        // moment it was let go for the move means a new attempt; any other
        // failure ends the write.
        unsigned long long size;
        // A temporary whose length cannot be read is taken to have vanished.
        bool vanished = !detail::Length(temp.name, size);
        detail::ReleaseTemp(temp, true);
        if (!vanished) return false;
    }
    return false;
}

bool IsTempNameOf(const std::string& targetName, const std::string& fileName, bool ignoreCase) {
    const std::size_t n = targetName.size();
    if (n == 0 || fileName.size() != n + 7 || fileName[n] != '.') return false;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char a = static_cast<unsigned char>(targetName[i]);
        unsigned char b = static_cast<unsigned char>(fileName[i]);
        if (ignoreCase && a < 0x80 && b < 0x80) {
            a = static_cast<unsigned char>(std::tolower(a));
            b = static_cast<unsigned char>(std::tolower(b));
        }
        if (a != b) return false;
    }
    for (std::size_t i = n + 1; i < fileName.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(fileName[i]);
        if (!((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

void RemoveLeftoverTemps(const std::string& path) {
    detail::RemoveTempsBeside(path);
}

bool ReplaceFileAtomic(const std::string& source, const std::string& target) {
    if (faults.failReplace || !detail::SyncFile(source)) return false;
    return detail::MoveReplace(source, target);
}

bool FileLength(const std::string& path, unsigned long long& size) {
    return detail::Length(path, size);
}
