// Paths_win: directories, Win32 side
#include "configurator/forms/Paths.h"

#include "support/config/BaseDir.h"
#include "support/system/FilePath.h"
#include "support/system/Folders.h"

std::string TempDirectory() {
    return GetTempDir();
}

// ExtractFilePath keeps the executable's path up to and including its last backslash, so the
// directory ends in one.
std::string ProgramDirectory() {
    return ExtractFilePath(GetExeFileName());
}

std::string InstallDirectory() {
    return GetBaseDir();
}
