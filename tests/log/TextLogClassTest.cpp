/*
 * Tests for the text log. FormatLine builds a line from a date-time, a number and a text, AddLine
 * appends that line with the platform's line end, and Clear empties the file. A TextLogClass
 * without a file name refuses all of these, and naming its text file does not give its record log
 * a file.
 */
#include "support/log/TextLogClass.h"
#include "support/text/DateTime.h"

#include "tests/common/ScratchTest.h"

namespace {

#ifdef _WIN32
// Windows builds end each line with CR LF, so the checks below measure the line end instead of
// assuming one byte.
const char* const kLineEnd = "\r\n";
#else
const char* const kLineEnd = "\n";
#endif

using TextLogTest = ScratchTest;

TEST_F(TextLogTest, LineFormat) {
    EXPECT_EQ(TextLogClass::FormatLine(EncodeDateTime(2015, 2, 3, 5, 7, 9), 123456, "abc"),
              "03/02/2015 05:07:09 123456 abc");
    // Time 0 formats as the first second of 1970 and a null text as nothing after the space. A
    // time of -1 gives an all-zero date.
    EXPECT_EQ(TextLogClass::FormatLine(0, 0, nullptr), "01/01/1970 00:00:00 0 ");
    EXPECT_EQ(TextLogClass::FormatLine(-1, 7, "x"), "00/00/0000 00:00:00 7 x");
}

TEST_F(TextLogTest, LinesAreAppendedWithTheirStamp) {
    TextLogClass log(Path("log.txt"));
    int when = EncodeDateTime(2015, 2, 3, 5, 7, 9);
    EXPECT_TRUE(log.AddLine(when, "first"));
    EXPECT_TRUE(log.AddLine(when, std::string("second")));
    // Without a stamp, AddLine uses the current time.
    EXPECT_TRUE(log.AddLine("now"));
    std::string text = ReadBytes("log.txt");
    std::string first = "03/02/2015 05:07:09 ";
    ASSERT_EQ(text.compare(0, first.size(), first), 0) << text;
    std::string::size_type end1 = text.find(kLineEnd);
    ASSERT_NE(end1, std::string::npos);
    EXPECT_EQ(text.substr(end1 - 6, 6), " first");
    std::string::size_type end2 = text.find(kLineEnd, end1 + 1);
    EXPECT_EQ(text.substr(end2 - 7, 7), " second");
    std::string last = text.substr(end2 + std::string(kLineEnd).size());
    EXPECT_EQ(last.substr(last.size() - 4 - std::string(kLineEnd).size()),
              " now" + std::string(kLineEnd));
    // The current time is written in the same layout.
    EXPECT_EQ(last[2], '/');
    EXPECT_EQ(last[10], ' ');

    EXPECT_TRUE(log.Clear());
    EXPECT_EQ(ReadBytes("log.txt"), "");
}

TEST_F(TextLogTest, NamingTheTextFileLeavesTheRecordLogUnnamed) {
    TextLogClass log;
    EXPECT_FALSE(log.AddLine("x"));
    EXPECT_FALSE(log.Clear());
    log.SetFileName(Path("log.txt"));
    char payload[2] = {'a', 'b'};
    EXPECT_FALSE(log.AddRecord(1, payload, 2));
    EXPECT_EQ(log.RecordCount(2), 0);
    // Neither the refused adds nor the record calls create any file.
    EXPECT_EQ(Files(), std::vector<std::string>{});
}

} // namespace
