// The host build checks the same things through POSIX calls.
#include "support/system/FileTests.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Opening with the given flags proves read or append access. fstat on the open descriptor then
// rejects a directory, which O_RDONLY can open.
bool OpensAsFile(const char* path, int flags) {
    if (!path || !*path) return false;
    int fd = open(path, flags);
    if (fd < 0) return false;
    struct stat st;
    bool file = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return file;
}
} // namespace

bool FileExists(const char* path) {
    return OpensAsFile(path, O_RDONLY);
}

bool FileIsWritable(const char* path) {
    return OpensAsFile(path, O_WRONLY | O_APPEND);
}

bool DirectoryExists(const char* path) {
    if (!path || !*path) return false;
    struct stat st;
    // X_OK on a directory is the search right, the right to enter it.
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode) && access(path, X_OK) == 0;
}

bool IsSameFile(const char* a, const char* b) {
    if (!a || !*a || !b || !*b) return false;
    struct stat sa, sb;
    // The device and inode numbers together identify a file, so different spellings or a link to
    // the same file compare equal.
    return stat(a, &sa) == 0 && stat(b, &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}
