/*
 * Converts between numbers and text without the process locale. Each checker tests the text
 * against a character set, then where its signs, dots and exponent sit. The parsers run the
 * checker, read the digits under explicit limits and return the caller's default on any failure.
 * The writers format with to_string or snprintf and pad through Widen.
 */
#include "support/text/Convert.h"

#include "support/text/StrUtils.h"

#include <charconv>
#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// These sets test membership only; the checks place signs and dots. Only upper-case E is listed,
// so IsFloat upper-cases the text first.
const char kDecimalChars[] = "0123456789+-";
const char kHexChars[] = "0123456789ABCDEFabcdef";
const char kOctalChars[] = "01234567";
const char kRealChars[] = "0123456789+-.E";
const char kAddressChars[] = "0123456789.";

bool OnlyOf(const std::string& s, const char* set) {
    return !s.empty() && s.find_first_not_of(set) == std::string::npos;
}

bool HasDigit(const std::string& s) {
    return s.find_first_of("0123456789") != std::string::npos;
}

// 99 is above every base, so any non-digit fails ReadMagnitude's d >= base test.
int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 99;
}

// Reads digits of the given base; false when empty, on a foreign character
// or when the magnitude passes limit.
bool ReadMagnitude(const char* p, int base, uint64_t limit, uint64_t& value) {
    if (!*p) return false;
    value = 0;
    for (; *p; ++p) {
        int d = DigitValue(*p);
        if (d >= base) return false;
        // value is at most limit, and so at most 0xFFFFFFFF, before the multiply, so the product
        // stays within 64 bits.
        value = value * base + d;
        if (value > limit) return false;
    }
    return true;
}

int ReadUnsignedBase(const char* text, int base, int def) {
    uint64_t v;
    if (!ReadMagnitude(text, base, 0x7FFFFFFF, v)) return def;
    return static_cast<int>(v);
}

// Puts fill between an optional leading '-' and the digits up to width.
std::string Widen(std::string s, int width, char fill) {
    if (width <= 0 || s.size() >= static_cast<size_t>(width)) return s;
    // With fill ' ' the spaces also go after the sign: -5 at width 4 gives "-  5".
    size_t at = (!s.empty() && (s[0] == '-' || s[0] == '+')) ? 1 : 0;
    s.insert(at, static_cast<size_t>(width) - s.size(), fill);
    return s;
}

} // namespace

bool IsInteger(const char* text) {
    if (!text || !OnlyOf(text, kDecimalChars)) return false;
    const char* plus = std::strrchr(text, '+');
    const char* minus = std::strrchr(text, '-');
    // strrchr finds the last sign, so a sign anywhere but the start fails. A lone "-" passes here,
    // but StrToInt then reads no digits and returns its default.
    return (!plus || plus == text) && (!minus || minus == text);
}

bool IsHex(const char* text) {
    return text && OnlyOf(text, kHexChars);
}
bool IsOctal(const char* text) {
    return text && OnlyOf(text, kOctalChars);
}

bool IsFloat(const char* text) {
    if (!text || !*text) return false;
    std::string s = UpperCase(text);
    // Only the first comma becomes a dot; a second comma fails the character set.
    size_t comma = s.find(',');
    if (comma != std::string::npos) s[comma] = '.';
    if (!OnlyOf(s, kRealChars)) return false;

    size_t e = s.find('E');
    std::string mantissa = s;
    if (e != std::string::npos) {
        if (s.find('E', e + 1) != std::string::npos) return false;
        std::string exponent = s.substr(e + 1);
        if (exponent.find('.') != std::string::npos || !HasDigit(exponent)) return false;
        size_t firstSign = exponent.find_first_of("+-");
        if (firstSign != std::string::npos &&
            (firstSign != 0 || exponent.find_first_of("+-", 1) != std::string::npos))
            return false;
        mantissa = s.substr(0, e);
        if (!HasDigit(mantissa)) return false;
    }

    // A sign may stand at the start or after the E. Only the first and last signs are tested, so
    // "+-1E-5" passes here and StrToFloat turns it away.
    auto signOk = [&](size_t at) { return at == 0 || (e != std::string::npos && at > e); };
    size_t firstSign = s.find_first_of("+-");
    if (firstSign != std::string::npos && (!signOk(firstSign) || !signOk(s.find_last_of("+-"))))
        return false;

    size_t dot = s.find('.');
    if (dot != std::string::npos) {
        if (s.find('.', dot + 1) != std::string::npos) return false;
        std::string whole = s.substr(0, dot);
        std::string fraction = mantissa.substr(dot + 1);
        // Both sides of the dot need a digit. whole keeps any sign, so "-.5" fails.
        if (!HasDigit(whole) || !HasDigit(fraction)) return false;
    }
    return true;
}

bool IsIPAddress(const char* text) {
    if (!text || !OnlyOf(text, kAddressChars)) return false;
    size_t n = std::strlen(text);
    if (text[0] == '.' || text[n - 1] == '.') return false;
    std::vector<std::string> parts;
    Split(parts, text, '.', 5);
    if (!parts[4].empty()) return false;
    // An empty part among the first four reads as StrToInt's default 256 and fails.
    for (int i = 0; i < 4; ++i)
        if (StrToInt(parts[i], 256) >= 256) return false;
    return true;
}

