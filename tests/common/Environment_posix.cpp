/*
 * Sets or removes a variable through the POSIX setenv and unsetenv calls.
 */
#include "tests/common/Environment.h"

#include <cstdlib>

namespace test_support {

void SetEnv(const char* name, const char* value) {
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

} // namespace test_support
