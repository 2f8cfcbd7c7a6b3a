// NutFollower: the client's connection to a NUT server, over Winsock
#include "client/NutFollower.h"

#include "client/HostLookup.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <mutex>

// Sock INVALID_SOCKET means no connection, Connecting means a connect is pending, and Link exists
// only once the connection is made; Step drives all of it.
struct NutFollower::Impl {
    std::function<void(const std::string&)> Log;
    NutServer Server;
    // LoggedOut survives Close, so every reconnection after LogOut opens without a user until
    // Resume.
    bool Configured = false, LoggedOut = false;
    SOCKET Sock = INVALID_SOCKET;
    bool Connecting = false, Up = false;
    std::unique_ptr<NutLink> Link;
    // All in the caller's milliseconds: NextAttempt gates reconnection, LastPoll spaces the polls,
    // AskedAt times the wait for an answer.
    int64_t ConnectStart = 0, NextAttempt = 0, LastPoll = 0, AskedAt = 0;
    // LastWhy and Failures keep a repeated failure from being logged on every retry.
    std::string Local, LastWhy;
    int Failures = 0;
    std::shared_ptr<HostLookup> Resolving;

    std::string Where() const {
        return Server.Host + ":" + std::to_string(Server.Port) + " UPS " + Server.Account.Ups;
    }

    // Closes the connection; a server that was up is lost (Down), why says
    // so in the log unless it is empty.
    void Close(const std::string& why, int64_t now, NutStep& out) {
        if (Sock != INVALID_SOCKET) closesocket(Sock);
        Sock = INVALID_SOCKET;
        Connecting = false;
        Link.reset();
        Local.clear();
        if (Up) out.Down = true;
        // Logs when the server was up, on the first failure, or when the reason changed; e.g.
        // "connection refused" every RetrySeconds is logged once until another reason comes or a
        // fresh status resets Failures.
        if (!why.empty() && (Up || Failures == 0 || why != LastWhy))
            Log("NUT server " + Where() + (Up ? " lost: " : " not reachable: ") + why);
        // An empty why, as from Configure, LogOut, Resume or the destructor, neither counts a
        // failure nor changes LastWhy.
        if (!why.empty()) {
            LastWhy = why;
            ++Failures;
        }
        Up = false;
        // Every close, silent or not, sets the next connection attempt RetrySeconds after now.
        NextAttempt = now + RetrySeconds * 1000LL;
    }

    void Send(const std::string& lines) {
        if (!lines.empty() && Sock != INVALID_SOCKET)
            ::send(Sock, lines.data(), static_cast<int>(lines.size()), 0);
    }

    void Connect(int64_t now, NutStep& out) {
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<u_short>(Server.Port));
        // A dotted address is used at once; any other name is resolved by StartHostLookup on its
        // own thread, and Connect returns at once while it runs and is called again on later
        // Steps.
        if (inet_pton(AF_INET, Server.Host.c_str(), &addr.sin_addr) != 1) {
            if (!Resolving) {
                Resolving = StartHostLookup(Server.Host);
                return;
            }
            std::lock_guard<std::mutex> g(Resolving->Lock);
            if (!Resolving->Done) return;
            // The result is used only when it is for the host now configured.
            const bool ok = Resolving->Ok && Resolving->Host == Server.Host;
            addr.sin_addr.s_addr = Resolving->Address;
            Resolving.reset();
            if (!ok) {
                Close("cannot resolve \"" + Server.Host + "\"", now, out);
                return;
            }
        }
        Sock = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (Sock == INVALID_SOCKET) {
            Close("no socket", now, out);
            return;
        }
        u_long nb = 1;
        // Non-blocking, so connect returns at once; WSAEWOULDBLOCK marks a pending connect that
        // later Steps finish with Wait(…, true).
        ioctlsocket(Sock, FIONBIO, &nb);
        ConnectStart = now;
        if (connect(Sock, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0)
            Connected(now);
        else if (WSAGetLastError() == WSAEWOULDBLOCK)
            Connecting = true;
        else
            Close("connection refused", now, out);
    }

