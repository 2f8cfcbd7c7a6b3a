/*
 * Tests conversion between calendar fields and a signed 32-bit count of seconds since the start of
 * 1970. The valid range is 0 to 2147483647, and -1 marks a bad or out-of-range value.
 * EncodeDateTime and DecodeDateTime are checked as inverses over every day of that range, and
 * FormatDateTime and StrToDateTime as inverses for several patterns. Patterns use the letters d,
 * m, y, h, n and s, with n for minutes. Weekdays number Sunday as 1. Two-digit years are read
 * relative to the current century, so some checks depend on the current date.
 */
#include "support/text/DateTime.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>

namespace {

// One date and time as separate fields, in the order EncodeDateTime takes them.
struct Fields {
    int year, month, day, hour, minute, second;
};

struct EncodeCase {
    Fields f;
    int expected;
};

class EncodeDateTimeTest : public testing::TestWithParam<EncodeCase> {};

TEST_P(EncodeDateTimeTest, EncodesAndDecodesBack) {
    const EncodeCase& c = GetParam();
    const Fields& f = c.f;
    ASSERT_EQ(EncodeDateTime(f.year, f.month, f.day, f.hour, f.minute, f.second), c.expected);
    // Rows expected to fail, and two-digit years, which depend on the current century, skip the
    // decode check.
    if (c.expected < 0 || f.year < 100) return;
    Fields back{};
    ASSERT_TRUE(DecodeDateTime(c.expected, &back.year, &back.month, &back.day, &back.hour,
                               &back.minute, &back.second));
    EXPECT_EQ(back.year, f.year);
    EXPECT_EQ(back.month, f.month);
    EXPECT_EQ(back.day, f.day);
    EXPECT_EQ(back.hour, f.hour);
    EXPECT_EQ(back.minute, f.minute);
    EXPECT_EQ(back.second, f.second);
}

// For example, the leap day of 1972 comes after two years of 365 days plus 31 + 28 days, 789 days
// in all; 789 * 86400 = 68169600, and the next day adds 86400. The 2038 row at 03:14:07 is the
// last second that fits, so one more second gives -1.
INSTANTIATE_TEST_SUITE_P(
    Table, EncodeDateTimeTest,
    testing::Values(
        EncodeCase{{1970, 1, 1, 0, 0, 0}, 0}, EncodeCase{{1970, 1, 1, 23, 59, 59}, 86399},
        EncodeCase{{1970, 12, 31, 0, 0, 0}, 364 * 86400},
        EncodeCase{{1972, 2, 29, 0, 0, 0}, 68169600}, EncodeCase{{1972, 3, 1, 0, 0, 0}, 68256000},
        EncodeCase{{2014, 7, 15, 8, 5, 9}, 1405411509},
        EncodeCase{{2016, 2, 29, 0, 0, 0}, 1456704000},
        EncodeCase{{2016, 12, 31, 0, 0, 0}, 1483142400},
        EncodeCase{{2000, 2, 29, 12, 0, 0}, 951825600},
        EncodeCase{{2038, 1, 19, 3, 14, 7}, 2147483647},
        // valid dates whose seconds no longer fit 32 bits
        EncodeCase{{2038, 1, 19, 3, 14, 8}, -1}, EncodeCase{{2099, 12, 31, 23, 59, 59}, -1},
        EncodeCase{{9999, 12, 31, 0, 0, 0}, -1}, EncodeCase{{2147483647, 1, 1, 0, 0, 0}, -1},
        // bad fields
        EncodeCase{{1969, 12, 31, 23, 59, 59}, -1}, EncodeCase{{100, 1, 1, 0, 0, 0}, -1},
        EncodeCase{{-1, 1, 1, 0, 0, 0}, -1}, EncodeCase{{2014, 0, 1, 0, 0, 0}, -1},
        EncodeCase{{2014, 13, 1, 0, 0, 0}, -1}, EncodeCase{{2014, 1, 0, 0, 0, 0}, -1},
        EncodeCase{{2014, 1, 32, 0, 0, 0}, -1}, EncodeCase{{2014, 4, 31, 0, 0, 0}, -1},
        EncodeCase{{2015, 2, 29, 0, 0, 0}, -1}, EncodeCase{{2016, 2, 30, 0, 0, 0}, -1},
        EncodeCase{{2014, 1, 1, 24, 0, 0}, -1}, EncodeCase{{2014, 1, 1, 0, 60, 0}, -1},
        EncodeCase{{2014, 1, 1, 0, 0, 60}, -1}, EncodeCase{{2014, 1, 1, -1, 0, 0}, -1}));

// EncodeDate counts days without the 32-bit seconds limit: 1973 starts at 365 * 3 plus the leap
// day of 1972, and 2040 still returns a count.
TEST(EncodeDate, CountsDaysAndRejectsBadDates) {
    EXPECT_EQ(EncodeDate(1970, 1, 1), 0);
    EXPECT_EQ(EncodeDate(1971, 1, 1), 365);
    EXPECT_EQ(EncodeDate(1973, 1, 1), 365 * 3 + 1);
    EXPECT_EQ(EncodeDate(2016, 2, 29), 16860);
    EXPECT_EQ(EncodeDate(2016, 4, 31), -1);
    EXPECT_EQ(EncodeDate(2015, 2, 29), -1);
    EXPECT_EQ(EncodeDate(2016, 2, 30), -1);
    EXPECT_EQ(EncodeDate(1969, 12, 31), -1);
    EXPECT_EQ(EncodeDate(2014, 13, 1), -1);
    // days beyond the timestamp's range still count
    EXPECT_EQ(EncodeDate(2040, 1, 1), 25567);
}

TEST(EncodeDateTime, TwoDigitYearsFollowTheCurrentCentury) {
    int now = 0;
    // Null outputs are skipped, so only the year is written.
    ASSERT_TRUE(DecodeDateTime(NowLocal(), &now, nullptr, nullptr));
    // Integer division drops the last two digits of the year, leaving its century.
    int century = now / 100 * 100;
    EXPECT_EQ(EncodeDateTime(15, 7, 15, 8, 5, 9), EncodeDateTime(century + 15, 7, 15, 8, 5, 9));
    EXPECT_EQ(EncodeDateTime(0, 1, 1, 0, 0, 0), EncodeDateTime(century, 1, 1, 0, 0, 0));
    // With century 2000 the rows show a window: 0 to 49 map to 20xx and 50 to 99 to 19xx, so 99
    // gives 915148800.
    if (century == 2000) {
        EXPECT_EQ(EncodeDateTime(49, 1, 1, 0, 0, 0), -1); // 2049: past the range
        EXPECT_EQ(EncodeDateTime(37, 12, 31, 0, 0, 0), 2145830400);
        EXPECT_EQ(EncodeDateTime(50, 1, 1, 0, 0, 0), -1); // 1950
        EXPECT_EQ(EncodeDateTime(69, 12, 31, 0, 0, 0), -1);
        EXPECT_EQ(EncodeDateTime(99, 1, 1, 0, 0, 0), 915148800); // 1999
    }
    EXPECT_EQ(EncodeDateTime(1969, 1, 1, 0, 0, 0), -1);
    EXPECT_EQ(EncodeDateTime(150, 1, 1, 0, 0, 0), -1);
}

// Weekday runs from 1 for Sunday to 7 for Saturday, and day of year counts from 1, so a leap year
// such as 2016 ends on day 366.
TEST(DecodeDateTime, WeekdayDayOfYearAndAbsentOutputs) {
    struct {
        int ts, year, month, day, weekday, yearDay;
    } cases[] = {
        {0, 1970, 1, 1, 5, 1},
        {2 * 86400, 1970, 1, 3, 7, 3},
        {3 * 86400, 1970, 1, 4, 1, 4},
        {1456704000, 2016, 2, 29, 2, 60},
        {1483142400, 2016, 12, 31, 7, 366},
        {1483228800, 2017, 1, 1, 1, 1},
        {2147483647, 2038, 1, 19, 3, 19},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ts);
        int y, m, d, w, yd;
        ASSERT_TRUE(DecodeDateTime(c.ts, &y, &m, &d, nullptr, nullptr, nullptr, &w, &yd));
        EXPECT_EQ(y, c.year);
        EXPECT_EQ(m, c.month);
        EXPECT_EQ(d, c.day);
        EXPECT_EQ(w, c.weekday);
        EXPECT_EQ(yd, c.yearDay);
        EXPECT_EQ(DayOfWeek(c.ts), c.weekday);
        EXPECT_EQ(DayOfYear(c.ts), c.yearDay);
    }
    int untouched = 77;
    // A negative timestamp fails before any output is written, so untouched keeps 77.
    EXPECT_FALSE(DecodeDateTime(-1, &untouched, &untouched, &untouched));
    EXPECT_EQ(untouched, 77);
    EXPECT_TRUE(DecodeDateTime(5, nullptr, nullptr, nullptr));
    EXPECT_EQ(DayOfWeek(-1), -1);
    EXPECT_EQ(DayOfYear(-5), -1);
}

