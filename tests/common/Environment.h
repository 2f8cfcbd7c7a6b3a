// Setting a variable of the test process's environment, where libraries the
// test loaded (the simulated-UPS port library) read it.
#pragma once

namespace test_support {

// Sets name to value; a null value removes the variable.
void SetEnv(const char* name, const char* value);

} // namespace test_support
