// The calendar: month layout for a given today, the schedule lists' load
// and save rules, Add by date and by weekday, marks, Remove and Clear.
#include "configurator/schedule/CalendarDays.h"
#include "configurator/schedule/CalendarEdit.h"
#include "configurator/schedule/ScheduleLists.h"
#include "support/text/DateTime.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

// An in-memory stand-in for the library's schedule lists.
struct FakeLists {
    // Keyed by list path. FakeOpen copies a list into the handle and only FakeClose writes it
    // back, so a discarded or failed write leaves the entry exactly as it was.
    std::map<std::string, std::vector<TProgDateTime>> Files;
    // Names for which FakeOpen fails; such names are still recorded in Opened.
    std::set<std::string> Unopenable;
    // How many additions succeed before FakeAdd starts returning 0. At 1 the first addition passes
    // and the counter stays at 0, so the second and every later one fail.
    int AddsBeforeFailure = -1; // -1 = never fail
    // Every name passed to FakeOpen, in call order, including the ones that could not be opened.
    std::vector<std::string> Opened;
    // Goes up on a successful open and down on close or discard. TearDown expects 0, so every path
    // through the code under test must release its handles.
    int OpenHandles = 0;
};
// The callbacks take no context, so they reach the fixture's lists through this pointer; SetUp
// sets it and TearDown resets it.
FakeLists* Fake = nullptr;

// The state behind one handle: the list's name and a working copy of its values.
struct OpenList {
    std::string Name;
    std::vector<TProgDateTime> Values;
};

