/*
 * Tests the file and directory existence checks on entries the fixture creates. FileExists and
 * FileIsWritable must be false for directories, missing entries, null and empty names, and the
 * writability check must neither change nor create a file. DirectoryExists must accept a trailing
 * native separator and reject files. A second test has one thread call DirectoryExists repeatedly
 * while the main thread polls the current directory, expecting it never to change. On Windows a
 * third test holds a file open without write sharing and expects FileIsWritable to be false only
 * while that handle is open.
 */
#include "support/system/FileTests.h"

#include "tests/common/ScratchTest.h"

#ifdef _WIN32
#include <windows.h>
#endif

#include <atomic>
#include <filesystem>
#include <thread>

using FileTestsTest = ScratchTest;

TEST_F(FileTestsTest, FilesAndDirectoriesAreTellApart) {
    std::string file = Write("data.txt", "content");
    std::string dir = Path("sub");
    std::filesystem::create_directory(dir);
    std::string missing = Path("missing.txt");

    EXPECT_TRUE(FileExists(file));
    EXPECT_TRUE(FileExists(file.c_str()));
    EXPECT_FALSE(FileExists(missing));
    EXPECT_FALSE(FileExists(dir));
    EXPECT_FALSE(FileExists(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(FileExists(""));

    EXPECT_TRUE(FileIsWritable(file));
    EXPECT_EQ("content", Read(file)) << "the check must not change the file";
    EXPECT_FALSE(FileIsWritable(missing));
    EXPECT_FALSE(FileIsWritable(dir));
    EXPECT_FALSE(FileExists(missing)) << "the check must not create the file";

    EXPECT_TRUE(DirectoryExists(dir));
    EXPECT_TRUE(
        DirectoryExists(dir + static_cast<char>(std::filesystem::path::preferred_separator)));
    EXPECT_FALSE(DirectoryExists(file));
    EXPECT_FALSE(DirectoryExists(Path("nowhere")));
    EXPECT_FALSE(DirectoryExists(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(DirectoryExists(""));
}

// Other threads keep relying on the current directory while one asks.
TEST_F(FileTestsTest, DirectoryExistsLeavesTheCurrentDirectoryAlone) {
    std::string dir = Path("sub");
    std::filesystem::create_directory(dir);
    auto before = std::filesystem::current_path();
    std::atomic<bool> done{false};
    // 2000 calls give the polling loop on the main thread time to overlap them.
    std::thread asker([&] {
        for (int i = 0; i < 2000; i++)
            DirectoryExists(dir);
        done = true;
    });
    int changed = 0;
    // The loop polls without sleeping, so even a brief change made by the other thread has the
    // best chance to be seen; changed counts the polls that saw another directory.
    while (!done)
        if (std::filesystem::current_path() != before) changed++;
    asker.join();
    EXPECT_EQ(0, changed);
    EXPECT_EQ(before, std::filesystem::current_path());
}

#ifdef _WIN32
// A file another program holds open without sharing writes can be read but
// not appended to.
TEST_F(FileTestsTest, AFileLockedAgainstWritingIsNotWritable) {
    std::string file = Write("held.txt", "x");
    // Sharing only FILE_SHARE_READ makes any other open for writing fail with a sharing violation
    // until CloseHandle, while opens for reading still succeed.
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_TRUE(FileExists(file));
    EXPECT_FALSE(FileIsWritable(file));
    CloseHandle(h);
    EXPECT_TRUE(FileIsWritable(file));
}
#endif
