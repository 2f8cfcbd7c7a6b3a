// Setting the computer's local clock, under the system-time privilege.
#include "support/text/DateTime.h"

#include "support/system/OSInfo.h"

#include <windows.h>

// Decodes the timestamp into calendar fields and sets them as local time with zero milliseconds.
// The system-time privilege is held only around SetLocalTime. A timestamp that cannot be decoded
// returns false before the privilege is touched.
bool SetLocalClock(int timestamp) {
    int year, month, day, hour, minute, second;
    if (!DecodeDateTime(timestamp, &year, &month, &day, &hour, &minute, &second)) return false;
    if (!EnablePrivilege("SeSystemtimePrivilege", true)) return false;
    SYSTEMTIME st = {};
    st.wYear = static_cast<WORD>(year);
    st.wMonth = static_cast<WORD>(month);
    st.wDay = static_cast<WORD>(day);
    st.wHour = static_cast<WORD>(hour);
    st.wMinute = static_cast<WORD>(minute);
    st.wSecond = static_cast<WORD>(second);
    bool ok = SetLocalTime(&st) != FALSE;
    EnablePrivilege("SeSystemtimePrivilege", false);
    return ok;
}
