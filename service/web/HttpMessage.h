// HttpMessage: the requests the status page's server accepts and the answers
// it gives, with an incremental parser that enforces the size limits.
//
// The server reads a request in pieces as they arrive and hands each piece to
// HttpRequestParser::Feed. The parser refuses, with the status the client is
// told, anything outside what the page needs: a request line longer than
// kMaxRequestLine (414), a header block longer than kMaxHeaderBytes or with
// more than kMaxHeaders lines (431), a body announced beyond kMaxBody (413),
// a chunked body (501), a version other than HTTP/1.0 or 1.1 (505) and every
// malformed line, escape or length (400). Nothing is allocated beyond those
// limits, so a client cannot make the server hold more than a few kilobytes.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

struct HttpRequest {
    std::string method;                         // as sent, e.g. "GET"
    std::string target;                         // as sent, e.g. "/api/events?limit=5"
    std::string path;                           // percent-decoded, without the query
    std::map<std::string, std::string> query;   // decoded; the last of a repeated name wins
    std::map<std::string, std::string> headers; // names lower-cased, values trimmed
    int minorVersion = 1;                       // HTTP/1.x

    // The header's value, or "" when absent.
    std::string Header(const std::string& lowerName) const;
};

struct HttpResponse {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::vector<std::pair<std::string, std::string>> headers; // beyond the fixed ones
    std::string body;
    bool headOnly = false; // answer to HEAD: headers with the body's length, no body

    // A plain-text error answer: "<status> <reason>\n<detail>".
    static HttpResponse Error(int status, const std::string& detail = "");
    // The whole answer as sent: status line, headers (Content-Length,
    // Connection: close and the security headers included), body.
    std::string Serialize() const;
};

// The standard reason phrase of a status code ("Not Found").
const char* HttpReason(int status);

class HttpRequestParser {
public:
    static constexpr size_t kMaxRequestLine = 2048;
    static constexpr size_t kMaxHeaderBytes = 8192;
    static constexpr size_t kMaxHeaders = 48;
    static constexpr size_t kMaxBody = 1024;

    enum class Result { NeedMore, Complete, Error };

    // Takes the next bytes of the connection. Once Complete or Error, further
    // bytes are ignored.
    Result Feed(const char* data, size_t size);

    const HttpRequest& Request() const { return request; }
    // true once the request line is in (or the request failed).
    bool RequestLineDone() const {
        return stage != Stage::RequestLine || result != Result::NeedMore;
    }
    // The status to answer with after Error (400, 413, 414, 431, 501, 505).
    int ErrorStatus() const { return errorStatus; }
    const std::string& ErrorDetail() const { return errorDetail; }

private:
    Result Fail(int status, const char* detail);
    bool ParseRequestLine(const std::string& line);
    bool ParseHeaderLine(const std::string& line);
    Result HeadersDone();

    enum class Stage { RequestLine, Headers, Body, Done };
    Stage stage = Stage::RequestLine;
    std::string line;       // the line being read
    size_t headerBytes = 0; // bytes of the header block so far
    size_t headerCount = 0;
    size_t bodyLeft = 0;
    Result result = Result::NeedMore;
    int errorStatus = 0;
    std::string errorDetail;
    HttpRequest request;
};

// Decodes %XX escapes (and '+' as space when plusIsSpace); false for a bad
// escape or an escaped NUL.
bool PercentDecode(const std::string& in, std::string& out, bool plusIsSpace);
