// The state record under the standard names: ups.status from the status
// word and the service's view, values left out when the UPS does not report
// them, and every name the server lists described and typed.
#include "service/nut/NutVariables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

using namespace nut;

namespace {

// The model name's trailing spaces are trimmed in device.model, and outputPower 700 over
// ratedPower 1400 gives ups.load "50".
NutSnapshot Healthy() {
    NutSnapshot s;
    s.haveUps = s.link = true;
    s.lowBatteryLevel = 20;
    std::strcpy(s.state.modelName, "T1 1400   ");
    s.state.batteryCharge = 80.0f;
    s.state.ratedPower = 1400.0f;
    s.state.outputPower = 700.0f;
    s.state.shutdownCountdown = -1;
    s.state.powerOnTimer = -1;
    s.statusBits = StatusBit::linkUp;
    return s;
}

} // namespace

// Each case's bits are ORed onto linkUp; LB comes only on battery, either from the charge at or
// below lowBatteryLevel (20 with 20) or from eventBit2, so a charge of 5 on mains stays "OL".
TEST(NutVariablesTest, StatusWords) {
    struct {
        const char* what;
        bool onBattery;
        float charge;
        uint32_t bits;
        bool fsd;
        const char* words;
    } cases[] = {
        {"on mains", false, 80, 0, false, "OL"},
        {"charging", false, 80, StatusBit::stateBit5, false, "OL CHRG"},
        {"on battery", true, 80, StatusBit::inputAbsent, false, "OB"},
        {"low by the service's level", true, 20, 0, false, "OB LB"},
        {"low by the UPS", true, 60, StatusBit::eventBit2, false, "OB LB"},
        {"low charge on mains is no alarm", false, 5, 0, false, "OL"},
        {"output off", false, 80, StatusBit::outputOff, false, "OL OFF"},
        {"standby on battery", true, 80, StatusBit::standby, false, "OB OFF"},
        {"battery test", false, 80, StatusBit::stateBit7, false, "OL CAL"},
        {"forced shutdown", true, 10, 0, true, "OB LB FSD"},
    };
    for (const auto& c : cases) {
        NutSnapshot s = Healthy();
        s.onBattery = c.onBattery;
        s.state.batteryCharge = c.charge;
        // OR rather than assignment so that linkUp from Healthy stays set.
        s.statusBits |= c.bits;
        s.forcedShutdown = c.fsd;
        EXPECT_EQ(StatusWords(s), c.words) << c.what;
    }
}

TEST(NutVariablesTest, ValuesAndWhatIsLeftOut) {
    NutConfig config;
    config.manufacturer = "Quorvel";
    config.serverVersion = "1.0.0";
    NutSnapshot s = Healthy();
    // A set timer is served as its seconds, while the -1 shutdown countdown is still served as
    // "-1".
    s.state.powerOnTimer = 3600;
    auto list = Variables(s, config);
    std::map<std::string, std::string> v(list.begin(), list.end());
    // The map drops duplicate names, so equal sizes mean each name appears once.
    EXPECT_EQ(v.size(), list.size()) << "a name listed twice";
    EXPECT_EQ(v["ups.load"], "50");
    EXPECT_EQ(v["ups.realpower.nominal"], "1400");
    EXPECT_EQ(v["device.model"], "T1 1400");
    EXPECT_EQ(v["ups.model"], "T1 1400");
    EXPECT_EQ(v["device.mfr"], "Quorvel");
    EXPECT_EQ(v["driver.name"], "qvlups01");
    EXPECT_EQ(v["battery.charge.low"], "20");
    EXPECT_EQ(v["ups.timer.start"], "3600");
    EXPECT_EQ(v["ups.timer.shutdown"], "-1");
    // Every name has a description and a type, and the list is in order.
    for (size_t i = 0; i < list.size(); ++i) {
        EXPECT_NE(VariableDescription(list[i].first), nullptr) << list[i].first;
        EXPECT_FALSE(VariableType(list[i].first).empty()) << list[i].first;
        if (i) {
            // A strict less-than over neighbours proves the list is sorted ascending with no
            // repeats.
            EXPECT_LT(list[i - 1].first, list[i].first);
        }
    }

    // Garbage from the line: no rated power, a measurement that is not a number.
    s.state.ratedPower = 0.0f;
    s.state.temperature = NAN;
    list = Variables(s, config);
    v = std::map<std::string, std::string>(list.begin(), list.end());
    EXPECT_FALSE(v.count("ups.load"));
    EXPECT_FALSE(v.count("ups.realpower.nominal"));
    EXPECT_FALSE(v.count("ups.temperature"));
}

TEST(NutVariablesTest, Commands) {
    int n = 0;
    // Commands() ends at an entry with a null name; each entry must be found again by its own
    // name.
    for (const CommandInfo* c = Commands(); c->name; ++c, ++n)
        EXPECT_EQ(FindCommand(c->name), c);
    // Four commands, the same four that LIST CMD shows in the session test.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(FindCommand("test.battery.start")->command, NutCommand::BatteryTest);
    // An unlisted command name gives nullptr, which the session answers with ERR
    // CMD-NOT-SUPPORTED.
    EXPECT_EQ(FindCommand("shutdown.reboot"), nullptr);
}
