// CalendarEdit: changing the calendar
#include "configurator/schedule/CalendarEdit.h"

#include "configurator/schedule/CalendarDays.h"

#include <cmath>

bool IsScheduled(const TCalendarStruct& cell) {
    // A day before today (not selectable) never counts as scheduled, even with a flag left set.
    return cell.Selectable && (cell.PowerOff || cell.PowerOn);
}

bool SetDaySchedule(TCalendarAno& cal, const TCvxCfgApi& api, bool powerOff, bool powerOn,
                    double date, double offTime, double onTime) {
    // Only the whole day is compared, so any time of day in date is ignored.
    const double day = std::floor(date);
    int y, mo, d;
    // The date must decode, because the encoded values are built from its year, month and day.
    if (!SplitDayNumber(day, y, mo, d)) return false;
    for (TCalendarStruct& c : cal) {
        // Cells outside their month have Date 0 and are skipped. The loop stops at the first cell
        // of the day.
        if (c.Date == 0 || std::floor(c.Date) != day) continue;
        int h, n, s;
        // Both halves get their text and value even when their flag is false. CalendarDiffers and
        // the writers look at a value only while its flag is set.
        SplitTimeOfDay(offTime, h, n, s);
        c.PowerOff = powerOff;
        c.PowerOffText = HourMinuteText(h, n);
        c.PowerOffValue = api.EncodeProgDateTime(y, mo, d, h, n, s);
        SplitTimeOfDay(onTime, h, n, s);
        c.PowerOn = powerOn;
        c.PowerOnText = HourMinuteText(h, n);
        c.PowerOnValue = api.EncodeProgDateTime(y, mo, d, h, n, s);
        return true;
    }
    return false;
}

void AddWeekdaySchedule(TCalendarAno& cal, const TCvxCfgApi& api, double today, int weekDay,
                        int month, bool powerOff, bool powerOn, double offTime, double onTime) {
    int year, thisMonth, day;
    if (!SplitDayNumber(today, year, thisMonth, day)) return;
    for (int m = 1; m <= 12; ++m) {
        if (month != 0 && m != month) continue;
        // A month earlier than today's month belongs to next year. For example, with today in
        // October, month 3 means March of year + 1. Today's own month uses this year, including
        // its days before today.
        const int y = m >= thisMonth ? year : year + 1;
        for (int d = 1; d <= MonthLength(y, m); ++d) {
            double date = DayNumber(y, m, d);
            // weekDay counts 1-7 from Sunday and WeekDayOf counts 0-6, hence the + 1. Dates
            // without a cell are ignored, because SetDaySchedule's false result is not checked.
            if (date != 0 && (weekDay == 0 || WeekDayOf(date) + 1 == weekDay))
                SetDaySchedule(cal, api, powerOff, powerOn, date, offTime, onTime);
        }
    }
}

namespace {
bool ValidCell(int month, int cell) {
    // Called with cell 0, it checks only the month.
    return month >= 0 && month < CalendarMonths && cell >= 0 && cell < CellsPerMonth;
}
} // namespace

bool ToggleMark(TCalendarAno& cal, int month, int cell) {
    if (!ValidCell(month, cell)) return false;
    TCalendarStruct& c = cal[month * CellsPerMonth + cell];
    // Only a scheduled cell can be marked.
    if (!IsScheduled(c)) return false;
    c.Marked = !c.Marked;
    return true;
}

bool AnyMarked(const TCalendarAno& cal, int month) {
    if (!ValidCell(month, 0)) return false;
    for (int i = 0; i < CellsPerMonth; ++i) {
        const TCalendarStruct& c = cal[month * CellsPerMonth + i];
        // A mark counts only on a selectable cell.
        if (c.Marked && c.Selectable) return true;
    }
    return false;
}

void RemoveMarked(TCalendarAno& cal, int month) {
    if (!ValidCell(month, 0)) return;
    for (int i = 0; i < CellsPerMonth; ++i) {
        TCalendarStruct& c = cal[month * CellsPerMonth + i];
        // The mark is cleared together with both flags, so the day does not come back marked when
        // it is scheduled again.
        if (c.Marked && c.Selectable) c.PowerOff = c.PowerOn = c.Marked = false;
    }
}

void ClearSchedules(TCalendarAno& cal) {
    // Texts, values and marks are left as they are.
    for (TCalendarStruct& c : cal)
        c.PowerOff = c.PowerOn = false;
}

bool CalendarDiffers(const TCalendarAno& edited, const TCalendarAno& saved) {
    for (size_t i = 0; i < edited.size(); ++i) {
        const TCalendarStruct &a = edited[i], &b = saved[i];
        // Values are compared only where edited has the flag set. A cleared flag on both sides
        // counts as equal whatever the stored values are.
        if (a.PowerOff != b.PowerOff || a.PowerOn != b.PowerOn ||
            (a.PowerOff && a.PowerOffValue != b.PowerOffValue) ||
            (a.PowerOn && a.PowerOnValue != b.PowerOnValue))
            return true;
    }
    return false;
}

CellLook LookOf(const TCalendarStruct& cell) {
    // A mark shows only on a scheduled cell.
    if (!IsScheduled(cell)) return CellLook::Plain;
    return cell.Marked ? CellLook::MarkedScheduled : CellLook::Scheduled;
}

std::string CellHint(const TCalendarStruct& cell, const std::string& powerOffLabel,
                     const std::string& powerOnLabel) {
    std::string hint;
    if (!IsScheduled(cell)) return hint;
    if (cell.PowerOff) hint = powerOffLabel + ": " + cell.PowerOffText;
    // Separates the two lines with CR LF.
    if (cell.PowerOff && cell.PowerOn) hint += "\r\n";
    if (cell.PowerOn) hint += powerOnLabel + ": " + cell.PowerOnText;
    return hint;
}
