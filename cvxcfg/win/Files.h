// Files: directories of the library
//
// What the library needs beyond the support library's file functions:
// creating one missing directory level, and listing a directory.
#pragma once

#include <string>
#include <vector>

namespace cvxcfg {

/// Creates the directory when missing (its parent must exist).
bool EnsureDir(const std::string& dir);

/// Names (not paths) in dir matching pattern ("*.lng"); dirs: directories
/// only, else files only.
std::vector<std::string> ListDir(const std::string& dir, const char* pattern, bool dirs);

} // namespace cvxcfg
