// The control pipe's names and lines: one pipe per UPS directory whatever
// the spelling, UPS numbers resolved as the configurator passes them, and
// test results parsed strictly.
#include "service/Control.h"

#include <gtest/gtest.h>

using namespace upssrv;

// Each UPS directory gets one pipe name. Trailing separators are ignored, letters are lowercased,
// and a space or the colon of a bare drive root becomes an underscore. An empty directory falls
// back to "ups". Only the last component is kept, so "..\\..\\pipe\\evil" leaves just "evil".
TEST(Control, PipeNamesFollowTheDirectory) {
    struct Case {
        const char* Dir;
        const char* Pipe;
    };
    const Case cases[] = {
        {"C:\\Corvantix\\001\\", "\\\\.\\pipe\\cvxupssrv.001"},
        {"C:\\Corvantix\\001", "\\\\.\\pipe\\cvxupssrv.001"},
        {"c:/x/My UPS//", "\\\\.\\pipe\\cvxupssrv.my_ups"},
        {"D:\\", "\\\\.\\pipe\\cvxupssrv.d_"},
        {"", "\\\\.\\pipe\\cvxupssrv.ups"},
        {"..\\..\\pipe\\evil", "\\\\.\\pipe\\cvxupssrv.evil"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PipeNameFor(c.Dir), c.Pipe) << c.Dir;
}

TEST(Control, UpsNumbersNameSubdirectoriesOfTheInstallDirectory) {
    struct Case {
        const char* Arg;
        const char* Dir;
    };
    // One to three digits are read as a UPS number, zero-padded under the install directory.
    // "1234" and a path are used as given, with a trailing backslash added only when missing.
    const Case cases[] = {
        {"1", "C:\\Suite\\001\\"}, {"12", "C:\\Suite\\012\\"}, {"123", "C:\\Suite\\123\\"},
        {"1234", "1234\\"},        {"D:\\ups", "D:\\ups\\"},   {"D:\\ups\\", "D:\\ups\\"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UpsDirFromArgument(c.Arg, "C:\\Suite\\"), c.Dir) << c.Arg;
    // The install directory gets its separator added too, so "C:\\Suite" with "7" gives
    // "C:\\Suite\\007\\".
    EXPECT_EQ(UpsDirFromArgument("7", "C:\\Suite"), "C:\\Suite\\007\\");
}

TEST(Control, TestResultsParseStrictly) {
    bool passed = false;
    std::string why;
    // The reason is percent-decoded: "the%20battery" becomes "the battery".
    ASSERT_TRUE(ParseTestResult("RESULT passed the%20battery", passed, why));
    EXPECT_TRUE(passed);
    EXPECT_EQ(why, "the battery");
    ASSERT_TRUE(ParseTestResult("RESULT failed", passed, why));
    EXPECT_FALSE(passed);
    EXPECT_EQ(why, "");
    // Rejected lines: empty, no verdict, a verdict other than passed or failed, two reason words,
    // another reply keyword, a percent escape that is not hex, and an error reply.
    const char* const bad[] = {"",
                               "RESULT",
                               "RESULT maybe",
                               "RESULT passed a b",
                               "OK",
                               "RESULT passed %zz",
                               "ERR stopping"};
    for (const char* b : bad)
        EXPECT_FALSE(ParseTestResult(b, passed, why)) << b;
}
