/*
 * Tests for the binary record log, where each record is a four-byte timestamp followed by a
 * fixed-size payload. The fixture names the file log.bin in SetUp and appends with Add.
 * ExpectRecords reads the records back by index and compares both the stamps and the payloads. The
 * cases cover the on-disk layout, the cap on the record count and trimming through a log.bin.tmp
 * scratch file, a trim whose replace fails, files whose size fits no record, removal of leftover
 * scratch files, and the in-memory buffer loaded from the file or set from raw bytes.
 */
#include "support/config/AtomicFile.h"
#include "support/log/LogClass.h"

#include "tests/common/ScratchTest.h"

#include <cstring>

namespace {

// Payloads of 6 bytes: records of 10 bytes in the file.
struct Payload {
    // Five characters plus the terminator that snprintf writes. sizeof Payload is therefore 6, the
    // record size every test passes.
    char text[6];
};

Payload Make(int i) {
    Payload p;
    // The modulo keeps the number to four digits so the text always fits: Make(7) gives "r0007"
    // and Make(10025) would give "r0025".
    std::snprintf(p.text, sizeof p.text, "r%04u", static_cast<unsigned>(i) % 10000u);
    return p;
}

class LogTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        log.SetFileName(Path("log.bin"));
    }
    void TearDown() override {
        // Resets the file faults to a default FileFaults before the scratch directory is torn
        // down.
        SetFileFaults(FileFaults());
        ScratchTest::TearDown();
    }
    void Add(int i) {
        Payload p = Make(i);
        // Stamps run 1000 + i, so ExpectRecords can tell from the stamp which record sits at each
        // index.
        ASSERT_TRUE(log.AddRecord(1000 + i, &p, sizeof p));
    }
    // Checks that the file holds exactly the records first..last.
    void ExpectRecords(int first, int last) {
        ASSERT_EQ(log.RecordCount(sizeof(Payload)), last - first + 1);
        for (int i = first; i <= last; ++i) {
            int ts = 0;
            Payload p{};
            // The position in the file is i - first, because after trimming the oldest kept record
            // is at index 0.
            ASSERT_TRUE(log.ReadRecord(i - first, &ts, &p, sizeof p)) << i;
            EXPECT_EQ(ts, 1000 + i);
            EXPECT_EQ(std::memcmp(p.text, Make(i).text, sizeof p.text), 0) << i;
        }
    }
    LogClass log;
};

TEST_F(LogTest, RecordsAreATimestampAndThePayload) {
    Add(1);
    Add(2);
    // Two records of 10 bytes each: the 4-byte timestamp, then the 6 payload bytes with their
    // terminating NUL. The explicit length of 20 keeps the embedded zero bytes in the expected
    // string.
    EXPECT_EQ(ReadBytes("log.bin"),
              std::string("\xE9\x03\x00\x00r0001\0\xEA\x03\x00\x00r0002\0", 20));
    ExpectRecords(1, 2);
    // Index 2 is one past the last record and -1 is before the first, so both reads fail.
    EXPECT_FALSE(log.ReadRecord(2, nullptr, nullptr, sizeof(Payload)));
    EXPECT_FALSE(log.ReadRecord(-1, nullptr, nullptr, sizeof(Payload)));
    // Another record size does not divide the file: no records.
    EXPECT_EQ(log.RecordCount(7), 0);
    // The count is the file size divided by the record size plus the 4-byte stamp. That gives 20 /
    // (6 + 4) = 2 and 20 / (1 + 4) = 4, while 20 / (7 + 4) leaves a remainder and counts none.
    EXPECT_EQ(log.RecordCount(6), 2);
    EXPECT_EQ(log.RecordCount(1), 4);
}

TEST_F(LogTest, WithoutAFileNameNothingHappens) {
    LogClass none;
    Payload p = Make(1);
    EXPECT_FALSE(none.AddRecord(5, &p, sizeof p));
    EXPECT_EQ(none.RecordCount(sizeof p), 0);
    EXPECT_FALSE(none.ReadRecord(0, nullptr, &p, sizeof p));
    EXPECT_EQ(none.Load(sizeof p), 0);
    EXPECT_FALSE(none.Clear());
}

TEST_F(LogTest, TheOldestRecordsAreDropped) {
    // After 1025 adds under the default cap only the last 1024 remain, so record 1 is the one
    // dropped.
    for (int i = 1; i <= 1025; ++i)
        Add(i);
    ExpectRecords(2, 1025);
    // Trimming goes through log.bin.tmp, which is gone once the add returns.
    EXPECT_FALSE(Exists("log.bin.tmp"));

    log.SetMaxRecords(3);
    Add(1026);
    // Lowering the cap to 3 trims the 1025 kept records down to the newest three on the next add.
    ExpectRecords(1024, 1026);
    log.SetMaxRecords(0);
    // A cap of 0 keeps no records: each add leaves the file empty but present, with no scratch
    // file beside it.
    Add(1027);
    EXPECT_EQ(ReadBytes("log.bin"), "");
    Add(1028);
    EXPECT_EQ(ReadBytes("log.bin"), "");
    EXPECT_EQ(Files(), std::vector<std::string>{"log.bin"});
}

