/*
 * Checks the Windows folder queries: the host executable's name, the current, temporary and shell
 * folders, and fresh temporary files. Directory results are expected to end in a backslash, and
 * the variants called with true must still name an existing directory. Comparisons go through
 * Lower, as Windows compares paths without regard to case. EnvironmentGuard lets the temp-dir test
 * steer GetTempDir through TMP, TEMP and USERPROFILE in turn and puts each variable back when the
 * test ends.
 */
#include "support/system/FileTests.h"
#include "support/system/FilePath.h"
#include "support/system/Folders.h"

#include "tests/common/ScratchTest.h"

#include <windows.h>

#include <cctype>
#include <filesystem>

namespace {

// Lowercases byte by byte; the cast to unsigned char keeps tolower's argument in range for bytes
// above 127.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Sets environment variables for one test and puts the old values back.
class EnvironmentGuard {
public:
    // Saves a name only on its first Set, so several Sets in one test still restore the value from
    // before the test. A return of 0 from GetEnvironmentVariableA is recorded as unset, and a null
    // value deletes the variable.
    void Set(const char* name, const char* value) {
        if (!saved_.count(name)) {
            char b[4097];
            DWORD n = GetEnvironmentVariableA(name, b, sizeof b);
            saved_[name] =
                n ? std::make_pair(true, std::string(b, n)) : std::make_pair(false, std::string());
        }
        SetEnvironmentVariableA(name, value);
    }
    // A variable that was unset before is deleted again by passing nullptr.
    ~EnvironmentGuard() {
        for (auto& [name, v] : saved_)
            SetEnvironmentVariableA(name.c_str(), v.first ? v.second.c_str() : nullptr);
    }

private:
    // For each name: whether it was set before the test, and its old value.
    std::map<std::string, std::pair<bool, std::string>> saved_;
};

using FoldersTest = ScratchTest;

TEST_F(FoldersTest, ExeFileNameIsTheHostProgram) {
    std::string exe = GetExeFileName();
    EXPECT_EQ("support_system_tests.exe", Lower(ExtractFileName(exe)));
    // A colon as the second character shows a full path that starts with a drive letter.
    EXPECT_EQ(':', exe.at(1));
    EXPECT_TRUE(FileExists(exe));
    EXPECT_TRUE(FileExists(GetExeFileName(true)));
}

TEST_F(FoldersTest, CurrentDirEndsInABackslash) {
    auto before = std::filesystem::current_path();
    // The current directory is switched and put back before any EXPECT runs, so a failing check
    // never leaves the process in the scratch folder.
    ASSERT_TRUE(SetCurrentDirectoryA(Path().c_str()));
    std::string dir = GetCurrentDir();
    std::string shortDir = GetCurrentDir(true);
    SetCurrentDirectoryA(before.string().c_str());
    EXPECT_EQ(Lower(Path() + "\\"), Lower(dir));
    EXPECT_EQ('\\', shortDir.back());
    EXPECT_TRUE(DirectoryExists(shortDir));
}

TEST_F(FoldersTest, TempDirFollowsTheEnvironment) {
    std::string exeDir = ExtractFilePath(GetExeFileName());
    std::string tmp = Path("tmp dir");
    std::filesystem::create_directory(tmp);
    EnvironmentGuard env;

    env.Set("TMP", tmp.c_str());
    EXPECT_EQ(Lower(tmp + "\\"), Lower(GetTempDir()));
    std::string shortTmp = GetTempDir(true);
    EXPECT_EQ('\\', shortTmp.back());
    EXPECT_TRUE(DirectoryExists(shortTmp));

    env.Set("TMP", nullptr);
    env.Set("TEMP", (tmp + "\\").c_str());
    EXPECT_EQ(Lower(tmp + "\\"), Lower(GetTempDir()));

    env.Set("TEMP", Path("missing").c_str());
    EXPECT_EQ(Lower(exeDir), Lower(GetTempDir()));

    env.Set("TEMP", nullptr);
    env.Set("USERPROFILE", tmp.c_str());
    EXPECT_EQ(Lower(tmp + "\\"), Lower(GetTempDir()));

    env.Set("USERPROFILE", nullptr);
    if (!DirectoryExists("C:\\TEMP\\"))
        EXPECT_EQ(Lower(exeDir), Lower(GetTempDir()));
    else
        EXPECT_EQ("c:\\temp\\", Lower(GetTempDir()));
}

TEST_F(FoldersTest, TempFileIsNewAndEmpty) {
    EnvironmentGuard env;
    env.Set("TMP", Path().c_str());
    // Two calls in a row must give different names, each created empty in the TMP folder with a
    // name starting with "tmp".
    std::string a = GetTempFile(), b = GetTempFile();
    EXPECT_NE(a, b);
    for (const std::string& f : {a, b}) {
        EXPECT_EQ(Lower(Path() + "\\"), Lower(ExtractFilePath(f)));
        EXPECT_EQ("tmp", Lower(ExtractFileName(f).substr(0, 3)));
        EXPECT_TRUE(FileExists(f));
        EXPECT_EQ(0u, std::filesystem::file_size(f));
    }
}

TEST_F(FoldersTest, ShellFoldersEndInABackslash) {
    std::string appData = GetShellFolder(kShellAppData);
    EXPECT_EQ(appData, GetShellFolder(17)) << "unknown kinds name the application-data folder";
    // The parent kind is expected to be the application-data folder with its last component
    // dropped: trim the backslash, then take the directory part.
    EXPECT_EQ(ExtractFilePath(ExcludeTrailingBackslash(appData)),
              GetShellFolder(kShellAppDataParent));
    // Kinds 0 to 3 must each give a non-empty folder that ends in a backslash.
    for (int kind : {0, 1, 2, 3}) {
        std::string folder = GetShellFolder(kind);
        ASSERT_FALSE(folder.empty()) << kind;
        EXPECT_EQ('\\', folder.back()) << kind;
    }
}

} // namespace
