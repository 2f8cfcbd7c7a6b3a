// The request parser: what it accepts, what it refuses with which status,
// and that the answer does not depend on how the bytes are split.
#include "service/web/HttpMessage.h"

#include <gtest/gtest.h>

namespace {

// One request text and the outcome expected whatever the piece size.
struct Case {
    const char* name;
    std::string raw;
    int status; // 0: complete, -1: needs more, else the error status
};

// Feeds raw in pieces of the given size until the parser leaves NeedMore or the input runs out, so
// bytes after a final answer are never fed. Returns 0 for Complete, -1 for NeedMore and the
// parser's error status otherwise. With a piece size of raw.size() + 1, the whole text goes in one
// call.
int Outcome(HttpRequestParser& p, const std::string& raw, size_t piece) {
    HttpRequestParser::Result r = HttpRequestParser::Result::NeedMore;
    for (size_t i = 0; i < raw.size() && r == HttpRequestParser::Result::NeedMore; i += piece)
        r = p.Feed(raw.data() + i, std::min(piece, raw.size() - i));
    if (r == HttpRequestParser::Result::Complete) return 0;
    if (r == HttpRequestParser::Result::NeedMore) return -1;
    return p.ErrorStatus();
}

// Accepted requests give 0, incomplete ones -1, and each refusal its status: 400 for malformed
// syntax, 413 for a body over the limit, 501 for chunked bodies, 505 for other versions, 414 for a
// long request line and 431 for a large or crowded header block. The two 414 cases show the line
// limit applies before the line is finished.
std::vector<Case> Cases() {
    const std::string host = "Host: 127.0.0.1\r\n";
    // The body cases show that 5 bytes are read and dropped while a Content-Length of 1025 is
    // refused before any body arrives, as is a length far beyond any integer type.
    return {
        {"plain GET", "GET / HTTP/1.1\r\n" + host + "\r\n", 0},
        {"LF line ends", "GET /api/state HTTP/1.1\nHost: x\n\n", 0},
        {"HTTP/1.0 without Host", "GET / HTTP/1.0\r\n\r\n", 0},
        {"leading empty line", "\r\nGET / HTTP/1.1\r\n" + host + "\r\n", 0},
        {"small body read and dropped",
         "POST /x HTTP/1.1\r\n" + host + "Content-Length: 5\r\n\r\nhello", 0},
        {"headers not finished", "GET / HTTP/1.1\r\n" + host, -1},
        {"body not finished", "POST / HTTP/1.1\r\n" + host + "Content-Length: 9\r\n\r\nabc", -1},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", 400},
        {"two Hosts", "GET / HTTP/1.1\r\n" + host + host + "\r\n", 400},
        {"no version", "GET /\r\n\r\n", 400},
        {"extra field", "GET / HTTP/1.1 x\r\n" + host + "\r\n", 400},
        {"absolute target", "GET http://a/ HTTP/1.1\r\n" + host + "\r\n", 400},
        {"bad escape", "GET /a%zz HTTP/1.1\r\n" + host + "\r\n", 400},
        {"cut escape", "GET /a%4 HTTP/1.1\r\n" + host + "\r\n", 400},
        {"escaped NUL", "GET /a%00b HTTP/1.1\r\n" + host + "\r\n", 400},
        {"NUL byte", std::string("GET /\0 HTTP/1.1\r\n", 17) + host + "\r\n", 400},
        {"space before colon", "GET / HTTP/1.1\r\n" + host + "Accept : x\r\n\r\n", 400},
        {"folded header", "GET / HTTP/1.1\r\n" + host + "A: b\r\n c\r\n\r\n", 400},
        {"control char in value", "GET / HTTP/1.1\r\n" + host + "A: b\x01\r\n\r\n", 400},
        {"bad length", "GET / HTTP/1.1\r\n" + host + "Content-Length: 1x\r\n\r\n", 400},
        {"negative length", "GET / HTTP/1.1\r\n" + host + "Content-Length: -1\r\n\r\n", 400},
        {"conflicting lengths",
         "GET / HTTP/1.1\r\n" + host + "Content-Length: 1\r\nContent-Length: 2\r\n\r\n", 400},
        {"body too large", "POST / HTTP/1.1\r\n" + host + "Content-Length: 1025\r\n\r\n", 413},
        {"absurd length",
         "POST / HTTP/1.1\r\n" + host + "Content-Length: 99999999999999999999999\r\n\r\n", 413},
        {"chunked body", "POST / HTTP/1.1\r\n" + host + "Transfer-Encoding: chunked\r\n\r\n", 501},
        {"HTTP/2", "GET / HTTP/2.0\r\n" + host + "\r\n", 505},
        {"request line too long", "GET /" + std::string(3000, 'a') + " HTTP/1.1\r\n", 414},
        {"request line too long, unfinished", "GET /" + std::string(2100, 'a'), 414},
        {"header block too large", "GET / HTTP/1.1\r\n" + host + "X: " + std::string(9000, 'v'),
         431},
        {"too many headers",
         "GET / HTTP/1.1\r\n" +
             [] {
                 // Sixty header lines of a few bytes each, about 500 bytes in all, far below the
                 // 9000-byte value of the size case, so this refusal comes from the number of
                 // headers.
                 std::string h;
                 for (int i = 0; i < 60; ++i)
                     h += "X" + std::to_string(i) + ": 1\r\n";
                 return h;
             }() +
             "\r\n",
         431},
    };
}

} // namespace

