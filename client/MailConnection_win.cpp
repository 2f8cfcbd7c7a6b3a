// MailConnection, Windows side: Winsock, TLS through Schannel (SSPI) after
// STARTTLS or from the first byte, and the server's certificate checked with
// the system's chain validation (CertGetCertificateChain, SSL policy with the
// server's name) or against a pinned thumbprint.
#define SECURITY_WIN32
#include "client/MailConnection.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <schannel.h>
#include <security.h>
#include <sspi.h>
#include <wincrypt.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace {

// Uppercase hex, two digits per byte, high nibble first; for example bytes 0A FF give "0AFF".
// Since the pin comparison at 391 is exact, SMTPCERT must be written the same way, without
// separators.
std::string Hex(const BYTE* p, DWORD n) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (DWORD i = 0; i < n; ++i) {
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}

// Whether the certificate the server showed in ctx may be trusted: exactly
// the pinned one, else one the system's chain validation accepts for host.
bool ServerCertificateTrusted(CtxtHandle& ctx, const std::string& host, const std::string& pin,
                              std::string& error) {
    // The certificate context returned here is freed at 432 on every path past this check.
    PCCERT_CONTEXT cert = nullptr;
    if (QueryContextAttributesA(&ctx, SECPKG_ATTR_REMOTE_CERT_CONTEXT, &cert) != SEC_E_OK ||
        !cert) {
        error = "the server showed no certificate";
        return false;
    }
    BYTE hash[20];
    DWORD n = sizeof hash;
    const std::string thumbprint =
        CertGetCertificateContextProperty(cert, CERT_SHA1_HASH_PROP_ID, hash, &n) && n == 20
            ? Hex(hash, n)
            : std::string("unknown");
    bool ok = false;
    // With a pin, only the exact thumbprint decides. Chain, expiry and name are not asked for, so
    // a self-signed in-house certificate can pass.
    if (!pin.empty()) {
        ok = thumbprint == pin;
        if (!ok)
            error = "the server's certificate (thumbprint " + thumbprint +
                    ") is not the one SMTPCERT names";
    } else {
        // The chain is built for the server-authentication usage. It uses the store that came with
        // the server's certificate, so intermediates the server sent can complete the chain.
        LPSTR usages[] = {const_cast<LPSTR>(szOID_PKIX_KP_SERVER_AUTH)};
        CERT_CHAIN_PARA para{};
        para.cbSize = sizeof para;
        para.RequestedUsage.dwType = USAGE_MATCH_TYPE_OR;
        para.RequestedUsage.Usage.cUsageIdentifier = 1;
        para.RequestedUsage.Usage.rgpszUsageIdentifier = usages;
        PCCERT_CHAIN_CONTEXT chain = nullptr;
        DWORD status = 0;
        // Building a chain does not mean it is trusted; the SSL policy check with the host name
        // below decides.
        if (CertGetCertificateChain(nullptr, cert, nullptr, cert->hCertStore, &para, 0, nullptr,
                                    &chain)) {
            // The host is widened byte by byte, which leaves ASCII names unchanged.
            std::wstring name(host.begin(), host.end());
            SSL_EXTRA_CERT_CHAIN_POLICY_PARA ssl{};
            ssl.cbSize = sizeof ssl;
            ssl.dwAuthType = AUTHTYPE_SERVER;
            ssl.pwszServerName = &name[0];
            CERT_CHAIN_POLICY_PARA policy{};
            policy.cbSize = sizeof policy;
            policy.pvExtraPolicyPara = &ssl;
            CERT_CHAIN_POLICY_STATUS result{};
            result.cbSize = sizeof result;
            // A policy result of 0 means accepted. If the policy call itself fails, its last error
            // becomes the status, so any nonzero status refuses the certificate.
            if (CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_SSL, chain, &policy, &result))
                status = result.dwError;
            else
                status = GetLastError();
            ok = status == 0;
            CertFreeCertificateChain(chain);
        } else {
            status = GetLastError();
        }
        if (!ok) {
            char code[16];
            snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
            error = "the server's certificate is not trusted for " + host + " (" + code +
                    ", thumbprint " + thumbprint + ")";
        }
    }
    CertFreeCertificateContext(cert);
    return ok;
}

// Speaks plain text until StartTls succeeds and sets tls_; from then on, Send encrypts and
// ReadLine decrypts. plain_ holds received text not yet returned as lines. cipher_ holds received
// TLS bytes not yet decrypted.
class WinsockTransport : public MailTransport {
public:
    WinsockTransport(SOCKET s, int timeoutMs) : s_(s), timeout_(timeoutMs) {}
    // cred_ and ctx_ are released here only once the handshake has completed and tls_ is set; the
    // socket is closed in every case.
    ~WinsockTransport() override {
        if (tls_) {
            DeleteSecurityContext(&ctx_);
            FreeCredentialsHandle(&cred_);
        }
        closesocket(s_);
    }

