// Calendar arithmetic and date texts over 32-bit timestamps.
//
// A timestamp counts whole seconds from 1970-01-01 00:00:00 on the calendar it
// was taken in (local or universal), with no time-zone field; valid values are
// 0 up to 2038-01-19 03:14:07 and -1 is the error value of every function
// returning one. Patterns use d day, m month, y year, h hour, n minute,
// s second (a run of one letter is one field); any other character is literal.
// The default pattern is "dd/mm/yyyy hh:nn:ss".
#pragma once

#include <ctime>
#include <string>

// Days since 1970-01-01, or -1 for an invalid or earlier date.
int EncodeDate(int year, int month, int day);
// Timestamp, or -1 for an invalid date, one before 1970 or one past the end
// of the range. Years 0-99 are taken in the current century (50-99 in the
// one before).
int EncodeDateTime(int year, int month, int day, int hour, int minute, int second);
// The fields of a timestamp; false (outputs untouched) for a negative one.
// weekday is 1 (Sunday) to 7 (Saturday); dayOfYear 1 to 366. Any output may
// be null.
bool DecodeDateTime(int timestamp, int* year, int* month, int* day, int* hour = nullptr,
                    int* minute = nullptr, int* second = nullptr, int* weekday = nullptr,
                    int* dayOfYear = nullptr);
int DayOfWeek(int timestamp); // 1-7, or -1
int DayOfYear(int timestamp); // 1-366, or -1

int NowLocal();
int NowUtc();
// The local timestamp of a C time value, or -1.
int TimeToLocal(time_t t);
// The C time value (seconds since 1970 UTC) of a local timestamp, or -1.
time_t LocalToTime(int timestamp);

// Text of a timestamp by a pattern (lower-cased; null or empty: the default
// one); an empty text for a negative timestamp. Fields are never cut.
std::string FormatDateTime(const char* pattern, int timestamp);
std::string FormatDateTime(const std::string& pattern, int timestamp);
std::string DateTimeToStr(int timestamp);

// Timestamp read from text by a pattern: each field is read at the columns
// where the pattern has it; missing fields take 1970-01-01 00:00:00. The
// default when neither the whole date nor the whole time could be read, or the
// result is not a valid timestamp. A field that reads as a signed negative
// number ("-5") counts as unreadable, not as missing: it is never quietly
// replaced by its default.
int StrToDateTime(const char* text, const char* pattern, int def);
int StrToDateTime(const std::string& text, const std::string& pattern, int def);
int StrToDateTime(const char* text, int def);
int StrToDateTime(const std::string& text, int def);

// Text by a C strftime format; empty if the timestamp is negative or the
// result does not fit 4096 bytes.
std::string StrFTime(int timestamp, const char* format);
std::string StrFTime(int timestamp, const std::string& format);

#ifdef _WIN32
struct _FILETIME;
// Conversions without any time-zone shift; -1 / a zero FILETIME on failure.
int FileTimeToDateTime(const _FILETIME& fileTime);
_FILETIME DateTimeToFileTime(int timestamp);
// Sets the computer's local clock, enabling the system-time privilege for the
// call; false for a negative timestamp or when refused.
bool SetLocalClock(int timestamp);
#endif