TEST(DecodeDateTime, InvertsEncodeOverTheWholeRange) {
    // Every day's first and last second from 1970 to 2038.
    for (int ts = 0; ts >= 0 && ts <= 2147483647 - 86399; ts += 86400) {
        int y, m, d, h, n, s;
        ASSERT_TRUE(DecodeDateTime(ts + 86399, &y, &m, &d, &h, &n, &s));
        ASSERT_EQ(EncodeDateTime(y, m, d, h, n, s), ts + 86399);
        ASSERT_EQ(EncodeDateTime(y, m, d, 0, 0, 0), ts);
    }
}

// Pattern letters work in either case. A doubled letter pads to two digits and a single one prints
// without padding; every year form shown prints four digits, and ddd pads the day to three. A null
// or empty pattern gives dd/mm/yyyy hh:nn:ss, and -1 gives an empty string.
TEST(FormatDateTime, Patterns) {
    EXPECT_EQ(FormatDateTime("dd.mm.yy", 1405411509), "15.07.2014");
    EXPECT_EQ(FormatDateTime("", 1405411509), "15/07/2014 08:05:09");
    EXPECT_EQ(FormatDateTime(nullptr, 1405411509), "15/07/2014 08:05:09");
    EXPECT_EQ(DateTimeToStr(1405411509), "15/07/2014 08:05:09");
    EXPECT_EQ(FormatDateTime("YYYY-MM-DD", 1405411509), "2014-07-15");
    EXPECT_EQ(FormatDateTime("d/m/y h:n:s", 1405411509), "15/7/2014 8:5:9");
    EXPECT_EQ(FormatDateTime("ddd", 0), "001");
    EXPECT_EQ(FormatDateTime(std::string("hh--nn"), 29109), "08--05");
    EXPECT_EQ(FormatDateTime("dd/mm/yyyy", -1), "");
    EXPECT_EQ(DateTimeToStr(-1), "");
    EXPECT_EQ(DateTimeToStr(2147483647), "19/01/2038 03:14:07");
}

