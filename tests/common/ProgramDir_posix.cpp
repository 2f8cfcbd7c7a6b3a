/*
 * Finds the program's directory by reading the /proc/self/exe link and keeping the path through
 * its last slash.
 */
#include "tests/common/ProgramDir.h"

#include <unistd.h>

#include <vector>

namespace test_support {

std::string ProgramDir() {
    std::vector<char> b(4096);
    ssize_t n = readlink("/proc/self/exe", b.data(), b.size());
    // readlink does not add a terminating NUL, and a result filling the whole buffer may be cut
    // short, so it counts as failure.
    if (n <= 0 || static_cast<size_t>(n) >= b.size()) return {};
    std::string p(b.data(), static_cast<size_t>(n));
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

} // namespace test_support
