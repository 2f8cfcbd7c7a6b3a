// What the page's server answers: routes, methods, query checks, access with
// and without the shared key, and the JSON built from the state and from
// log files written the way the service writes them.
#include "service/web/JsonText.h"
#include "service/web/StatusBoard.h"
#include "service/web/StatusJson.h"
#include "service/web/StatusPage.h"
#include "service/web/WebApp.h"
#include "support/log/LogClass.h"
#include "tests/common/ScratchTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

namespace {

class FixedSource : public StatusSource {
public:
    StatusSnapshot state;
    ScheduleSnapshot schedule;
    StatusSnapshot State() override { return state; }
    ScheduleSnapshot Schedule() override { return schedule; }
};

HttpRequest Request(const std::string& method, const std::string& target,
                    const std::string& host = "127.0.0.1:5211") {
    HttpRequestParser p;
    std::string raw = method + " " + target + " HTTP/1.1\r\nHost: " + host + "\r\n\r\n";
    EXPECT_EQ(p.Feed(raw.data(), raw.size()), HttpRequestParser::Result::Complete) << raw;
    return p.Request();
}

void AddEvent(LogClass& log, int32_t t, int code, int value, const char* text) {
    EventPayload p{};
    p.code = code;
    p.value = value;
    std::strncpy(p.text, text, sizeof p.text - 1);
    ASSERT_TRUE(log.AddRecord(t, &p, sizeof p));
}

void AddHistory(LogClass& log, int32_t t, float vin, float charge) {
    HistoryPayload p{vin, 220.0f, 40.0f, charge, 30.0f, 3600};
    ASSERT_TRUE(log.AddRecord(t, &p, sizeof p));
}

class WebAppTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        lang.LoadBuiltIn();
    }
    HttpResponse Get(const std::string& target, const std::string& password = "",
                     const std::string& auth = "", const std::string& method = "GET") {
        WebApp app(source, lang, WebAppOptions{root_.string(), password});
        HttpRequest r = Request(method, target);
        if (!auth.empty()) r.headers["authorization"] = auth;
        return app.Handle(r);
    }
    FixedSource source;
    WebLang lang;
};

} // namespace

TEST_F(WebAppTest, RoutesMethodsAndQueries) {
    struct {
        const char* method;
        const char* target;
        int status;
        const char* type; // start of the content type
    } cases[] = {
        {"GET", "/", 200, "text/html"},
        {"GET", "/index.html", 200, "text/html"},
        {"GET", "/app.js", 200, "text/javascript"},
        {"GET", "/uPlot.iife.min.js", 200, "text/javascript"},
        {"GET", "/style.css", 200, "text/css"},
        {"HEAD", "/api/state", 200, "application/json"},
        {"GET", "/api/state", 200, "application/json"},
        {"GET", "/api/schedule", 200, "application/json"},
        {"GET", "/api/events", 200, "application/json"},
        {"GET", "/api/events?limit=1000", 200, "application/json"},
        {"GET", "/api/history?range=month&from=0&to=2000000000", 200, "application/json"},
        {"GET", "/api/lang?lang=2", 200, "application/json"},
        {"GET", "/lang/01-en.lng", 404, "text/plain"}, // built in for the server only
        {"GET", "/api/nothing", 404, "text/plain"},
        {"GET", "/../etc/passwd", 404, "text/plain"},
        {"POST", "/api/state", 405, "text/plain"},
        {"DELETE", "/", 405, "text/plain"},
        {"POST", "/nothing", 404, "text/plain"},
        {"GET", "/api/events?limit=0", 400, "text/plain"},
        {"GET", "/api/events?limit=1001", 400, "text/plain"},
        {"GET", "/api/events?limit=5x", 400, "text/plain"},
        {"GET", "/api/events?limit=", 400, "text/plain"},
        {"GET", "/api/history?range=week", 400, "text/plain"},
        {"GET", "/api/history?from=abc", 400, "text/plain"},
        {"GET", "/api/history?from=5000000000", 400, "text/plain"},
        {"GET", "/api/history?from=10&to=5", 400, "text/plain"},
        {"GET", "/api/lang?lang=-1", 400, "text/plain"},
    };
    for (const auto& c : cases) {
        HttpResponse r = Get(c.target, "", "", c.method);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target;
        EXPECT_EQ(r.contentType.rfind(c.type, 0), 0u) << c.method << " " << c.target;
        if (c.status == 405) {
            ASSERT_EQ(r.headers.size(), 1u);
            EXPECT_EQ(r.headers[0].first, "Allow");
        }
        EXPECT_EQ(r.headOnly, std::string(c.method) == "HEAD");
    }
}

