// File-name manipulation for Windows paths, without touching the disk.
//
// The only directory separator recognised is the backslash. Every function
// takes a C string (null counts as empty) or a std::string and returns a new
// std::string.
#pragma once

#include <string>

// The text up to and including the last backslash; empty without one.
std::string ExtractFilePath(const char* path);
std::string ExtractFilePath(const std::string& path);

// The text after the last backslash; the whole text without one.
std::string ExtractFileName(const char* path);
std::string ExtractFileName(const std::string& path);

// The text after the last point, without the point; empty when there is no
// point or the point lies in a directory name.
std::string ExtractFileExt(const char* path);
std::string ExtractFileExt(const std::string& path);

// Replaces, removes (empty ext) or appends the extension of the file name.
// One leading point of ext is ignored. A path ending in a backslash names a
// directory and comes back unchanged; a null argument gives an empty text.
std::string ChangeFileExt(const char* path, const char* ext);
std::string ChangeFileExt(const std::string& path, const std::string& ext);

char PathDelimiter();

// The path ending in a backslash (an empty path gives a lone backslash).
std::string IncludeTrailingBackslash(const char* path);
std::string IncludeTrailingBackslash(const std::string& path);

// The path with one trailing backslash removed.
std::string ExcludeTrailingBackslash(const char* path);
std::string ExcludeTrailingBackslash(const std::string& path);
