/*
 * Splits and rebuilds Windows path text by finding the last backslash or point in a std::string;
 * no function touches the disk. Safe turns a null C string into an empty one, and each std::string
 * overload forwards to its C-string form.
 */
#include "support/system/FilePath.h"

namespace {
const char* Safe(const char* s) {
    return s ? s : "";
}
} // namespace

std::string ExtractFilePath(const char* path) {
    std::string p = Safe(path);
    size_t slash = p.rfind('\\');
    return slash == std::string::npos ? std::string() : p.substr(0, slash + 1);
}

std::string ExtractFilePath(const std::string& path) {
    return ExtractFilePath(path.c_str());
}

std::string ExtractFileName(const char* path) {
    std::string p = Safe(path);
    size_t slash = p.rfind('\\');
    // C:\a\b.txt gives b.txt.
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

std::string ExtractFileName(const std::string& path) {
    return ExtractFileName(path.c_str());
}

std::string ExtractFileExt(const char* path) {
    std::string p = Safe(path);
    size_t dot = p.rfind('.');
    if (dot == std::string::npos) return std::string();
    std::string ext = p.substr(dot + 1);
    // In C:\dir.d\file the last point lies in the directory name. The text after it contains a
    // backslash, so the result is empty.
    return ext.find('\\') == std::string::npos ? ext : std::string();
}

std::string ExtractFileExt(const std::string& path) {
    return ExtractFileExt(path.c_str());
}

std::string ChangeFileExt(const char* path, const char* ext) {
    if (!path || !ext) return std::string();
    std::string p = path;
    // A path ending in a backslash names a directory and has no file name to change.
    if (!p.empty() && p.back() == '\\') return p;
    if (*ext == '.') ext++;
    size_t dot = p.rfind('.');
    size_t slash = p.rfind('\\');
    // A point counts as the extension's start only when it comes after the last backslash.
    bool inName = dot != std::string::npos && (slash == std::string::npos || slash < dot);
    // a.txt with bak gives a.bak, and with an empty ext it gives a.
    if (inName) return *ext ? p.substr(0, dot + 1) + ext : p.substr(0, dot);
    // With no extension, a with .bak gives a.bak because the point was dropped above, and an empty
    // ext leaves the path as it is.
    return *ext ? p + "." + ext : p;
}

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    return ChangeFileExt(path.c_str(), ext.c_str());
}

char PathDelimiter() {
    return '\\';
}

std::string IncludeTrailingBackslash(const char* path) {
    std::string p = Safe(path);
    // An empty path becomes a lone backslash.
    if (p.empty() || p.back() != '\\') p += '\\';
    return p;
}

std::string IncludeTrailingBackslash(const std::string& path) {
    return IncludeTrailingBackslash(path.c_str());
}

std::string ExcludeTrailingBackslash(const char* path) {
    std::string p = Safe(path);
    // Only one backslash is removed, so a path ending in two keeps one.
    if (!p.empty() && p.back() == '\\') p.pop_back();
    return p;
}

std::string ExcludeTrailingBackslash(const std::string& path) {
    return ExcludeTrailingBackslash(path.c_str());
}