TEST_F(WebAppTest, LoopbackAnswersOnlyToLoopbackHostNames) {
    WebApp app(source, lang, WebAppOptions{root_.string(), ""});
    for (const char* host : {"127.0.0.1:5211", "localhost", "localhost:80", "[::1]:5211"})
        EXPECT_EQ(app.Handle(Request("GET", "/api/state", host)).status, 200) << host;
    // A name of an outside site that resolves to 127.0.0.1 (DNS rebinding).
    // An empty name or a port that is no number is no loopback name either.
    for (const char* host : {"evil.example:5211", "127.0.0.1.evil.example", "localhost.evil",
                             ":evil.example", "localhost:evil", ":", "localhost:", "[::1]evil",
                             "[::1", "127.0.0.1:80:81", "localhost:123456"})
        EXPECT_EQ(app.Handle(Request("GET", "/api/state", host)).status, 403) << host;
    // HTTP/1.0 without Host is let in; with an empty Host it is not.
    for (const auto& c :
         {std::make_pair(std::string("GET /api/state HTTP/1.0\r\n\r\n"), 200),
          std::make_pair(std::string("GET /api/state HTTP/1.0\r\nHost:\r\n\r\n"), 403)}) {
        HttpRequestParser p;
        ASSERT_EQ(p.Feed(c.first.data(), c.first.size()), HttpRequestParser::Result::Complete);
        EXPECT_EQ(app.Handle(p.Request()).status, c.second) << c.first;
    }
}

TEST_F(WebAppTest, WithAPasswordEveryRequestNeedsTheSharedKey) {
    const std::string key = "s3cret:key";
    struct {
        const char* auth;
        int status;
    } cases[] = {
        {"", 401},
        {"Basic dXNlcjpzM2NyZXQ6a2V5", 200},     // user:s3cret:key
        {"Basic OnMzY3JldDprZXk=", 200},         // :s3cret:key
        {"Basic dXNlcjpzM2NyZXQ6a2V6", 401},     // user:s3cret:kez
        {"Basic dXNlcjpzM2NyZXQ6a2V5eA==", 401}, // a longer key
        {"Basic dXNlcjpzM2NyZXQ", 401},          // not base64
        {"Basic czNjcmV0OmtleQ==", 401},         // "s3cret:key" as user name: password "key"
        {"Bearer s3cret:key", 401},
        {"basic dXNlcjpzM2NyZXQ6a2V5", 401},
    };
    for (const auto& c : cases) {
        HttpResponse r = Get("/api/state", key, c.auth);
        EXPECT_EQ(r.status, c.status) << c.auth;
        if (c.status == 401) {
            ASSERT_FALSE(r.headers.empty());
            EXPECT_EQ(r.headers[0].first, "WWW-Authenticate");
            EXPECT_EQ(r.body.find("s3cret"), std::string::npos);
        }
    }
    // The key, not the host name, guards a server on the network.
    WebApp app(source, lang, WebAppOptions{root_.string(), key});
    HttpRequest r = Request("GET", "/", "192.168.1.20:5211");
    r.headers["authorization"] = "Basic dXNlcjpzM2NyZXQ6a2V5";
    EXPECT_EQ(app.Handle(r).status, 200);
}

