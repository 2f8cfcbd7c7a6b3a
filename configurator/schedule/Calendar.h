// Calendar: the schedule calendar
//
// The twelve-month calendar the main window edits: 12 months of 42 cells
// (six weeks of seven days, Sunday first). Month m (0 = the current month)
// owns cells 42*m to 42*m+41; cell c sits in week row c/7 and weekday
// column c%7. Dates are day numbers (days since 30 December 1899, time of
// day as the fraction), the convention of the window's date pickers.
#pragma once

#include "configurator/library/cvxcfgdl.h"

#include <array>
#include <string>

struct TCalendarStruct {
    std::string DayText;     ///< day of the month; empty outside the month
    bool Marked = false;     ///< chosen by the user for removal
    bool Selectable = false; ///< today or later
    bool PowerOff = false;
    bool PowerOn = false;
    std::string PowerOffText; ///< "hh:nn"
    std::string PowerOnText;
    TProgDateTime PowerOffValue = 0;
    TProgDateTime PowerOnValue = 0;
    double Date = 0; ///< day number; 0 outside the month
};

constexpr int CalendarMonths = 12;
constexpr int CellsPerMonth = 42;
using TCalendarAno = std::array<TCalendarStruct, CalendarMonths * CellsPerMonth>;

/// The cell of a grid position: rows 1-6 and columns 0-6 give
/// (row - 1) * 7 + column, anything else -1 (row 0 holds the weekday names).
int CellIndex(int column, int row);

/// A month-list index kept within 0-11.
int ClampCalendarMonth(int index);
