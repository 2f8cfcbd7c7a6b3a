// The /metrics text: names, units and HELP/TYPE lines as Prometheus reads
// them, what a snapshot on battery with a pending shutdown says, what is left
// out while no UPS answers, label escaping, the same access rules as the
// page, and promtool's own check of the output where promtool is installed.
#include "service/web/Metrics.h"
#include "service/web/StatusBoard.h"
#include "service/web/WebApp.h"
#include "tests/common/ScratchTest.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <set>
#include <sstream>

namespace {

// A UPS on battery with a shutdown pending: time is 100 s after onBatterySince, 240 s are left,
// and 630 W of a rated 1400 gives the load ratio 0.45 expected below. The shutdown countdown and
// power-on timer at -1 produce no sample, while the power-off timer of 3600 does.
StatusSnapshot OnBattery() {
    StatusSnapshot s;
    s.time = 1700000100;
    s.haveUps = true;
    s.link = true;
    s.onBattery = true;
    s.onBatterySince = 1700000000;
    s.shutdownReason = 1;
    s.shutdownLeft = 240;
    s.state.model = 1;
    s.state.subModel = 1;
    // Quote, backslash and a byte above 0x7F, so the label needs escaping and the UTF-8 conversion
    // checked below.
    std::strcpy(s.state.modelName, "T1 \"1400\"\\\xE9");
    s.state.inputVoltage = 0.0f;
    s.state.outputVoltage = 219.5f;
    s.state.outputCurrent = 3.2f;
    s.state.outputPower = 630.0f;
    s.state.outputFrequency = 60.0f;
    s.state.batteryVoltage = 25.1f;
    s.state.batteryCharge = 97.0f;
    s.state.temperature = 31.5f;
    s.state.firmwareVersion = 2.5f;
    s.state.ratedPower = 1400.0f;
    s.state.ratedVoltage = 220.0f;
    s.state.batteryNominalVoltage = 24.0f;
    s.state.mainsNominalVoltage = 220.0f;
    s.state.shutdownCountdown = -1;
    s.state.powerOnTimer = -1;
    s.state.powerOffTimer = 3600;
    s.statusBits = StatusBit::linkUp | StatusBit::inputAbsent | StatusBit::stateBit3;
    // Only bit 2 is set, hence faultBit2 is 1 and faultBit0 is 0 below.
    s.faultBits = 0x04;
    // Counts are indexed by the logged event code.
    s.eventCounts[3] = 2; // mainsLost
    s.eventCounts[6] = 1; // shutdown
    return s;
}

// name{labels} -> value of every sample line.
std::map<std::string, std::string> Samples(const std::string& text) {
    // Splits each sample line at its last space, because label values such as the model name may
    // contain spaces; the key keeps the labels exactly as written. Comment and empty lines are
    // skipped, and a repeated key keeps its last value.
    std::map<std::string, std::string> m;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        size_t sp = line.rfind(' ');
        m[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return m;
}

} // namespace

TEST(MetricsTest, EveryFamilyIsDeclaredOnceAndNamedByTheRules) {
    // Run on a full snapshot and on a default one, so a snapshot without a UPS must also give
    // well-formed text.
    for (const StatusSnapshot& s : {OnBattery(), StatusSnapshot{}}) {
        std::string text = MetricsText(s, "1.0.0");
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text.back(), '\n');
        std::set<std::string> help, type;
        // Family named by the last HELP line; TYPE lines and samples must belong to it, so
        // families are not interleaved.
        std::string current;
        std::istringstream in(text);
        std::string line;
        const std::regex name("[a-zA-Z_:][a-zA-Z0-9_:]*");
        // A sample is a metric name, optional labels in braces, one space and a plain decimal
        // number or NaN.
        const std::regex sample("([a-zA-Z_:][a-zA-Z0-9_:]*)(\\{[^}]*\\})? (-?[0-9.]+|NaN)");
        while (std::getline(in, line)) {
            if (line.compare(0, 7, "# HELP ") == 0) {
                // The name runs from after "# HELP " up to the next space.
                current = line.substr(7, line.find(' ', 7) - 7);
                EXPECT_TRUE(std::regex_match(current, name)) << line;
                EXPECT_TRUE(help.insert(current).second) << "twice: " << line;
                continue;
            }
            if (line.compare(0, 7, "# TYPE ") == 0) {
                std::string n = line.substr(7, line.find(' ', 7) - 7);
                std::string t = line.substr(line.find(' ', 7) + 1);
                EXPECT_EQ(n, current) << "TYPE without its HELP: " << line;
                EXPECT_TRUE(type.insert(n).second) << line;
                EXPECT_TRUE(t == "gauge" || t == "counter") << line;
                // Counters end in _total, nothing else does.
                EXPECT_EQ(t == "counter", n.size() > 6 && n.substr(n.size() - 6) == "_total")
                    << line;
                continue;
            }
            std::smatch m;
            ASSERT_TRUE(std::regex_match(line, m, sample)) << line;
            EXPECT_EQ(m[1].str(), current) << "sample outside its family: " << line;
            EXPECT_TRUE(type.count(current)) << line;
        }
        // Every HELP has a TYPE and every TYPE a HELP.
        EXPECT_EQ(help, type);
    }
}

