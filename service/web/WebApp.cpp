/*
 * Answers each parsed request of the status page. Handle checks access through Authorized, lets
 * Route pick an answer, and sets headOnly on every HEAD request, errors included. Route serves
 * either a built-in asset or one of the read-only endpoints, which take their data from the
 * StatusSource, the language table or the logs in the UPS directory. Authorized has two modes,
 * chosen by whether a password is set: a Host-header check for the loopback listener, or HTTP
 * Basic, which uses Base64Decode and ConstantTimeEquals. Query numbers go through QueryInt and
 * ParseInt, so a malformed parameter gets a 400 instead of a silent default.
 */
#include "service/web/WebApp.h"

#include "service/web/Metrics.h"
#include "service/web/StatusJson.h"
#include "service/web/WebAssets.h"

#include <climits>
#include <cstdlib>
#include <cerrno>

namespace {

// Used for every JSON endpoint; "no-store" keeps browsers from showing an old state.
HttpResponse Json(const std::string& body) {
    HttpResponse r;
    r.contentType = "application/json; charset=utf-8";
    r.headers.emplace_back("Cache-Control", "no-store");
    r.body = body;
    return r;
}

// A whole decimal integer within [lo, hi].
bool ParseInt(const std::string& text, long long lo, long long hi, long long& value) {
    // Twenty characters fit the longest long long, "-9223372036854775808"; anything longer can
    // only be out of range.
    if (text.empty() || text.size() > 20) return false;
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text.c_str(), &end, 10);
    // strtoll stops at the first non-digit, so "5x" leaves end on 'x' and fails here; a lone "-"
    // leaves end on '-' and fails too. An overflow sets errno.
    if (errno != 0 || *end != 0 || v < lo || v > hi) return false;
    // strtoll also accepts leading spaces and a '+', so " 5" and "+5" would parse; this loop
    // rejects them and leaves only plain decimal text.
    for (char c : text)
        if (!(c == '-' || (c >= '0' && c <= '9'))) return false;
    value = v;
    return true;
}

// The query value of name, parsed; the default when absent; false when bad.
bool QueryInt(const HttpRequest& req, const char* name, long long lo, long long hi, long long def,
              long long& value) {
    auto it = req.query.find(name);
    // Only an absent name takes the default: "?limit=" is present but empty, so ParseInt rejects
    // it and the caller answers 400.
    if (it == req.query.end()) {
        value = def;
        return true;
    }
    return ParseInt(it->second, lo, hi, value);
}

// The name of a Host value "name[:port]"; empty when the value is not of
// that form (an empty name, a port that is not a number, junk after "]").
std::string HostName(const std::string& host) {
    // Worked cases: "localhost:5211" gives "localhost"; "[::1]:80" and "[::1]" give "[::1]" with
    // the brackets kept, as Authorized compares it; "[::1]x", ":80", "a:" and "a:b:c" give "".
    size_t end = host.find(':');
    if (!host.empty() && host[0] == '[') {
        const size_t close = host.find(']');
        if (close == std::string::npos) return "";
        // After a bracketed name, end is either the end of the value or the character right after
        // ']', and that character must be ':'.
        end = close + 1 == host.size() ? std::string::npos : close + 1;
        if (end != std::string::npos && host[end] != ':') return "";
    }
    if (end == 0) return "";
    if (end != std::string::npos) {
        const std::string port = host.substr(end + 1);
        if (port.empty() || port.size() > 5 ||
            port.find_first_not_of("0123456789") != std::string::npos)
            return "";
    }
    return host.substr(0, end);
}

} // namespace

bool Base64Decode(const std::string& in, std::string& out) {
    out.clear();
    // Padded base64 always comes in groups of four characters; an empty input passes and gives an
    // empty result.
    if (in.size() % 4 != 0) return false;
    unsigned buf = 0;
    int bits = 0;
    size_t pad = 0;
    // Each character adds 6 bits to buf, and a byte is emitted whenever 8 or more are pending.
    // Four characters (24 bits) give three bytes; with "=" only 18 bits arrive, giving two bytes,
    // and with "==" 12 bits give one; the leftover bits are dropped.
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        int v;
        if (c >= 'A' && c <= 'Z')
            v = c - 'A';
        else if (c >= 'a' && c <= 'z')
            v = c - 'a' + 26;
        else if (c >= '0' && c <= '9')
            v = c - '0' + 52;
        else if (c == '+')
            v = 62;
        else if (c == '/')
            v = 63;
        else if (c == '=' && i + 2 >= in.size()) {
            // The '=' test before this only matches in the last two positions, so padding
            // elsewhere falls through to the rejecting else.
            ++pad;
            continue;
        } else
            return false;
        if (pad) return false; // data after padding
        buf = (buf << 6) | static_cast<unsigned>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += static_cast<char>((buf >> bits) & 0xFF);
        }
    }
    return true;
}

bool ConstantTimeEquals(const std::string& a, const std::string& b) {
    // The loop always runs over all of a (the decoded client text) and cycles through ref with the
    // modulo, so the time depends only on a's length. ref falls back to a when b is empty, so the
    // modulo never divides by zero; if a is empty the loop does not run and only the size test
    // decides.
    unsigned diff = a.size() == b.size() ? 0 : 1;
    const std::string& ref = b.empty() ? a : b;
    for (size_t i = 0; i < a.size(); ++i)
        diff |= static_cast<unsigned char>(a[i]) ^ static_cast<unsigned char>(ref[i % ref.size()]);
    return diff == 0;
}

WebApp::WebApp(StatusSource& source, const WebLang& lang, WebAppOptions options)
    : source(source), lang(lang), options(std::move(options)) {}

