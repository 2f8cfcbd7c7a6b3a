//===- cvxcfg/core/ProgDateTime.cpp - Schedule date-times -----------------===//
#include "cvxcfg/core/ProgDateTime.h"

#include <cstdio>

namespace cvxcfg {

namespace {

const int MonthDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

bool Leap(int year) { return year % 4 == 0; }

int DaysIn(int year, int month) {
  return month == 2 && Leap(year) ? 29 : MonthDays[month - 1];
}

} // namespace

int32_t EncodeProg(int year, int month, int day, int hour, int minute, int second) {
  // All fields are range-checked before any arithmetic, and the day is checked against its month's
  // length.
  if (year < 1970 || year > 2038 || month < 1 || month > 12 || day < 1 ||
      day > DaysIn(year, month) || hour < 0 || hour > 23 || minute < 0 ||
      minute > 59 || second < 0 || second > 59)
    return -1;
  // (year - 1969) / 4 counts the leap years from 1972 to year - 1. For example, 1972 gives 0 and
  // 1973 gives 1.
  int64_t days = int64_t(year - 1970) * 365 + (year - 1969) / 4;
  for (int m = 1; m < month; ++m)
    days += DaysIn(year, m);
  days += day - 1;
  int64_t t = days * 86400 + hour * 3600 + minute * 60 + second;
  // Late 2038 values pass the field check but exceed INT32_MAX and give -1.
  return t > INT32_MAX ? -1 : int32_t(t);
}

bool DecodeProg(int32_t value, ProgFields &out) {
  if (value < 0)
    return false;
  int32_t days = value / 86400, rest = value % 86400;
  out.Hour = rest / 3600;
  out.Minute = rest % 3600 / 60;
  out.Second = rest % 60;
  int year = 1970;
  // Whole years are subtracted first, then months. For example, 31536000 (365 days) ends as 1
  // January 1971 00:00:00.
  while (days >= (Leap(year) ? 366 : 365)) {
    days -= Leap(year) ? 366 : 365;
    ++year;
  }
  int month = 1;
  while (days >= DaysIn(year, month)) {
    days -= DaysIn(year, month);
    ++month;
  }
  out.Year = year;
  out.Month = month;
  // The days left are zero-based, hence + 1.
  out.Day = days + 1;
  return true;
}

std::string FormatProg(int32_t value) {
  ProgFields f;
  if (!DecodeProg(value, f))
    return std::string();
  char buf[32];
  snprintf(buf, sizeof buf, "%02d/%02d/%04d %02d:%02d:%02d", f.Day, f.Month, f.Year,
           f.Hour, f.Minute, f.Second);
  return buf;
}

} // namespace cvxcfg
