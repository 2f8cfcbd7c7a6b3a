/*
 * Runs the page's HTTP server and decides where it may listen. Start refuses a non-loopback
 * address unless a shared key is set. It then loads the language texts, falling back to the
 * built-in ones when none load, builds the WebApp over the source, and starts the server. The
 * server's handler forwards every request to that app.
 */
#include "service/web/StatusPage.h"

#include <cstdlib>

bool IsLoopbackAddress(const std::string& address) {
    int parts = 0;
    size_t pos = 0;
    int first = -1;
    while (pos <= address.size()) {
        size_t dot = address.find('.', pos);
        // With no dot left, a length of npos takes the rest of the string.
        std::string part = address.substr(pos, dot == std::string::npos ? dot : dot - pos);
        if (part.empty() || part.size() > 3 ||
            part.find_first_not_of("0123456789") != std::string::npos)
            return false;
        int v = std::atoi(part.c_str());
        if (v > 255) return false;
        if (parts == 0) first = v;
        ++parts;
        if (dot == std::string::npos) break;
        pos = dot + 1;
    }
    // A trailing dot, as in "127.0.0.1.", leaves an empty last part and fails above.
    return parts == 4 && first == 127;
}

StatusPage::StatusPage(StatusSource& source)
    : source(source), server([this](const HttpRequest& r) { return app->Handle(r); }) {}

StatusPage::~StatusPage() {
    Stop();
}

bool StatusPage::Start(const StatusPageOptions& o, std::string* error) {
    // Stopping first makes Start repeatable, and keeps the server down while app is replaced
    // below.
    Stop();
    bool loopback = IsLoopbackAddress(o.address);
    if (!loopback && o.sharedKey.empty()) {
        if (error)
            *error = "the status page listens on " + o.address +
                     " only with a shared key set; loopback addresses need none";
        return false;
    }
    if (lang.Load(ReadLangDir(o.langDir)) == 0) lang.LoadBuiltIn();
    WebAppOptions appOptions;
    appOptions.upsDir = o.upsDir;
    // Loopback listeners get an empty password.
    appOptions.password = loopback ? std::string() : o.sharedKey;
    app.reset(new WebApp(source, lang, appOptions));
    HttpServerOptions so;
    so.address = o.address;
    so.port = o.port;
    so.requestTimeoutMs = o.requestTimeoutMs;
    so.maxConnections = o.maxConnections;
    so.maxPerAddress = o.maxPerAddress;
    so.requestLineTimeoutMs = o.requestLineTimeoutMs;
    address = o.address;
    return server.Start(so, error);
}

void StatusPage::Stop() {
    server.Stop();
}

int StatusPage::Port() const {
    return server.Port();
}

std::string StatusPage::Url() const {
    std::string host = address == "0.0.0.0" ? "127.0.0.1" : address;
    return "http://" + host + ":" + std::to_string(Port()) + "/";
}

HttpServer::Counters StatusPage::Stats() const {
    return server.Stats();
}