    bool Send(const std::string& data) override {
        if (!tls_) return SendRaw(data.data(), data.size());
        size_t done = 0;
        while (done < data.size()) {
            // Each record carries at most cbMaximumMessage plain bytes, laid out as header, data,
            // trailer in one buffer. For example, 40000 bytes with a maximum of 16384 go as
            // records of 16384, 16384 and 7232.
            size_t n = std::min<size_t>(data.size() - done, sizes_.cbMaximumMessage);
            std::vector<char> msg(sizes_.cbHeader + n + sizes_.cbTrailer);
            memcpy(msg.data() + sizes_.cbHeader, data.data() + done, n);
            SecBuffer b[4];
            b[0] = {sizes_.cbHeader, SECBUFFER_STREAM_HEADER, msg.data()};
            b[1] = {static_cast<unsigned long>(n), SECBUFFER_DATA, msg.data() + sizes_.cbHeader};
            b[2] = {sizes_.cbTrailer, SECBUFFER_STREAM_TRAILER, msg.data() + sizes_.cbHeader + n};
            b[3] = {0, SECBUFFER_EMPTY, nullptr};
            SecBufferDesc d = {SECBUFFER_VERSION, 4, b};
            if (EncryptMessage(&ctx_, 0, &d, 0) != SEC_E_OK) return false;
            // The lengths EncryptMessage wrote back are sent, not the reserved sizes, since the
            // trailer may come out shorter than cbTrailer.
            if (!SendRaw(msg.data(), b[0].cbBuffer + b[1].cbBuffer + b[2].cbBuffer)) return false;
            done += n;
        }
        return true;
    }

    bool ReadLine(std::string& line) override {
        while (true) {
            // Several lines may already wait in plain_; each call hands out one and keeps the
            // rest.
            size_t nl = plain_.find('\n');
            if (nl != std::string::npos) {
                line = plain_.substr(0, nl);
                if (!line.empty() && line.back() == '\r') line.pop_back();
                plain_.erase(0, nl + 1);
                return true;
            }
            // Before TLS, raw bytes go straight into plain_.
            if (!tls_) {
                if (!ReceiveRaw(plain_)) return false;
                continue;
            }
            if (!Decrypt()) return false;
        }
    }

    // May be called from another thread: aborted_ is seen by ReceiveRaw within one 200 ms slice,
    // and shutdown makes pending socket calls fail.
    void Abort() override {
        aborted_ = true;
        shutdown(s_, SD_BOTH);
    }

