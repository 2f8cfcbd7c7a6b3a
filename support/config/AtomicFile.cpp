#include "support/config/AtomicFile.h"

namespace detail = atomic_file_detail;

namespace {
FileFaults faults;
}

void SetFileFaults(const FileFaults& f) {
    faults = f;
}

FileReadStatus ReadWholeFile(const std::string& path, std::string& data) {
    data.clear();
    FileReadStatus status = detail::ReadAll(path, data);
    if (status == FileReadStatus::Ok && faults.failReadAfter >= 0 &&
        data.size() > static_cast<std::size_t>(faults.failReadAfter)) {
        data.resize(static_cast<std::size_t>(faults.failReadAfter));
        return FileReadStatus::ReadFailed;
    }
    return status;
}

bool WriteFileAtomic(const std::string& path, const std::string& data) {
    std::string temp;
    if (faults.failCreateTemp || !detail::CreateTempBeside(path, temp)) return false;
    bool ok;
    if (faults.failWriteTemp) {
        // What a crash in the middle of the write leaves: half the text.
        detail::WriteAndSync(temp, data.data(), data.size() / 2);
        ok = false;
    } else {
        ok = detail::WriteAndSync(temp, data.data(), data.size());
    }
    if (ok) ok = !faults.failReplace && detail::MoveReplace(temp, path);
    if (!ok) detail::RemoveFile(temp);
    return ok;
}

bool ReplaceFileAtomic(const std::string& source, const std::string& target) {
    if (faults.failReplace || !detail::SyncFile(source)) return false;
    return detail::MoveReplace(source, target);
}

bool FileLength(const std::string& path, unsigned long long& size) {
    return detail::Length(path, size);
}