bool WebApp::Authorized(const HttpRequest& req) const {
    if (options.password.empty()) {
        // HTTP/1.0 clients may omit Host; a loopback listener cannot be
        // reached from elsewhere anyway. A Host that is there names this
        // computer, or the request may come through a rebinding name.
        if (!req.headers.count("host")) return true;
        const std::string host = HostName(req.Header("host"));
        return host == "127.0.0.1" || host == "localhost" || host == "[::1]";
    }
    std::string auth = req.Header("authorization");
    // The scheme must be exactly "Basic " with that case.
    if (auth.size() < 6 || auth.compare(0, 6, "Basic ") != 0) return false;
    std::string decoded;
    if (!Base64Decode(auth.substr(6), decoded)) return false;
    // The user name is everything before the first colon and is ignored; the password is the rest,
    // so it may contain colons itself.
    size_t colon = decoded.find(':');
    if (colon == std::string::npos) return false;
    return ConstantTimeEquals(decoded.substr(colon + 1), options.password);
}

HttpResponse WebApp::Handle(const HttpRequest& req) const {
    HttpResponse r;
    if (!Authorized(req)) {
        if (options.password.empty()) {
            // Without a password the only refusal is a Host header that is not a loopback name.
            r = HttpResponse::Error(403, "this page answers only to 127.0.0.1 and localhost");
        } else {
            // The WWW-Authenticate challenge below makes browsers ask for the password.
            r = HttpResponse::Error(401, "the service's shared key is the password");
            r.headers.emplace_back("WWW-Authenticate",
                                   "Basic realm=\"UPS status\", charset=\"UTF-8\"");
        }
    } else {
        r = Route(req);
    }
    r.headOnly = req.method == "HEAD";
    return r;
}

HttpResponse WebApp::Route(const HttpRequest& req) const {
    const std::string& path = req.path;
    // Any path not in this list is looked up as an asset.
    bool isApi = path == "/api/state" || path == "/api/schedule" || path == "/api/events" ||
                 path == "/api/history" || path == "/api/lang" || path == "/metrics";
    const WebAsset* asset = nullptr;
    if (!isApi) {
        // Names containing another '/' are never looked up, so the built-in "lang/..." assets
        // cannot be fetched here and reach the page only through /api/lang.
        std::string name = path == "/" ? "index.html" : path.substr(1);
        if (name.find('/') == std::string::npos) asset = FindWebAsset(name);
        // An unknown path gets 404 before the method check, so a POST to it also gets 404 rather
        // than 405.
        if (!asset) return HttpResponse::Error(404, "no such page");
    }
    if (req.method != "GET" && req.method != "HEAD") {
        HttpResponse r = HttpResponse::Error(405, "only GET and HEAD");
        r.headers.emplace_back("Allow", "GET, HEAD");
        return r;
    }
    if (asset) {
        HttpResponse r;
        r.contentType = asset->contentType;
        r.body.assign(reinterpret_cast<const char*>(asset->data), asset->size);
        r.headers.emplace_back("Cache-Control", "no-cache");
        // The Content-Security-Policy header is added only to HTML pages.
        if (r.contentType.compare(0, 9, "text/html") == 0)
            r.headers.emplace_back("Content-Security-Policy",
                                   "default-src 'self'; style-src 'self' 'unsafe-inline'; "
                                   "img-src 'self' data:; frame-ancestors 'none'");
        return r;
    }
    if (path == "/api/state") return Json(StateJson(source.State()));
    if (path == "/metrics") {
        HttpResponse r;
        r.contentType = kMetricsContentType;
        r.headers.emplace_back("Cache-Control", "no-store");
        r.body = MetricsText(source.State(), CVX_PRODUCT_VERSION);
        return r;
    }
    if (path == "/api/schedule") return Json(ScheduleJson(source.Schedule()));
    if (path == "/api/lang") {
        long long index;
        // WebLang::Json maps an index past the last language to 0, so any number from 0 to 99 gets
        // an answer.
        if (!QueryInt(req, "lang", 0, 99, 0, index))
            return HttpResponse::Error(400, "lang: a language number");
        return Json(lang.Json(static_cast<int>(index)));
    }
    if (path == "/api/events") {
        long long limit;
        if (!QueryInt(req, "limit", 1, 1000, 100, limit))
            return HttpResponse::Error(400, "limit: a number from 1 to 1000");
        int total = 0;
        // ReadEvents sets total separately from the events returned, and EventsJson reports both.
        auto events = ReadEvents(options.upsDir, static_cast<int>(limit), &total);
        return Json(EventsJson(events, total));
    }
    // /api/history
    HistoryRange range = HistoryRange::Hour;
    auto it = req.query.find("range");
    // Without a range the hour log is read; a range that is present but unknown is a 400.
    if (it != req.query.end() && !ParseHistoryRange(it->second, range))
        return HttpResponse::Error(400, "range: hour, day or month");
    long long from, to;
    // Both bounds default to the whole int32 range, so omitting them reads the full log. Parsing
    // into long long within int32 limits makes the casts below exact.
    if (!QueryInt(req, "from", INT32_MIN, INT32_MAX, INT32_MIN, from) ||
        !QueryInt(req, "to", INT32_MIN, INT32_MAX, INT32_MAX, to))
        return HttpResponse::Error(400, "from, to: timestamps in seconds");
    // from equal to to is allowed and asks for a single second.
    if (from > to) return HttpResponse::Error(400, "from is after to");
    auto records =
        ReadHistory(options.upsDir, range, static_cast<int32_t>(from), static_cast<int32_t>(to));
    return Json(HistoryJson(range, static_cast<int32_t>(from), static_cast<int32_t>(to), records));
}
