/*
 * Parses HTTP requests one byte at a time and builds plain answers. Feed gathers bytes into line
 * up to each newline. It hands the first non-empty line to ParseRequestLine and later lines to
 * ParseHeaderLine, and on the blank line calls HeadersDone, which decides whether a body follows.
 * Every refusal goes through Fail, which records the status and detail and moves the parser to
 * Done, so later bytes are ignored. PercentDecode serves both the path and the query. For answers,
 * Error builds a text body and Serialize writes the status line, the fixed headers, the extra
 * headers and the body.
 */
#include "service/web/HttpMessage.h"

#include <cctype>

namespace {

// Rejects control bytes, space, DEL and every non-ASCII byte, then the listed separators, so a
// token holds only printable ASCII outside that list.
bool IsTokenChar(unsigned char c) {
    if (c <= 0x20 || c >= 0x7F) return false;
    return std::string("()<>@,;:\\\"/[]?={}").find(static_cast<char>(c)) == std::string::npos;
}

// An empty string is not a token, so a request line starting with a space, or a header line
// starting with ':', is refused.
bool IsToken(const std::string& s) {
    if (s.empty()) return false;
    for (unsigned char c : s)
        if (!IsTokenChar(c)) return false;
    return true;
}

// Lower-cases byte by byte. The cast through unsigned char keeps bytes above 0x7F out of the
// negative values that tolower must not get.
std::string Lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Trims spaces and tabs only, at both ends, and gives "" for an all-blank string. Example: two
// spaces, then abc, then a tab gives "abc".
std::string TrimBlanks(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return "";
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// Returns the value of one hex digit in either case, or -1 so the caller can refuse the escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

} // namespace

// Walks the input once, copying plain bytes and replacing each %XX with its byte. Example:
// "a%2Fb+c" gives "a/b c" with plusIsSpace and "a/b+c" without it. On false, out holds only the
// part decoded so far.
bool PercentDecode(const std::string& in, std::string& out, bool plusIsSpace) {
    out.clear();
    for (size_t i = 0; i < in.size(); ++i) {
        char c = in[i];
        if (c == '%') {
            // Needs two characters after the '%'. For "%4" at the end, i + 2 equals the size, so
            // the escape is refused.
            if (i + 2 >= in.size()) return false;
            int hi = HexDigit(in[i + 1]), lo = HexDigit(in[i + 2]);
            if (hi < 0 || lo < 0) return false;
            char d = static_cast<char>(hi * 16 + lo);
            if (d == 0) return false;
            out += d;
            i += 2;
        } else if (c == '+' && plusIsSpace) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return true;
}

// Looks up the name exactly as given. ParseHeaderLine stores names lower-cased, so a mixed-case
// argument never matches.
std::string HttpRequest::Header(const std::string& lowerName) const {
    auto it = headers.find(lowerName);
    return it == headers.end() ? std::string() : it->second;
}

// Maps the statuses this server produces to their phrases. Any other code gets "Unknown" rather
// than an empty phrase.
const char* HttpReason(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 413:
        return "Content Too Large";
    case 414:
        return "URI Too Long";
    case 431:
        return "Request Header Fields Too Large";
    case 500:
        return "Internal Server Error";
    case 501:
        return "Not Implemented";
    case 503:
        return "Service Unavailable";
    case 505:
        return "HTTP Version Not Supported";
    default:
        return "Unknown";
    }
}

// Example: Error(404) has the body "404 Not Found" and a newline, and a non-empty detail adds a
// second line. The content type stays the text/plain default.
HttpResponse HttpResponse::Error(int status, const std::string& detail) {
    HttpResponse r;
    r.status = status;
    r.body = std::to_string(status) + " " + HttpReason(status) + "\n";
    if (!detail.empty()) r.body += detail + "\n";
    return r;
}

// Content-Length is the body's size even when headOnly drops the body, so a HEAD answer reports
// the length the full answer carries. Extra headers follow the fixed ones in the order they were
// added.
std::string HttpResponse::Serialize() const {
    std::string s = "HTTP/1.1 " + std::to_string(status) + " " + HttpReason(status) + "\r\n";
    s += "Content-Type: " + contentType + "\r\n";
    s += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    s += "Connection: close\r\n";
    s += "X-Content-Type-Options: nosniff\r\n";
    s += "X-Frame-Options: DENY\r\n";
    s += "Referrer-Policy: no-referrer\r\n";
    for (const auto& h : headers)
        s += h.first + ": " + h.second + "\r\n";
    s += "\r\n";
    if (!headOnly) s += body;
    return s;
}

// Setting stage to Done ends Feed's loop and makes later Feed calls return the stored Error at
// once. The partial line is dropped.
HttpRequestParser::Result HttpRequestParser::Fail(int status, const char* detail) {
    stage = Stage::Done;
    errorStatus = status;
    errorDetail = detail;
    line.clear();
    return result = Result::Error;
}

// The line must split on exactly two spaces into method, target and version. Example: "GET /a?x=1
// HTTP/1.1" gives sp1 = 3 and sp2 = 10, so the method is "GET" and the target is "/a?x=1". A third
// space anywhere is refused.
bool HttpRequestParser::ParseRequestLine(const std::string& l) {
    size_t sp1 = l.find(' ');
    size_t sp2 = sp1 == std::string::npos ? sp1 : l.find(' ', sp1 + 1);
    if (sp2 == std::string::npos || l.find(' ', sp2 + 1) != std::string::npos) {
        Fail(400, "malformed request line");
        return false;
    }
    request.method = l.substr(0, sp1);
    request.target = l.substr(sp1 + 1, sp2 - sp1 - 1);
    std::string version = l.substr(sp2 + 1);
    if (!IsToken(request.method)) {
        Fail(400, "malformed method");
        return false;
    }
    // Checks the form HTTP/d.d first. A well-formed but different version, such as HTTP/2.0, then
    // gets 505 below instead of 400.
    if (version.size() != 8 || version.compare(0, 5, "HTTP/") != 0 ||
        !isdigit((unsigned char)version[5]) || version[6] != '.' ||
        !isdigit((unsigned char)version[7])) {
        Fail(400, "malformed version");
        return false;
    }
    if (version[5] != '1' || (version[7] != '0' && version[7] != '1')) {
        Fail(505, "only HTTP/1.0 and HTTP/1.1");
        return false;
    }
    request.minorVersion = version[7] - '0';
    const std::string& t = request.target;
    // Only targets that start with '/' are accepted. Absolute URLs and '*' get 400.
    if (t.empty() || t[0] != '/') {
        Fail(400, "the target must be a path");
        return false;
    }
    // The raw target is checked before decoding, so escapes such as %20 pass here and are decoded
    // below.
    for (unsigned char c : t)
        if (c <= 0x20 || c >= 0x7F) {
            Fail(400, "malformed target");
            return false;
        }
    size_t q = t.find('?');
    std::string rawPath = t.substr(0, q), rawQuery;
    if (q != std::string::npos) rawQuery = t.substr(q + 1);
    // Everything from '#' onward is cut from the query string.
    size_t hash = rawQuery.find('#');
    if (hash != std::string::npos) rawQuery.resize(hash);
    // The path keeps '+' as it is; only the query treats '+' as a space.
    if (!PercentDecode(rawPath, request.path, false)) {
        Fail(400, "bad escape in the path");
        return false;
    }
    // Splits the query on '&', skips empty parts and decodes each name and value. Example:
    // "a=1&&b&a=2" gives a = "2", because the later repeat overwrites, and b = "", because a part
    // without '=' has an empty value.
    size_t pos = 0;
    while (pos <= rawQuery.size() && !rawQuery.empty()) {
        size_t amp = rawQuery.find('&', pos);
        std::string part = rawQuery.substr(pos, amp == std::string::npos ? amp : amp - pos);
        if (!part.empty()) {
            size_t eq = part.find('=');
            std::string name, value;
            if (!PercentDecode(part.substr(0, eq), name, true) ||
                !PercentDecode(eq == std::string::npos ? "" : part.substr(eq + 1), value, true)) {
                Fail(400, "bad escape in the query");
                return false;
            }
            request.query[name] = value;
        }
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return true;
}

bool HttpRequestParser::ParseHeaderLine(const std::string& l) {
    // Feed never passes an empty line here, so l[0] exists. A line starting with a blank would
    // continue the previous header by folding, and that is refused.
    if (l[0] == ' ' || l[0] == '\t') {
        Fail(400, "folded header lines are not accepted");
        return false;
    }
    size_t colon = l.find(':');
    if (colon == std::string::npos || !IsToken(l.substr(0, colon))) {
        Fail(400, "malformed header line");
        return false;
    }
    std::string value = TrimBlanks(l.substr(colon + 1));
    for (unsigned char c : value)
        if ((c < 0x20 && c != '\t') || c == 0x7F) {
            Fail(400, "control character in a header");
            return false;
        }
    std::string name = Lower(l.substr(0, colon));
    // A repeated Content-Length is accepted only with the same value. A second Host is always
    // refused. Any other repeated header keeps its last value.
    if (name == "content-length" && request.headers.count(name) && request.headers[name] != value) {
        Fail(400, "conflicting Content-Length");
        return false;
    }
    if (name == "host" && request.headers.count(name)) {
        Fail(400, "more than one Host");
        return false;
    }
    request.headers[name] = value;
    return true;
}

HttpRequestParser::Result HttpRequestParser::HeadersDone() {
    // HTTP/1.0 requests may leave out Host.
    if (request.minorVersion == 1 && !request.headers.count("host"))
        return Fail(400, "HTTP/1.1 needs a Host header");
    // Any Transfer-Encoding, whatever its value, is answered 501.
    if (request.headers.count("transfer-encoding"))
        return Fail(501, "request bodies in chunks are not accepted");
    bodyLeft = 0;
    if (request.headers.count("content-length")) {
        const std::string& v = request.headers["content-length"];
        // Up to 18 digits always fits in unsigned long long, so stoull below cannot go out of
        // range. An empty value gets 400 and a longer one gets 413.
        if (v.empty() || v.size() > 18) return Fail(v.empty() ? 400 : 413, "bad Content-Length");
        for (char c : v)
            if (!isdigit(static_cast<unsigned char>(c))) return Fail(400, "bad Content-Length");
        unsigned long long n = std::stoull(v);
        if (n > kMaxBody) return Fail(413, "the request body is too large");
        bodyLeft = static_cast<size_t>(n);
    }
    // Without a body, the request is complete at the blank line. Otherwise the parser waits for
    // bodyLeft more bytes.
    if (bodyLeft == 0) {
        stage = Stage::Done;
        return result = Result::Complete;
    }
    stage = Stage::Body;
    return result = Result::NeedMore;
}

// Processes bytes until the input ends or the stage is Done, so bytes after a complete request or
// an error are never examined.
HttpRequestParser::Result HttpRequestParser::Feed(const char* data, size_t size) {
    for (size_t i = 0; i < size && stage != Stage::Done; ++i) {
        char c = data[i];
        if (stage == Stage::Body) {
            // Skips as much body as this buffer holds, up to bodyLeft. Example: with size 10, i =
            // 4 and bodyLeft 3, take is 3 and i becomes 6. The loop's ++i then moves to 7, where
            // the Done stage stops the loop.
            size_t take = size - i < bodyLeft ? size - i : bodyLeft;
            bodyLeft -= take; // the body is read and dropped: no endpoint takes one
            i += take - 1;
            if (bodyLeft == 0) {
                stage = Stage::Done;
                return result = Result::Complete;
            }
            continue;
        }
        // Every byte of the header block counts against kMaxHeaderBytes, including CR, LF and the
        // closing blank line. The request line's bytes do not count.
        if (stage == Stage::Headers && ++headerBytes > kMaxHeaderBytes)
            return Fail(431, "the header block is too large");
        if (c == '\0') return Fail(400, "NUL byte in the request");
        if (c != '\n') {
            line += c;
            // The line still holds its trailing CR here, so the limit counts that CR too.
            if (stage == Stage::RequestLine && line.size() > kMaxRequestLine)
                return Fail(414, "the request line is too long");
            continue;
        }
        // Accepts both CR LF and a bare LF as a line end.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (stage == Stage::RequestLine) {
            // Empty lines before a request line are tolerated.
            if (line.empty()) continue;
            if (!ParseRequestLine(line)) return result;
            stage = Stage::Headers;
        } else if (line.empty()) {
            line.clear();
            // A blank line ends the headers. HeadersDone completes the request, fails it, or
            // switches to Body; after Body the loop goes on reading body bytes from this same
            // buffer.
            if (HeadersDone() != Result::NeedMore || stage == Stage::Done) return result;
        } else {
            // Counted before parsing, so the 49th header line is refused even when well formed.
            if (++headerCount > kMaxHeaders) return Fail(431, "too many header lines");
            if (!ParseHeaderLine(line)) return result;
        }
        line.clear();
    }
    return result;
}
