/*
 * Provides the std::string forms of the file tests by passing each path's C string to the platform
 * version.
 */
#include "support/system/FileTests.h"

bool FileExists(const std::string& path) {
    return FileExists(path.c_str());
}

bool FileIsWritable(const std::string& path) {
    return FileIsWritable(path.c_str());
}

bool DirectoryExists(const std::string& path) {
    return DirectoryExists(path.c_str());
}