TEST(WebAccess, Base64AndConstantTimeCompare) {
    struct {
        const char* in;
        bool ok;
        const char* out;
    } cases[] = {
        {"", true, ""},        {"YQ==", true, "a"},   {"YWI=", true, "ab"},
        {"YWJj", true, "abc"}, {"YWJ", false, ""},    {"Y=Jj", false, ""},
        {"YW=j", false, ""},   {"YWJj\n", false, ""}, {"YW Jj", false, ""},
    };
    for (const auto& c : cases) {
        std::string out;
        EXPECT_EQ(Base64Decode(c.in, out), c.ok) << c.in;
        if (c.ok) {
            EXPECT_EQ(out, c.out) << c.in;
        }
    }
    EXPECT_TRUE(ConstantTimeEquals("key", "key"));
    EXPECT_FALSE(ConstantTimeEquals("key", "kez"));
    EXPECT_FALSE(ConstantTimeEquals("key", "key2"));
    EXPECT_FALSE(ConstantTimeEquals("", "key"));
    EXPECT_FALSE(ConstantTimeEquals("key", ""));
    EXPECT_TRUE(ConstantTimeEquals("", ""));
}

TEST(WebAccess, OnlyLoopbackAddressesGoWithoutAKey) {
    struct {
        const char* address;
        bool loopback;
    } cases[] = {
        {"127.0.0.1", true}, {"127.1.2.3", true},    {"0.0.0.0", false},     {"192.168.0.1", false},
        {"127.0.0", false},  {"127.0.0.1.5", false}, {"127.0.0.256", false}, {"127.0.0.x", false},
        {"", false},         {"1127.0.0.1", false},  {"localhost", false},   {"127..0.1", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsLoopbackAddress(c.address), c.loopback) << c.address;

    FixedSource source;
    StatusPage page(source);
    std::string error;
    StatusPageOptions o;
    o.address = "0.0.0.0";
    o.port = 0;
    EXPECT_FALSE(page.Start(o, &error));
    EXPECT_NE(error.find("shared key"), std::string::npos) << error;
}

TEST(StatusJsonTest, StateCarriesUnitsBitNamesAndSafeText) {
    StatusSnapshot s;
    s.time = 1700000000;
    s.haveUps = s.link = s.onBattery = true;
    s.onBatterySince = 1699999990;
    s.shutdownReason = 2;
    s.shutdownLeft = 45;
    s.state.inputVoltage = 0;
    s.state.outputVoltage = 219.96f;
    s.state.batteryCharge = std::numeric_limits<float>::quiet_NaN();
    s.state.temperature = std::numeric_limits<float>::infinity();
    s.state.shutdownCountdown = -1;
    s.state.powerOnTimer = 120;
    s.state.powerOffTimer = -1;
    // 30 bytes without a NUL, with a quote, a backslash and a 1252 e-acute.
    std::memcpy(s.state.modelName,
                "A\"B\\C\xE9"
                "DEFGHIJKLMNOPQRSTUVWXYZ0",
                30);
    s.statusBits = StatusBit::linkUp | StatusBit::inputAbsent | (1u << 25);
    s.faultBits = 0x0081;
    std::string j = StateJson(s);
    for (const char* part :
         {"\"onBattery\":true", "\"onBatterySince\":1699999990",
          "\"shutdown\":{\"reason\":\"lowBattery\",\"left\":45}",
          "\"name\":\"A\\\"B\\\\C\xC3\xA9"
          "DEFGHIJKLMNOPQRSTUVWXYZ0\"",
          "\"outputVoltage\":{\"value\":220,\"unit\":\"V\"}",
          "\"inputVoltage\":{\"value\":0,\"unit\":\"V\"}",
          "\"batteryCharge\":{\"value\":null,\"unit\":\"%\"}",
          "\"temperature\":{\"value\":null,\"unit\":\"C\"}", "\"shutdownCountdown\":null",
          "\"load\":{\"value\":null,\"unit\":\"%\"}", "\"powerOnTimer\":120",
          "\"status\":[\"linkUp\",\"inputAbsent\",\"bit25\"]",
          "\"faults\":[\"faultBit0\",\"faultBit7\"]", "\"faultWord\":129"})
        EXPECT_NE(j.find(part), std::string::npos) << part << "\n" << j;
    EXPECT_NE(StateJson(StatusSnapshot{}).find("\"shutdown\":null"), std::string::npos);
    s.state.ratedPower = 1400;
    s.state.outputPower = 350;
    EXPECT_NE(StateJson(s).find("\"load\":{\"value\":25,\"unit\":\"%\"}"), std::string::npos);
}

TEST(StatusJsonTest, TextIsValidUtf8AndNeverClosesAScript) {
    EXPECT_EQ(JsonString(std::string("\x80\x81\x9F\xFF", 4)),
              "\"\xE2\x82\xAC\xEF\xBF\xBD\xC5\xB8\xC3\xBF\"");
    EXPECT_EQ(JsonString("</script>\n\x01"), "\"\\u003c/script>\\n\\u0001\"");
    EXPECT_EQ(JsonNumber(-0.001, 1), "0");
    EXPECT_EQ(JsonNumber(12.50, 2), "12.5");
    EXPECT_EQ(JsonNumber(-std::numeric_limits<double>::infinity()), "null");
}

TEST_F(WebAppTest, EventsNewestFirstWithinTheLimit) {
    LogClass log;
    log.SetFileName(Path("logevt.qvl"));
    AddEvent(log, 1000, 3, 0, "");
    AddEvent(log, 1010, 6, 1, "clients told");
    AddEvent(log, 1020, 7, 1, "");
    AddEvent(log, 1030, 4, 0, "");
    HttpResponse r = Get("/api/events?limit=3");
    ASSERT_EQ(r.status, 200);
    EXPECT_EQ(r.body, "{\"total\":4,\"events\":["
                      "{\"t\":1030,\"code\":4,\"kind\":\"mainsBack\",\"value\":0,\"text\":\"\"},"
                      "{\"t\":1020,\"code\":7,\"kind\":\"shutdownCancelled\",\"value\":1,"
                      "\"reason\":\"autonomy\",\"text\":\"\"},"
                      "{\"t\":1010,\"code\":6,\"kind\":\"shutdown\",\"value\":1,"
                      "\"reason\":\"autonomy\",\"text\":\"clients told\"}]}");
}

TEST_F(WebAppTest, EventTextWithoutNulStaysInsideItsRecord) {
    LogClass log;
    log.SetFileName(Path("logevt.qvl"));
    EventPayload p;
    std::memset(&p, 'x', sizeof p);
    p.code = 99;
    p.value = 0;
    ASSERT_TRUE(log.AddRecord(5, &p, sizeof p));
    HttpResponse r = Get("/api/events");
    EXPECT_NE(r.body.find("\"kind\":\"unknown\""), std::string::npos);
    EXPECT_NE(r.body.find("\"text\":\"" + std::string(55, 'x') + "\"}"), std::string::npos)
        << r.body;
}

TEST_F(WebAppTest, MissingOrDamagedLogsReadAsEmpty) {
    EXPECT_EQ(Get("/api/events").body, "{\"total\":0,\"events\":[]}");
    Write("logevt.qvl", std::string(67, 'z')); // not a whole record
    EXPECT_EQ(Get("/api/events").body, "{\"total\":0,\"events\":[]}");
    Write("logdia.qvl", std::string(29, 'z'));
    HttpResponse r = Get("/api/history?range=day");
    EXPECT_NE(r.body.find("\"t\":[],\"inputVoltage\":[]"), std::string::npos) << r.body;
}

TEST_F(WebAppTest, HistoryInColumnsWithinTheRangeInTimeOrder) {
    LogClass log;
    log.SetFileName(Path("loghora.qvl"));
    AddHistory(log, 3600, 220.0f, 100.0f);
    AddHistory(log, 7200, 118.26f, 90.5f);
    AddHistory(log, 14400, 221.0f, 80.0f);
    AddHistory(log, 10800, 219.0f, 85.0f); // the clock was set back
    HttpResponse r = Get("/api/history?range=hour&from=7200&to=14399");
    EXPECT_EQ(r.body, "{\"range\":\"hour\",\"from\":7200,\"to\":14399,\"t\":[7200,10800],"
                      "\"inputVoltage\":[118.3,219],\"outputVoltage\":[220,220],"
                      "\"load\":[40,40],\"charge\":[90.5,85],\"temperature\":[30,30],"
                      "\"samples\":[3600,3600]}");
    // A restart within a period left two records of it: one point, weighted.
    LogClass days;
    days.SetFileName(Path("logdia.qvl"));
    HistoryPayload a{200.0f, 220.0f, 10.0f, 100.0f, 20.0f, 3};
    HistoryPayload b{220.0f, 220.0f, 50.0f, 60.0f, 40.0f, 1};
    ASSERT_TRUE(days.AddRecord(86400, &a, sizeof a));
    ASSERT_TRUE(days.AddRecord(86400, &b, sizeof b));
    EXPECT_EQ(Get("/api/history?range=day").body,
              "{\"range\":\"day\",\"from\":-2147483648,\"to\":2147483647,\"t\":[86400],"
              "\"inputVoltage\":[205],\"outputVoltage\":[220],\"load\":[20],\"charge\":[90],"
              "\"temperature\":[25],\"samples\":[4]}");
    // The other ranges read their own files.
    EXPECT_NE(Get("/api/history?range=month").body.find("\"t\":[]"), std::string::npos);
}

TEST(WebLangTest, EveryLanguageHasEveryPageString) {
    WebLang lang;
    ASSERT_EQ(lang.LoadBuiltIn(), 3);
    for (int i = 0; i < 3; ++i) {
        std::string j = lang.Json(i);
        for (int id = 1500; id <= 1566; ++id)
            EXPECT_NE(j.find("\"" + std::to_string(id) + "\":\""), std::string::npos)
                << "language " << i << " id " << id;
        EXPECT_EQ(j.find("\"900\""), std::string::npos); // only the page's range
    }
    EXPECT_NE(lang.Json(0).find("Portugu\xC3\xAAs"), std::string::npos);
    EXPECT_EQ(lang.Json(7), lang.Json(0));
    WebLang none;
    EXPECT_EQ(none.Load({{"01-en.lng", "no description here\r\n1500=x\r\n"}}), 0);
    EXPECT_EQ(none.Json(0), "{\"lang\":0,\"languages\":[],\"strings\":{}}");
}

TEST(StatusBoardTest, ReadersNeverSeeAHalfPostedSnapshot) {
    StatusBoard board;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, reads{0};
    std::vector<std::thread> readers;
    for (int r = 0; r < 3; ++r)
        readers.emplace_back([&] {
            while (!done) {
                StatusSnapshot s = board.State();
                if (s.state.batteryCharge != s.state.temperature ||
                    s.time != static_cast<int32_t>(s.state.inputVoltage))
                    ++torn;
                ++reads;
            }
        });
    // The writer starts once the readers run, so the two overlap.
    while (reads < 3)
        std::this_thread::yield();
    for (int i = 1; i <= 20000; ++i) {
        StatusSnapshot s;
        s.time = i;
        s.state.inputVoltage = static_cast<float>(i);
        s.state.batteryCharge = s.state.temperature = static_cast<float>(i % 101);
        board.Post(s);
    }
    done = true;
    for (auto& t : readers)
        t.join();
    EXPECT_EQ(torn, 0);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(board.State().time, 20000);
}
