// On the host there is no registry: the install directory is the directory
// of the running program, as on Windows when the installation recorded none.
#include "support/config/BaseDir.h"

#include "support/system/FilePath.h"

#include <unistd.h>

#include <climits>

std::string GetBaseDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return std::string();
    std::string exe(buf, static_cast<size_t>(n));
    size_t slash = exe.find_last_of('/');
    return slash == std::string::npos ? std::string() : exe.substr(0, slash + 1);
}
