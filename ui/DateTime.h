// DateTime: day numbers and the clock
//
// Date and time as a floating-point day number: the integer part counts days
// from 30 December 1899, the fraction is the time of day. The clock can be
// replaced, so window logic that compares with "now" is testable.
#pragma once

#include <functional>

namespace ui {

using TDateTime = double;

bool IsLeapYear(int year);
int DaysInMonth(int year, int month);
TDateTime EncodeDate(int year, int month, int day);
TDateTime EncodeTime(int hour, int minute, int second, int ms = 0);
void DecodeDate(TDateTime d, int& year, int& month, int& day);
/// Hour, minute, second of the time of day (milliseconds dropped).
void DecodeTime(TDateTime d, int& hour, int& minute, int& second);
/// 0 = Sunday ... 6 = Saturday.
int WeekDay(TDateTime d);
/// The day part alone (time of day dropped).
TDateTime DateOf(TDateTime d);

/// The local date and time, from the clock in use.
TDateTime Now();
/// Today at 00:00.
inline TDateTime Today() {
    return DateOf(Now());
}
/// Replaces the clock; an empty function goes back to the system's.
void SetClock(std::function<TDateTime()> clock);
/// The system's local clock.
TDateTime SystemNow();

} // namespace ui
