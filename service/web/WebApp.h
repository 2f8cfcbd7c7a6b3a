// WebApp: what the status page's server answers to each request.
//
// Platform-free: the server (HttpServer) hands over a parsed request and
// sends back the answer. Pages and scripts come from the built-in assets,
// the state and schedule from the service's StatusSource, the logs from the
// UPS directory; /metrics gives the state to Prometheus (Metrics). Only GET
// and HEAD are served; every endpoint is read-only.
//
// Access: with a password set (the service's shared key, required when the
// server listens on anything but the loopback interface), every request must
// carry it through HTTP Basic authentication (any user name). Without one,
// the server listens on loopback only and accepts only the loopback host
// names in the Host header, so a web site the user visits cannot read the
// page through a name of its own that resolves to 127.0.0.1.
#pragma once

#include "service/web/HttpMessage.h"
#include "service/web/StatusSource.h"
#include "service/web/WebLang.h"

#include <string>

struct WebAppOptions {
    std::string upsDir;   // where logevt.qvl and the history logs are
    std::string password; // empty: loopback only, no password
};

class WebApp {
public:
    WebApp(StatusSource& source, const WebLang& lang, WebAppOptions options);
    HttpResponse Handle(const HttpRequest& request) const;

private:
    HttpResponse Route(const HttpRequest& request) const;
    bool Authorized(const HttpRequest& request) const;

    StatusSource& source;
    const WebLang& lang;
    WebAppOptions options;
};

// Decodes standard base64; false for anything else.
bool Base64Decode(const std::string& in, std::string& out);
// Equal contents, in a time that does not depend on where they differ.
bool ConstantTimeEquals(const std::string& a, const std::string& b);