// Fields are read from the columns where their letters stand in the pattern, so 5/7/2014 is out of
// line and fails. Literal characters are skipped without comparison, and trailing fields the text
// lacks read as zero.
TEST(StrToDateTime, ReadsFieldsAtThePatternsColumns) {
    struct {
        const char* text;
        const char* pattern;
        int expected;
    } cases[] = {
        {"15/07/2014 08:05:09", nullptr, 1405411509},
        {"15/07/2014", nullptr, 1405382400},
        {"15/07/2014 08", nullptr, 1405411200}, // minutes and seconds missing: 0
        {"5/7/2014", nullptr, -7},
        {"08:05:09", "hh:nn:ss", 29109},
        {"15.07.2014", "dd/mm/yyyy", 1405382400}, // literals are not compared
        {"2014-07-15", "yyyy-mm-dd", 1405382400},
        {"15/07/14", "dd/mm/yy", 1405382400},
        {"19/01/2038 03:14:07", nullptr, 2147483647},
        {"19/01/2038 03:14:08", nullptr, -7},
        {"31/04/2014", nullptr, -7},
        {"29/02/2016", nullptr, 1456704000},
        {"29/02/2015", nullptr, -7},
        {"01/01/1969", nullptr, -7},
        {"ab/cd/efgh", nullptr, -7},
        {"-5/07/2014", nullptr, -7}, // a signed number is no day
        // a field given twice is bad; the other half of the pattern still counts
        {"15/07/2014", "dd/dd/yyyy", 1388534400},
        {"08:05:09", "hh:hh:ss", 9},
        {"15/07/2014 08:05:09", "dd/mm/yyyy hh:nn:hh", 1405382700},
        {"15/07/2014 08:05:09", "dd/mm/dd hh:nn:hh", -7},
        {"", nullptr, -7},
        {nullptr, nullptr, -7},
    };
    // A repeated letter drops that field. dd/dd/yyyy keeps only the year, so 1388534400 is the
    // first second of 2014; hh:nn:hh keeps only the 5 minutes on top of the date, 1405382400 +
    // 300.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text ? c.text : "(null)") + " / " +
                     (c.pattern ? c.pattern : "(default)"));
        EXPECT_EQ(StrToDateTime(c.text, c.pattern, -7), c.expected);
        // The two-argument overload is checked only for rows that use the default pattern.
        if (!c.pattern) {
            EXPECT_EQ(StrToDateTime(c.text, -7), c.expected);
        }
    }
    EXPECT_EQ(StrToDateTime(std::string("15/07/2014"), std::string("dd/mm/yyyy"), -7), 1405382400);
    EXPECT_EQ(StrToDateTime(std::string("15/07/2014"), -7), 1405382400);
}