bool IsInteger(const std::string& text) {
    return IsInteger(text.c_str());
}
bool IsHex(const std::string& text) {
    return IsHex(text.c_str());
}
bool IsOctal(const std::string& text) {
    return IsOctal(text.c_str());
}
bool IsFloat(const std::string& text) {
    return IsFloat(text.c_str());
}
bool IsIPAddress(const std::string& text) {
    return IsIPAddress(text.c_str());
}

int StrToInt(const char* text, int def) {
    if (!IsInteger(text)) return def;
    bool negative = text[0] == '-';
    const char* digits = (text[0] == '-' || text[0] == '+') ? text + 1 : text;
    uint64_t v;
    // Signed first; what only fits unsigned gives its bit pattern, a leading
    // minus negating modulo 2^32.
    if (ReadMagnitude(digits, 10, negative ? 0x80000000u : 0x7FFFFFFFu, v))
        return static_cast<int>(negative ? -static_cast<int64_t>(v) : static_cast<int64_t>(v));
    // "4294967295" succeeds only in this second read and gives -1, and "-4294967295" gives 1.
    // "-2147483648" is already taken by the first read.
    if (ReadMagnitude(digits, 10, 0xFFFFFFFFu, v)) {
        uint32_t u = static_cast<uint32_t>(v);
        if (negative) u = 0u - u;
        return static_cast<int>(u);
    }
    return def;
}

int HexToInt(const char* text, int def) {
    return IsHex(text) ? ReadUnsignedBase(text, 16, def) : def;
}

int OctToInt(const char* text, int def) {
    return IsOctal(text) ? ReadUnsignedBase(text, 8, def) : def;
}

double StrToFloat(const char* text, double def) {
    if (!IsFloat(text)) return def;
    std::string s = text;
    size_t comma = s.find(',');
    if (comma != std::string::npos) s[comma] = '.';
    // One sign may lead the number; a second one right after it (possible
    // when the last sign belongs to the exponent) leaves no number to read.
    auto isSign = [](char c) { return c == '+' || c == '-'; };
    if (isSign(s[0]) && isSign(s[1])) return def;
    const char* first = s.c_str();
    // from_chars takes no leading '+', so it is stepped over. A number beyond the range of double
    // makes from_chars fail, which gives the default.
    if (*first == '+') ++first;
    double value = 0;
    auto r = std::from_chars(first, s.c_str() + s.size(), value);
    if (r.ec != std::errc()) return def;
    return value;
}

int StrToInt(const std::string& text, int def) {
    return StrToInt(text.c_str(), def);
}
int HexToInt(const std::string& text, int def) {
    return HexToInt(text.c_str(), def);
}
int OctToInt(const std::string& text, int def) {
    return OctToInt(text.c_str(), def);
}
double StrToFloat(const std::string& text, double def) {
    return StrToFloat(text.c_str(), def);
}

std::string IntToStr(int value, int width, char fill) {
    return Widen(std::to_string(value), width, fill);
}

std::string UIntToStr(unsigned value, int width, char fill) {
    return Widen(std::to_string(value), width, fill);
}

std::string IntToHex(int value, int width, bool uppercase, char fill) {
    char buf[16];
    // Prints the 32-bit pattern as unsigned, so -1 gives "ffffffff"; eight digits at most fit
    // easily in buf.
    std::snprintf(buf, sizeof buf, uppercase ? "%X" : "%x", static_cast<unsigned>(value));
    return Widen(buf, width, fill);
}

std::string IntToBin(int value, unsigned digits) {
    std::string bits(32, '0');
    uint32_t u = static_cast<uint32_t>(value);
    for (int i = 0; i < 32; ++i)
        if (u & (1u << (31 - i))) bits[i] = '1';
    // 5 with 4 digits gives "0101"; 0 digits gives an empty string, and 32 or more gives all 32
    // bits.
    return digits < 32 ? bits.substr(32 - digits) : bits;
}

std::string FloatToStr(double value, int width, int precision, char fill) {
    // The length is measured with a null buffer, then the text is written into a string one byte
    // longer for the terminator, which is cut off again. 1.5 at precision 6 gives "1.50000".
    int n = std::snprintf(nullptr, 0, "%#.*g", precision, value);
    if (n <= 0) return std::string();
    std::string s(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(&s[0], s.size(), "%#.*g", precision, value);
    s.resize(static_cast<size_t>(n));
    // The process's locale may use another decimal point; the text is always "C".
    const char* point = std::localeconv()->decimal_point;
    if (point && point[0] && std::strcmp(point, ".") != 0) {
        size_t at = s.find(point);
        // Only the first occurrence is replaced; %g prints at most one decimal point.
        if (at != std::string::npos) s.replace(at, std::strlen(point), ".");
    }
    return Widen(s, width, fill);
}
