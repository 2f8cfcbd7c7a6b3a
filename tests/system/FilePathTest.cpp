/*
 * Checks, row by row from tables, how the path helpers split a path into directory, name and
 * extension, add or drop a trailing backslash and replace an extension, for both C-string and
 * std::string arguments. Only the backslash counts as a delimiter, so a forward-slash path comes
 * back whole as its file name. A null pointer gives an empty string, or a lone backslash when a
 * trailing one is added.
 */
#include "support/system/FilePath.h"

#include <gtest/gtest.h>

namespace {

// One row: the input path, then the directory part with its backslash, the name and the extension
// expected from it; the extension is given without its dot.
struct PathCase {
    const char* path;
    const char* filePath;
    const char* fileName;
    const char* fileExt;
};

TEST(FilePathTest, ExtractParts) {
    // "name." keeps its trailing dot in the name but has an empty extension; the dot in the
    // directory a.d is not taken as an extension because the file part has none.
    const PathCase cases[] = {
        {"C:\\a\\b.txt", "C:\\a\\", "b.txt", "txt"},
        {"b.txt", "", "b.txt", "txt"},
        {"C:\\a.d\\b", "C:\\a.d\\", "b", ""},
        {"C:\\a\\", "C:\\a\\", "", ""},
        {"\\\\srv\\share\\x.tar.gz", "\\\\srv\\share\\", "x.tar.gz", "gz"},
        {"C:/a/b.txt", "", "C:/a/b.txt", "txt"},
        {"name.", "", "name.", ""},
        {"", "", "", ""},
    };
    for (const PathCase& c : cases) {
        EXPECT_EQ(c.filePath, ExtractFilePath(c.path)) << c.path;
        EXPECT_EQ(c.fileName, ExtractFileName(c.path)) << c.path;
        EXPECT_EQ(c.fileExt, ExtractFileExt(c.path)) << c.path;
        // Only ExtractFilePath is also run with a std::string argument in this loop.
        EXPECT_EQ(c.filePath, ExtractFilePath(std::string(c.path))) << c.path;
    }
    EXPECT_EQ("", ExtractFilePath(static_cast<const char*>(nullptr)));
    EXPECT_EQ("", ExtractFileName(static_cast<const char*>(nullptr)));
    EXPECT_EQ("", ExtractFileExt(static_cast<const char*>(nullptr)));
}

TEST(FilePathTest, ChangeFileExt) {
    struct Case {
        const char* path;
        const char* ext;
        const char* result;
    };
    // An extension with or without its leading dot gives the same result; "" or "." strip the
    // extension; only the last dot of b.tar.gz is replaced; a path ending in a backslash is left
    // unchanged; an empty path gets just the extension.
    const Case cases[] = {
        {"C:\\a\\b.txt", ".log", "C:\\a\\b.log"},
        {"C:\\a\\b.txt", "log", "C:\\a\\b.log"},
        {"C:\\a\\b.txt", "", "C:\\a\\b"},
        {"C:\\a\\b.txt", ".", "C:\\a\\b"},
        {"C:\\a.d\\b", "txt", "C:\\a.d\\b.txt"},
        {"C:\\a.d\\b", "", "C:\\a.d\\b"},
        {"C:\\a\\", "txt", "C:\\a\\"},
        {"b.tar.gz", "zip", "b.tar.zip"},
        {"b", "..x", "b..x"},
        {"", "txt", ".txt"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, ChangeFileExt(c.path, c.ext)) << c.path << " + " << c.ext;
        EXPECT_EQ(c.result, ChangeFileExt(std::string(c.path), std::string(c.ext)))
            << c.path << " + " << c.ext;
    }
    EXPECT_EQ("", ChangeFileExt(nullptr, "txt"));
    EXPECT_EQ("", ChangeFileExt("C:\\a\\b.txt", nullptr));
}

TEST(FilePathTest, TrailingBackslash) {
    struct Case {
        const char* path;
        const char* included;
        const char* excluded;
    };
    const Case cases[] = {
        {"", "\\", ""},
        {"C:\\a", "C:\\a\\", "C:\\a"},
        {"C:\\a\\", "C:\\a\\", "C:\\a"},
        {"C:\\a\\\\", "C:\\a\\\\", "C:\\a\\"},
        {"\\", "\\", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.included, IncludeTrailingBackslash(c.path)) << c.path;
        EXPECT_EQ(c.excluded, ExcludeTrailingBackslash(c.path)) << c.path;
        EXPECT_EQ(c.included, IncludeTrailingBackslash(std::string(c.path))) << c.path;
        EXPECT_EQ(c.excluded, ExcludeTrailingBackslash(std::string(c.path))) << c.path;
    }
    EXPECT_EQ("\\", IncludeTrailingBackslash(static_cast<const char*>(nullptr)));
    EXPECT_EQ('\\', PathDelimiter());
}

} // namespace
