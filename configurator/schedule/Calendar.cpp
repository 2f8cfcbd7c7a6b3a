// Calendar: the schedule calendar
#include "configurator/schedule/Calendar.h"

int CellIndex(int column, int row) {
    // Row 0 holds the weekday names. For example, column 3 and row 2 give 7 + 3 = 10.
    if (row < 1 || row > 6 || column < 0 || column > 6) return -1;
    return (row - 1) * 7 + column;
}

int ClampCalendarMonth(int index) {
    return index < 0 ? 0 : index >= CalendarMonths ? CalendarMonths - 1 : index;
}
