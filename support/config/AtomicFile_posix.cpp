// POSIX primitives of AtomicFile: mkstemp beside the target, fsync, rename.
#include "support/config/AtomicFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace atomic_file_detail {

namespace {
std::string DirectoryOf(const std::string& path) {
    std::string::size_type slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool SyncDirectoryOf(const std::string& path) {
    int fd = open(DirectoryOf(path).c_str(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    fsync(fd);
    close(fd);
    return true;
}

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

bool CreateTempBeside(const std::string& target, std::string& tempName) {
    std::string pattern = target + ".XXXXXX";
    int fd = mkstemp(&pattern[0]);
    if (fd < 0) return false;
    // Keep the permissions the target has, or those a new file would get.
    struct stat st;
    mode_t mode;
    if (stat(target.c_str(), &st) == 0) {
        mode = st.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    fchmod(fd, mode);
    close(fd);
    tempName = pattern;
    return true;
}

bool WriteAndSync(const std::string& name, const char* data, std::size_t size) {
    int fd = open(name.c_str(), O_WRONLY | O_TRUNC);
    if (fd < 0) return false;
    bool ok = WriteFully(fd, data, size) && fsync(fd) == 0;
    return close(fd) == 0 && ok;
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

void RemoveFile(const std::string& name) {
    unlink(name.c_str());
}

bool Length(const std::string& path, unsigned long long& size) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    size = static_cast<unsigned long long>(st.st_size);
    return true;
}

} // namespace atomic_file_detail
