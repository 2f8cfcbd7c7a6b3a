//===- cvxcfg/win/Files.h - Files and directories of the library -*- C++ -*-===//
//
// The install directory, whole-file reads, atomic replacement of a file,
// and directory listings, over the Win32 file API.
//
//===----------------------------------------------------------------------===//
#ifndef CVXCFG_WIN_FILES_H
#define CVXCFG_WIN_FILES_H

#include <string>
#include <vector>

namespace cvxcfg {

/// HKLM "Software\Quorvel\Corvantix" "PATH" (read-only), else the directory
/// of the running program; ends in a backslash.
std::string BaseDir();
std::string WithBackslash(const std::string &dir);
bool FileExists(const std::string &path);
bool DirExists(const std::string &path);
/// Creates the directory when missing (its parent must exist).
bool EnsureDir(const std::string &dir);
/// The directory part of a file name, with its backslash; empty if none.
std::string DirOf(const std::string &path);

bool ReadWholeFile(const std::string &path, std::string &text);
/// Writes path + ".tmp", flushes it and moves it over path in one step.
bool WriteFileAtomic(const std::string &path, const std::string &text);

/// Names (not paths) in dir matching pattern ("*.lng"); dirs: directories
/// only, else files only.
std::vector<std::string> ListDir(const std::string &dir, const char *pattern,
                                 bool dirs);

} // namespace cvxcfg

#endif