TEST_F(LogTest, AFailedTrimKeepsTheWholeLog) {
    log.SetMaxRecords(2);
    Add(1);
    Add(2);
    FileFaults f;
    f.failReplace = true;
    SetFileFaults(f);
    // Replacing log.bin with the trimmed scratch file fails. The appended record therefore stays
    // with the untrimmed ones, three records over a cap of 2, and no scratch file is left.
    Add(3); // appended; trimming it failed
    ExpectRecords(1, 3);
    EXPECT_EQ(Files(), std::vector<std::string>{"log.bin"});
    SetFileFaults(FileFaults());
    Add(4);
    // Once the faults are cleared, the next add trims back to the cap.
    ExpectRecords(3, 4);
}

TEST_F(LogTest, AFileOfAnotherRecordSizeStartsOver) {
    // Seven bytes fit no 10-byte record, so the log counts as empty. The first add then starts the
    // file over at one record instead of growing it to 17 bytes.
    Write("log.bin", "1234567");
    EXPECT_EQ(log.RecordCount(sizeof(Payload)), 0);
    Add(1);
    ExpectRecords(1, 1);
    EXPECT_EQ(ReadBytes("log.bin").size(), 10u);
}

TEST_F(LogTest, ScratchFileIsRemovedWhenLeftOver) {
    Write("log.bin.tmp", "leftover");
    log.SetFileName(Path("log.bin")); // the scratch name is set: removes it
    EXPECT_FALSE(Exists("log.bin.tmp"));
    {
        LogClass other;
        other.SetFileName(Path("other.bin"));
        Write("other.bin.tmp", "leftover");
    } // the destructor removes it
    EXPECT_FALSE(Exists("other.bin.tmp"));
}

TEST_F(LogTest, ScratchNameStaysThatOfTheFirstLog) {
    std::filesystem::create_directories(root_ / "sub");
    // The log is renamed into a subdirectory after SetUp named it log.bin, and trimming still
    // works. The add below leaves two records and no scratch file under either name.
    log.SetFileName((root_ / "sub" / "second.bin").string());
    log.SetMaxRecords(2);
    for (int i = 1; i <= 3; ++i) {
        Payload p = Make(i);
        ASSERT_TRUE(log.AddRecord(1000 + i, &p, sizeof p));
    }
    EXPECT_EQ(log.RecordCount(sizeof(Payload)), 2);
    int ts = 0;
    EXPECT_TRUE(log.ReadRecord(0, &ts, nullptr, sizeof(Payload)));
    // After three adds under a cap of 2, index 0 holds the second record, stamped 1002. A null
    // payload pointer is accepted.
    EXPECT_EQ(ts, 1002);
    EXPECT_FALSE(Exists("log.bin.tmp"));
    EXPECT_FALSE(Exists("sub/second.bin.tmp"));
}

TEST_F(LogTest, BufferHoldsAWholeLog) {
    for (int i = 1; i <= 3; ++i)
        Add(i);
    // Load reads the file into the buffer and returns its record count, and the size given becomes
    // RecordSize.
    EXPECT_EQ(log.Load(sizeof(Payload)), 3);
    EXPECT_EQ(log.RecordSize(), sizeof(Payload));
    EXPECT_EQ(log.BufferRecordCount(sizeof(Payload)), 3);
    EXPECT_EQ(log.BufferRecordCount(7), 0);
    int ts = 0;
    Payload p{};
    ASSERT_TRUE(log.GetRecord(2, &ts, &p, sizeof p));
    EXPECT_EQ(ts, 1003);
    EXPECT_EQ(std::string(p.text), "r0003");
    EXPECT_TRUE(log.GetRecord(0, nullptr, nullptr, sizeof p));
    EXPECT_FALSE(log.GetRecord(3, &ts, &p, sizeof p));
    // A size other than the loaded record size is refused, just as BufferRecordCount(7) gave 0.
    EXPECT_FALSE(log.GetRecord(0, &ts, &p, 7));

    // Two records of a 4-byte stamp and a 2-byte payload make 12 bytes; the literal's own
    // terminating NUL is not passed.
    const char bytes[] = "\x01\x00\x00\x00xy\x02\x00\x00\x00zw";
    EXPECT_FALSE(log.SetBuffer(nullptr, 12));
    EXPECT_FALSE(log.SetBuffer(bytes, 0));
    // SetBuffer refuses a null or empty source and otherwise replaces the loaded buffer with the
    // given bytes.
    ASSERT_TRUE(log.SetBuffer(bytes, 12));
    EXPECT_EQ(log.BufferRecordCount(2), 2);
    char two[2];
    ASSERT_TRUE(log.GetRecord(1, &ts, two, 2));
    EXPECT_EQ(ts, 2);
    EXPECT_EQ(std::string(two, 2), "zw");

    // After FreeBuffer nothing is counted or read, whatever the record size.
    log.FreeBuffer();
    EXPECT_EQ(log.BufferRecordCount(2), 0);
    EXPECT_FALSE(log.GetRecord(0, &ts, two, 2));
}

TEST_F(LogTest, ClearEmptiesTheLog) {
    Add(1);
    // Clear empties the file but leaves it in place.
    EXPECT_TRUE(log.Clear());
    EXPECT_EQ(ReadBytes("log.bin"), "");
    EXPECT_EQ(log.RecordCount(sizeof(Payload)), 0);
}

} // namespace
