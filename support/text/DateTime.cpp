/*
 * Timestamps are int seconds from 1970-01-01 over plain calendar fields with no time zone, up to
 * INT32_MAX. The encoders and DecodeDateTime do the calendar arithmetic themselves. NowLocal,
 * NowUtc, TimeToLocal and LocalToTime cross to time_t through the C runtime. FormatDateTime and
 * StrToDateTime share patterns made of runs of the letters d, m, y, h, n and s, and StrFTime
 * passes decoded fields to strftime.
 */
#include "support/text/DateTime.h"

#include "support/text/Convert.h"
#include "support/text/StrUtils.h"

#include <cstdint>
#include <cstring>

namespace {

const char kDefaultPattern[] = "dd/mm/yyyy hh:nn:ss";
const int kMonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
const int64_t kLastTimestamp = INT32_MAX; // 2038-01-19 03:14:07

// A leap year every fourth year matches the Gregorian rule from 1901 to 2099, which covers the
// whole timestamp range.
bool IsLeap(int year) {
    return year % 4 == 0;
}

int MonthLength(int year, int month) {
    return month == 2 && IsLeap(year) ? 29 : kMonthDays[month - 1];
}

bool LocalFields(time_t t, struct tm& out) {
#ifdef _WIN32
    return localtime_s(&out, &t) == 0;
#else
    return localtime_r(&t, &out) != nullptr;
#endif
}

bool UtcFields(time_t t, struct tm& out) {
#ifdef _WIN32
    return gmtime_s(&out, &t) == 0;
#else
    return gmtime_r(&t, &out) != nullptr;
#endif
}

int EncodeFields(const struct tm& tm) {
    return EncodeDateTime(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min,
                          tm.tm_sec);
}

// The pattern is lower-cased, so "DD/MM/YYYY" works, but literal letters in it come out lower-case
// too.
std::string PatternOrDefault(const char* pattern) {
    return pattern && *pattern ? LowerCase(pattern) : std::string(kDefaultPattern);
}

// Index of a field letter in "dmyhns", or -1.
int FieldIndex(char c) {
    const char* letters = "dmyhns";
    // A zero character is tested first because strchr would find the terminator. The index order d
    // m y h n s matches the fields arrays below.
    const char* at = c ? std::strchr(letters, c) : nullptr;
    return at ? static_cast<int>(at - letters) : -1;
}

#ifdef _WIN32
// The system's C runtime treats a conversion it does not know as an invalid
// parameter, which may end the process; only the ones it documents pass,
// with the optional '#' flag.
bool FormatIsSafe(const char* format) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        if (*p == '#') ++p;
        if (!*p || !std::strchr("aAbBcdHIjmMpSUwWxXyYzZ%", *p)) return false;
    }
    return true;
}
#else
bool FormatIsSafe(const char*) {
    return true;
}
#endif

} // namespace

int EncodeDate(int year, int month, int day) {
    if (year < 1970 || month < 1 || month > 12 || day < 1 || day > MonthLength(year, month))
        return -1;
    // Leap days before the year are counted as (year - 1969) / 4, so 1972 counts none and 1973
    // one. For 1972-03-01 this gives 730 + 31 + 28 + 1 leap day + 0 = 790.
    int64_t days = int64_t(year - 1970) * 365 + (int64_t(year) - 1969) / 4;
    for (int m = 1; m < month; ++m)
        days += kMonthDays[m - 1];
    if (IsLeap(year) && month > 2) ++days;
    days += day - 1;
    return days > INT32_MAX ? -1 : static_cast<int>(days);
}

// Years 100 to 1969 are refused. The day is only bounded by 31 here; EncodeDate checks it against
// the month.
int EncodeDateTime(int year, int month, int day, int hour, int minute, int second) {
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59 || second < 0 || second > 59 || (year >= 100 && year < 1970))
        return -1;
    // Two-digit years follow the current local year: 50 and up fall in the previous century, the
    // rest in the current one. In the 2000s, 75 gives 1975 and 30 gives 2030. NowLocal passes a
    // four-digit year back here, so this branch does not recurse further.
    if (year < 100) {
        int nowYear = 2000;
        if (!DecodeDateTime(NowLocal(), &nowYear, nullptr, nullptr)) nowYear = 2000;
        int century = nowYear / 100;
        year = year >= 50 ? (century - 1) * 100 + year : century * 100 + year;
    }
    int days = EncodeDate(year, month, day);
    if (days < 0) return -1;
    int64_t ts = int64_t(days) * 86400 + hour * 3600 + minute * 60 + second;
    // Past the end of the 32-bit range there is no timestamp to give.
    return ts > kLastTimestamp ? -1 : static_cast<int>(ts);
}

bool DecodeDateTime(int timestamp, int* year, int* month, int* day, int* hour, int* minute,
                    int* second, int* weekday, int* dayOfYear) {
    if (timestamp < 0) return false;
    int days = timestamp / 86400;
    int rest = timestamp % 86400;
    int y = 1970;
    int left = days;
    for (;;) {
        int length = IsLeap(y) ? 366 : 365;
        if (left < length) break;
        left -= length;
        ++y;
    }
    int yearDay = left;
    int m = 1;
    while (left >= MonthLength(y, m)) {
        left -= MonthLength(y, m);
        ++m;
    }
    if (year) *year = y;
    if (month) *month = m;
    if (day) *day = left + 1;
    if (hour) *hour = rest / 3600;
    if (minute) *minute = rest % 3600 / 60;
    if (second) *second = rest % 60;
    // Day 0 was a Thursday and gives 5, so 1 is Sunday and 7 Saturday. StrFTime subtracts 1 from
    // this for tm_wday.
    if (weekday) *weekday = (days + 4) % 7 + 1;
    if (dayOfYear) *dayOfYear = yearDay + 1;
    return true;
}

