// Whole-file replacement: the temporary files of writes cut short are
// cleaned up by the next write or read of the same file, and only those.
#include "support/config/AtomicFile.h"

#include "tests/common/ScratchTest.h"

#include <algorithm>
#include <thread>

namespace {

class AtomicFileTest : public ScratchTest {
protected:
    void TearDown() override {
        SetFileFaults(FileFaults());
        ScratchTest::TearDown();
    }
    std::vector<std::string> SortedFiles() const {
        std::vector<std::string> names = Files();
        std::sort(names.begin(), names.end());
        return names;
    }
    // The names beside cfg.ini that are not cfg.ini.
    std::vector<std::string> Others() const {
        std::vector<std::string> names;
        for (const std::string& n : SortedFiles())
            if (n != "cfg.ini") names.push_back(n);
        return names;
    }
};

TEST(AtomicFileNames, OnlyTheTargetsNameWithSixLettersOrDigitsIsATemporary) {
    struct Case {
        const char* name;
        bool exact, ignoringCase;
    };
    const Case cases[] = {
        {"cfg.ini.Ab12Cd", true, true},     {"cfg.ini.000000", true, true},
        {"CFG.INI.Ab12Cd", false, true},    {"cfg.ini.Ab12C", false, false},
        {"cfg.ini.Ab12Cde", false, false},  {"cfg.ini.Ab-2Cd", false, false},
        {"cfg.ini.Ab 2Cd", false, false},   {"cfg.ini_Ab12Cd", false, false},
        {"xcfg.ini.Ab12Cd", false, false},  {"fg.ini.Ab12Cd", false, false},
        {"other.ini.Ab12Cd", false, false}, {"cfg.ini.bak", false, false},
        {"cfg.ini", false, false},          {"cfg.ini.Ab12Cd.x", false, false},
        {"cfg.ini.tmp123", true, true},     {"cfg.ini.\xe9\xe9\xe9\xe9\xe9\xe9", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsTempNameOf("cfg.ini", c.name, false), c.exact) << c.name;
        EXPECT_EQ(IsTempNameOf("cfg.ini", c.name, true), c.ignoringCase) << c.name;
    }
    EXPECT_FALSE(IsTempNameOf("", ".Ab12Cd", false));
}

TEST_F(AtomicFileTest, TheNextWriteOrReadRemovesTheLeftoversOfCrashedWrites) {
    ASSERT_TRUE(WriteFileAtomic(Path("cfg.ini"), "first"));
    FileFaults crash;
    crash.crashBeforeReplace = true;
    SetFileFaults(crash);
    EXPECT_FALSE(WriteFileAtomic(Path("cfg.ini"), "lost 1"));
    std::vector<std::string> first = Others();
    ASSERT_EQ(first.size(), 1u) << "a crashed write leaves its temporary file";
    EXPECT_TRUE(IsTempNameOf("cfg.ini", first[0], false)) << first[0];
    EXPECT_EQ(ReadBytes(first[0]), "lost 1");
    // The next write removes it, whatever becomes of that write.
    EXPECT_FALSE(WriteFileAtomic(Path("cfg.ini"), "lost 2"));
    std::vector<std::string> second = Others();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_NE(second, first);
    SetFileFaults(FileFaults());
    EXPECT_EQ(ReadBytes("cfg.ini"), "first");

    // Neighbours that only look similar stay.
    const std::vector<std::string> neighbours = {
        "cfg.ini.Ab-2Cd",  "cfg.ini.Ab12C",    "cfg.ini.Ab12Cde", "cfg.ini.bak",
        "cfg.ini2.Ab12Cd", "other.ini.Ab12Cd", "xcfg.ini.Ab12Cd"};
    for (const std::string& n : neighbours)
        Write(n, "neighbour");
    ASSERT_TRUE(WriteFileAtomic(Path("cfg.ini"), "second"));
    EXPECT_EQ(ReadBytes("cfg.ini"), "second");
    EXPECT_EQ(Others(), neighbours);

    // A read (the open of a configuration file) cleans up as well.
    Write("cfg.ini.Zz99zZ", "half a text");
    std::string data;
    EXPECT_EQ(ReadWholeFile(Path("cfg.ini"), data), FileReadStatus::Ok);
    EXPECT_EQ(data, "second");
    EXPECT_EQ(Others(), neighbours);
    // Also when the file itself is missing: its leftovers still belong to it.
    Write("gone.ini.Zz99zZ", "half a text");
    EXPECT_EQ(ReadWholeFile(Path("gone.ini"), data), FileReadStatus::OpenFailed);
    EXPECT_FALSE(Exists("gone.ini.Zz99zZ"));

#ifdef _WIN32
    // File names compare without case, as the file system does.
    Write("CFG.INI.Zz99zZ", "half a text");
    ASSERT_TRUE(WriteFileAtomic(Path("cfg.ini"), "third"));
    EXPECT_FALSE(Exists("CFG.INI.Zz99zZ"));
#endif
}

TEST_F(AtomicFileTest, AWriteWhoseTemporaryFileVanishesStartsAgain) {
    ASSERT_TRUE(WriteFileAtomic(Path("cfg.ini"), "first"));
    FileFaults vanish;
    vanish.tempVanishesOnce = true;
    SetFileFaults(vanish);
    EXPECT_TRUE(WriteFileAtomic(Path("cfg.ini"), "second"));
    EXPECT_EQ(ReadBytes("cfg.ini"), "second");
    EXPECT_EQ(SortedFiles(), std::vector<std::string>{"cfg.ini"});
}

// Writers of the same file clean up each other's temporary files only when
// those are leftovers; every write still succeeds and nothing stays behind.
TEST_F(AtomicFileTest, ConcurrentWritersOfOneFileAllSucceed) {
    const std::string path = Path("cfg.ini");
    const int kThreads = 4, kWrites = 40;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            const std::string text(1000 + t, static_cast<char>('a' + t));
            for (int i = 0; i < kWrites; ++i)
                if (!WriteFileAtomic(path, text)) failures[t]++;
        });
    }
    for (std::thread& th : threads)
        th.join();
    for (int t = 0; t < kThreads; ++t)
        EXPECT_EQ(failures[t], 0) << "writer " << t;
    std::string data = ReadBytes("cfg.ini");
    ASSERT_GE(data.size(), 1000u);
    EXPECT_EQ(data, std::string(data.size(), data[0])) << "one writer's whole text";
    EXPECT_EQ(SortedFiles(), std::vector<std::string>{"cfg.ini"});
}

} // namespace
