// Fuzz target: the status page's HTTP request parser.
//
// The input is a request as it arrives from a browser or an attacker, cut
// into pieces of varying size (the first byte sets their size). Properties:
// once the parser answered Complete or Error it keeps that answer; the
// same bytes in one piece give the same answer; an error carries one of
// the statuses the server knows; a complete request stays within the
// parser's limits, its path is decoded from its target and HTTP/1.1 has a
// Host.
#include "fuzz/FuzzSupport.h"
#include "service/web/HttpMessage.h"

#include <cstddef>
#include <cstdint>
#include <string>

using Result = HttpRequestParser::Result;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const unsigned cut = data[0] % 31 + 1;
    const char* bytes = reinterpret_cast<const char*>(data) + 1;
    --size;

    HttpRequestParser pieces;
    Result r = Result::NeedMore;
    for (size_t at = 0; at < size; at += cut) {
        const size_t n = size - at < cut ? size - at : cut;
        const Result next = pieces.Feed(bytes + at, n);
        if (r != Result::NeedMore) FUZZ_CHECK(next == r);
        r = next;
    }
    HttpRequestParser whole;
    const Result once = whole.Feed(bytes, size);
    FUZZ_CHECK(once == r);
    if (r == Result::Error) {
        const int s = pieces.ErrorStatus();
        FUZZ_CHECK(s == 400 || s == 413 || s == 414 || s == 431 || s == 501 || s == 505);
        FUZZ_CHECK(whole.ErrorStatus() == s);
    }
    if (r == Result::Complete) {
        const HttpRequest& q = pieces.Request();
        FUZZ_CHECK(q.target.size() < HttpRequestParser::kMaxRequestLine);
        FUZZ_CHECK(q.headers.size() <= HttpRequestParser::kMaxHeaders);
        FUZZ_CHECK(q.minorVersion == 0 || q.minorVersion == 1);
        FUZZ_CHECK(q.minorVersion == 0 || q.headers.count("host") == 1);
        FUZZ_CHECK(!q.method.empty());
        FUZZ_CHECK(q.path.size() <= q.target.size());
        FUZZ_CHECK(q.method == whole.Request().method && q.target == whole.Request().target &&
                   q.headers == whole.Request().headers);
    }
    FUZZ_CHECK(pieces.RequestLineDone() || r == Result::NeedMore);
    return 0;
}
