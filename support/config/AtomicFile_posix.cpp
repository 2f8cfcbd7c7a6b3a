// POSIX primitives of AtomicFile: mkstemp beside the target, held under
// flock until it is renamed, fsync, rename.
#include "support/config/AtomicFile.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomic_file_detail {

namespace {
// Directory without its trailing slash: "a/b" gives "a", "/b" gives "/", and a bare "b" gives ".".
std::string DirectoryOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Makes a finished rename durable by syncing the directory entry; only a failure to open the
// directory reports false.
bool SyncDirectoryOf(const std::string& path) {
    int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    fsync(fd);
    close(fd);
    return true;
}

// write may store fewer bytes than asked, so the loop moves past each partial write; EINTR
// retries, and any other error fails.
bool WriteFully(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}
} // namespace

// Appends in 64 KiB reads until end of file; after a read error, data keeps what came before it.
FileReadStatus ReadAll(const std::string& path, std::string& data) {
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) return FileReadStatus::OpenFailed;
    char buffer[65536];
    for (;;) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            close(fd);
            return FileReadStatus::ReadFailed;
        }
        if (n == 0) break;
        data.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return FileReadStatus::Ok;
}

bool CreateTemp(const std::string& target, TempFile& temp) {
    // mkstemp fills the six X's and creates the file exclusively; the loop repeats only when a
    // clean-up removed the new name before the lock, ten times at most.
    for (int attempt = 0; attempt < 10; ++attempt) {
        std::string pattern = target + ".XXXXXX";
        int fd = mkstemp(&pattern[0]);
        if (fd < 0) return false;
        // Held under a lock until it is let go. A clean-up that took the lock
        // first, in the moment after the creation, has removed the name:
        // then a new name.
        struct stat st;
        if (flock(fd, LOCK_EX) != 0 || fstat(fd, &st) != 0) {
            close(fd);
            unlink(pattern.c_str());
            return false;
        }
        // A link count of zero means the name was unlinked between mkstemp and flock, so the
        // locked file is an orphan.
        if (st.st_nlink == 0) {
            close(fd);
            continue;
        }
        // Keep the permissions the target has, or those a new file would get.
        mode_t mode;
        // Only permission bits are kept; without a target, the umask is read by setting and
        // restoring it, so 022 gives 0644.
        if (stat(target.c_str(), &st) == 0) {
            mode = st.st_mode & 07777;
        } else {
            mode_t mask = umask(0);
            umask(mask);
            mode = 0666 & ~mask;
        }
        fchmod(fd, mode);
        temp.name = pattern;
        temp.handle = fd;
        return true;
    }
    return false;
}

bool WriteTemp(TempFile& temp, const char* data, std::size_t size) {
    int fd = static_cast<int>(temp.handle);
    return fd >= 0 && WriteFully(fd, data, size) && fsync(fd) == 0;
}

bool CommitTemp(TempFile& temp, const std::string& target) {
    // The descriptor, and with it the lock, is closed only after the rename, so a clean-up cannot
    // remove the temporary before it becomes the target.
    bool ok = rename(temp.name.c_str(), target.c_str()) == 0;
    if (ok) SyncDirectoryOf(target);
    if (temp.handle >= 0) close(static_cast<int>(temp.handle));
    temp.handle = -1;
    return ok;
}

void ReleaseTemp(TempFile& temp, bool remove) {
    // Unlinked before closing, so the lock still guards the name while it is removed.
    if (remove) unlink(temp.name.c_str());
    if (temp.handle >= 0) close(static_cast<int>(temp.handle));
    temp.handle = -1;
}

bool SyncFile(const std::string& name) {
    int fd = open(name.c_str(), O_RDWR);
    if (fd < 0) return false;
    bool ok = fsync(fd) == 0;
    return close(fd) == 0 && ok;
}

bool MoveReplace(const std::string& source, const std::string& target) {
    if (rename(source.c_str(), target.c_str()) != 0) return false;
    SyncDirectoryOf(target);
    return true;
}

bool Length(const std::string& path, unsigned long long& size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<unsigned long long>(st.st_size);
    return true;
}

void RemoveTempsBeside(const std::string& target) {
    std::string::size_type slash = target.find_last_of('/');
    std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string prefix = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    DIR* d = opendir(DirectoryOf(target).c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        // Names compare case-sensitively here.
        if (!IsTempNameOf(base, e->d_name, false)) continue;
        // Only a file that no writer holds: its writer is gone.
        std::string name = prefix + e->d_name;
        int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW);
        if (fd < 0) continue;
        struct stat st;
        // The non-blocking lock succeeds only when no writer holds the file; O_NOFOLLOW refuses a
        // symbolic link, and S_ISREG skips other non-regular files.
        if (flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode))
            unlink(name.c_str());
        close(fd);
    }
    closedir(d);
}

} // namespace atomic_file_detail
