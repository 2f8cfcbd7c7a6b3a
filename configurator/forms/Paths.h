// Paths: directories of one start
//
// The directories the main window needs: the system's temporary directory,
// the running program's own directory and the suite's install directory
// (registry "PATH", else the program's directory). Each ends in a backslash.
// On Windows they come from the support library; elsewhere (the tests of
// the window logic) they are fixed.
#pragma once

#include <string>

std::string TempDirectory();
std::string ProgramDirectory();
std::string InstallDirectory();
/// The text up to and including the last backslash; empty without one.
std::string DirectoryPart(const std::string& path);
