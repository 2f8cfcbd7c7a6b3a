/*
 * Lists the "*.lng" files of one directory with the ANSI find functions and reads each whole file
 * as bytes, giving the (name, contents) pairs that WebLang::Load takes.
 */
#include "service/web/WebLang.h"

#include <windows.h>

#include <fstream>
#include <sstream>

std::vector<std::pair<std::string, std::string>> ReadLangDir(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    std::string base = dir;
    // Adding the separator lets "C:\x" and "C:\x\" both work; an empty dir searches the current
    // directory.
    if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((base + "*.lng").c_str(), &fd);
    // A missing directory or no match gives an empty list.
    if (h == INVALID_HANDLE_VALUE) return files;
    do {
        if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        // Files of 1 MiB or more are skipped unread.
        if (fd.nFileSizeHigh != 0 || fd.nFileSizeLow > 1024 * 1024) continue;
        std::ifstream in(base + fd.cFileName, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        // A file that fails to open leaves in in a failed state and is left out.
        if (in) files.emplace_back(fd.cFileName, text.str());
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return files;
}
