/*
 * Table-driven tests of the text-to-number readers, the format checks and the number formatters.
 * Each reader takes a default and returns it for null, empty or malformed text and for values out
 * of its range; std::string overloads must agree with the C-string ones. The decimal reader
 * accepts anything that fits in 32 bits unsigned and returns its bit pattern, while the hex and
 * octal readers stop at INT_MAX. Float reading accepts a comma as the decimal point and must
 * ignore the process locale.
 */
#include "support/text/Convert.h"

#include <gtest/gtest.h>

#include <clocale>
#include <climits>
#include <string>

namespace {

// One row: the text, which may be null, the default passed in, and the result expected.
struct IntCase {
    const char* text;
    int def;
    int expected;
};

class StrToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(StrToIntTest, ReadsOrFallsBack) {
    const IntCase& c = GetParam();
    EXPECT_EQ(StrToInt(c.text, c.def), c.expected) << (c.text ? c.text : "(null)");
    if (c.text) {
        EXPECT_EQ(StrToInt(std::string(c.text), c.def), c.expected);
    }
}

// No whitespace is skipped: leading or trailing spaces, a second sign, a decimal point or a 0x
// prefix all give the default 9.
INSTANTIATE_TEST_SUITE_P(
    Table, StrToIntTest,
    testing::Values(IntCase{"0", 9, 0}, IntCase{"-7", 9, -7}, IntCase{"+42", 9, 42},
                    IntCase{"007", 9, 7}, IntCase{"2147483647", 9, INT_MAX},
                    IntCase{"-2147483648", 9, INT_MIN},
                    // fits only unsigned: its bit pattern
                    IntCase{"2147483648", 9, INT_MIN}, IntCase{"4294967295", 9, -1},
                    IntCase{"3000000000", 9, static_cast<int>(3000000000u)},
                    // a minus negates modulo 2^32, as the C library's unsigned reading does
                    IntCase{"-4294967295", 9, 1}, IntCase{"4294967296", 9, 9},
                    IntCase{"99999999999999999999", 9, 9}, IntCase{"+", 9, 9}, IntCase{"-", 9, 9},
                    IntCase{" 5", 9, 9}, IntCase{"5 ", 9, 9}, IntCase{"1-2", 9, 9},
                    IntCase{"+-1", 9, 9}, IntCase{"1.0", 9, 9}, IntCase{"0x10", 9, 9},
                    IntCase{"", 9, 9}, IntCase{nullptr, 9, 9}));

class HexToIntTest : public testing::TestWithParam<IntCase> {};

TEST_P(HexToIntTest, ReadsOrFallsBack) {
    const IntCase& c = GetParam();
    EXPECT_EQ(HexToInt(c.text, c.def), c.expected) << (c.text ? c.text : "(null)");
}

// Hex digits of either case are read, and leading zeros do not count toward the width. A value
// past INT_MAX, a sign or a 0x prefix gives the default; ffffffff returns its default 3.
INSTANTIATE_TEST_SUITE_P(Table, HexToIntTest,
                         testing::Values(IntCase{"ff", -1, 255}, IntCase{"FF", -1, 255},
                                         IntCase{"7fffffff", -1, INT_MAX},
                                         IntCase{"000000007FFFFFFF", -1, INT_MAX},
                                         IntCase{"80000000", -1, -1}, IntCase{"ffffffff", 3, 3},
                                         IntCase{"0x10", -1, -1}, IntCase{"-1", 5, 5},
                                         IntCase{"g", 5, 5}, IntCase{"", 5, 5},
                                         IntCase{nullptr, 5, 5}));

// Octal reads up to 17777777777, which is INT_MAX; one more, a digit 8 or a sign gives the
// default.
TEST(OctToInt, ReadsSignedRangeOnly) {
    EXPECT_EQ(OctToInt("17", -1), 15);
    EXPECT_EQ(OctToInt("17777777777", -1), INT_MAX);
    EXPECT_EQ(OctToInt("20000000000", -1), -1);
    EXPECT_EQ(OctToInt("8", 4), 4);
    EXPECT_EQ(OctToInt(std::string("-1"), 4), 4);
    EXPECT_EQ(OctToInt(nullptr, 4), 4);
}

struct FloatCase {
    const char* text;
    bool valid;   // IsFloat
    double value; // StrToFloat with default -99
};

class FloatTextTest : public testing::TestWithParam<FloatCase> {};

TEST_P(FloatTextTest, ChecksAndReads) {
    const FloatCase& c = GetParam();
    EXPECT_EQ(IsFloat(c.text), c.valid) << (c.text ? c.text : "(null)");
    EXPECT_DOUBLE_EQ(StrToFloat(c.text, -99), c.value) << (c.text ? c.text : "(null)");
}

// IsFloat needs a digit on both sides of any point or comma and allows one sign at the start and
// one after the exponent letter. StrToFloat returns the default -99 whenever IsFloat fails, and
// also for a value out of range such as 1e999.
INSTANTIATE_TEST_SUITE_P(
    Table, FloatTextTest,
    testing::Values(
        FloatCase{"5", true, 5}, FloatCase{"-1.5", true, -1.5}, FloatCase{"+1.5", true, 1.5},
        FloatCase{"1,5", true, 1.5}, FloatCase{"2.5e-3", true, 0.0025},
        FloatCase{"1E5", true, 100000}, FloatCase{"2e3", true, 2000},
        FloatCase{"-1.25E+2", true, -125}, FloatCase{".5", false, -99}, FloatCase{"5.", false, -99},
        FloatCase{"1.2.3", false, -99}, FloatCase{"1,2,3", false, -99},
        FloatCase{"1E2.5", false, -99}, FloatCase{"E5", false, -99}, FloatCase{"1E", false, -99},
        FloatCase{"1E5E5", false, -99}, FloatCase{"1-5", false, -99},
        FloatCase{"1E+-5", false, -99}, FloatCase{"1.5f", false, -99}, FloatCase{"inf", false, -99},
        FloatCase{" 1", false, -99}, FloatCase{"1e999", true, -99}, // out of range
        // Signs: one may lead; a second right after it leaves no
        // number, though the last sign (in the exponent) passes IsFloat.
        FloatCase{"+-0e+0", true, -99}, FloatCase{"-+0e+0", true, -99},
        FloatCase{"++1e+1", true, -99}, FloatCase{"--1e-1", true, -99},
        FloatCase{"+-1.5E+2", true, -99}, FloatCase{"+0e+0", true, 0}, FloatCase{"-0e-0", true, 0},
        FloatCase{"+1,5e+1", true, 15}, FloatCase{"-2E-1", true, -0.2},
        FloatCase{"+-1", false, -99}, FloatCase{"", false, -99}, FloatCase{nullptr, false, -99}));

TEST(StrToFloat, IgnoresTheProcessLocale) {
    // Whatever locale the process runs in, the text is read and written as "C".
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = old ? old : "C";
    // Tries a POSIX locale name, then a Windows one, for a locale with a decimal comma. If neither
    // exists the test is skipped and the locale is left unchanged.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8") && !std::setlocale(LC_NUMERIC, "German"))
        GTEST_SKIP() << "no locale with a decimal comma here";
    EXPECT_DOUBLE_EQ(StrToFloat("2.5", 0), 2.5);
    EXPECT_EQ(FloatToStr(2.5, 0, 3, ' '), "2.50");
    // Restoring the saved name puts the locale back for later tests. EXPECT does not return early,
    // so this line is reached whenever the locale was switched.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

// A lone "+" passes IsInteger. The hex and octal checks take no sign or prefix, and 89 is a
// decimal and hex string but not an octal one.
TEST(IsChecks, IntegerHexOctal) {
    struct {
        const char* text;
        bool integer, hex, octal;
    } cases[] = {
        {"123", true, true, true},   {"-5", true, false, false},     {"+", true, false, false},
        {"5-", false, false, false}, {"--5", false, false, false},   {"89", true, true, false},
        {"aF", false, true, false},  {"0x1", false, false, false},   {"1 2", false, false, false},
        {"", false, false, false},   {nullptr, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(null)");
        EXPECT_EQ(IsInteger(c.text), c.integer);
        EXPECT_EQ(IsHex(c.text), c.hex);
        EXPECT_EQ(IsOctal(c.text), c.octal);
    }
}

// Exactly four dot-separated decimal fields from 0 to 255 must pass. Leading zeros are allowed;
// empty fields, signs, letters and trailing spaces are not.
TEST(IsChecks, IPAddress) {
    struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"192.168.0.1", true}, {"0.0.0.0", true},    {"255.255.255.255", true},
        {"01.002.3.4", true},  {"1.2.3", false},     {"1.2.3.4.5", false},
        {"1..2.3", false},     {".1.2.3", false},    {"1.2.3.4.", false},
        {"256.1.1.1", false},  {"1.2.3.256", false}, {"1.2.3.-4", false},
        {"a.b.c.d", false},    {"1.2.3.4 ", false},  {"", false},
        {nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsIPAddress(c.text), c.valid) << (c.text ? c.text : "(null)");
    EXPECT_TRUE(IsIPAddress(std::string("10.0.0.1")));
}

// Widths pad on the left and never cut: the sign goes before the zero padding (-05), and 1234 in
// width 2 stays whole. IntToHex prints the unsigned 32-bit pattern, so -1 gives ffffffff.
TEST(Formatters, Integers) {
    EXPECT_EQ(IntToStr(0), "0");
    EXPECT_EQ(IntToStr(-5, 3, '0'), "-05");
    EXPECT_EQ(IntToStr(7, 3, '0'), "007");
    EXPECT_EQ(IntToStr(7, 3, ' '), "  7");
    EXPECT_EQ(IntToStr(1234, 2, '0'), "1234");
    EXPECT_EQ(IntToStr(INT_MIN), "-2147483648");
    EXPECT_EQ(UIntToStr(4294967295u), "4294967295");
    EXPECT_EQ(UIntToStr(42, 5, '0'), "00042");

    EXPECT_EQ(IntToHex(255), "ff");
    EXPECT_EQ(IntToHex(255, 4, true, '0'), "00FF");
    EXPECT_EQ(IntToHex(-1), "ffffffff");
    EXPECT_EQ(IntToHex(0x1234, 2, false, '0'), "1234");

    // IntToBin prints the low bits up to the width, capped at 32 digits: width 0 gives an empty
    // string, and INT_MIN at width 40 still gives 32 digits.
    EXPECT_EQ(IntToBin(5, 4), "0101");
    EXPECT_EQ(IntToBin(5, 0), "");
    EXPECT_EQ(IntToBin(-1, 32), std::string(32, '1'));
    EXPECT_EQ(IntToBin(INT_MIN, 40), "1" + std::string(31, '0'));
}

// The third argument of FloatToStr acts as a count of significant digits, and the point is always
// kept: 2.5 with 3 gives 2.50, 100 with 6 gives 100.000 and 2.0 with 1 gives "2.". The second
// argument is the padded width.
TEST(Formatters, Reals) {
    EXPECT_EQ(FloatToStr(2.5, 0, 3, ' '), "2.50");
    EXPECT_EQ(FloatToStr(2.0, 0, 1, ' '), "2.");
    EXPECT_EQ(FloatToStr(-1.5, 6, 2, '0'), "-001.5");
    EXPECT_EQ(FloatToStr(0.25, 6, 2, ' '), "  0.25");
    EXPECT_EQ(FloatToStr(100.0, 0, 6, ' '), "100.000");
    // the exponent form: its digit count is the platform's
    std::string big = FloatToStr(1.5e10, 0, 3, ' ');
    EXPECT_EQ(big.substr(0, 6), "1.50e+");
    // Only the mantissa and the exponent's sign are compared; reading the text back checks that
    // the value survives.
    EXPECT_DOUBLE_EQ(StrToFloat(big, 0), 1.5e10);
}

} // namespace