    void Connected(int64_t now) {
        Connecting = false;
        sockaddr_in local{};
        int len = sizeof local;
        // The local address is kept for LocalAddress(); if getsockname fails it stays empty.
        if (getsockname(Sock, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            char b[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &local.sin_addr, b, sizeof b);
            Local = b;
        }
        NutAccount account = Server.Account;
        // After LogOut the link opens without a user, so the server sees no login from this
        // computer.
        if (LoggedOut) account.User.clear(); // watching only
        Link.reset(new NutLink(account));
        Send(Link->Open());
        // Both start at now, so the first poll comes PollSeconds later and the answer timeout
        // counts from the opening.
        LastPoll = AskedAt = now;
    }

    // Waits for the connection or data, waitMs at most; true when the
    // socket is ready.
    bool Wait(int64_t waitMs, bool forWrite) {
        fd_set s, e;
        FD_ZERO(&s);
        FD_ZERO(&e);
        FD_SET(Sock, &s);
        FD_SET(Sock, &e);
        timeval tv = {static_cast<long>(waitMs / 1000), static_cast<long>(waitMs % 1000) * 1000};
        // Winsock ignores the first argument; a connect that fails shows in the error set, and the
        // caller then tells it apart by SO_ERROR.
        return select(0, forWrite ? nullptr : &s, forWrite ? &s : nullptr, &e, &tv) == 1;
    }

    void Step(int64_t now, int64_t waitMs, NutStep& out) {
        if (!Configured) {
            // Without settings, or without a socket, Step still spends waitMs, so the caller's
            // loop keeps its pace.
            Sleep(static_cast<DWORD>(waitMs));
            return;
        }
        if (Sock == INVALID_SOCKET) {
            if (now >= NextAttempt) Connect(now, out);
            if (Sock == INVALID_SOCKET) {
                Sleep(static_cast<DWORD>(waitMs));
                return;
            }
        }
        if (Connecting) {
            // Checked before waiting, so a pending connect is given up once ConnectSeconds have
            // passed.
            if (now - ConnectStart > ConnectSeconds * 1000LL) {
                Close("no answer within " + std::to_string(ConnectSeconds) + " s", now, out);
                return;
            }
            if (!Wait(waitMs, true)) return;
            int err = 0, len = sizeof err;
            getsockopt(Sock, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
            if (err == 0)
                Connected(now);
            else
                Close("connection refused", now, out);
            return;
        }
        // A request unanswered for more than AnswerSeconds drops the connection; e.g. asked at
        // 100000, it closes at 110001.
        if (Link->Waiting() && now - AskedAt > AnswerSeconds * 1000LL) {
            Close("no answer for " + std::to_string(AnswerSeconds) + " s", now, out);
            return;
        }
        // A new poll goes out only when no request is pending and PollSeconds have passed since
        // the last one.
        if (!Link->Waiting() && now - LastPoll >= PollSeconds * 1000LL) {
            Send(Link->Poll());
            LastPoll = AskedAt = now;
        }
        if (!Wait(waitMs, false)) return;
        char b[2048];
        const int n = recv(Sock, b, sizeof b, 0);
        if (n <= 0) {
            Close(n == 0 ? "closed by the server" : "receive failed", now, out);
            return;
        }
        // A change in the count of statuses tells whether this data completed a new status.
        const int before = Link->Statuses();
        const bool wasLoggedIn = Link->LoggedIn();
        const bool ok = Link->OnData(b, static_cast<size_t>(n));
        // Any data that arrives restarts the answer timer.
        AskedAt = now; // an answer came
        if (!wasLoggedIn && Link->LoggedIn())
            Log("NUT server " + Where() + (LoggedOut ? ": watching (logged out)" : ": logged in"));
        if (Link->Statuses() != before) {
            // Stale data is reported as Down only once while Up, and its statuses are not passed
            // on.
            if (Link->Stale()) {
                if (Up) {
                    Log("NUT server " + Where() + ": the UPS's data are stale");
                    out.Down = true;
                    Up = false;
                }
            } else {
                // Up is reported only on the change; a fresh status also resets Failures, so the
                // next failure is logged again.
                if (!Up) out.Up = true;
                Up = true;
                Failures = 0;
                LastWhy.clear();
                out.Statuses.push_back(Link->Status());
            }
        }
        if (!ok) {
            // Read before Close, because Close destroys the link.
            const std::string why = Link->Error(); // Close ends the link
            if (Link->Refused() && why != LastWhy) Log("NUT server " + Where() + ": " + why);
            Close(why, now, out);
        }
    }
};

NutFollower::NutFollower(std::function<void(const std::string&)> log) : impl_(new Impl) {
    impl_->Log = std::move(log);
}

NutFollower::~NutFollower() {
    NutStep ignored;
    // The logout is sent before closing; the empty reason keeps Close from logging.
    if (impl_->Link) impl_->Send(impl_->Link->Logout());
    impl_->Close("", 0, ignored);
}

void NutFollower::Configure(const NutServer& server) {
    // The same host, port, UPS, user and password keep the current connection.
    if (impl_->Configured && server == impl_->Server) return;
    NutStep ignored;
    const bool was = impl_->Configured;
    if (impl_->Link) impl_->Send(impl_->Link->Logout());
    impl_->Close("", 0, ignored);
    impl_->Server = server;
    impl_->Configured = true;
    // An older name lookup is discarded, Failures 0 makes the next failure logged, and NextAttempt
    // 0 lets the next Step connect at once.
    impl_->Resolving.reset();
    impl_->Failures = 0;
    impl_->NextAttempt = 0;
    impl_->Log(
        std::string(was ? "NUT settings changed: following " : "following the NUT server ") +
        impl_->Where() +
        (server.Account.User.empty() ? " (no user: watching only)" : " as " + server.Account.User));
}

void NutFollower::Step(int64_t nowMs, int64_t waitMs, NutStep& out) {
    impl_->Step(nowMs, waitMs, out);
}

void NutFollower::LogOut() {
    if (impl_->LoggedOut) return;
    impl_->LoggedOut = true;
    // Without a logged-in link only the flag is set; the next connection opens without a user.
    if (!impl_->Link || !impl_->Link->LoggedIn()) return;
    impl_->Send(impl_->Link->Logout());
    impl_->Log("NUT server " + impl_->Where() + ": logged out, the shutdown proceeds");
    // Watch on at once without a login; the server sees the old
    // connection end.
    NutStep ignored;
    // Clearing Up before Close keeps Close from reporting Down.
    impl_->Up = false; // not a loss
    impl_->Close("", 0, ignored);
}

void NutFollower::Resume() {
    if (!impl_->LoggedOut) return;
    impl_->LoggedOut = false;
    NutStep ignored;
    impl_->Up = false;
    // The next Step reconnects once NextAttempt is reached, this time with the user.
    impl_->Close("", 0, ignored); // reconnect with the login
}

std::string NutFollower::Where() const {
    return impl_->Where();
}

std::string NutFollower::LocalAddress() const {
    return impl_->Local;
}