int DayOfWeek(int timestamp) {
    int w = -1;
    DecodeDateTime(timestamp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &w);
    return w;
}

int DayOfYear(int timestamp) {
    int d = -1;
    DecodeDateTime(timestamp, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &d);
    return d;
}

int NowLocal() {
    return TimeToLocal(time(nullptr));
}

int NowUtc() {
    struct tm tm;
    return UtcFields(time(nullptr), tm) ? EncodeFields(tm) : -1;
}

int TimeToLocal(time_t t) {
    struct tm tm;
    return LocalFields(t, tm) ? EncodeFields(tm) : -1;
}

time_t LocalToTime(int timestamp) {
    if (timestamp < 0) return -1;
    // The offset in force a day later: a day's margin keeps the lookup off
    // the start of the C time range.
    int r = TimeToLocal(static_cast<time_t>(timestamp) + 86400);
    if (r < 0) return -1;
    // The offset is r - (timestamp + 86400), where r is the field reading of timestamp + 1 day
    // taken as a time_t. Subtracting the offset gives this formula. One hour ahead, r is timestamp
    // + 90000 and the result is timestamp - 3600.
    return static_cast<time_t>(2 * int64_t(timestamp) - r + 86400);
}

std::string FormatDateTime(const char* pattern, int timestamp) {
    int fields[6];
    if (!DecodeDateTime(timestamp, &fields[2], &fields[1], &fields[0], &fields[3], &fields[4],
                        &fields[5]))
        return std::string();
    std::string p = PatternOrDefault(pattern);
    std::string out;
    for (size_t i = 0; i < p.size();) {
        size_t k = 1;
        while (i + k < p.size() && p[i + k] == p[i])
            ++k;
        int f = FieldIndex(p[i]);
        if (f >= 0)
            out += IntToStr(fields[f], static_cast<int>(k), '0');
        else
            out.append(k, p[i]);
        i += k;
    }
    return out;
}

std::string FormatDateTime(const std::string& pattern, int timestamp) {
    return FormatDateTime(pattern.c_str(), timestamp);
}

std::string DateTimeToStr(int timestamp) {
    return FormatDateTime(kDefaultPattern, timestamp);
}

int StrToDateTime(const char* text, const char* pattern, int def) {
    if (!text || !*text) return def;
    const int kUnset = -1, kBad = -2;
    std::string s = text;
    std::string p = PatternOrDefault(pattern);
    int fields[6] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset}; // d m y h n s
    // Each run reads the characters of text at its own offset, so text must line up with the
    // pattern, and separators are not compared. A repeated field, a run that is not an unsigned
    // number, or a run past the end of text marks that field bad.
    for (size_t i = 0; i < p.size();) {
        size_t k = 1;
        while (i + k < p.size() && p[i + k] == p[i])
            ++k;
        int f = FieldIndex(p[i]);
        if (f >= 0) {
            if (fields[f] == kUnset && i < s.size()) {
                int v = StrToInt(s.substr(i, k), kBad);
                // A signed number is no date field.
                fields[f] = v < 0 ? kBad : v;
            } else {
                fields[f] = kBad;
            }
        }
        i += k;
    }
    bool dateRead = fields[0] != kBad && fields[1] != kBad && fields[2] != kBad;
    bool timeRead = fields[3] != kBad && fields[4] != kBad && fields[5] != kBad;
    // One complete half is enough, and every other field then takes 1, 1, 1970 or 0. With the
    // default pattern, "05/03/99" reads day 5, month 3 and a windowed year 99, at midnight.
    if (!dateRead && !timeRead) return def;
    const int defaults[6] = {1, 1, 1970, 0, 0, 0};
    for (int f = 0; f < 6; ++f)
        if (fields[f] < 0) fields[f] = defaults[f];
    int ts = EncodeDateTime(fields[2], fields[1], fields[0], fields[3], fields[4], fields[5]);
    return ts >= 0 ? ts : def;
}

int StrToDateTime(const std::string& text, const std::string& pattern, int def) {
    return StrToDateTime(text.c_str(), pattern.c_str(), def);
}

int StrToDateTime(const char* text, int def) {
    return StrToDateTime(text, kDefaultPattern, def);
}

int StrToDateTime(const std::string& text, int def) {
    return StrToDateTime(text.c_str(), kDefaultPattern, def);
}

std::string StrFTime(int timestamp, const char* format) {
    struct tm tm;
    std::memset(&tm, 0, sizeof tm);
    int weekday, yearDay;
    if (!format || !DecodeDateTime(timestamp, &tm.tm_year, &tm.tm_mon, &tm.tm_mday, &tm.tm_hour,
                                   &tm.tm_min, &tm.tm_sec, &weekday, &yearDay))
        return std::string();
    if (!FormatIsSafe(format)) return std::string();
    // DecodeDateTime filled tm with 1-based values. These lines shift them to tm's conventions,
    // and tm_isdst -1 leaves daylight saving unknown.
    tm.tm_year -= 1900;
    tm.tm_mon -= 1;
    tm.tm_wday = weekday - 1;
    tm.tm_yday = yearDay - 1;
    tm.tm_isdst = -1;
    char buf[4096];
    // strftime returns 0 when the result does not fit in 4096 bytes, which gives an empty string.
    size_t n = strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}

std::string StrFTime(int timestamp, const std::string& format) {
    return StrFTime(timestamp, format.c_str());
}