TEST(MetricsTest, OnBatteryWithAPendingShutdown) {
    auto m = Samples(MetricsText(OnBattery(), "1.0.0"));
    // Derived values: on_battery_seconds is 1700000100 - 1700000000 = 100, charge 97 becomes 0.97,
    // and 630 / 1400 gives the load ratio 0.45. Reason 1 shows as "autonomy". Event counts appear
    // for every kind, 0 where none was counted.
    const std::pair<const char*, const char*> expected[] = {
        {"corvantix_build_info{version=\"1.0.0\"}", "1"},
        {"corvantix_ups_link_up", "1"},
        {"corvantix_ups_on_battery", "1"},
        {"corvantix_ups_on_battery_seconds", "100"},
        {"corvantix_shutdown_pending", "1"},
        {"corvantix_shutdown_reason{reason=\"autonomy\"}", "1"},
        {"corvantix_shutdown_reason{reason=\"lowBattery\"}", "0"},
        {"corvantix_shutdown_remaining_seconds", "240"},
        {"corvantix_events_total{kind=\"mainsLost\"}", "2"},
        {"corvantix_events_total{kind=\"shutdown\"}", "1"},
        {"corvantix_events_total{kind=\"linkLost\"}", "0"},
        {"corvantix_events_total{kind=\"clientRefused\"}", "0"},
        {"corvantix_ups_input_volts", "0"},
        {"corvantix_ups_output_volts", "219.5"},
        {"corvantix_ups_output_amperes", "3.2"},
        {"corvantix_ups_output_frequency_hertz", "60"},
        {"corvantix_ups_battery_charge_ratio", "0.97"},
        {"corvantix_ups_load_ratio", "0.45"},
        {"corvantix_ups_temperature_celsius", "31.5"},
        {"corvantix_ups_rated_voltamperes", "1400"},
        {"corvantix_ups_power_off_timer_seconds", "3600"},
        {"corvantix_ups_status_bit{bit=\"inputAbsent\"}", "1"},
        {"corvantix_ups_status_bit{bit=\"outputOff\"}", "0"},
        {"corvantix_ups_fault_bit{bit=\"faultBit2\"}", "1"},
        {"corvantix_ups_fault_bit{bit=\"faultBit0\"}", "0"},
        // Quote, backslash and a code page 1252 letter, escaped and in UTF-8.
        {"corvantix_ups_info{model=\"T1 \\\"1400\\\"\\\\\xC3\xA9\",family=\"1\",submodel=\"1\","
         "firmware=\"2.5\"}",
         "1"},
    };
    for (const auto& e : expected) {
        auto it = m.find(e.first);
        ASSERT_NE(it, m.end()) << e.first;
        EXPECT_EQ(it->second, e.second) << e.first;
    }
    // No timer that runs nothing.
    EXPECT_FALSE(m.count("corvantix_ups_power_on_timer_seconds"));
    EXPECT_FALSE(m.count("corvantix_ups_shutdown_countdown_seconds"));
}

