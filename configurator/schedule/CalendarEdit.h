// CalendarEdit: changing the calendar
//
// What the schedule buttons and the grid do to the calendar: set one day's
// times, add a weekday (or every day) in one month or all twelve, toggle
// the removal mark, remove the marked days of a month, clear everything,
// and the questions the window asks of a cell (its look and its hint) and
// of two calendars (do they differ in what would be saved).
#pragma once

#include "configurator/schedule/Calendar.h"

/// A selectable day with a power-off or power-on time.
bool IsScheduled(const TCalendarStruct& cell);

/// Sets both halves of the first cell whose date has date's day: the flags,
/// the "hh:nn" texts and the values (the day plus each time's time of day,
/// milliseconds dropped). false when no cell has that date.
bool SetDaySchedule(TCalendarAno& cal, const TCvxCfgApi& api, bool powerOff, bool powerOn,
                    double date, double offTime, double onTime);

/// weekDay: 0 every day, 1-7 Sunday-Saturday; month: 0 every month, 1-12
/// January-December. A month before today's month means next year's.
void AddWeekdaySchedule(TCalendarAno& cal, const TCvxCfgApi& api, double today, int weekDay,
                        int month, bool powerOff, bool powerOn, double offTime, double onTime);

/// Toggles the mark of a scheduled cell; false (no change) for any other.
bool ToggleMark(TCalendarAno& cal, int month, int cell);
/// A marked selectable cell in the month.
bool AnyMarked(const TCalendarAno& cal, int month);
/// Clears both times and the mark of the month's marked selectable cells.
void RemoveMarked(TCalendarAno& cal, int month);
/// Clears both times of every cell; marks stay.
void ClearSchedules(TCalendarAno& cal);

/// A difference in a flag, or in the value of a set flag of edited.
bool CalendarDiffers(const TCalendarAno& edited, const TCalendarAno& saved);

enum class CellLook { Plain, Scheduled, MarkedScheduled };
CellLook LookOf(const TCalendarStruct& cell);

/// The power-off line, a line break when both are set, the power-on line;
/// empty for a cell that is not scheduled.
std::string CellHint(const TCalendarStruct& cell, const std::string& powerOffLabel,
                     const std::string& powerOnLabel);