    bool StartTls(std::string& error) override {
        // Bytes already in plain_ arrived unencrypted after the STARTTLS reply and would otherwise
        // be taken as server text, so the handshake is refused.
        if (!plain_.empty()) {
            error = "the server sent data before the TLS handshake";
            return false;
        }
        SCHANNEL_CRED sc{};
        sc.dwVersion = SCHANNEL_CRED_VERSION;
        // With manual validation, Schannel does not judge the certificate itself, so
        // ServerCertificateTrusted after the handshake is the only check. No default credentials
        // means no client certificate is offered.
        sc.dwFlags = SCH_CRED_MANUAL_CRED_VALIDATION | SCH_CRED_NO_DEFAULT_CREDS;
        TimeStamp expiry;
        SECURITY_STATUS st = AcquireCredentialsHandleA(nullptr, const_cast<char*>(UNISP_NAME_A),
                                                       SECPKG_CRED_OUTBOUND, nullptr, &sc, nullptr,
                                                       nullptr, &cred_, &expiry);
        if (st != SEC_E_OK) return Fail(error, "no TLS credentials", st);
        // With ISC_REQ_ALLOCATE_MEMORY, Schannel allocates each output token; it is freed at 520
        // after sending.
        const DWORD want = ISC_REQ_SEQUENCE_DETECT | ISC_REQ_REPLAY_DETECT |
                           ISC_REQ_CONFIDENTIALITY | ISC_REQ_ALLOCATE_MEMORY | ISC_REQ_STREAM;
        bool first = true;
        std::string in; // handshake bytes from the server
        while (true) {
            SecBuffer inb[2] = {{static_cast<unsigned long>(in.size()), SECBUFFER_TOKEN,
                                 in.empty() ? nullptr : &in[0]},
                                {0, SECBUFFER_EMPTY, nullptr}};
            SecBufferDesc ind = {SECBUFFER_VERSION, 2, inb};
            SecBuffer outb[1] = {{0, SECBUFFER_TOKEN, nullptr}};
            SecBufferDesc outd = {SECBUFFER_VERSION, 1, outb};
            DWORD got = 0;
            // The first call passes no context and no input. Later calls pass ctx_ and the
            // server's bytes gathered in in. host_ is the target name given to Schannel.
            st = InitializeSecurityContextA(&cred_, first ? nullptr : &ctx_,
                                            const_cast<char*>(host_.c_str()), want, 0, 0,
                                            first ? nullptr : &ind, 0, &ctx_, &outd, &got, &expiry);
            first = false;
            // Any output token is sent before the status is looked at, including on the round that
            // ends with SEC_E_OK.
            if (outb[0].cbBuffer && outb[0].pvBuffer) {
                bool ok = SendRaw(static_cast<char*>(outb[0].pvBuffer), outb[0].cbBuffer);
                FreeContextBuffer(outb[0].pvBuffer);
                if (!ok) return Fail(error, "connection lost in the TLS handshake", 0);
            }
            // The same call is repeated with the bytes so far plus what was just read.
            if (st == SEC_E_INCOMPLETE_MESSAGE) {
                if (!ReceiveRaw(in)) return Fail(error, "connection lost in the TLS handshake", 0);
                continue;
            }
            if (st == SEC_E_OK) {
                // Bytes past the handshake's last record are already encrypted application data;
                // Decrypt starts from them.
                if (inb[1].BufferType == SECBUFFER_EXTRA && inb[1].cbBuffer)
                    cipher_ = in.substr(in.size() - inb[1].cbBuffer);
                break;
            }
            if (st != SEC_I_CONTINUE_NEEDED) {
                FreeCredentialsHandle(&cred_);
                return Fail(error, "TLS handshake refused", st);
            }
            // Only the unconsumed tail is kept for the next round. For example, 3000 bytes with
            // 500 extra keep the last 500. New bytes are read only when nothing is left over.
            if (inb[1].BufferType == SECBUFFER_EXTRA && inb[1].cbBuffer)
                in = in.substr(in.size() - inb[1].cbBuffer);
            else
                in.clear();
            if (in.empty() && !ReceiveRaw(in))
                return Fail(error, "connection lost in the TLS handshake", 0);
        }
        // Nothing goes over a connection to a server that is not trusted.
        if (!ServerCertificateTrusted(ctx_, host_, pin_, error)) {
            DeleteSecurityContext(&ctx_);
            FreeCredentialsHandle(&cred_);
            return false;
        }
        // Send needs these sizes to lay out each record.
        if (QueryContextAttributesA(&ctx_, SECPKG_ATTR_STREAM_SIZES, &sizes_) != SEC_E_OK) {
            DeleteSecurityContext(&ctx_);
            FreeCredentialsHandle(&cred_);
            return Fail(error, "TLS stream sizes unknown", 0);
        }
        // tls_ is set only after the certificate and sizes are known, so Send and ReadLine switch
        // to TLS only on full success.
        tls_ = true;
        return true;
    }

    // OpenMailConnection sets both before any StartTls call. host_ serves as the TLS target name
    // and for the name check.
    std::string host_;
    std::string pin_; ///< thumbprint of the one certificate to trust, or empty

private:
    // A nonzero status is appended as eight uppercase hex digits in parentheses; with 0, only the
    // text is kept.
    static bool Fail(std::string& error, const char* what, SECURITY_STATUS st) {
        char code[32] = "";
        if (st) snprintf(code, sizeof code, " (0x%08lX)", static_cast<unsigned long>(st));
        error = std::string(what) + code;
        return false;
    }

    // Partial sends are continued. The SO_SNDTIMEO set in OpenMailConnection bounds each send.
    bool SendRaw(const char* p, size_t n) {
        while (n > 0) {
            int sent = send(s_, p, static_cast<int>(n), 0);
            if (sent <= 0) return false;
            p += sent;
            n -= static_cast<size_t>(sent);
        }
        return true;
    }

    bool ReceiveRaw(std::string& into) {
        // Waits in slices so that Abort from another thread is seen soon.
        for (int waited = 0;; waited += 200) {
            if (aborted_ || waited >= timeout_) return false;
            fd_set ready;
            FD_ZERO(&ready);
            FD_SET(s_, &ready);
            timeval wait = {0, 200 * 1000};
            int n = select(0, &ready, nullptr, nullptr, &wait);
            if (n < 0) return false;
            if (n == 1) break;
        }
        // Abort may have come while the socket turned readable.
        if (aborted_) return false;
        char b[8192];
        // A closed connection (0) or an error returns false.
        int n = recv(s_, b, sizeof b, 0);
        if (n <= 0) return false;
        into.append(b, static_cast<size_t>(n));
        return true;
    }

