// Numbers read from and written to text in the classic "C" locale, whatever
// the process's locale.
//
// The checks answer false for a null or empty text. The parsers never fail
// loudly: they return the caller's default for a null, empty or malformed
// text and for a number out of range. Reals accept a decimal comma.
#pragma once

#include <string>

bool IsInteger(const char* text); // digits, one optional leading sign
bool IsInteger(const std::string& text);
bool IsHex(const char* text); // hexadecimal digits only, no prefix
bool IsHex(const std::string& text);
bool IsOctal(const char* text);
bool IsOctal(const std::string& text);
bool IsFloat(const char* text); // 5, -1.5, 1,5, 2.5e-3, 1E5; not .5 or 5.
bool IsFloat(const std::string& text);
bool IsIPAddress(const char* text); // four dotted numbers below 256
bool IsIPAddress(const std::string& text);

// Signed 32-bit decimal; a number that only fits 32 bits unsigned gives its
// bit pattern.
int StrToInt(const char* text, int def = 0);
int StrToInt(const std::string& text, int def = 0);
// Signed 32-bit hexadecimal / octal; above 2147483647 gives the default.
int HexToInt(const char* text, int def = 0);
int HexToInt(const std::string& text, int def = 0);
int OctToInt(const char* text, int def = 0);
int OctToInt(const std::string& text, int def = 0);
double StrToFloat(const char* text, double def = 0.0);
double StrToFloat(const std::string& text, double def = 0.0);

// Decimal text of at least width characters, fill put between the sign and
// the digits (width 3, fill '0': -05, 007). Width 0 gives the plain number.
std::string IntToStr(int value, int width = 0, char fill = ' ');
std::string UIntToStr(unsigned value, int width = 0, char fill = ' ');
// Hexadecimal of the 32-bit pattern, lower case unless uppercase is set.
std::string IntToHex(int value, int width = 0, bool uppercase = false, char fill = '0');
// The last digits of the 32 bits as 0 and 1 characters, most significant first.
std::string IntToBin(int value, unsigned digits = 32);
// The C library's "%#.*g": fixed or exponent form by magnitude, decimal point
// and trailing zeros kept; width and fill as for IntToStr.
std::string FloatToStr(double value, int width = 0, int precision = 6, char fill = ' ');
