#include "service/web/HttpServer.h"

// The host build tests the page's logic, not its sockets: no server here.
class HttpServer::Impl {};

HttpServer::HttpServer(Handler) : impl(new Impl) {}
HttpServer::~HttpServer() = default;

bool HttpServer::Start(const HttpServerOptions&, std::string* error) {
    if (error) *error = "no HTTP server in this build";
    return false;
}

void HttpServer::Stop() {}

int HttpServer::Port() const {
    return 0;
}

HttpServer::Counters HttpServer::Stats() const {
    return {};
}