// Each pattern must read back exactly what it wrote, from 0 up to the last second that fits.
TEST(StrToDateTime, RoundTripsFormatDateTime) {
    const char* patterns[] = {"dd/mm/yyyy hh:nn:ss", "yyyymmddhhnnss", "hh:nn:ss dd-mm-yyyy"};
    const int stamps[] = {0, 59, 951825600, 1405411509, 1483142400, 2147483647};
    for (const char* p : patterns)
        for (int ts : stamps)
            EXPECT_EQ(StrToDateTime(FormatDateTime(p, ts), p, -7), ts) << p << " " << ts;
}

// %w counts from 0, so it gives 2 for Tuesday, whereas DayOfWeek would give 3. A negative time, a
// 5000-character format or a null format gives an empty string.
TEST(StrFTime, FormatsDecodedFields) {
    EXPECT_EQ(StrFTime(1405411509, "%Y-%m-%d %H:%M:%S"), "2014-07-15 08:05:09");
    EXPECT_EQ(StrFTime(1405411509, std::string("%j %w %a %b")), "196 2 Tue Jul");
    EXPECT_EQ(StrFTime(1405411509, "%%"), "%");
    EXPECT_EQ(StrFTime(-1, "%Y"), "");
    EXPECT_EQ(StrFTime(0, std::string(5000, 'x')), "");
    EXPECT_EQ(StrFTime(0, nullptr), "");
}

TEST(LocalTime, LocalAndUniversalAgree) {
    time_t now = time(nullptr);
    int local = TimeToLocal(now);
    ASSERT_GE(local, 0);
    // ts minus the local offset a day later: the same moment except across a
    // change of the offset within that day.
    time_t back = LocalToTime(local);
    // The bound of two hours allows for a change of the local offset between the two conversions.
    EXPECT_LE(back > now ? back - now : now - back, 2 * 3600);
    int utc = NowUtc();
    ASSERT_GE(utc, 0);
    // The Now values must lie within 5 seconds of time() and of the local value taken just before.
    EXPECT_LE(std::abs(utc - static_cast<int>(now)), 5);
    int nowLocal = NowLocal();
    EXPECT_LE(std::abs(nowLocal - local), 5);
    EXPECT_EQ(LocalToTime(-1), -1);
}

} // namespace