    // Decrypts what has arrived into plain_, reading more when a record is
    // incomplete.
    bool Decrypt() {
        // One record is decrypted per call; ReadLine calls again until a line is complete.
        while (true) {
            if (!cipher_.empty()) {
                SecBuffer b[4] = {
                    {static_cast<unsigned long>(cipher_.size()), SECBUFFER_DATA, &cipher_[0]},
                    {0, SECBUFFER_EMPTY, nullptr},
                    {0, SECBUFFER_EMPTY, nullptr},
                    {0, SECBUFFER_EMPTY, nullptr}};
                SecBufferDesc d = {SECBUFFER_VERSION, 4, b};
                SECURITY_STATUS st = DecryptMessage(&ctx_, &d, 0, nullptr);
                if (st == SEC_E_OK) {
                    std::string extra;
                    for (SecBuffer& x : b) {
                        if (x.BufferType == SECBUFFER_DATA)
                            plain_.append(static_cast<char*>(x.pvBuffer), x.cbBuffer);
                        if (x.BufferType == SECBUFFER_EXTRA)
                            extra.assign(static_cast<char*>(x.pvBuffer), x.cbBuffer);
                    }
                    // The extra bytes are the start of the next record and are kept for the next
                    // call.
                    cipher_ = extra;
                    return true;
                }
                // Any status other than success or an incomplete record ends reading.
                if (st != SEC_E_INCOMPLETE_MESSAGE) return false; // closed or renegotiation
            }
            // An incomplete record gets more bytes appended, and the whole of cipher_ is then
            // retried.
            if (!ReceiveRaw(cipher_)) return false;
        }
    }

    SOCKET s_;
    int timeout_;
    std::atomic<bool> aborted_{false};
    std::string plain_, cipher_;
    bool tls_ = false;
    CredHandle cred_{};
    CtxtHandle ctx_{};
    SecPkgContext_StreamSizes sizes_{};
};

// WSAStartup runs once, in the first call; every later call returns its cached result.
bool StartWinsock() {
    static bool ok = [] {
        WSADATA wsa;
        return WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
    }();
    return ok;
}

} // namespace

std::unique_ptr<MailTransport> OpenMailConnection(const std::string& host, int port, int timeoutMs,
                                                  std::string& error, const MailTls& tls) {
    if (!StartWinsock()) {
        error = "Winsock not available";
        return nullptr;
    }
    addrinfo hints{}, *list = nullptr;
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    // Only IPv4 is asked for, and only the first address returned is tried.
    if (getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &list) != 0 || !list) {
        error = "cannot resolve " + host;
        return nullptr;
    }
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    bool connected = false;
    if (s != INVALID_SOCKET) {
        // Non-blocking connect bounded by the time-out, then blocking again.
        u_long nb = 1;
        ioctlsocket(s, FIONBIO, &nb);
        // A non-blocking connect can still finish at once, for example to a local server.
        if (connect(s, list->ai_addr, static_cast<int>(list->ai_addrlen)) == 0) {
            connected = true;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            fd_set w, e;
            FD_ZERO(&w);
            FD_ZERO(&e);
            FD_SET(s, &w);
            FD_SET(s, &e);
            // The time-out is split into seconds and microseconds; for example, 2500 ms gives {2,
            // 500000}.
            timeval wait = {timeoutMs / 1000, (timeoutMs % 1000) * 1000};
            // Connected only when the socket became writable and SO_ERROR is 0. A time-out (select
            // 0) or a socket reported only in e leaves connected false.
            if (select(0, nullptr, &w, &e, &wait) == 1 && FD_ISSET(s, &w)) {
                int soerr = 0;
                int len = sizeof soerr;
                getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soerr), &len);
                connected = soerr == 0;
            }
        }
        // Blocking again: reads are bounded by ReceiveRaw's select slices, and sends by
        // SO_SNDTIMEO below.
        nb = 0;
        ioctlsocket(s, FIONBIO, &nb);
    }
    freeaddrinfo(list);
    if (!connected) {
        if (s != INVALID_SOCKET) closesocket(s);
        error = "cannot connect to " + host + ":" + std::to_string(port);
        return nullptr;
    }
    // On Windows, SO_SNDTIMEO takes a DWORD in milliseconds.
    DWORD t = static_cast<DWORD>(timeoutMs);
    setsockopt(s, SOL_SOCKET, SO_SNDTIMEO, reinterpret_cast<const char*>(&t), sizeof t);
    // Held in a unique_ptr, so a failed implicit handshake destroys the transport and closes the
    // socket.
    std::unique_ptr<WinsockTransport> transport(new WinsockTransport(s, timeoutMs));
    transport->host_ = host;
    transport->pin_ = tls.Thumbprint;
    // Implicit TLS starts the handshake right after connecting; otherwise StartTls is left to the
    // caller.
    if (tls.Implicit && !transport->StartTls(error)) {
        error = "TLS: " + error;
        return nullptr;
    }
    return std::unique_ptr<MailTransport>(transport.release());
}
