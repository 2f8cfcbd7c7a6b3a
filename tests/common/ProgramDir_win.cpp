/*
 * Finds the program's directory from GetModuleFileNameA on the running executable, keeping the
 * path through its last backslash or slash.
 */
#include "tests/common/ProgramDir.h"

#include <windows.h>

namespace test_support {

std::string ProgramDir() {
    char b[MAX_PATH * 4];
    DWORD n = GetModuleFileNameA(nullptr, b, sizeof b);
    // A length equal to the buffer size means the name was cut short.
    if (n == 0 || n >= sizeof b) return {};
    std::string p(b, n);
    size_t slash = p.find_last_of("\\/");
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

} // namespace test_support