TEST(MetricsTest, WithoutTheUpsOnlyTheServiceSpeaks) {
    // The snapshot still claims onBattery and holds every reading; only the link flag changes.
    StatusSnapshot s = OnBattery();
    s.link = false; // the driver still holds its last values
    auto m = Samples(MetricsText(s, "1.0.0"));
    EXPECT_EQ(m["corvantix_ups_link_up"], "0");
    EXPECT_EQ(m["corvantix_ups_on_battery"], "0");
    EXPECT_EQ(m["corvantix_ups_driver_running"], "1");
    EXPECT_EQ(m["corvantix_shutdown_pending"], "1");
    EXPECT_EQ(m["corvantix_events_total{kind=\"mainsLost\"}"], "2");
    // With the link down, the only corvantix_ups_ samples left are link_up, on_battery and
    // driver_running; the shutdown and event samples of the service stay.
    for (const auto& kv : m)
        EXPECT_EQ(kv.first.find("corvantix_ups_", 0) == 0 && kv.first != "corvantix_ups_link_up" &&
                      kv.first != "corvantix_ups_on_battery" &&
                      kv.first != "corvantix_ups_driver_running",
                  false)
            << "stale value exported: " << kv.first;
    // Garbage from the line still makes a valid sample.
    s = OnBattery();
    // An infinite temperature is written "+Inf", and a rated power of zero gives a load ratio of
    // NaN, so both lines remain valid samples.
    s.state.temperature = std::numeric_limits<float>::infinity();
    s.state.ratedPower = 0.0f;
    m = Samples(MetricsText(s, "1.0.0"));
    EXPECT_EQ(m["corvantix_ups_temperature_celsius"], "+Inf");
    EXPECT_EQ(m["corvantix_ups_load_ratio"], "NaN");
}

TEST(MetricsTest, BoardCountsLoggedEventsByKind) {
    StatusBoard board;
    // OnBattery carries counts of 2 and 1, yet the board's state shows only what CountEvent added:
    // two 3s, one 4, and 0 for code 6.
    board.Post(OnBattery()); // the loop's snapshot carries no counts of its own
    for (int code : {3, 4, 3, 0, 15, -1})
        board.CountEvent(code);
    StatusSnapshot s = board.State();
    EXPECT_EQ(s.eventCounts[3], 2u);
    EXPECT_EQ(s.eventCounts[4], 1u);
    EXPECT_EQ(s.eventCounts[6], 0u);
    // Posting a fresh snapshot replaces the status but keeps the counts the board collected.
    board.Post(StatusSnapshot{});
    EXPECT_EQ(board.State().eventCounts[3], 2u) << "a new snapshot keeps the counts";
}

class MetricsRouteTest : public ScratchTest {};

TEST_F(MetricsRouteTest, ServedUnderThePagesAccessRules) {
    struct Source : StatusSource {
        StatusSnapshot State() override { return OnBattery(); }
        ScheduleSnapshot Schedule() override { return {}; }
    } source;
    WebLang lang;
    lang.LoadBuiltIn();
    // Builds a GET /metrics with the given Host and, if auth is not empty, an Authorization
    // header, then parses it into a request.
    auto request = [](const std::string& host, const std::string& auth) {
        HttpRequestParser p;
        std::string raw = "GET /metrics HTTP/1.1\r\nHost: " + host + "\r\n" +
                          (auth.empty() ? "" : "Authorization: " + auth + "\r\n") + "\r\n";
        EXPECT_EQ(p.Feed(raw.data(), raw.size()), HttpRequestParser::Result::Complete);
        return p.Request();
    };
    WebApp open(source, lang, WebAppOptions{Path(), ""});
    HttpResponse r = open.Handle(request("127.0.0.1:5211", ""));
    EXPECT_EQ(r.status, 200);
    EXPECT_EQ(r.contentType, kMetricsContentType);
    EXPECT_NE(r.body.find("corvantix_ups_on_battery 1\n"), std::string::npos);
    EXPECT_EQ(open.Handle(request("evil.example:5211", "")).status, 403);

    WebApp keyed(source, lang, WebAppOptions{Path(), "s3cret:key"});
    EXPECT_EQ(keyed.Handle(request("10.0.0.5:5211", "")).status, 401);
    EXPECT_EQ(keyed.Handle(request("10.0.0.5:5211", "Basic dXNlcjpzM2NyZXQ6a2V5")).status, 200);
}