// The name is recorded before the unopenable check, and no handle is counted on failure. An
// unknown name reads through operator[], which creates an empty entry, so opening a list that does
// not exist gives zero values.
TCvxHandle CVXCFG_CALL FakeOpen(const char* name) {
    Fake->Opened.push_back(name);
    if (Fake->Unopenable.count(name)) return nullptr;
    ++Fake->OpenHandles;
    return new OpenList{name, Fake->Files[name]};
}
int32_t CVXCFG_CALL FakeCount(TCvxHandle h) {
    return int32_t(static_cast<OpenList*>(h)->Values.size());
}
// Out-of-range indices return 0 and leave *v untouched.
int32_t CVXCFG_CALL FakeGet(TCvxHandle h, int32_t i, TProgDateTime* v) {
    auto* l = static_cast<OpenList*>(h);
    if (i < 0 || size_t(i) >= l->Values.size()) return 0;
    *v = l->Values[i];
    return 1;
}
// Clears only the working copy; Files changes only when the handle is closed.
int32_t CVXCFG_CALL FakeClear(TCvxHandle h) {
    static_cast<OpenList*>(h)->Values.clear();
    return 1;
}
int32_t CVXCFG_CALL FakeAdd(TCvxHandle h, const TProgDateTime* v) {
    // Once the counter reaches 0, every later addition fails and nothing more is appended.
    if (Fake->AddsBeforeFailure == 0) return 0;
    if (Fake->AddsBeforeFailure > 0) --Fake->AddsBeforeFailure;
    static_cast<OpenList*>(h)->Values.push_back(*v);
    return 1;
}
int32_t CVXCFG_CALL FakeClose(TCvxHandle h) {
    // The unique_ptr frees the handle after its values are committed to Files.
    std::unique_ptr<OpenList> l(static_cast<OpenList*>(h));
    Fake->Files[l->Name] = l->Values;
    --Fake->OpenHandles;
    return 1;
}
int32_t CVXCFG_CALL FakeDiscard(TCvxHandle h) {
    // Frees the handle without writing back, which is what keeps Files unchanged after a failed
    // save.
    delete static_cast<OpenList*>(h);
    --Fake->OpenHandles;
    return 1;
}
TProgDateTime CVXCFG_CALL FakeEncode(int32_t y, int32_t mo, int32_t d, int32_t h, int32_t n,
                                     int32_t s) {
    // Forwards to the same EncodeDateTime that At uses, so values written through the api compare
    // equal to the tests' expected values.
    return EncodeDateTime(y, mo, d, h, n, s);
}
void CVXCFG_CALL FakeDecode(TProgDateTime v, uint32_t* y, uint32_t* mo, uint32_t* d, uint32_t* h,
                            uint32_t* n, uint32_t* s) {
    int f[6] = {};
    DecodeDateTime(v, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    // Only the low 16 bits of each cell are the library's.
    uint32_t* cells[6] = {y, mo, d, h, n, s};
    for (int i = 0; i < 6; ++i)
        *cells[i] = 0xABCD0000u | uint32_t(f[i]);
}

TCvxCfgApi FakeApi() {
    // Zero-initialised, so any api member not assigned below stays null.
    TCvxCfgApi api = {};
    api.OpenProgList = FakeOpen;
    api.GetProgListRegCount = FakeCount;
    api.GetProgListRegByIndex = FakeGet;
    api.ClearProgList = FakeClear;
    api.AddProgListReg = FakeAdd;
    api.CloseProgList = FakeClose;
    api.DiscardProgList = FakeDiscard;
    api.EncodeProgDateTime = FakeEncode;
    api.DecodeProgDateTime = FakeDecode;
    return api;
}

// Ends in a backslash so the list file names can be appended directly.
const std::string Dir = "C:\\Suite\\001\\";
const std::string OffFile = Dir + "poweroff.qvl";
const std::string OnFile = Dir + "poweron.qvl";

// Returns a fraction of a day, with milliseconds as a fraction of a second; for example, Time(6,
// 0) = 21600 / 86400 = 0.25.
double Time(int h, int n, int s = 0, int ms = 0) {
    return (h * 3600 + n * 60 + s + ms / 1000.0) / 86400.0;
}

TProgDateTime At(int y, int mo, int d, int h, int n) {
    return EncodeDateTime(y, mo, d, h, n, 0);
}

// Exact comparison on Date; empty cells hold Date 0, so they never match a real day, and a day
// outside the twelve pages gives nullptr.
const TCalendarStruct* CellOf(const TCalendarAno& cal, int y, int mo, int d) {
    double date = DayNumber(y, mo, d);
    for (const TCalendarStruct& c : cal)
        if (c.Date == date) return &c;
    return nullptr;
}

class ScheduleTest : public ::testing::Test {
protected:
    // Points the callbacks at this test's own lists, so no state carries from one test to the
    // next.
    void SetUp() override { Fake = &Lists; }
    void TearDown() override {
        EXPECT_EQ(Lists.OpenHandles, 0) << "every list opened is closed or discarded";
        Fake = nullptr;
    }
    FakeLists Lists;
    TCvxCfgApi Api = FakeApi();
    TCalendarAno Cal;
};

} // namespace

