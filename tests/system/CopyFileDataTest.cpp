/*
 * Tests CopyFileData, which copies a source file from a byte offset to a destination, with or
 * without a progress function. Record appends every progress call to a global list that SetUp
 * clears, so each test compares the exact sequence of calls. The cases cover progress values, the
 * overwrite flag, copying onto the source, empty sources and offsets at or past the end, and
 * missing names. Read and write failures are tested only off Windows.
 */
#include "support/system/CopyFileData.h"

#include "tests/common/ScratchTest.h"

#include <vector>

namespace {

// The five fields follow the order of the progress function's arguments. == and << let EXPECT_EQ
// compare and print whole vectors of calls.
struct ProgressCall {
    uint32_t reserved, copied, total, percent, done;
    bool operator==(const ProgressCall& o) const {
        return reserved == o.reserved && copied == o.copied && total == o.total &&
               percent == o.percent && done == o.done;
    }
};

std::ostream& operator<<(std::ostream& os, const ProgressCall& c) {
    return os << "(" << c.reserved << "," << c.copied << "," << c.total << "," << c.percent << ","
              << c.done << ")";
}

// Shared by Record for the current test. SetUp empties it so calls from earlier tests never count.
std::vector<ProgressCall> calls;

void Record(uint32_t reserved, uint32_t copied, uint32_t total, uint32_t percent, uint32_t done) {
    calls.push_back({reserved, copied, total, percent, done});
}

// Byte i is i*7+3 cut to a char, so the bytes run 3, 10, 17 and on. A copy from the wrong offset
// or with blocks out of order then differs from the expected data.
std::string Bytes(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; i++)
        s[i] = static_cast<char>(i * 7 + 3);
    return s;
}

class CopyFileDataTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        calls.clear();
    }
};

TEST_F(CopyFileDataTest, CopiesFromTheOffsetAndReportsTheWholeSize) {
    std::string data = Bytes(100);
    std::string src = Write("src.bin", data), dst = Path("dst.bin");
    ASSERT_TRUE(CopyFileData(Record, src, dst, 10, 0));
    EXPECT_EQ(data.substr(10), Read(dst));
    // copied counts bytes written, 100 - 10 = 90, while total stays the whole source size of 100.
    // So percent ends at 90, and a last call with done 1 follows.
    std::vector<ProgressCall> expected = {
        {0, 0, 100, 0, 0}, {0, 90, 100, 90, 0}, {0, 90, 100, 90, 1}};
    EXPECT_EQ(expected, calls);
}

TEST_F(CopyFileDataTest, CopiesLargeFilesBlockByBlock) {
    std::string data = Bytes(65536 * 2 + 1000);
    std::string src = Write("src.bin", data), dst = Path("dst.bin");
    ASSERT_TRUE(CopyFileData(Record, src.c_str(), dst.c_str(), 0, 1));
    EXPECT_EQ(data, Read(dst));
    uint32_t total = static_cast<uint32_t>(data.size());
    // Total is 132072 bytes. Percent is truncated: 65536*100/132072 ≈ 49.6 gives 49, and
    // 131072*100/132072 ≈ 99.2 gives 99.
    std::vector<ProgressCall> expected = {{0, 0, total, 0, 0},
                                          {0, 65536, total, 49, 0},
                                          {0, 131072, total, 99, 0},
                                          {0, total, total, 100, 0},
                                          {0, total, total, 100, 1}};
    EXPECT_EQ(expected, calls);

    // Without a progress function, from an offset.
    ASSERT_TRUE(CopyFileData(src, dst, 70000, 1));
    EXPECT_EQ(data.substr(70000), Read(dst));
}

TEST_F(CopyFileDataTest, OverwriteOnlyWhenAsked) {
    std::string src = Write("src.txt", "new"), dst = Write("dst.txt", "old content");
    // Only 1 allows replacing an existing file. The refused copies leave the old content and make
    // no progress call.
    for (int overwrite : {0, 2, -1}) {
        EXPECT_FALSE(CopyFileData(Record, src, dst, 0, overwrite)) << overwrite;
        EXPECT_EQ("old content", Read(dst)) << overwrite;
    }
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(CopyFileData(src, dst, 0, 1));
    EXPECT_EQ("new", Read(dst));
}

// Copying a file onto itself would empty it before the first block is read.
TEST_F(CopyFileDataTest, NeverOntoItsOwnSource) {
    std::string src = Write("src.txt", "keep me");
    // Names the same file through ".", so a check that only compares the two strings would not
    // catch it.
    std::string sameFile = (root_ / "." / "src.txt").string();
    EXPECT_FALSE(CopyFileData(Record, src, src, 0, 1));
    EXPECT_FALSE(CopyFileData(src, sameFile, 0, 1));
    EXPECT_EQ("keep me", Read(src));
    EXPECT_TRUE(calls.empty());
}

TEST_F(CopyFileDataTest, EmptySourceAndOffsetsAtOrPastTheEnd) {
    std::string empty = Write("empty.txt", ""), src = Write("src.txt", "abc");
    EXPECT_TRUE(CopyFileData(Record, empty, Path("a"), 0, 0));
    EXPECT_EQ("", Read(Path("a")));
    // With a total of 0, percent stays 0, and the done call still comes.
    EXPECT_EQ((std::vector<ProgressCall>{{0, 0, 0, 0, 0}, {0, 0, 0, 0, 1}}), calls);
    EXPECT_TRUE(CopyFileData(src, Path("b"), 3, 0));
    EXPECT_EQ("", Read(Path("b")));
    // An offset past the end of the 3-byte source still succeeds, with an empty destination.
    EXPECT_TRUE(CopyFileData(src, Path("c"), 50, 0));
    EXPECT_EQ("", Read(Path("c")));
}

TEST_F(CopyFileDataTest, RefusesMissingNamesAndSources) {
    std::string src = Write("src.txt", "abc");
    EXPECT_FALSE(CopyFileData(Record, nullptr, Path("d").c_str(), 0, 1));
    EXPECT_FALSE(CopyFileData(Record, src.c_str(), nullptr, 0, 1));
    EXPECT_FALSE(CopyFileData(Record, Path("missing"), Path("d"), 0, 1));
    // A failed copy from a missing source leaves no destination behind.
    EXPECT_FALSE(std::filesystem::exists(Path("d")));
    EXPECT_FALSE(CopyFileData(Record, src, (root_ / "no" / "such" / "d").string(), 0, 1));
    EXPECT_TRUE(calls.empty());
}

// Read and write errors are at hand on the host only: a directory opens as a
// file there, and a device that is always full exists.
#ifndef _WIN32
// Reading a directory fails on the first block.
TEST_F(CopyFileDataTest, AReadErrorBeforeTheEndFails) {
    std::filesystem::create_directory(Path("dir"));
    EXPECT_FALSE(CopyFileData(Record, Path("dir"), Path("dst"), 0, 0));
    // Passes whether there were no calls or the last call had done 0; only a final done of 1
    // fails.
    EXPECT_EQ(0u, calls.empty() ? 0u : calls.back().done);
}

// A device that is always full: the lost bytes make the copy fail.
TEST_F(CopyFileDataTest, AWriteErrorFails) {
    std::string src = Write("src.txt", "abc");
    EXPECT_FALSE(CopyFileData(src, "/dev/full", 0, 1));
}
#endif

} // namespace
