// CalendarDays: day numbers
#include "configurator/schedule/CalendarDays.h"

#include "support/text/DateTime.h"

#include <cmath>
#include <cstdio>

namespace {
// Day number of 1 January 1970.
constexpr int UnixEpochDay = 25569;
} // namespace

int MonthLength(int year, int month) {
    static const int Days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gives 0 for a month outside 1-12; the caller's loop then runs no days.
    if (month < 1 || month > 12) return 0;
    return month == 2 && year % 4 == 0 ? 29 : Days[month - 1];
}

double DayNumber(int year, int month, int day) {
    // A negative EncodeDate result counts as invalid and gives 0. Otherwise adding 25569 turns the
    // count from 1970 into a day number.
    int days = EncodeDate(year, month, day);
    return days < 0 ? 0 : double(days + UnixEpochDay);
}

bool SplitDayNumber(double date, int& year, int& month, int& day) {
    double d = std::floor(date) - UnixEpochDay;
    // !(d >= 0) also rejects NaN. The upper bound keeps d * 86400 within int32: d = 24855 gives
    // 2147472000.
    if (!(d >= 0) || d > 2147483647.0 / 86400) return false;
    return DecodeDateTime(int(d) * 86400, &year, &month, &day);
}

void SplitTimeOfDay(double time, int& hour, int& minute, int& second) {
    double fraction = time - std::floor(time);
    // Rounds to whole milliseconds and then truncates to seconds. For example, a fraction of 0.5
    // gives 43200000 ms, which is 12:00:00.
    long long ms = std::llround(fraction * 86400000.0);
    long long s = ms / 1000;
    if (s > 86399) // a fraction a hair below 1 is still the same day
        s = 86399;
    hour = int(s / 3600);
    minute = int(s % 3600 / 60);
    second = int(s % 60);
}

int WeekDayOf(double date) {
    long long d = (long long)std::floor(date);
    // Day number 1 (31 December 1899) was a Sunday.
    return int(((d - 1) % 7 + 7) % 7);
}

std::string HourMinuteText(int hour, int minute) {
    char buf[16];
    snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
    return buf;
}

void CalendarMonthOf(double today, int m, int& year, int& month) {
    int day;
    // A today that cannot be decoded falls back to January 1970.
    if (!SplitDayNumber(today, year, month, day)) {
        year = 1970;
        month = 1;
    }
    month += m;
    // For example, November plus m = 3 gives 14, which becomes February of the next year.
    while (month > 12) {
        month -= 12;
        ++year;
    }
}