// Row 0 maps to -1 and rows 1 to 6 hold the days, so cell = (row - 1) * 7 + col; for example, (6,
// 6) gives 41. Columns outside 0..6 and rows outside 1..6 give -1.
TEST(Calendar, CellIndexAndMonthIndex) {
    struct Case {
        int col, row, cell;
    } cases[] = {{0, 1, 0},  {6, 1, 6},  {0, 6, 35},  {6, 6, 41},
                 {3, 0, -1}, {7, 1, -1}, {-1, 2, -1}, {0, 7, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(CellIndex(c.col, c.row), c.cell) << c.col << "," << c.row;
    // The month index is clamped into 0..11.
    EXPECT_EQ(ClampCalendarMonth(-1), 0);
    EXPECT_EQ(ClampCalendarMonth(12), 11);
    EXPECT_EQ(ClampCalendarMonth(5), 5);
}

TEST(CalendarDays, DayNumbersAndWeekdays) {
    EXPECT_EQ(DayNumber(1970, 1, 1), 25569);
    EXPECT_EQ(WeekDayOf(DayNumber(2026, 3, 15)), 0); // a Sunday
    EXPECT_EQ(WeekDayOf(DayNumber(2026, 8, 1)), 6);  // a Saturday
    // An impossible date gives 0, the same Date that empty cells hold.
    EXPECT_EQ(DayNumber(2027, 2, 29), 0);
    EXPECT_EQ(MonthLength(2028, 2), 29);
    int y, m, d;
    // The time-of-day fraction 0.75 does not affect the date that is split out.
    ASSERT_TRUE(SplitDayNumber(DayNumber(2028, 2, 29) + 0.75, y, m, d));
    EXPECT_EQ(y * 10000 + m * 100 + d, 20280229);
    EXPECT_FALSE(SplitDayNumber(100, y, m, d));
    int h, n, s;
    // The whole days (5.0) are dropped and the milliseconds truncated, giving 12:34:56.
    SplitTimeOfDay(5.0 + Time(12, 34, 56, 789), h, n, s);
    EXPECT_EQ(h * 10000 + n * 100 + s, 123456);
    // A value just short of midnight stays at 23:59:59 and does not roll over.
    SplitTimeOfDay(0.9999999999, h, n, s);
    EXPECT_EQ(h * 10000 + n * 100 + s, 235959);
}

TEST_F(ScheduleTest, MonthLayoutForTheIdes) {
    // Today at 10:00 still leaves day 15 selectable; only the days before today are not.
    BuildCalendar(Cal, DayNumber(2026, 3, 15) + Time(10, 0));
    // March 2026 starts on a Sunday: day d sits in cell d-1.
    for (int d = 1; d <= 31; ++d) {
        const TCalendarStruct& c = Cal[d - 1];
        EXPECT_EQ(c.DayText, std::to_string(d));
        EXPECT_EQ(c.Date, DayNumber(2026, 3, d));
        EXPECT_EQ(c.Selectable, d >= 15) << d;
    }
    // With 31 days from cell 0, cells 31 up to the page end are empty.
    for (int i = 31; i < CellsPerMonth; ++i) {
        EXPECT_TRUE(Cal[i].DayText.empty());
        EXPECT_EQ(Cal[i].Date, 0);
        EXPECT_FALSE(Cal[i].Selectable);
    }
    // The twelfth page is February of the next year, all selectable.
    const int base = 11 * CellsPerMonth;
    const int w = WeekDayOf(DayNumber(2027, 2, 1));
    EXPECT_EQ(Cal[base + w].Date, DayNumber(2027, 2, 1));
    EXPECT_EQ(Cal[base + w + 27].DayText, "28");
    EXPECT_TRUE(Cal[base + w + 27].Selectable);
    EXPECT_TRUE(Cal[base + w + 28].DayText.empty());
}

TEST_F(ScheduleTest, MonthLayoutEdges) {
    // The last day of the year: one selectable day, then next year's months.
    BuildCalendar(Cal, DayNumber(2026, 12, 31));
    // On the year's last day, the first page (December) has just that one selectable day.
    int selectableInFirst = 0;
    for (int i = 0; i < CellsPerMonth; ++i)
        selectableInFirst += Cal[i].Selectable;
    EXPECT_EQ(selectableInFirst, 1);
    // The pages run from December 2026 to November 2027, so December 2027 is absent.
    EXPECT_NE(CellOf(Cal, 2027, 1, 1), nullptr);
    EXPECT_NE(CellOf(Cal, 2027, 11, 30), nullptr);
    EXPECT_EQ(CellOf(Cal, 2027, 12, 1), nullptr);
    // A 31-day month starting on a Saturday needs the sixth row.
    BuildCalendar(Cal, DayNumber(2026, 8, 1));
    // 1 August 2026 is a Saturday, so it takes cell 6 and day 31 takes cell 36, which lies in the
    // sixth row (cells 35 to 41).
    EXPECT_EQ(Cal[6].DayText, "1");
    EXPECT_EQ(Cal[36].DayText, "31");
    EXPECT_TRUE(Cal[6].Selectable);
    // A leap February.
    BuildCalendar(Cal, DayNumber(2028, 2, 10));
    const TCalendarStruct* leap = CellOf(Cal, 2028, 2, 29);
    ASSERT_NE(leap, nullptr);
    EXPECT_EQ(leap->DayText, "29");
    EXPECT_TRUE(leap->Selectable);
}

TEST_F(ScheduleTest, LoadPlacesValuesAndDropsTheRest) {
    // With the pages running from March 2026 to February 2027, only the March 10 and April 1
    // power-off values fall on a page.
    Lists.Files[OffFile] = {At(2026, 2, 28, 22, 0), // before the current month
                            At(2026, 3, 10, 22, 0), // this month, past
                            At(2026, 4, 1, 23, 15),
                            At(2027, 3, 1, 22, 0),   // after the twelfth month
                            At(2028, 2, 29, 21, 5)}; // leap day, outside too
    Lists.Files[OnFile] = {At(2026, 4, 1, 6, 45), At(2026, 4, 2, 7, 0)};
    BuildCalendar(Cal, DayNumber(2026, 3, 15));
    ReadScheduleLists(Cal, Api, Dir);
    const TCalendarStruct* apr1 = CellOf(Cal, 2026, 4, 1);
    ASSERT_NE(apr1, nullptr);
    EXPECT_TRUE(apr1->PowerOff);
    EXPECT_EQ(apr1->PowerOffText, "23:15");
    EXPECT_EQ(apr1->PowerOffValue, At(2026, 4, 1, 23, 15));
    EXPECT_TRUE(apr1->PowerOn);
    EXPECT_EQ(apr1->PowerOnText, "06:45");
    const TCalendarStruct* mar10 = CellOf(Cal, 2026, 3, 10);
    EXPECT_TRUE(mar10->PowerOff) << "past days of this month are read";
    EXPECT_FALSE(IsScheduled(*mar10));
    int scheduled = 0;
    for (const TCalendarStruct& c : Cal)
        scheduled += c.PowerOff + c.PowerOn;
    // April 1 off, March 10 off, April 1 on and April 2 on: 4.
    EXPECT_EQ(scheduled, 4);

    // The next save writes only what is in the twelve months and not past.
    ASSERT_TRUE(WriteScheduleLists(Cal, Api, Dir));
    // March 10 is read but is past, so it is not written back.
    EXPECT_EQ(Lists.Files[OffFile], (std::vector<TProgDateTime>{At(2026, 4, 1, 23, 15)}));
    EXPECT_EQ(Lists.Files[OnFile],
              (std::vector<TProgDateTime>{At(2026, 4, 1, 6, 45), At(2026, 4, 2, 7, 0)}));
}

TEST_F(ScheduleTest, LoadFindsTheLeapDay) {
    Lists.Files[OffFile] = {At(2028, 2, 29, 21, 5)};
    // From June 2027 the pages run to May 2028, which now takes in 29 February 2028; the time text
    // is zero-padded.
    BuildCalendar(Cal, DayNumber(2027, 6, 1));
    ReadScheduleLists(Cal, Api, Dir);
    const TCalendarStruct* leap = CellOf(Cal, 2028, 2, 29);
    ASSERT_NE(leap, nullptr);
    EXPECT_TRUE(leap->PowerOff);
    EXPECT_EQ(leap->PowerOffText, "21:05");
}

TEST_F(ScheduleTest, UnopenablePowerOffListStopsTheLoad) {
    Lists.Files[OnFile] = {At(2026, 4, 1, 6, 45)};
    Lists.Unopenable = {OffFile};
    BuildCalendar(Cal, DayNumber(2026, 3, 15));
    ReadScheduleLists(Cal, Api, Dir);
    EXPECT_FALSE(CellOf(Cal, 2026, 4, 1)->PowerOn);
    // A failed power-off open stops the load before the power-on list is even opened.
    EXPECT_EQ(Lists.Opened, std::vector<std::string>{OffFile});

    // The power-on list alone failing keeps the power-off schedules.
    Lists.Unopenable = {OnFile};
    Lists.Files[OffFile] = {At(2026, 4, 1, 23, 0)};
    BuildCalendar(Cal, DayNumber(2026, 3, 15));
    ReadScheduleLists(Cal, Api, Dir);
    EXPECT_TRUE(CellOf(Cal, 2026, 4, 1)->PowerOff);
}

TEST_F(ScheduleTest, SaveWritesCalendarOrderAndStopsAtAFailure) {
    BuildCalendar(Cal, DayNumber(2026, 3, 15));
    ASSERT_TRUE(SetDaySchedule(Cal, Api, true, false, DayNumber(2026, 5, 2), Time(22, 0), 0));
    ASSERT_TRUE(
        SetDaySchedule(Cal, Api, true, true, DayNumber(2026, 3, 20), Time(21, 30), Time(6, 0)));
    ASSERT_TRUE(WriteScheduleLists(Cal, Api, Dir));
    EXPECT_EQ(Lists.Files[OffFile],
              (std::vector<TProgDateTime>{At(2026, 3, 20, 21, 30), At(2026, 5, 2, 22, 0)}));
    EXPECT_EQ(Lists.Files[OnFile], (std::vector<TProgDateTime>{At(2026, 3, 20, 6, 0)}));

    // A failed addition leaves the file as it was; the power-on list is not
    // touched after the power-off list failed.
    const auto before = Lists.Files;
    ClearSchedules(Cal);
    ASSERT_TRUE(
        SetDaySchedule(Cal, Api, true, true, DayNumber(2026, 6, 1), Time(1, 0), Time(2, 0)));
    ASSERT_TRUE(
        SetDaySchedule(Cal, Api, true, true, DayNumber(2026, 6, 2), Time(1, 0), Time(2, 0)));
    // The first power-off addition succeeds and the second fails. Files staying equal shows the
    // list was discarded, not closed.
    Lists.AddsBeforeFailure = 1;
    Lists.Opened.clear();
    EXPECT_FALSE(WriteScheduleLists(Cal, Api, Dir));
    EXPECT_EQ(Lists.Files, before);
    // The power-on list is never opened once the power-off list has failed.
    EXPECT_EQ(Lists.Opened, std::vector<std::string>{OffFile});

    Lists.AddsBeforeFailure = -1;
    // A failed open also returns false and writes nothing.
    Lists.Unopenable = {OffFile};
    EXPECT_FALSE(WriteScheduleLists(Cal, Api, Dir));
    EXPECT_EQ(Lists.Files, before);
}

TEST_F(ScheduleTest, SetDayWritesBothHalves) {
    BuildCalendar(Cal, DayNumber(2026, 3, 15));
    // Only the date part of day is used; the 15:00 is dropped.
    const double day = DayNumber(2026, 4, 10) + Time(15, 0); // time part of the date ignored
    ASSERT_TRUE(SetDaySchedule(Cal, Api, true, false, day, Time(23, 45, 30, 900), Time(7, 5)));
    const TCalendarStruct* c = CellOf(Cal, 2026, 4, 10);
    EXPECT_TRUE(c->PowerOff);
    EXPECT_EQ(c->PowerOffText, "23:45");
    // The stored value keeps the seconds (30) but drops the milliseconds, and the text shows only
    // hours and minutes.
    EXPECT_EQ(c->PowerOffValue, EncodeDateTime(2026, 4, 10, 23, 45, 30));
    EXPECT_FALSE(c->PowerOn);
    // Only a power-on now: the power-off goes.
    ASSERT_TRUE(SetDaySchedule(Cal, Api, false, true, day, Time(22, 0), Time(7, 5)));
    EXPECT_FALSE(c->PowerOff);
    EXPECT_TRUE(c->PowerOn);
    EXPECT_EQ(c->PowerOnText, "07:05");
    // A day the dialog allows but the calendar does not hold changes nothing.
    const TCalendarAno before = Cal;
    // 14 March 2027 falls after the last page (February 2027), so the call returns false.
    EXPECT_FALSE(SetDaySchedule(Cal, Api, true, true, DayNumber(2027, 3, 14), Time(1, 0), 0));
    EXPECT_FALSE(CalendarDiffers(Cal, before));
}

TEST_F(ScheduleTest, AddByWeekdayAcrossTheYearBoundary) {
    const double today = DayNumber(2026, 11, 18); // a Wednesday
    BuildCalendar(Cal, today);
    // Here Monday is 2, one above WeekDayOf's Monday (1), and month 0 applies the schedule to
    // every month.
    AddWeekdaySchedule(Cal, Api, today, 2 /*Monday*/, 0, true, false, Time(22, 0), 0);
    int mondays = 0;
    for (const TCalendarStruct& c : Cal) {
        if (c.Date == 0) continue;
        const bool monday = WeekDayOf(c.Date) == 1;
        EXPECT_EQ(c.PowerOff, monday) << c.Date;
        mondays += monday;
        if (monday) {
            int y, m, d;
            SplitDayNumber(c.Date, y, m, d);
            EXPECT_EQ(c.PowerOffValue, EncodeDateTime(y, m, d, 22, 0, 0));
            EXPECT_EQ(y, m >= 11 ? 2026 : 2027);
        }
    }
    // The pages run from November 2026 to October 2027, and they hold 52 Mondays.
    EXPECT_EQ(mondays, 52);
    // Mondays before today are flagged but neither scheduled nor written.
    const TCalendarStruct* nov16 = CellOf(Cal, 2026, 11, 16);
    EXPECT_TRUE(nov16->PowerOff);
    EXPECT_FALSE(IsScheduled(*nov16));
    EXPECT_TRUE(IsScheduled(*CellOf(Cal, 2027, 1, 4)));
    ASSERT_TRUE(WriteScheduleLists(Cal, Api, Dir));
    // November 16 is past, so the first Monday written is November 23.
    EXPECT_EQ(Lists.Files[OffFile].front(), At(2026, 11, 23, 22, 0));
    EXPECT_EQ(Lists.Files[OffFile].back(), At(2027, 10, 25, 22, 0));
}

TEST_F(ScheduleTest, AddByWeekdayInOneMonth) {
    const double today = DayNumber(2026, 11, 18);
    BuildCalendar(Cal, today);
    // March is before November: next year's March. Every day of it.
    AddWeekdaySchedule(Cal, Api, today, 0, 3, false, true, 0, Time(7, 0));
    int days = 0;
    for (const TCalendarStruct& c : Cal)
        days += c.PowerOn;
    EXPECT_EQ(days, 31);
    EXPECT_TRUE(CellOf(Cal, 2027, 3, 31)->PowerOn);
    // Saturdays of November: this year's, including the past ones.
    AddWeekdaySchedule(Cal, Api, today, 7, 11, true, false, Time(20, 0), 0);
    EXPECT_TRUE(CellOf(Cal, 2026, 11, 7)->PowerOff);
    EXPECT_TRUE(CellOf(Cal, 2026, 11, 28)->PowerOff);
    EXPECT_FALSE(CellOf(Cal, 2026, 11, 27)->PowerOff);
}

TEST_F(ScheduleTest, MarksRemoveAndClear) {
    const double today = DayNumber(2026, 3, 15);
    BuildCalendar(Cal, today);
    SetDaySchedule(Cal, Api, true, true, DayNumber(2026, 3, 20), Time(22, 0), Time(6, 0));
    SetDaySchedule(Cal, Api, true, false, DayNumber(2026, 3, 21), Time(22, 0), 0);
    SetDaySchedule(Cal, Api, true, false, DayNumber(2026, 3, 10), Time(22, 0), 0); // past
    SetDaySchedule(Cal, Api, true, false, DayNumber(2026, 4, 20), Time(22, 0), 0);
    const TCalendarAno saved = Cal;
    // March 2026 starts on a Sunday, so on page 0 the cell for day d is d - 1; cell 20 is March
    // 21.
    const int mar20 = 19, mar10 = 9, mar22 = 21;

    EXPECT_FALSE(AnyMarked(Cal, 0));
    EXPECT_FALSE(ToggleMark(Cal, 0, mar10)) << "past days cannot be marked";
    EXPECT_FALSE(ToggleMark(Cal, 0, mar22)) << "unscheduled days cannot be marked";
    // Page 12 is beyond the twelve pages, so the toggle fails.
    EXPECT_FALSE(ToggleMark(Cal, 12, 0));
    ASSERT_TRUE(ToggleMark(Cal, 0, mar20));
    EXPECT_TRUE(AnyMarked(Cal, 0));
    EXPECT_FALSE(AnyMarked(Cal, 1));
    EXPECT_FALSE(CalendarDiffers(Cal, saved)) << "marks are not settings";
    EXPECT_EQ(LookOf(Cal[mar20]), CellLook::MarkedScheduled);
    EXPECT_EQ(LookOf(Cal[20]), CellLook::Scheduled);
    // March 10 keeps its PowerOff flag but, being past, is drawn plain.
    EXPECT_EQ(LookOf(Cal[mar10]), CellLook::Plain);

    // Only marked cells of page 0 lose their flags and their mark; the unmarked March 21 and the
    // past March 10 keep theirs.
    RemoveMarked(Cal, 0);
    EXPECT_FALSE(Cal[mar20].PowerOff || Cal[mar20].PowerOn || Cal[mar20].Marked);
    EXPECT_TRUE(Cal[20].PowerOff);
    EXPECT_TRUE(Cal[mar10].PowerOff);
    EXPECT_TRUE(CalendarDiffers(Cal, saved));

    ASSERT_TRUE(ToggleMark(Cal, 0, 20));
    ClearSchedules(Cal);
    for (const TCalendarStruct& c : Cal)
        EXPECT_FALSE(c.PowerOff || c.PowerOn);
    EXPECT_TRUE(Cal[20].Marked) << "Clear leaves the marks";
}

TEST_F(ScheduleTest, DifferencesThatCount) {
    BuildCalendar(Cal, DayNumber(2026, 3, 15));
    TCalendarAno saved = Cal;
    // While PowerOff is unset its value is not compared.
    Cal[30].PowerOffValue = 12345; // value of an unset flag
    EXPECT_FALSE(CalendarDiffers(Cal, saved));
    SetDaySchedule(Cal, Api, true, false, DayNumber(2026, 3, 20), Time(22, 0), 0);
    EXPECT_TRUE(CalendarDiffers(Cal, saved));
    saved = Cal;
    // Moving the time by a single minute on an already scheduled day counts as a difference.
    SetDaySchedule(Cal, Api, true, false, DayNumber(2026, 3, 20), Time(22, 1), 0);
    EXPECT_TRUE(CalendarDiffers(Cal, saved));
}

TEST_F(ScheduleTest, Hints) {
    BuildCalendar(Cal, DayNumber(2026, 3, 15));
    SetDaySchedule(Cal, Api, true, true, DayNumber(2026, 3, 20), Time(22, 0), Time(6, 30));
    SetDaySchedule(Cal, Api, false, true, DayNumber(2026, 3, 21), 0, Time(7, 0));
    SetDaySchedule(Cal, Api, true, true, DayNumber(2026, 3, 10), Time(22, 0), Time(6, 0));
    // The hint joins the set halves with CRLF and leaves out a half that is not set. Past days
    // (cell 9) and unscheduled days (cell 22, March 23) give an empty hint.
    EXPECT_EQ(CellHint(Cal[19], "Off", "On"), "Off: 22:00\r\nOn: 06:30");
    EXPECT_EQ(CellHint(Cal[20], "Off", "On"), "On: 07:00");
    EXPECT_EQ(CellHint(Cal[9], "Off", "On"), "");
    EXPECT_EQ(CellHint(Cal[22], "Off", "On"), "");
}
