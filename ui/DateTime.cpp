// DateTime: day numbers and the clock
#include "ui/DateTime.h"

#include <cmath>

namespace ui {

namespace {
// A function-local static, built on first use; while it is empty, Now falls back to SystemNow.
std::function<TDateTime()>& ClockFn() {
    static std::function<TDateTime()> fn;
    return fn;
}

// Days from 1 March of year 0 in the proleptic Gregorian calendar.
long DaysFromCivil(long y, int m, int d) {
    // The year is shifted to start in March, so 29 February falls at its end; January and February
    // count as months 10 and 11 of the year before.
    y -= m <= 2;
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe;
}
// The day count of 30 December 1899, which is day 0 of TDateTime; EncodeDate subtracts it and
// DecodeDate adds it back, so EncodeDate(1899, 12, 31) is 1.0.
const long kEpoch = DaysFromCivil(1899, 12, 30);
} // namespace

bool IsLeapYear(int year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    return month == 2 && IsLeapYear(year) ? 29 : len[month - 1];
}

TDateTime EncodeDate(int year, int month, int day) {
    return double(DaysFromCivil(year, month, day) - kEpoch);
}

TDateTime EncodeTime(int hour, int minute, int second, int ms) {
    return (hour * 3600000.0 + minute * 60000.0 + second * 1000.0 + ms) / 86400000.0;
}

void DecodeDate(TDateTime d, int& year, int& month, int& day) {
    long z = long(std::floor(d)) + kEpoch;
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = int(y + (month <= 2));
}

void DecodeTime(TDateTime d, int& hour, int& minute, int& second) {
    double frac = std::fabs(d - std::floor(d));
    long ms = long(std::llround(frac * 86400000.0));
    // Rounding can carry a fraction just under one day up to 86400000 ms, which would read as hour
    // 24; it is held at 23:59:59.
    if (ms >= 86400000) ms = 86399999;
    long s = ms / 1000;
    hour = int(s / 3600);
    minute = int(s / 60 % 60);
    second = int(s % 60);
}

int WeekDay(TDateTime d) {
    // 30 December 1899 was a Saturday.
    long n = long(std::floor(d));
    // Day 0 is a Saturday (6), hence n + 6; the second modulo keeps negative days in 0..6, e.g. n
    // = -1 gives 5, a Friday.
    return int(((n + 6) % 7 + 7) % 7);
}

TDateTime DateOf(TDateTime d) {
    return std::floor(d);
}

TDateTime Now() {
    auto& fn = ClockFn();
    return fn ? fn() : SystemNow();
}

void SetClock(std::function<TDateTime()> clock) {
    ClockFn() = std::move(clock);
}

} // namespace ui
