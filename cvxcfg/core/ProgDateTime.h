//===- cvxcfg/core/ProgDateTime.h - Schedule date-times -*- C++ -*-===//
//
// The date-times of the schedule lists: whole seconds since 1970-01-01
// 00:00:00 on the local calendar, 32-bit signed, -1 for an invalid date.
// Every year divisible by 4 is a leap year (exact over the whole range).
//
//===----------------------------------------------------------------------===//
#ifndef CVXCFG_CORE_PROGDATETIME_H
#define CVXCFG_CORE_PROGDATETIME_H

#include <cstdint>
#include <string>

namespace cvxcfg {

struct ProgFields {
  int Year = 0, Month = 0, Day = 0, Hour = 0, Minute = 0, Second = 0;
};

/// -1 for a field out of range, a year before 1970 or past the range.
int32_t EncodeProg(int year, int month, int day, int hour, int minute, int second);
/// false for a negative value.
bool DecodeProg(int32_t value, ProgFields &out);
/// "dd/mm/yyyy hh:nn:ss"; empty for a negative value.
std::string FormatProg(int32_t value);

} // namespace cvxcfg

#endif
