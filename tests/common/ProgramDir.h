// The directory of the running program, where the build puts the libraries,
// tools and model files the tests load.
#pragma once

#include <string>

namespace test_support {

// The directory of the running program, ending in a separator ('\' on
// Windows, '/' on the host); empty when the system cannot say.
std::string ProgramDir();

} // namespace test_support
