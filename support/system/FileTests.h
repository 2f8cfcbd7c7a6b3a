// Existence tests on files and directories. None of them changes anything:
// not the file, not the process's current directory.
#pragma once

#include <string>

// The file exists and can be opened for reading.
bool FileExists(const char* path);
bool FileExists(const std::string& path);

// The file exists and can be opened for appending.
bool FileIsWritable(const char* path);
bool FileIsWritable(const std::string& path);

// The path names a directory the process could make its current one.
bool DirectoryExists(const char* path);
bool DirectoryExists(const std::string& path);

// Both names lead to one and the same existing file (through a different
// spelling, a relative path or a link).
bool IsSameFile(const char* a, const char* b);
