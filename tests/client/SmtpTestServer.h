// A real SMTP server for the tests: tests/client/smtp_server.py (Debian's
// python3-aiosmtpd) started on a free loopback port, on the host and under
// Wine alike. The server connects back to a control socket the test listens
// on, tells its port there and reports every message it accepts, decoded;
// it ends when the control socket closes. On Windows the test certificates
// (tests/client/certs): their thumbprints, and the test CA made a trusted
// root of the (test) Wine prefix.
#pragma once

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <wincrypt.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

namespace smtp_test {

#ifdef _WIN32
using Socket = SOCKET;
constexpr Socket kNoSocket = INVALID_SOCKET;
inline void CloseSocket(Socket s) {
    closesocket(s);
}
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
inline void CloseSocket(Socket s) {
    close(s);
}
#endif

/// A loopback port where nobody listens: bound, never listening, held
/// until the object ends so nobody else takes it.
class DeadPort {
public:
    DeadPort() {
#ifdef _WIN32
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
        s_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (s_ != kNoSocket && bind(s_, (sockaddr*)&a, sizeof a) == 0 &&
            getsockname(s_, (sockaddr*)&a, &len) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~DeadPort() {
        if (s_ != kNoSocket) CloseSocket(s_);
    }
    /// Listens from now on, but never accepts nor says anything: a server
    /// that hangs.
    void ListenSilently() {
        listen(s_, 4);
    }
    int Port() const {
        return port_;
    }

private:
    Socket s_ = kNoSocket;
    int port_ = 0;
};

struct MailReport {
    bool Tls = false;
    std::string Auth; ///< user name, "-" without AUTH
    std::string From;
    std::vector<std::string> To;
    std::string Subject;
    std::string Body;
};

inline std::string Unhex(const std::string& h) {
    std::string out;
    for (size_t i = 0; i + 1 < h.size(); i += 2)
        out += char(std::stoi(h.substr(i, 2), nullptr, 16));
    return out;
}

inline std::string SourceDir() {
    const char* s = std::getenv("CVX_SOURCE_DIR");
    return s ? s : "";
}

#ifdef _WIN32
using ChildId = int; ///< unused: a native child's handles stay open
#else
using ChildId = pid_t;
#endif

/// Starts /usr/bin/python3 tests/client/<script> --connect <port> <args>,
/// port being a loopback port listened on here, and waits up to 30 s for
/// the script to connect back. The control connection, or kNoSocket: error
/// says why when the start itself failed, else the script did not connect.
/// child: the process on the host.
inline Socket StartHelper(const std::string& script, const std::vector<std::string>& args,
                          ChildId& child, std::string& error) {
    Socket control = kNoSocket;
    Socket listener = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (listener == kNoSocket || bind(listener, (sockaddr*)&a, sizeof a) != 0 ||
        listen(listener, 1) != 0 || getsockname(listener, (sockaddr*)&a, &len) != 0) {
        if (listener != kNoSocket) CloseSocket(listener);
        error = "cannot listen on the loopback interface";
        return kNoSocket;
    }
    std::vector<std::string> argv = {"/usr/bin/python3", SourceDir() + "/tests/client/" + script,
                                     "--connect", std::to_string(ntohs(a.sin_port))};
    argv.insert(argv.end(), args.begin(), args.end());
#ifdef _WIN32
    (void)child;
    std::string cmd;
    for (const std::string& s : argv) { // quotes escaped, no backslashes expected
        cmd += "\"";
        for (char c : s)
            cmd += c == '"' ? std::string("\\\"") : std::string(1, c);
        cmd += "\" ";
    }
    std::vector<char> cmdLine(cmd.begin(), cmd.end());
    cmdLine.push_back('\0');
    STARTUPINFOA si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessA("Z:\\usr\\bin\\python3", cmdLine.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &si, &pi)) {
        CloseSocket(listener);
        error = "cannot start /usr/bin/python3";
        return kNoSocket;
    }
    // The handles of a native child are not closed: Wine hands back
    // values that may already name other objects of this process.
    fd_set ready;
    FD_ZERO(&ready);
    FD_SET(listener, &ready);
    timeval wait = {30, 0};
    if (select(0, &ready, nullptr, nullptr, &wait) == 1) {
        control = accept(listener, nullptr, nullptr);
        // Not inherited by programs the test starts: closing it here
        // must end the helper.
        SetHandleInformation(reinterpret_cast<HANDLE>(control), HANDLE_FLAG_INHERIT, 0);
    }
#else
    child = fork();
    if (child == 0) {
        std::vector<char*> v;
        for (std::string& s : argv)
            v.push_back(&s[0]);
        v.push_back(nullptr);
        execv(v[0], v.data());
        _exit(127);
    }
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, 30000) == 1) control = accept(listener, nullptr, nullptr);
#endif
    CloseSocket(listener);
    return control;
}

class SmtpTestServer {
public:
    ~SmtpTestServer() { Stop(); }

