// Fuzz target: number conversions and date-time functions.
//
// Input: bytes taken by FuzzedDataProvider: numbers from the end (a
// timestamp, date fields, width and precision), texts from the start (a
// number text, a pattern, a date text). Properties:
// - IsInteger/StrToInt, IsFloat/StrToFloat agree with the C library's
//   strtoull/strtod on the same text (a decimal comma read as a point): a
//   number in range is read exactly (a real from the longest leading part
//   that forms one), anything else gives the default;
// - IntToStr, IntToHex and FloatToStr (17 digits) read back as the value;
// - EncodeDate (to 2099) and EncodeDateTime agree with timegm for valid
//   dates and give -1 for invalid ones; DecodeDateTime, DayOfWeek and DayOfYear agree
//   with gmtime; a timestamp formatted by a pattern with every field reads
//   back by the same pattern;
// - FormatDateTime, StrToDateTime and StrFTime take any pattern and text.
#include "fuzz/FuzzSupport.h"
#include "support/text/Convert.h"
#include "support/text/DateTime.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>

namespace {

bool Same(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

void CheckInteger(const std::string& t) {
    const int def = 0x5EED;
    const int r = StrToInt(t, def);
    if (!IsInteger(t)) {
        FUZZ_CHECK(r == def);
        return;
    }
    // Digits, one optional sign: the C library reads the magnitude.
    const bool negative = t[0] == '-';
    const char* digits = (t[0] == '-' || t[0] == '+') ? t.c_str() + 1 : t.c_str();
    if (*digits == 0) { // a lone sign passes the check but holds no number
        FUZZ_CHECK(r == def);
        return;
    }
    errno = 0;
    char* end = nullptr;
    const unsigned long long m = std::strtoull(digits, &end, 10);
    FUZZ_CHECK(*end == 0);
    if (errno == ERANGE || m > 0xFFFFFFFFull) {
        FUZZ_CHECK(r == def);
    } else if (negative) {
        FUZZ_CHECK(static_cast<uint32_t>(r) == 0u - static_cast<uint32_t>(m));
    } else {
        FUZZ_CHECK(static_cast<uint32_t>(r) == static_cast<uint32_t>(m));
    }
}

void CheckFloat(const std::string& t) {
    const double def = 1234.5e-300;
    const double r = StrToFloat(t, def);
    if (!IsFloat(t)) {
        FUZZ_CHECK(Same(r, def));
        return;
    }
    std::string c = t;
    const size_t comma = c.find(',');
    if (comma != std::string::npos) c[comma] = '.';
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(c.c_str(), &end);
    // The longest leading part that forms a number is read; none, or one out
    // of range, gives the default. A subnormal number is in range for the
    // reader but flagged by the C library: either answer is sound.
    if (end == c.c_str() || (errno == ERANGE && (v == 0.0 || std::isinf(v))))
        FUZZ_CHECK(Same(r, def));
    else if (errno == ERANGE)
        FUZZ_CHECK(Same(r, v) || Same(r, def));
    else
        FUZZ_CHECK(Same(r, v));
}

void CheckNumbersOut(FuzzedDataProvider& in) {
    const int v = in.ConsumeIntegral<int>();
    const int width = in.ConsumeIntegralInRange(-4, 40);
    const char fill = in.ConsumeIntegral<char>();
    const std::string s = IntToStr(v, width, fill);
    FUZZ_CHECK(static_cast<int>(s.size()) >= width);
    FUZZ_CHECK(StrToInt(IntToStr(v), v ^ 1) == v);
    FUZZ_CHECK(StrToInt(IntToStr(v, width, '0'), v ^ 1) == v);
    FUZZ_CHECK(HexToInt(IntToHex(v, width, in.ConsumeBool()), -1) == (v >= 0 ? v : -1));
    FUZZ_CHECK(IntToBin(v, in.ConsumeIntegralInRange(0u, 40u)).size() <= 40);

    const double d = in.ConsumeFloatingPoint<double>();
    const int precision = in.ConsumeIntegralInRange(-2, 40);
    const std::string f = FloatToStr(d, width, precision, fill);
    FUZZ_CHECK(static_cast<int>(f.size()) >= width);
    if (std::isfinite(d) && (d == 0.0 || std::fabs(d) >= 2.2250738585072014e-308))
        FUZZ_CHECK(Same(StrToFloat(FloatToStr(d, 0, 17), d + 1.0), d));
}

// The C library's view of a date: fields valid and the UTC time value.
bool CDate(int y, int mo, int d, int h, int mi, int s, int64_t& t) {
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 ||
        s > 59)
        return false;
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    const time_t tt = timegm(&tm);
    // timegm normalises: the fields were valid when nothing moved.
    if (tm.tm_year != y - 1900 || tm.tm_mon != mo - 1 || tm.tm_mday != d || tm.tm_hour != h ||
        tm.tm_min != mi || tm.tm_sec != s)
        return false;
    t = static_cast<int64_t>(tt);
    return true;
}

void CheckDates(FuzzedDataProvider& in, const std::string& pattern, const std::string& text) {
    // Fields mostly near their ranges, sometimes anything.
    auto field = [&](int lo, int hi) {
        return in.ConsumeBool() ? in.ConsumeIntegralInRange(lo - 2, hi + 2)
                                : in.ConsumeIntegral<int>();
    };
    const int y = in.ConsumeBool() ? in.ConsumeIntegralInRange(1968, 2400) : field(0, 9999);
    const int mo = field(1, 12), d = field(1, 31), h = field(0, 23), mi = field(0, 59),
              s = field(0, 59);

    int64_t t = 0;
    const bool valid = y >= 1970 && y <= 9999 && CDate(y, mo, d, h, mi, s, t);
    const int days = EncodeDate(y, mo, d);
    int64_t dayStart = 0;
    // The calendar counts every fourth year as a leap year, which is exact
    // from 1901 to 2099, and so beyond the end of the timestamps.
    if (y >= 1970 && y <= 2099 && CDate(y, mo, d, 0, 0, 0, dayStart))
        FUZZ_CHECK(days == dayStart / 86400);
    else if (y >= 1970 && y <= 2099)
        FUZZ_CHECK(days == -1);
    const int ts = EncodeDateTime(y, mo, d, h, mi, s);
    if (y >= 100) {
        if (valid && t <= INT32_MAX)
            FUZZ_CHECK(ts == t);
        else if (y <= 9999)
            FUZZ_CHECK(ts == -1);
    }

    // Decoding against gmtime, for any timestamp.
    const int stamp = in.ConsumeIntegral<int>();
    int fy = 0, fmo = 0, fd = 0, fh = 0, fmi = 0, fs = 0, wd = 0, yd = 0;
    const bool decoded = DecodeDateTime(stamp, &fy, &fmo, &fd, &fh, &fmi, &fs, &wd, &yd);
    FUZZ_CHECK(decoded == (stamp >= 0));
    if (decoded) {
        const time_t tt = stamp;
        std::tm tm{};
        FUZZ_CHECK(gmtime_r(&tt, &tm) != nullptr);
        FUZZ_CHECK(fy == tm.tm_year + 1900 && fmo == tm.tm_mon + 1 && fd == tm.tm_mday);
        FUZZ_CHECK(fh == tm.tm_hour && fmi == tm.tm_min && fs == tm.tm_sec);
        FUZZ_CHECK(wd == tm.tm_wday + 1 && yd == tm.tm_yday + 1);
        FUZZ_CHECK(DayOfWeek(stamp) == wd && DayOfYear(stamp) == yd);
        FUZZ_CHECK(EncodeDateTime(fy, fmo, fd, fh, fmi, fs) == stamp);
        for (const char* full :
             {"", "dd/mm/yyyy hh:nn:ss", "yyyymmddhhnnss", "hh-nn-ss yyyy.mm.dd"})
            FUZZ_CHECK(StrToDateTime(FormatDateTime(full, stamp), full, -7) == stamp);
    } else {
        FUZZ_CHECK(DayOfWeek(stamp) == -1 && DayOfYear(stamp) == -1);
        FUZZ_CHECK(FormatDateTime(pattern, stamp).empty());
    }

    // Any pattern, any text.
    FormatDateTime(pattern, stamp);
    const int read = StrToDateTime(text, pattern, -7);
    FUZZ_CHECK(read == -7 || read >= 0);
    StrToDateTime(text, -7);
    StrFTime(stamp, pattern);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    const std::string number = in.ConsumeRandomLengthString(40);
    const std::string pattern = in.ConsumeRandomLengthString(40);
    const std::string text = in.ConsumeRandomLengthString(60);

    CheckInteger(number);
    CheckFloat(number);
    IsHex(number);
    IsOctal(number);
    HexToInt(number, -1);
    OctToInt(number, -1);
    IsIPAddress(number);
    CheckNumbersOut(in);
    CheckDates(in, pattern, text);
    return 0;
}
