/*
 * Checks the Windows conversions between a Unix-second timestamp and a FILETIME, and the error
 * value each direction gives for out-of-range input. It also checks that StrFTime refuses
 * conversions outside the C runtime's documented set, and that SetLocalClock rejects a negative
 * stamp.
 */
#include "support/text/DateTime.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>

namespace {

// Joins the two 32-bit halves into one 64-bit count of 100 ns steps, high word first, so that
// results can be compared as a single number.
uint64_t Ticks(const FILETIME& ft) {
    return uint64_t(ft.dwHighDateTime) << 32 | ft.dwLowDateTime;
}

// Inverse of Ticks: the low 32 bits go to dwLowDateTime and the rest go to dwHighDateTime.
FILETIME FromTicks(uint64_t t) {
    return FILETIME{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
}

const uint64_t kTicksAt1970 = 116444736000000000ull; // 100 ns steps since 1601
const uint64_t kTicksPerSecond = 10000000ull;

TEST(FileTime, ConvertsWithoutZoneShift) {
    const int stamps[] = {0, 1405411509, 1456704000, 2147483647};
    for (int ts : stamps) {
        SCOPED_TRACE(ts);
        FILETIME ft = DateTimeToFileTime(ts);
        EXPECT_EQ(Ticks(ft), kTicksAt1970 + uint64_t(ts) * kTicksPerSecond);
        EXPECT_EQ(FileTimeToDateTime(ft), ts);
    }
    // milliseconds are dropped
    EXPECT_EQ(FileTimeToDateTime(FromTicks(kTicksAt1970 + 9999999)), 0);
}

TEST(FileTime, Failures) {
    EXPECT_EQ(Ticks(DateTimeToFileTime(-1)), 0u);
    EXPECT_EQ(FileTimeToDateTime(FromTicks(0)), -1);                // 1601
    EXPECT_EQ(FileTimeToDateTime(FromTicks(kTicksAt1970 - 1)), -1); // 1969
    // One second past the largest 32-bit stamp, 2147483647, so a result that would no longer fit
    // is refused with -1.
    EXPECT_EQ(FileTimeToDateTime(FromTicks(kTicksAt1970 + 2147483648ull * kTicksPerSecond)), -1);
    EXPECT_EQ(FileTimeToDateTime(FromTicks(0x8000000000000000ull)), -1);
}

TEST(StrFTime, ConversionsTheSystemDoesNotKnowGiveNoText) {
    // Conversions the system's C runtime does not document are refused.
    EXPECT_EQ(StrFTime(0, "%Q"), "");
    EXPECT_EQ(StrFTime(0, "%e"), "");
    EXPECT_EQ(StrFTime(0, "100%"), "");
    EXPECT_EQ(StrFTime(0, "%#d.%m"), "1.01");
}

TEST(SetLocalClock, RefusesANegativeTimestamp) {
    EXPECT_FALSE(SetLocalClock(-1));
}

} // namespace
