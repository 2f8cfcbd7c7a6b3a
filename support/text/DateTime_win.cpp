// FILETIME conversions: the system's calendar conversion, no time-zone shift.
#include "support/text/DateTime.h"

#include <windows.h>

// Converts between FILETIME and the 32-bit timestamps through SYSTEMTIME, carrying the calendar
// fields across unchanged and dropping milliseconds; a failing step gives -1 or the zero FILETIME.
int FileTimeToDateTime(const FILETIME& fileTime) {
    SYSTEMTIME st;
    if (!FileTimeToSystemTime(&fileTime, &st)) return -1;
    return EncodeDateTime(st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond);
}

FILETIME DateTimeToFileTime(int timestamp) {
    FILETIME ft = {0, 0};
    int year, month, day, hour, minute, second;
    if (!DecodeDateTime(timestamp, &year, &month, &day, &hour, &minute, &second)) return ft;
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    // On refusal ft is set back to zero, so the only failure result is the zero FILETIME, the same
    // as for a negative timestamp above.
    if (!SystemTimeToFileTime(&st, &ft)) ft = FILETIME{0, 0};
    return ft;
}
