// Paths_posix: directories outside Windows
//
// For the tests of the window logic on the build machine: fixed directories
// in the Windows form.
#include "configurator/forms/Paths.h"

std::string TempDirectory() {
    return "C:\\Temp\\";
}
std::string ProgramDirectory() {
    return "C:\\Corvantix\\";
}
std::string InstallDirectory() {
    return "C:\\Corvantix\\";
}
