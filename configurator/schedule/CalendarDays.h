// CalendarDays: day numbers
//
// Calendar arithmetic on day numbers (days since 30 December 1899, the time
// of day as the fraction) over the support library's dates. Every year
// divisible by 4 is a leap year, exact for the range of the schedule lists
// (1970 to 2038). Day numbers before 1970 are outside that range and
// decode as invalid.
#pragma once

#include <string>

/// Day number of a date; 0 for an invalid date.
double DayNumber(int year, int month, int day);
/// false for a day number outside 1970-2038.
bool SplitDayNumber(double date, int& year, int& month, int& day);
/// Hour, minute and second of the fraction; milliseconds dropped.
void SplitTimeOfDay(double time, int& hour, int& minute, int& second);
/// 0 = Sunday ... 6 = Saturday.
int WeekDayOf(double date);
int MonthLength(int year, int month);
/// "hh:nn".
std::string HourMinuteText(int hour, int minute);

/// The calendar month and year of list entry m (0 = today's month).
void CalendarMonthOf(double today, int m, int& year, int& month);
