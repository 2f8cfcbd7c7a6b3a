/*
 * Tests the monitor's command parser and the text built from UPS snapshots. ParseMonitorCommand
 * turns a line into a kind with two integer arguments, or into Invalid with an error message.
 * ParseTimedCommand splits a "seconds:command" line. DescribeChanges lists only what moved between
 * two snapshots, and DescribeAll prints one snapshot.
 */
#include "tools/upsctl/MonitorCommand.h"
#include "upslib/client/StateText.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(MonitorCommand, ParsesEveryCommandAndRejectsMalformedOnes) {
    struct Case {
        const char* line;
        MonitorCommand::Kind kind;
        // a and b are the two numeric arguments: "samples on 2" gives a=1 for on and b=2, and a
        // missing second argument reads as 0.
        int a, b;
    } cases[] = {
        {"shutdown 30", MonitorCommand::Shutdown, 30, 0},
        {"poweroff -1", MonitorCommand::PowerOff, -1, 0},
        {"  poweron 120   1 ", MonitorCommand::PowerOn, 120, 1},
        {"poweron 60", MonitorCommand::PowerOn, 60, 0},
        {"test", MonitorCommand::Discharge, 0, 0},
        {"samples on 2", MonitorCommand::Samples, 1, 2},
        {"samples off 0", MonitorCommand::Samples, 0, 0},
        {"quit", MonitorCommand::Quit, 0, 0},
        {"", MonitorCommand::Invalid, 0, 0},
        {"shutdown", MonitorCommand::Invalid, 0, 0},
        {"shutdown 3x", MonitorCommand::Invalid, 0, 0},
        {"poweroff 99999999999", MonitorCommand::Invalid, 0, 0},
        {"samples on 3", MonitorCommand::Invalid, 0, 0},
        {"samples maybe 1", MonitorCommand::Invalid, 0, 0},
        {"reboot", MonitorCommand::Invalid, 0, 0},
    };
    for (const Case& c : cases) {
        MonitorCommand m = ParseMonitorCommand(c.line);
        EXPECT_EQ(m.kind, c.kind) << c.line;
        // Arguments are compared only for valid commands; an invalid one must carry an explanation
        // instead.
        if (m.kind != MonitorCommand::Invalid) {
            EXPECT_EQ(m.a, c.a) << c.line;
            EXPECT_EQ(m.b, c.b) << c.line;
        } else {
            EXPECT_FALSE(m.error.empty()) << c.line;
        }
    }
    double s;
    std::string cmd;
    EXPECT_TRUE(ParseTimedCommand("12.5:poweroff 20", s, cmd));
    EXPECT_EQ(s, 12.5);
    EXPECT_EQ(cmd, "poweroff 20");
    EXPECT_FALSE(ParseTimedCommand("poweroff 20", s, cmd));
    // The command after the colon must parse as well, so "fly" is rejected even though the time is
    // valid.
    EXPECT_FALSE(ParseTimedCommand("5:fly", s, cmd));
}

TEST(StateText, ChangesNameTheFieldsAndBitsThatMoved) {
    UpsSnapshot a;
    a.state.model = 2;
    a.state.inputVoltage = 120;
    a.state.powerOffTimer = -1;
    std::memcpy(a.state.modelName, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123", 30); // fills the field
    a.statusBits = StatusBit::linkUp | StatusBit::noData;
    UpsSnapshot b = a;
    EXPECT_TRUE(DescribeChanges(a, b).empty());

    b.state.inputVoltage = 0;
    b.state.powerOffTimer = 20;
    b.statusBits = StatusBit::linkUp | StatusBit::inputAbsent;
    b.faultBits = 1u << 3;
    std::vector<std::string> lines = DescribeChanges(a, b);
    ASSERT_EQ(lines.size(), 3u);
    // Changed fields share one comma-separated line, input voltage before the power-off timer;
    // status and fault bits each get their own line, with + for set and - for cleared.
    EXPECT_EQ(lines[0], "input 0.0 V, power-off timer 20 s");
    EXPECT_EQ(lines[1], "status +inputAbsent -noData");
    EXPECT_EQ(lines[2], "faults +faultBit3");

    std::string all;
    for (const std::string& l : DescribeAll(a))
        all += l + "\n";
    // The name is printed in quotes as all 30 of its characters.
    EXPECT_NE(all.find("name \"ABCDEFGHIJKLMNOPQRSTUVWXYZ0123\""), std::string::npos);
    EXPECT_NE(all.find("status linkUp noData"), std::string::npos);
    // "-" stands for no fault bits set.
    EXPECT_NE(all.find("faults -"), std::string::npos);
}
