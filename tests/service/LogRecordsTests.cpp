// Log payloads: texts cut and terminated, periods start where the calendar
// says, averages come out when the period turns, and the printed lines.
#include "service/LogRecords.h"

#include "support/text/DateTime.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace upssrv;

TEST(LogRecords, EventTextIsCutAndTerminated) {
    const EventRecord r = MakeEventRecord(14, 0, std::string(100, 'x'));
    // 100 characters are cut to 55, and strlen shows the text still ends in a zero byte.
    EXPECT_EQ(strlen(r.Text), 55u);
    const EventRecord s = MakeEventRecord(8, 1, "ok");
    EXPECT_EQ(std::string(s.Text), "ok");
    // Every byte after "ok" must be zero, not only the one right after it.
    for (size_t i = 2; i < sizeof s.Text; ++i)
        EXPECT_EQ(s.Text[i], 0);
}

TEST(LogRecords, PeriodsFollowTheCalendar) {
    // Using the leap day checks that real calendar dates are kept.
    const int32_t t = EncodeDateTime(2024, 2, 29, 13, 45, 10);
    EXPECT_EQ(PeriodStart(Period::Hour, t), EncodeDateTime(2024, 2, 29, 13, 0, 0));
    EXPECT_EQ(PeriodStart(Period::Day, t), EncodeDateTime(2024, 2, 29, 0, 0, 0));
    EXPECT_EQ(PeriodStart(Period::Month, t), EncodeDateTime(2024, 2, 1, 0, 0, 0));
    // A negative time has no period and gives -1.
    EXPECT_EQ(PeriodStart(Period::Hour, -5), -1);
}

TEST(LogRecords, AveragesComeOutWhenThePeriodTurns) {
    HistoryAverager h(Period::Hour);
    const int32_t t = EncodeDateTime(2024, 3, 1, 10, 59, 0);
    int32_t stamp = 0;
    HistoryRecord r{};
    // Arguments after the time are input voltage, another voltage, load, charge and temperature.
    EXPECT_FALSE(h.Add(t, 220, 110, 40, 100, 30, stamp, r));
    EXPECT_FALSE(h.Add(t + 30, 0, 110, 60, 90, 32, stamp, r));
    // t + 60 is 11:00:00. That starts a new hour, so the finished 10:00 average comes out and this
    // sample begins 11:00.
    ASSERT_TRUE(h.Add(t + 60, 1, 1, 1, 1, 1, stamp, r)) << "11:00 finishes 10:00";
    EXPECT_EQ(stamp, EncodeDateTime(2024, 3, 1, 10, 0, 0));
    // The two samples average as (220+0)/2 = 110 volts in, (40+60)/2 = 50 load, (100+90)/2 = 95
    // charge and (30+32)/2 = 31 degrees.
    EXPECT_FLOAT_EQ(r.InputVoltage, 110);
    EXPECT_FLOAT_EQ(r.Load, 50);
    EXPECT_FLOAT_EQ(r.Charge, 95);
    EXPECT_FLOAT_EQ(r.Temperature, 31);
    EXPECT_EQ(r.Samples, 2);
    // Flush returns the open 11:00 period with its one sample; a second Flush has nothing left.
    ASSERT_TRUE(h.Flush(stamp, r));
    EXPECT_EQ(stamp, EncodeDateTime(2024, 3, 1, 11, 0, 0));
    EXPECT_EQ(r.Samples, 1);
    EXPECT_FALSE(h.Flush(stamp, r));
}

TEST(LogRecords, PrintedLines) {
    const int32_t t = EncodeDateTime(2015, 2, 3, 5, 7, 9);
    // Dates print day first: February 3rd gives "03/02/2015", with two spaces before the text.
    EXPECT_EQ(EventLine(t, MakeEventRecord(6, 2, "")),
              "03/02/2015 05:07:09  shutdown started (low battery)");
    EXPECT_EQ(EventLine(t, MakeEventRecord(8, 1, "ok")),
              "03/02/2015 05:07:09  UPS command switch off:  ok");
    EXPECT_EQ(EventLine(t, MakeEventRecord(11, 0, "no UPS")),
              "03/02/2015 05:07:09  battery test result failed  no UPS");
    EXPECT_EQ(EventLine(t, MakeEventRecord(15, 0, "full discharge postponed: charge 30 %")),
              "03/02/2015 05:07:09  plan skipped  full discharge postponed: charge 30 %");
    // An unknown kind prints just "?".
    EXPECT_EQ(EventLine(t, MakeEventRecord(99, 0, "")), "03/02/2015 05:07:09  ?");
    // The fields are input, output, load, charge, temperature and sample count, printed with one
    // decimal and the count in brackets.
    HistoryRecord h{220, 110, 45.5f, 100, 31, 12};
    EXPECT_EQ(
        HistoryLine(t, h),
        "03/02/2015 05:07:09  in 220.0 V  out 110.0 V  load 45.5 %  charge 100.0 %  31.0 C  (12)");
}
