// ScheduleLists: reading and writing the lists
#include "configurator/schedule/ScheduleLists.h"

#include "configurator/schedule/CalendarDays.h"

const char* const PowerOffListName = "poweroff.qvl";
const char* const PowerOnListName = "poweron.qvl";

void BuildCalendar(TCalendarAno& cal, double today) {
    // Resets every cell, including flags and marks, before the layout.
    cal = TCalendarAno{};
    int todayYear = 0, todayMonth = 0, todayDay = 0;
    // The result is ignored. If today does not decode, todayDay stays 0, every day is selectable
    // and CalendarMonthOf falls back to January 1970.
    SplitDayNumber(today, todayYear, todayMonth, todayDay);
    for (int m = 0; m < CalendarMonths; ++m) {
        int year, month;
        CalendarMonthOf(today, m, year, month);
        double first = DayNumber(year, month, 1);
        if (first == 0) continue; // beyond the range of the date-times
        // The weekday of the 1st (Sunday = 0) is its column in week row 0. For example, a 1st on
        // Wednesday puts day 1 in cell 3 and day 31 in cell 33.
        int w = WeekDayOf(first);
        for (int d = 1; d <= MonthLength(year, month) && w + d - 1 < CellsPerMonth; ++d) {
            TCalendarStruct& c = cal[m * CellsPerMonth + w + d - 1];
            c.DayText = std::to_string(d);
            c.Date = first + d - 1;
            // Only days of month 0 before today are not selectable.
            c.Selectable = !(m == 0 && d < todayDay);
        }
    }
}

bool ReadScheduleList(TCalendarAno& cal, const TCvxCfgApi& api, const std::string& file,
                      bool powerOff) {
    TCvxHandle list = api.OpenProgList(file.c_str());
    // ReadScheduleLists relies on this false result to skip the power-on list.
    if (!list) return false;
    const int count = api.GetProgListRegCount(list);
    for (int i = 0; i < count; ++i) {
        TProgDateTime v = 0;
        // An entry that cannot be fetched is skipped and the rest are still read.
        if (!api.GetProgListRegByIndex(list, i, &v)) continue;
        uint32_t y = 0, mo = 0, d = 0, h = 0, n = 0, s = 0;
        api.DecodeProgDateTime(v, &y, &mo, &d, &h, &n, &s);
        // Only the low 16 bits of each decoded field are used. A date that does not encode gives 0
        // and is dropped.
        double date = DayNumber(int(y & 0xFFFF), int(mo & 0xFFFF), int(d & 0xFFFF));
        if (date == 0) continue;
        for (TCalendarStruct& c : cal) {
            // Both sides are whole day numbers, so exact comparison works. A later entry for the
            // same date overwrites an earlier one.
            if (c.Date != date) continue;
            std::string text = HourMinuteText(int(h & 0xFFFF), int(n & 0xFFFF));
            if (powerOff) {
                c.PowerOff = true;
                c.PowerOffText = text;
                // The stored value is kept as read, seconds included, so an untouched cell
                // compares equal in CalendarDiffers.
                c.PowerOffValue = v;
            } else {
                c.PowerOn = true;
                c.PowerOnText = text;
                c.PowerOnValue = v;
            }
            break;
        }
    }
    api.CloseProgList(list);
    return true;
}

void ReadScheduleLists(TCalendarAno& cal, const TCvxCfgApi& api, const std::string& upsDir) {
    // The power-on list is read only if the power-off list could be opened.
    if (ReadScheduleList(cal, api, upsDir + PowerOffListName, true))
        ReadScheduleList(cal, api, upsDir + PowerOnListName, false);
}

bool WriteScheduleList(const TCalendarAno& cal, const TCvxCfgApi& api, const std::string& file,
                       bool powerOff) {
    TCvxHandle list = api.OpenProgList(file.c_str());
    if (!list) return false;
    // The list is emptied first, so it ends up holding exactly the calendar's scheduled days.
    bool ok = api.ClearProgList(list) != 0;
    for (const TCalendarStruct& c : cal) {
        if (!ok) break;
        // Non-selectable cells are skipped, so past days drop out of the file.
        if (!c.Selectable || !(powerOff ? c.PowerOff : c.PowerOn)) continue;
        TProgDateTime v = powerOff ? c.PowerOffValue : c.PowerOnValue;
        ok = api.AddProgListReg(list, &v) != 0;
    }
    if (!ok) {
        api.DiscardProgList(list);
        return false;
    }
    // Even after every add succeeded, the result depends on the close succeeding.
    return api.CloseProgList(list) != 0;
}

bool WriteScheduleLists(const TCalendarAno& cal, const TCvxCfgApi& api, const std::string& upsDir) {
    // && stops after a failed power-off list, so the power-on list is not written and stays as it
    // was.
    return WriteScheduleList(cal, api, upsDir + PowerOffListName, true) &&
           WriteScheduleList(cal, api, upsDir + PowerOnListName, false);
}
