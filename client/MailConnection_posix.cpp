// MailConnection, host side: plain TCP over BSD sockets, no TLS.
#include "client/MailConnection.h"

#include <cstring>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Owns the connected socket and closes it when destroyed. buffer_ holds received bytes not yet
// handed out as lines.
class PosixTransport : public MailTransport {
public:
    PosixTransport(int fd, int timeoutMs) : fd_(fd), timeout_(timeoutMs) {}
    ~PosixTransport() override { close(fd_); }
    bool Send(const std::string& data) override {
        size_t done = 0;
        while (done < data.size()) {
            // MSG_NOSIGNAL makes a write to a closed peer fail with an error instead of raising
            // SIGPIPE. Partial sends are continued from where they stopped.
            ssize_t n = send(fd_, data.data() + done, data.size() - done, MSG_NOSIGNAL);
            if (n <= 0) return false;
            done += static_cast<size_t>(n);
        }
        return true;
    }
    bool ReadLine(std::string& line) override {
        while (true) {
            // A line is returned without its "\n" and a trailing "\r". For example, buffer "250
            // OK\r\n220" gives line "250 OK" and leaves "220".
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                buffer_.erase(0, nl + 1);
                return true;
            }
            pollfd p{fd_, POLLIN, 0};
            // Each wait is bounded by timeout_, but a line arriving in several pieces can take
            // several such waits. A time-out, an error or a closed peer (recv 0) returns false.
            if (poll(&p, 1, timeout_) != 1) return false;
            char b[4096];
            ssize_t n = recv(fd_, b, sizeof b, 0);
            if (n <= 0) return false;
            buffer_.append(b, static_cast<size_t>(n));
        }
    }
    // Shutting down both directions makes later reads see end of stream, so ReadLine returns
    // false.
    void Abort() override { shutdown(fd_, SHUT_RDWR); }

    bool StartTls(std::string& error) override {
        error = "no TLS in this build";
        return false;
    }

private:
    int fd_;
    int timeout_;
    std::string buffer_;
};

} // namespace

std::unique_ptr<MailTransport> OpenMailConnection(const std::string& host, int port, int timeoutMs,
                                                  std::string& error, const MailTls& tls) {
    // Implicit TLS is refused before any connection is made. The STARTTLS path fails later,
    // through StartTls.
    if (tls.Implicit) {
        error = "TLS: no TLS in this build";
        return nullptr;
    }
    addrinfo hints{}, *list = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // The port is passed as a service string. Only the first IPv4 address found is tried, and
    // connect here is blocking with no time-out of its own, so timeoutMs bounds only reads.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) {
        error = "cannot resolve " + host;
        return nullptr;
    }
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int rc = fd < 0 ? -1 : connect(fd, list->ai_addr, list->ai_addrlen);
    freeaddrinfo(list);
    if (rc != 0) {
        if (fd >= 0) close(fd);
        error = "cannot connect to " + host + ":" + std::to_string(port) + ": " + strerror(errno);
        return nullptr;
    }
    return std::unique_ptr<MailTransport>(new PosixTransport(fd, timeoutMs));
}