    /// args: the server's options besides --connect. Empty on success.
    std::string Start(const std::vector<std::string>& args) {
#ifdef _WIN32
        WSADATA wsa;
        WSAStartup(MAKEWORD(2, 2), &wsa);
#endif
        std::string error;
        control_ = StartHelper("smtp_server.py", args, pid_, error);
        if (!error.empty()) return error;
        if (control_ == kNoSocket) return "the SMTP server did not start (python3-aiosmtpd?)";
        std::string line;
        if (!ReadLine(line, 30000) || line.compare(0, 5, "PORT ") != 0)
            return "the SMTP server did not tell its port";
        port_ = std::atoi(line.c_str() + 5);
        return "";
    }

    int Port() const {
        return port_;
    }

    /// The next message the server accepted, within timeoutMs.
    bool NextMail(MailReport& m, int timeoutMs) {
        std::string line;
        if (!ReadLine(line, timeoutMs) || line.compare(0, 5, "MAIL ") != 0) return false;
        m = MailReport();
        size_t pos = 5;
        while (pos < line.size()) {
            size_t end = line.find(' ', pos);
            if (end == std::string::npos) end = line.size();
            std::string field = line.substr(pos, end - pos);
            size_t eq = field.find('=');
            std::string k = field.substr(0, eq), v = field.substr(eq + 1);
            if (k == "tls") m.Tls = v == "1";
            if (k == "auth") m.Auth = v;
            if (k == "from") m.From = Unhex(v);
            if (k == "subject") m.Subject = Unhex(v);
            if (k == "body") m.Body = Unhex(v);
            if (k == "to") {
                size_t s = 0;
                while (s <= v.size()) {
                    size_t c = v.find(',', s);
                    if (c == std::string::npos) c = v.size();
                    if (c > s) m.To.push_back(Unhex(v.substr(s, c - s)));
                    s = c + 1;
                }
            }
            pos = end + 1;
        }
        return true;
    }

    void Stop() {
        if (control_ != kNoSocket) {
            CloseSocket(control_);
            control_ = kNoSocket;
        }
#ifndef _WIN32
        if (pid_ > 0) {
            int status;
            for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
                usleep(100000);
            if (waitpid(pid_, &status, WNOHANG) == 0) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
            }
            pid_ = -1;
        }
#endif
    }

private:
    bool ReadLine(std::string& line, int timeoutMs) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (true) {
            size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(
                           deadline - std::chrono::steady_clock::now())
                           .count();
            if (left <= 0) return false;
#ifdef _WIN32
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(control_, &ready);
            timeval wait = {left / 1000, (left % 1000) * 1000};
            if (select(0, &ready, nullptr, nullptr, &wait) != 1) return false;
#else
            pollfd p{control_, POLLIN, 0};
            if (poll(&p, 1, left) != 1) return false;
#endif
            char b[4096];
            int n = (int)recv(control_, b, sizeof b, 0);
            if (n <= 0) return false;
            buffer_.append(b, n);
        }
    }

    Socket control_ = kNoSocket;
    int port_ = 0;
    std::string buffer_;
    ChildId pid_ = -1; ///< the server process on the host
};

#ifdef _WIN32
// A certificate file of tests/client/certs, as DER.
inline std::string CertDer(const std::string& name) {
    const std::string path = "Z:" + SourceDir() + "/tests/client/certs/" + name + ".pem";
    HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string();
    char pem[8192];
    DWORD n = 0;
    ReadFile(h, pem, sizeof pem, &n, nullptr);
    CloseHandle(h);
    BYTE der[8192];
    DWORD size = sizeof der;
    if (!CryptStringToBinaryA(pem, n, CRYPT_STRING_BASE64HEADER, der, &size, nullptr, nullptr))
        return std::string();
    return std::string(reinterpret_cast<char*>(der), size);
}

inline std::string Thumbprint(const std::string& name) {
    const std::string der = CertDer(name);
    PCCERT_CONTEXT c = CertCreateCertificateContext(
        X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()));
    if (!c) return std::string();
    BYTE hash[20];
    DWORD n = sizeof hash;
    std::string hex;
    if (CertGetCertificateContextProperty(c, CERT_SHA1_HASH_PROP_ID, hash, &n))
        for (DWORD i = 0; i < n; ++i) {
            char b[3];
            snprintf(b, sizeof b, "%02X", hash[i]);
            hex += b;
        }
    CertFreeCertificateContext(c);
    return hex;
}

// The test CA among the trusted roots of this (test) Wine prefix.
inline bool TrustTestCa() {
    const std::string der = CertDer("ca");
    HCERTSTORE root = CertOpenSystemStoreA(0, "ROOT");
    if (der.empty() || !root) return false;
    const bool ok = CertAddEncodedCertificateToStore(
        root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(der.data()), DWORD(der.size()),
        CERT_STORE_ADD_REPLACE_EXISTING, nullptr);
    CertCloseStore(root, 0);
    return ok;
}

#endif

} // namespace smtp_test
