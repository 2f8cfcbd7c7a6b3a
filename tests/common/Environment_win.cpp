/*
 * SetEnvironmentVariableA sets the variable, and removes it when value is null.
 */
#include "tests/common/Environment.h"

#include <windows.h>

namespace test_support {

void SetEnv(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
}

} // namespace test_support
