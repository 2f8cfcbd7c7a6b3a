// Files: directories of the library
//
// What the library needs beyond the support library's file functions:
// creating one missing directory level, listing a directory, and telling
// a file that must not be replaced.
#pragma once

#include <string>
#include <vector>

namespace cvxcfg {

/// Creates the directory when missing (its parent must exist).
bool EnsureDir(const std::string& dir);

/// The file exists and is protected against changes: marked read-only, or
/// its access rights refuse writing. Such a file is never replaced (a move
/// over it would succeed on some systems despite the mark).
bool IsWriteProtected(const std::string& path);

/// Names (not paths) in dir matching pattern ("*.lng"); dirs: directories
/// only, else files only.
std::vector<std::string> ListDir(const std::string& dir, const char* pattern, bool dirs);

} // namespace cvxcfg