// Each piece size gets its own parser, since a parser keeps its state between calls to Feed.
TEST(HttpRequestParser, AcceptsAndRefusesAsTheLimitsSay) {
    for (const Case& c : Cases()) {
        // Whole, in 7-byte pieces and byte by byte: the same outcome.
        for (size_t piece : {c.raw.size() + 1, size_t(7), size_t(1)}) {
            HttpRequestParser p;
            EXPECT_EQ(Outcome(p, c.raw, piece), c.status) << c.name << ", pieces of " << piece;
        }
    }
}

// The path is percent-decoded (%65 becomes a letter). In the query, '+' becomes a space and %26 an
// '&' inside a value, a repeated name keeps its last value, and a name without '=' maps to an
// empty string. Header lookup ignores case, and values lose their surrounding spaces.
TEST(HttpRequestParser, SplitsPathAndDecodesTheQuery) {
    HttpRequestParser p;
    std::string raw = "GET /api/ev%65nts?limit=5&x=a+b%26c&limit=7&flag HTTP/1.1\r\n"
                      "Host: localhost:5211\r\nX-Mixed-Case:  padded value \r\n\r\n";
    ASSERT_EQ(Outcome(p, raw, raw.size()), 0);
    const HttpRequest& r = p.Request();
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/api/events");
    EXPECT_EQ(r.query.at("limit"), "7"); // the last of a repeated name
    EXPECT_EQ(r.query.at("x"), "a b&c");
    EXPECT_EQ(r.query.at("flag"), "");
    EXPECT_EQ(r.Header("x-mixed-case"), "padded value");
    EXPECT_EQ(r.Header("host"), "localhost:5211");
}

// Once a request is complete, the rest of the input and later Feed calls change nothing: Feed
// keeps answering Complete and the parsed request stays as it was.
TEST(HttpRequestParser, IgnoresBytesAfterTheRequest) {
    HttpRequestParser p;
    std::string raw = "GET /a HTTP/1.1\r\nHost: x\r\n\r\nGARBAGE\r\n\r\n";
    EXPECT_EQ(Outcome(p, raw, raw.size()), 0);
    EXPECT_EQ(p.Feed("more", 4), HttpRequestParser::Result::Complete);
    EXPECT_EQ(p.Request().path, "/a");
}

// A default response starts with a 200 status line, states the body length and closes the
// connection, and ends with the body. With headOnly it keeps the same Content-Length but ends at
// the blank line after the headers.
TEST(HttpResponse, SerializesLengthAndHeadAnswers) {
    HttpResponse r;
    r.body = "{\"a\":1}";
    r.contentType = "application/json";
    std::string s = r.Serialize();
    EXPECT_EQ(s.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(s.find("Content-Length: 7\r\n"), std::string::npos);
    EXPECT_NE(s.find("Connection: close\r\n"), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 7), r.body);
    r.headOnly = true;
    s = r.Serialize();
    EXPECT_NE(s.find("Content-Length: 7\r\n"), std::string::npos);
    EXPECT_EQ(s.substr(s.size() - 4), "\r\n\r\n");
}
