// StatusPage: the status page as the monitoring service hosts it.
//
// The service creates one with its StatusSource, starts it with the
// settings HTTPADDR and HTTPPORT, its shared key, the UPS directory and the
// install directory's "lang" folder, and stops it before it ends. A failure
// to start (port taken, bad address) is reported and leaves the service
// running without a page.
//
// Listening on any address other than the loopback interface exposes the
// UPS state and logs to the network; it is allowed only with the shared key
// as the page's password (HTTP Basic, which sends the key readable to anyone
// who can watch the traffic: plain HTTP has no encryption). Without a key
// such an address is refused.
#pragma once

#include "service/web/HttpServer.h"
#include "service/web/StatusSource.h"
#include "service/web/WebApp.h"
#include "service/web/WebLang.h"

#include <memory>
#include <string>

struct StatusPageOptions {
    std::string address = "127.0.0.1"; // HTTPADDR
    int port = 5211;                   // HTTPPORT; 0 for a free port
    std::string sharedKey;             // needed for any address outside 127.0.0.0/8
    std::string upsDir;
    std::string langDir; // *.lng files; the built-in copies when none are there
    int requestTimeoutMs = 5000;
    int maxConnections = 16;
    int maxPerAddress = 8;
    int requestLineTimeoutMs = 2000;
};

class StatusPage {
public:
    explicit StatusPage(StatusSource& source);
    ~StatusPage();
    bool Start(const StatusPageOptions& options, std::string* error);
    void Stop();
    int Port() const;
    // "http://127.0.0.1:5211/" (the address as configured; 0.0.0.0 shows as
    // 127.0.0.1, where the local browser reaches it).
    std::string Url() const;
    HttpServer::Counters Stats() const;

private:
    StatusSource& source;
    WebLang lang;
    std::unique_ptr<WebApp> app;
    HttpServer server;
    std::string address;
};

// True for 127.0.0.0/8 written as four decimal numbers.
bool IsLoopbackAddress(const std::string& address);