// The example alerting rules of docs/interop.md name only families the
// service exports.
TEST(MetricsTest, DocumentedRulesUseExportedNames) {
    // Skipped when the source directory is not given. The section runs from its heading to the
    // next "### " heading, or to the end of the document when none follows, because substr clips
    // the npos length.
    const char* root = std::getenv("CVX_SOURCE_DIR");
    if (!root) GTEST_SKIP() << "CVX_SOURCE_DIR not set";
    std::ifstream in(std::string(root) + "/docs/interop.md");
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t start = doc.find("### Example alerting rules");
    ASSERT_NE(start, std::string::npos);
    std::string rules = doc.substr(start, doc.find("\n### ", start + 1) - start);
    const std::string text = MetricsText(OnBattery(), "1.0.0");
    const std::regex name("corvantix_[a-z_]+");
    int seen = 0;
    // Every corvantix_ name in the section must have a TYPE line in the text; seen checks that the
    // section named at least one.
    for (std::sregex_iterator it(rules.begin(), rules.end(), name), end; it != end; ++it, ++seen)
        EXPECT_NE(text.find("# TYPE " + it->str() + " "), std::string::npos) << it->str();
    EXPECT_GT(seen, 0);
}

#ifndef _WIN32
// The output of a shell command, and its exit status.
std::string Shell(const std::string& cmd, int& status) {
    // Reads the command's whole output until EOF. status gets pclose's result, which is 0 only
    // when the command exits with 0; if popen fails, the output is empty and status keeps its old
    // value.
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[256];
    while (size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    status = pclose(p);
    return out;
}

// promtool's linter over the text of a UPS on battery, of one without a
// link, and of a service without a driver (installed by scripts/setup; the
// host preset passes its path).
TEST_F(MetricsRouteTest, PromtoolAcceptsTheText) {
    const char* promtool = std::getenv("CVX_PROMTOOL");
    // Skipped when the variable is unset or empty.
    if (!promtool || !*promtool) GTEST_SKIP() << "promtool not found";
    StatusSnapshot noLink = OnBattery();
    noLink.link = false;
    int i = 0;
    // The three snapshots cover a UPS on battery, the same UPS with its link down, and a default
    // snapshot.
    for (const StatusSnapshot& s : {OnBattery(), noLink, StatusSnapshot{}}) {
        std::string file = Write("metrics" + std::to_string(i++) + ".txt", MetricsText(s, "1.0.0"));
        // The file goes to promtool on standard input, and stderr is merged, so any finding shows
        // up in out.
        std::string cmd = std::string(promtool) + " check metrics < '" + file + "' 2>&1";
        int status = -1;
        std::string out = Shell(cmd, status);
        EXPECT_EQ(status, 0) << out;
        // i was already incremented in Write, so the message numbers the snapshots from 1.
        EXPECT_EQ(out, "") << "promtool's findings for snapshot " << i;
    }
    // And the example alerting rules of docs/interop.md are valid rules.
    const char* root = std::getenv("CVX_SOURCE_DIR");
    // Unlike the earlier test, a missing source directory fails here once promtool is present.
    ASSERT_TRUE(root);
    std::ifstream in(std::string(root) + "/docs/interop.md");
    std::string doc((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The rules are the first yaml code block after the heading; adding 8 skips the eight
    // characters of the opening "```yaml\n" line, and the block ends at the next fence.
    size_t start = doc.find("```yaml\n", doc.find("### Example alerting rules"));
    ASSERT_NE(start, std::string::npos);
    start += 8;
    std::string file = Write("rules.yml", doc.substr(start, doc.find("```", start) - start));
    std::string cmd = std::string(promtool) + " check rules '" + file + "' 2>&1";
    int status = -1;
    std::string out = Shell(cmd, status);
    EXPECT_EQ(status, 0) << out;
}
#endif
