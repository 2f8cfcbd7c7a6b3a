// Scenario files: every section read, bad values reported by name, and a
// scenario's events driving a simulated UPS on time.
#include "simulator/SimScenario.h"
#include "tests/common/ScratchTest.h"
#include "tests/simulator/TestModel.h"

#include <gtest/gtest.h>

namespace {

using SimScenarioTest = ScratchTest;

TEST_F(SimScenarioTest, ReadsEverySection) {
    // The file uses CRLF line ends and a leading ';' comment line. LOAD writes its decimal with a
    // comma, and one [EVENTS] line holds two actions joined by ';'.
    std::string path = Write("s.cfg", "; a mains failure on a family-2 unit\r\n"
                                      "[UPS]\r\n"
                                      "FAMILY = 2\r\n"
                                      "SUBMODEL = 3\r\n"
                                      "MODELDIR = C:\\ups\r\n"
                                      "AUTONOMY = 120\r\n"
                                      "RATEDPOWER = 3000\r\n"
                                      "[START]\r\n"
                                      "MAINS = 0\r\n"
                                      "LOAD = 75,5\r\n"
                                      "CHARGE = 80\r\n"
                                      "[REGISTERS]\r\n"
                                      "FALHAS = 0x04\r\n"
                                      "0450 = 17\r\n"
                                      "[EVENTS]\r\n"
                                      "20 = MAINS ON; LOAD 80\r\n"
                                      "5.5 = GARBLE 2\r\n");
    SimScenario s;
    std::string error;
    ASSERT_TRUE(LoadScenario(path, s, error)) << error;
    EXPECT_EQ(error, "");
    EXPECT_EQ(s.setup.family, 2);
    EXPECT_EQ(s.setup.subModel, 3);
    // MODELDIR is kept verbatim, backslash included.
    EXPECT_EQ(s.modelDir, "C:\\ups");
    EXPECT_EQ(s.setup.autonomy, 120.0);
    EXPECT_EQ(s.setup.ratedPower, 3000.0);
    EXPECT_FALSE(s.setup.mainsPresent);
    // The comma in "75,5" is read as a decimal point.
    EXPECT_EQ(s.setup.loadPercent, 75.5);
    EXPECT_EQ(s.setup.charge, 80.0);
    EXPECT_EQ(s.setup.frequency, 60.0) << "keys the file lacks keep their defaults";

    std::vector<std::pair<double, std::string>> events;
    // Each [REGISTERS] entry becomes an event at time 0. The two actions of the key "20" become
    // two events with the same time.
    for (const SimEvent& e : s.setup.events)
        events.emplace_back(e.at, e.action);
    // Registers first (at 0, address keys sort before names), then events in
    // key order; the host sorts by time.
    const std::vector<std::pair<double, std::string>> expected = {{0, "REG 0450 17"},
                                                                  {0, "SET FALHAS 0x04"},
                                                                  {20, "MAINS ON"},
                                                                  {20, "LOAD 80"},
                                                                  {5.5, "GARBLE 2"}};
    EXPECT_EQ(events, expected);
}

TEST_F(SimScenarioTest, ReportsWhatItCannotUse) {
    struct Case {
        const char* text;
        const char* message; // a part of the error text
    };
    // Each message names the section and the key. 2147483648 is one above the largest 32-bit int.
    // Family 6 is a number but lies outside the accepted set. FALHAS 300 does not fit in a byte.
    // The bad event key is reported upper-cased. Line numbers count from 1 and include the section
    // header.
    const Case cases[] = {
        {"[UPS]\nFAMILY = six\n", "[UPS] FAMILY: not a number"},
        {"[UPS]\nFAMILY = 6\n", "[UPS] FAMILY: no such family"},
        {"[UPS]\nFAMILY = 1e20\n", "[UPS] FAMILY: out of range: 1e20"},
        {"[UPS]\nFAMILY = -3e9\n", "[UPS] FAMILY: out of range"},
        {"[UPS]\nSUBMODEL = 2147483648\n", "[UPS] SUBMODEL: out of range"},
        {"[UPS]\nSUBMODEL = -1E+300\n", "[UPS] SUBMODEL: out of range"},
        {"[UPS]\nSUBMODEL = 200\n", "[UPS] SUBMODEL"},
        {"[START]\nLOAD = lots\n", "[START] LOAD"},
        {"[UPS]\nAUTONOMY = -5\n", "[UPS] AUTONOMY: cannot be negative"},
        {"[REGISTERS]\nFALHAS = 300\n", "[REGISTERS] FALHAS"},
        {"[EVENTS]\nsoon = MAINS OFF\n", "[EVENTS] SOON: not a time"},
        {"[EVENTS]\n5 = MAINS OFF; FLY AWAY\n", "unknown action: FLY AWAY"},
        {"[EVENTS]\n5 = MAINS OFF\nno equals sign here\n", "line 3 is malformed"},
    };
    for (const Case& c : cases) {
        SimScenario s;
        std::string error;
        // Every case rewrites the same bad.cfg, and the check needs only part of the error text to
        // appear.
        EXPECT_FALSE(LoadScenario(Write("bad.cfg", c.text), s, error)) << c.text;
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
    }
    SimScenario s;
    std::string error;
    // A path that does not exist is reported as unreadable, not as a format error.
    EXPECT_FALSE(LoadScenario(Path("missing.cfg"), s, error));
    EXPECT_NE(error.find("cannot be read"), std::string::npos);
}

TEST_F(SimScenarioTest, EventsOfAFileDriveTheUnitOnTime) {
    SimScenario s;
    std::string error;
    // The events are written out of order, 20 before 5. The unit must still apply each one at its
    // own time.
    ASSERT_TRUE(LoadScenario(Write("s.cfg", "[REGISTERS]\nFALHAS = 5\n"
                                            "[EVENTS]\n20 = MAINS ON\n5 = MAINS OFF\n"
                                            "30 = SILENT 10\n"),
                             s, error))
        << error;
    // The unit is built at 1000000 ms. Step times are seconds after that, turned into milliseconds
    // rounded to the nearest one.
    UpsSimulator ups(s.setup, TestModel(), 1000000);
    uint8_t b = 0;
    // A [REGISTERS] value is already visible at construction, before any AdvanceTo.
    ASSERT_TRUE(ups.VarByte("FALHAS", b));
    EXPECT_EQ(b, 5);
    const struct {
        double at;
        bool mains, silent;
    } steps[] = {{4.9, true, false}, {5.0, false, false}, {19.9, false, false}, {20.0, true, false},
                 {30.0, true, true}, {39.9, true, true},  {40.0, true, false}};
    for (const auto& step : steps) {
        ups.AdvanceTo(1000000 + static_cast<uint64_t>(step.at * 1000 + 0.5));
        EXPECT_EQ(ups.MainsPresent(), step.mains) << step.at;
        EXPECT_EQ(ups.Silent(), step.silent) << step.at;
    }
}

} // namespace

namespace {

// This walks every file in the scenarios directory of the source tree, or of the working directory
// when CVX_SOURCE_DIR is unset.
TEST(SimScenarioExamplesTest, TheShippedExamplesLoad) {
    const char* src = std::getenv("CVX_SOURCE_DIR");
    std::filesystem::path dir = std::filesystem::path(src ? src : ".") / "simulator" / "scenarios";
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) {
        SimScenario s;
        std::string error;
        EXPECT_TRUE(LoadScenario(entry.path().string(), s, error)) << entry.path().string() << "\n"
                                                                   << error;
        ++count;
    }
    // Requiring at least one file makes an empty directory fail instead of passing with nothing
    // checked.
    EXPECT_GT(count, 0);
}

} // namespace
