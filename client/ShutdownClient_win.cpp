// ShutdownClient: the client's run loop, over Winsock.
#include "client/ShutdownClient.h"

#include "client/FileTrust.h"
#include "client/HostLookup.h"
#include "client/Mailer.h"
#include "client/Notices.h"
#include "client/NutFollower.h"
#include "client/NutWatch.h"
#include "client/ServerLink.h"
#include "client/ServerWatch.h"
#include "client/SettingsSource.h"
#include "client/ShutdownSequence.h"
#include "client/SystemActions.h"
#include "netproto/Hmac.h"
#include "support/log/TextLogClass.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// steady_clock is monotonic, so the reload, retry, silence, ping and alone deadlines are
// unaffected when the wall clock is changed.
int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Each line passes one mutex, so lines from the callbacks handed to the mailer and the NUT
// follower never interleave with the loop's own, in the file or on the console.
class ClientLog {
public:
    ClientLog(const std::string& file, bool console) : log_(file), console_(console) {}
    void operator()(const std::string& line) {
        std::lock_guard<std::mutex> g(lock_);
        log_.AddLine(line);
        if (console_) {
            printf("%s\n", line.c_str());
            fflush(stdout);
        }
    }

private:
    std::mutex lock_;
    TextLogClass log_;
    bool console_;
};

// Only the address, name and port are compared. A change in any other field is applied without
// reconnecting.
bool SameServer(const TShutSrvConfig& a, const TShutSrvConfig& b) {
    return FieldText(a.IPServer) == FieldText(b.IPServer) &&
           FieldText(a.HostServer) == FieldText(b.HostServer) && a.TCPPortServer == b.TCPPortServer;
}

class Client {
public:
    // source_ is declared before log_, so the settings directory is known when the log file's name
    // is built.
    Client(const ClientOptions& o, HANDLE stop)
        : opts_(o), stop_(stop), source_(o.Dir),
          log_(source_.Directory() + "upsshut.log", o.Console),
          mailer_([this](const std::string& l) { log_(l); }) {}

    int Run() {
        WSADATA wsa;
        // Winsock 2.2 is requested. Without it the run ends with exit code 1 before any connection
        // is tried.
        if (WSAStartup(MAKEWORD(2, 2), &wsa) != 0) {
            log_("Winsock is not available");
            return 1;
        }
        computer_ = sysact::ComputerName();
        log_(std::string("shutdown client started") + (opts_.DryRun ? " (dry run)" : ""));
        if (!source_.LoadError().empty())
            log_("settings: " + source_.LoadError() + "; factory defaults in use");
        // The first load always takes what it reads and never reconnects.
        LoadSettings(true);
        ConfigureNut();
        const int64_t started = NowMs();
        while (true) {
            int64_t now = NowMs();
            // A negative Seconds runs until the stop event is set. Otherwise the run ends after
            // that many seconds.
            if (opts_.Seconds >= 0 && now - started >= opts_.Seconds * 1000) break;
            // nextSettings_ starts at 0, so the first pass reads the settings again. An unchanged
            // record returns at once without logging.
            if (now >= nextSettings_) {
                LoadSettings(false);
                ConfigureNut();
                nextSettings_ = now + 2000;
            }
            // NUT mode and the service connection exclude each other: ConfigureNut drops the
            // service connection when it creates the follower.
            if (nut_) {
                FollowNut(now);
            } else {
                // A new attempt is made only when there is no socket and the retry pause has
                // passed. Poll still waits up to 200 ms, which paces the loop.
                if (sock_ == INVALID_SOCKET && now >= nextAttempt_) Connect();
                Poll(now);
            }
            ActAlone();
            // While the sequence waits for the shutdown mail, it is told the mail was tried once
            // the mailer has nothing untried left under the "shutdown" tag.
            if (sequence_.WaitsForMail() && !mailer_.Untried("shutdown")) sequence_.MailTried();
            std::vector<ShutdownAction> acts;
            // A fresh NowMs is taken because the waits inside Poll or FollowNut have already
            // passed.
            sequence_.Poll(NowMs(), acts);
            Carry(acts);
            if (WaitForSingleObject(stop_, 0) == WAIT_OBJECT_0) break;
        }
        // An empty reason sends QUIT on an authenticated link and logs nothing.
        Drop("");
        nut_.reset();
        log_("shutdown client stopped");
        return 0;
    }

private:
    void LoadSettings(bool first) {
        TShutSrvConfig s;
        // The record is zeroed so that padding bytes are equal too, letting the memcmp below find
        // an unchanged record equal.
        memset(&s, 0, sizeof s);
        bool ok = source_.Read(s);
        std::string key;
        bool keyOk = source_.SharedKey(key);
        if (first) {
            if (!ok) log_("settings: upsshut.cfg not readable; factory defaults in use");
            if (!keyOk) log_("settings: the shared key cannot be read");
        } else if (!ok || !keyOk) {
            // A file that cannot be read now (being replaced, damaged) does
            // not throw the running settings away.
            if (!readFailed_)
                log_("settings: upsshut.cfg not readable now; the last settings stay");
            // A lasting read failure is logged once. The flag clears on the next successful read.
            readFailed_ = true;
            return;
        } else if (memcmp(&s, &settings_, sizeof s) == 0 && key == key_) {
            readFailed_ = false;
            return;
        } else {
            log_("settings reloaded");
        }
        readFailed_ = false;
        LogFallbacks();
        // A reconnect is needed only when the address, name, port or key changed, and never on the
        // first load.
        bool reconnect = !first && (!SameServer(s, settings_) || key != key_);
        settings_ = s;
        key_ = key;
        // The texts are rebuilt on every applied change in the record's language, so a change of
        // language takes effect at once.
        texts_ = LoadClientTexts([&](int id) { return source_.LangText(s.Language, id); });
        if (key_.empty()) log_("no shared key set: no server can be authenticated");
        if (reconnect && sock_ != INVALID_SOCKET) {
            // Drop's own retry pause is overridden so the new server is tried on the next pass.
            Drop("the server settings changed");
            nextAttempt_ = 0;
        }
    }

    // Each value the library could not read and replaced by its factory
    // value, named, whenever the set of them changes.
    void LogFallbacks() {
        std::string lines = source_.Fallbacks();
        // Identical text means nothing is logged, so each set of fallback values is logged once,
        // when it changes.
        if (lines == fallbacks_) return;
        fallbacks_ = lines;
        size_t start = 0;
        // Each newline-terminated line of the library's text gives one log entry.
        for (size_t end; (end = lines.find('\n', start)) != std::string::npos; start = end + 1)
            log_("settings: upsshut.cfg " + lines.substr(start, end - start) +
                 "; the factory value is used");
    }

    // How the mail goes: the options SMTPTLS, SMTPCERT, SMTPPLAINAUTH.
    void SecureMail(MailServer& server) {
        std::string problems;
        const MailSecurity m = MailSecurityFromOptions(
            [this](const char* key) { return source_.Option(key); }, problems);
        // Problems in these options are logged each time a mail is prepared.
        if (!problems.empty()) log_("e-mail settings: " + problems);
        server.Tls = m.Tls;
        server.Account.PlainPassword = m.PlainPassword;
    }

    // NUTHOST set: the client follows that NUT server instead of the
    // monitoring service (docs/client.md).
    void ConfigureNut() {
        const std::string host = source_.Option("NUTHOST");
        if (host.empty()) {
            if (nut_) {
                log_("NUTHOST cleared: back to the monitoring service");
                // Leaving NUT mode counts as losing the server. While the mains are out, this
                // starts the deadline for acting alone.
                watch_.Lost(NowMs()); // the NUT server is no longer heard
            }
            nut_.reset();
            return;
        }
        NutServer server;
        server.Host = host;
        server.Port = atoi(source_.Option("NUTPORT").c_str());
        // A missing or non-numeric port gives 0 from atoi, and 0 or any value out of range falls
        // back to 3493.
        if (server.Port <= 0 || server.Port > 65535) server.Port = 3493;
        server.Account.Ups = source_.Option("NUTUPS");
        server.Account.User = source_.Option("NUTUSER");
        server.Account.Password = source_.Option("NUTPASSWORD");
        // Entering NUT mode closes any service connection first. An existing follower is
        // reconfigured in place on every reload.
        if (!nut_) {
            Drop("");
            nut_.reset(new NutFollower([this](const std::string& l) { log_(l); }));
        }
        nut_->Configure(server);
        where_ = nut_->Where();
    }

    // One step of following the NUT server: its statuses become the events
    // of the monitoring service and go the same way.
    void FollowNut(int64_t now) {
        int64_t wait = 200;
        // The wait is the same as in Poll: at most 200 ms, shorter when the sequence or the alone
        // deadline falls due sooner, and never negative. For example, a deadline 50 ms away gives
        // a 50 ms wait.
        const int64_t due = std::min(sequence_.NextDue(), watch_.AloneAt());
        if (due != INT64_MAX) wait = std::max<int64_t>(0, std::min<int64_t>(wait, due - now));
        if (!sequence_.Finished()) nut_->Resume();
        NutStep step;
        nut_->Step(now, wait, step);
        if (!nut_->LocalAddress().empty()) ip_ = nut_->LocalAddress();
        // step.Up marks a new connection, so its first status is the connection's first for
        // NutWatch.
        if (step.Up) watch_.Authenticated(NowMs());
        bool first = step.Up;
        for (const std::string& status : step.Statuses) {
            std::vector<netproto::Event> events;
            // "Under way" covers both a pending sequence and one whose final step was already
            // taken.
            nutWatch_.Status(status, first, sequence_.Pending() || sequence_.Finished(), events);
            first = false;
            // A status is logged only when it leads to events, so a steady status adds nothing to
            // the log.
            if (!events.empty()) log_("NUT status \"" + status + "\"");
            for (const netproto::Event& e : events)
                OnEvent(e);
        }
        // The loss is recorded after the statuses of the same step, so their events count as heard
        // from a live connection.
        if (step.Down) watch_.Lost(NowMs());
    }

    std::string ServerHost() const {
        std::string ip = FieldText(settings_.IPServer);
        // The IP field takes precedence over the host name.
        return ip.empty() ? FieldText(settings_.HostServer) : ip;
    }
    int ServerPort() const {
        int p = settings_.TCPPortServer;
        // An unset or out-of-range port falls back to 5210.
        return p > 0 && p < 65536 ? p : 5210;
    }

    // One step of connecting, never blocking: a name is resolved on a
    // thread of its own, the connection completes in Poll. A pending
    // shutdown never waits for an unreachable server.
    void Connect() {
        const std::string host = ServerHost();
        where_ = host + ":" + std::to_string(ServerPort());
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<u_short>(ServerPort()));
        // A dotted IPv4 address connects at once, with no lookup.
        if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) == 1) {
            StartConnect(addr);
            return;
        }
        if (host.empty()) {
            ConnectFailed("no server address or name set");
            return;
        }
        // The first call only starts the lookup. Connect runs again on every pass while there is
        // no socket, and later calls collect the result.
        if (!resolving_) {
            resolving_ = StartHostLookup(host);
            return;
        }
        std::lock_guard<std::mutex> g(resolving_->Lock);
        if (!resolving_->Done) return;
        // A result for an older name is discarded without counting as a failure, and the next pass
        // starts a lookup for the current name.
        bool ok = resolving_->Ok && resolving_->Host == host;
        addr.sin_addr.s_addr = resolving_->Address;
        bool stale = resolving_->Host != host;
        resolving_.reset();
        if (stale) return; // the settings changed meanwhile: resolve the new name
        if (!ok)
            ConnectFailed("cannot resolve \"" + host + "\"");
        else
            StartConnect(addr);
    }

    void StartConnect(const sockaddr_in& addr) {
        SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (s == INVALID_SOCKET) {
            ConnectFailed("no socket");
            return;
        }
        u_long nb = 1;
        // The socket is made non-blocking, so connect returns WSAEWOULDBLOCK and Poll completes it
        // with select.
        ioctlsocket(s, FIONBIO, &nb);
        sock_ = s;
        // This is the start of the 3 s limit that Poll enforces.
        connectStart_ = NowMs();
        if (connect(s, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) == 0) {
            Connected();
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            connecting_ = true;
        } else {
            closesocket(s);
            sock_ = INVALID_SOCKET;
            ConnectFailed("connection refused");
        }
    }

    void Connected() {
        connecting_ = false;
        sockaddr_in local{};
        int len = sizeof local;
        if (getsockname(sock_, reinterpret_cast<sockaddr*>(&local), &len) == 0) {
            char b[INET_ADDRSTRLEN] = "";
            inet_ntop(AF_INET, &local.sin_addr, b, sizeof b);
            // ip_ is the local address this computer uses toward the server, and it is filled into
            // the notices.
            ip_ = b;
        }
        // Each connection gets a new link with a fresh nonce and the key in force at this moment.
        link_.reset(new ServerLink(key_, netproto::NewNonce(), netproto::SystemHmacSha256));
        // The handshake limit counts from connectedAt_. Silence and ping count from lastHeard_ and
        // lastPing_.
        connectedAt_ = lastHeard_ = lastPing_ = NowMs();
        // The counters restart so that EventsBeforeFirstState of the new link is compared only
        // with this connection's events.
        linkEvents_ = linkStates_ = 0;
        firstStateDone_ = false;
    }

    void ConnectFailed(const std::string& why) {
        if (sock_ != INVALID_SOCKET) closesocket(sock_);
        sock_ = INVALID_SOCKET;
        connecting_ = false;
        // A failure is logged when it is the first of a run or its reason changed. The same reason
        // repeated stays quiet.
        if (failures_ == 0 || why != lastWhy_)
            log_("cannot reach the server " + where_ + ": " + why);
        lastWhy_ = why;
        Retry();
    }

    void Retry() {
        // The pause is taken before the count grows: the first retry waits 500 ms, then 1000, 2000
        // and 4000 ms, and then 5000 ms. failures_ returns to 0 only after a handshake succeeds.
        nextAttempt_ = NowMs() + ReconnectPauseMs(failures_);
        ++failures_;
    }

    // Closes the connection; why empty = at the end, nothing logged.
    void Drop(const std::string& why) {
        resolving_.reset();
        if (sock_ == INVALID_SOCKET) return;
        // A connection not yet made has no link and nothing worth logging. nextAttempt_ 0 lets the
        // next pass try again at once.
        if (connecting_) {
            closesocket(sock_);
            sock_ = INVALID_SOCKET;
            connecting_ = false;
            nextAttempt_ = 0;
            return;
        }
        // QUIT is sent only when closing without a reason (the end of the run) on an authenticated
        // link; Request would return empty otherwise.
        if (why.empty() && link_ && link_->Authenticated()) {
            const std::string quit = link_->Request("QUIT");
            ::send(sock_, quit.data(), static_cast<int>(quit.size()), 0);
        }
        closesocket(sock_);
        sock_ = INVALID_SOCKET;
        // Only an authenticated connection counts as lost for the alone deadline.
        if (link_ && link_->Authenticated()) watch_.Lost(NowMs());
        if (!why.empty()) {
            if (link_ && link_->Authenticated())
                log_("connection to the server " + where_ + " lost: " + why);
            else
                log_("connection to the server " + where_ + " refused: " + why);
        }
        link_.reset();
        // Every dropped socket counts toward the growing pause, including one that never finished
        // its handshake.
        Retry();
    }

    void Poll(int64_t now) {
        // Wait for data, the next action of the sequence or 200 ms at most.
        int64_t wait = 200;
        int64_t due = std::min(sequence_.NextDue(), watch_.AloneAt());
        if (due != INT64_MAX) wait = std::max<int64_t>(0, std::min<int64_t>(wait, due - now));
        if (sock_ == INVALID_SOCKET) {
            // Without a socket the loop sleeps on the stop event, so setting the event wakes it at
            // once.
            WaitForSingleObject(stop_, static_cast<DWORD>(wait));
            return;
        }
        if (connecting_) {
            // Three seconds from StartConnect without the connection completing counts as a
            // failure.
            if (now - connectStart_ > 3000) {
                ConnectFailed("no answer within 3 s");
                return;
            }
            fd_set w, e;
            FD_ZERO(&w);
            FD_ZERO(&e);
            FD_SET(sock_, &w);
            FD_SET(sock_, &e);
            // wait is at most 200 ms, so the microseconds field stays below one second.
            timeval tv = {0, static_cast<long>(wait) * 1000};
            if (select(0, nullptr, &w, &e, &tv) != 1) return;
            int err = 0, len = sizeof err;
            // A refused connection shows either in the exception set or as a nonzero SO_ERROR.
            getsockopt(sock_, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
            if (FD_ISSET(sock_, &w) && err == 0)
                Connected();
            else
                ConnectFailed("connection refused");
            return;
        }
        // A server that connects but does not finish the handshake within HandshakeSeconds is
        // dropped.
        if (!link_->Authenticated() && now - connectedAt_ > netproto::HandshakeSeconds * 1000) {
            Drop("no handshake within " + std::to_string(netproto::HandshakeSeconds) + " s");
            return;
        }
        // While the mains are out a silent server is asked, and given up
        // sooner: the time to act alone must not be lost waiting.
        const int silence =
            watch_.OnBattery() ? ServerWatch::SilentOnBatterySeconds : netproto::SilenceSeconds;
        // The silence limit is SilentOnBatterySeconds while the mains are out and
        // netproto::SilenceSeconds otherwise.
        if (link_->Authenticated() && now - lastHeard_ > silence * 1000LL) {
            Drop("nothing heard for " + std::to_string(silence) + " s");
            return;
        }
        if (link_->Authenticated() && watch_.OnBattery() &&
            now - std::max(lastHeard_, lastPing_) > ServerWatch::PingAfterSeconds * 1000LL) {
            const std::string ping = link_->Request("PING");
            ::send(sock_, ping.data(), static_cast<int>(ping.size()), 0);
            lastPing_ = now;
        }
        fd_set r;
        FD_ZERO(&r);
        FD_SET(sock_, &r);
        // The wait is split into seconds and microseconds for select.
        timeval tv = {static_cast<long>(wait / 1000), static_cast<long>(wait % 1000) * 1000};
        if (select(0, &r, nullptr, nullptr, &tv) != 1) return;
        char b[4096];
        // One recv per pass reads up to 4096 bytes; the rest waits for the next pass.
        int n = recv(sock_, b, sizeof b, 0);
        if (n <= 0) {
            Drop(n == 0 ? "closed by the server" : "receive failed");
            return;
        }
        // Any bytes count as heard, even during the handshake.
        lastHeard_ = NowMs();
        std::string send;
        std::vector<netproto::Event> events;
        bool wasAuth = link_->Authenticated();
        bool ok = link_->OnData(b, static_cast<size_t>(n), send, events);
        // Handshake replies go out before the result is checked, so the reply of a failing step is
        // still sent.
        if (!send.empty()) ::send(sock_, send.data(), static_cast<int>(send.size()), 0);
        if (!wasAuth && link_->Authenticated()) {
            log_(std::string(everConnected_ ? "connection to the server "
                                            : "connected to the server ") +
                 where_ + (everConnected_ ? " back" : "") + " (authenticated)");
            everConnected_ = true;
            // This is the only place the failure count resets, so the pause grows across refused
            // handshakes too.
            failures_ = 0;
            lastWhy_.clear();
            watch_.Authenticated(NowMs());
        }
        // The events before the connection's first STATE, that STATE, the
        // events after it: in the order they came.
        const int beforeState = link_->EventsBeforeFirstState();
        for (const netproto::Event& e : events) {
            // The first STATE is replayed at its place among the events. For example, with one
            // event before it and two events in this chunk: the first event, then OnState, then
            // the second. When no event follows the STATE, the check below handles it.
            if (beforeState >= 0 && linkEvents_ >= beforeState && !firstStateDone_) OnState();
            ++linkEvents_;
            OnEvent(e);
        }
        // Any new STATE count calls OnState once, with the last values. When the first STATE was
        // already replayed inside the loop, the watch finds it seen and only the power is checked
        // again.
        if (link_->States() != linkStates_) {
            linkStates_ = link_->States();
            OnState();
        }
        // Events from the lines before the failure have already been acted on. Only then is the
        // link dropped, with its reason.
        if (!ok) {
            if (link_->AuthFailed()) log_("server " + where_ + " not authenticated: not obeyed");
            Drop(link_->Error());
        }
    }

    void OnEvent(const netproto::Event& e) {
        auto value = [&](const char* name) {
            const std::string* v = netproto::FindValue(e.Values, name);
            return v ? *v : std::string();
        };
        std::vector<ShutdownAction> acts;
        const std::string autonomy = value("autonomy");
        const bool wasOnBattery = watch_.OnBattery();
        // Non-numeric autonomy text gives 0 through atoi. Missing text gives -1.
        watch_.Event(e.Kind, autonomy.empty() ? -1 : atoi(autonomy.c_str()), NowMs());
        // A change of the power state is logged and handled here and goes no further. A repeated
        // ONBATTERY changes nothing, so it falls through to the generic log line.
        if (watch_.OnBattery() != wasOnBattery) {
            std::string line = "event " + e.Kind;
            for (const auto& v : e.Values)
                line += " " + v.first + "=" + v.second;
            log_(line);
            PowerChanged(autonomy.empty() ? -1 : atoi(autonomy.c_str()));
            return;
        }
        if (e.Kind == netproto::KindShutdown) {
            std::string reason = value("reason");
            std::string leftText = value("left");
            // A missing left gives -1, which the log reports as a UPS that stays on.
            int left = leftText.empty() ? -1 : atoi(leftText.c_str());
            if (StartSequence(reason, left, acts)) {
                log_("SHUTDOWN from the server: reason " + reason +
                     (left < 0 ? std::string(", the UPS stays on")
                               : ", the UPS switches off in " + std::to_string(left) + " s"));
                NoteDelay();
            } else {
                log_("SHUTDOWN from the server again (reason " + reason + "): already under way");
            }
        } else if (e.Kind == netproto::KindCancel) {
            if (sequence_.Cancel(NowMs(), acts))
                log_("CANCEL from the server (reason " + value("reason") + ")");
            else
                log_("CANCEL from the server: no shutdown under way");
        } else {
            std::string line = "event " + e.Kind;
            for (const auto& v : e.Values)
                line += " " + v.first + "=" + v.second;
            log_(line);
        }
        // The actions of Start or Cancel are carried out at once, not on the loop's next Poll.
        Carry(acts);
    }

    // Starts the sequence on the settings in force; false when one is under
    // way already.
    bool StartSequence(const std::string& reason, int left, std::vector<ShutdownAction>& acts) {
        ShutdownPlan plan = PlanFromSettings(settings_);
        // The requested choice is kept so the log can say when hibernation was replaced.
        const bool hibernate = plan.Hibernate;
        if (plan.Hibernate && !sysact::HibernateAllowed()) plan.Hibernate = false;
        if (!sequence_.Start(plan, reason, left, NowMs(), acts)) return false;
        // plan_ is replaced only when a new sequence starts, so NoteDelay and FinalShutdown use
        // the plan that sequence started with even after a settings reload.
        plan_ = plan;
        if (hibernate && !plan.Hibernate) log_("hibernation not allowed here: shutting down");
        return true;
    }

    void NoteDelay() {
        // The log notes a program delay that the sequence shortened.
        if (plan_.RunProgram && sequence_.Delay() < plan_.Delay)
            log_("the program's delay of " + std::to_string(plan_.Delay) + " s is cut to " +
                 std::to_string(sequence_.Delay()) + " s: the system keeps " +
                 std::to_string(ShutdownSequence::OsSeconds) + " s before the UPS switches off");
    }

    // The connection's STATE lines: the first one tells whether the server
    // still has a shutdown pending.
    void OnState() {
        const std::string* v = netproto::FindValue(link_->State(), "onbattery");
        // first is taken before firstStateDone_ is set, so only one call per connection sees it
        // true.
        const bool first = !firstStateDone_, was = watch_.OnBattery();
        firstStateDone_ = true;
        // A STATE without onbattery passes an empty value, and the last known state stands.
        const bool nothingPending = watch_.State(v ? *v : std::string(), NowMs());
        if (watch_.OnBattery() != was) {
            log_(watch_.OnBattery() ? "the server says the UPS runs on battery"
                                    : "the server says the mains are on");
            PowerChanged(-1);
        }
        // A cancel happens only on the connection's first STATE, when nothing was pending on the
        // server and a sequence is pending or finished here.
        if (!nothingPending || !first || !(sequence_.Pending() || sequence_.Finished())) return;
        std::vector<ShutdownAction> acts;
        if (sequence_.Cancel(NowMs(), acts)) {
            log_("the server has no shutdown pending (its CANCEL was missed, or the server came "
                 "back): the shutdown is cancelled");
            Carry(acts);
        }
    }

    // The mains went out (autonomy: the seconds the service announced, -1
    // unknown) or came back: periodic notices start, or end with the cancel
    // notices when no shutdown came.
    void PowerChanged(int autonomy) {
        std::vector<ShutdownAction> acts;
        if (watch_.OnBattery()) {
            ShutdownPlan plan = PlanFromSettings(settings_);
            // Example: autonomy 300 s with a program delay of 60 s gives 360 s, or 300 s without
            // the program. An unknown autonomy stays -1.
            int in = autonomy < 0 ? -1 : autonomy + (plan.RunProgram ? plan.Delay : 0);
            if (sequence_.Warn(plan, "onbattery", in, NowMs(), acts))
                log_("the UPS runs on battery: the periodic notices start");
        } else if (sequence_.Warning() && sequence_.Cancel(NowMs(), acts)) {
            log_("the mains are back: the periodic notices end");
        }
        Carry(acts);
    }

    // A server lost while the mains are out: after the deadline the client
    // shuts down on its own.
    void ActAlone() {
        const int64_t now = NowMs();
        // AloneAt is INT64_MAX while connected or on mains, so this returns unless the deadline
        // has passed and no sequence is pending or finished.
        if (now < watch_.AloneAt() || sequence_.Pending() || sequence_.Finished()) return;
        std::vector<ShutdownAction> acts;
        if (!StartSequence("serverlost", -1, acts)) return;
        log_("the server " + where_ +
             " is lost while the UPS runs on battery: shutting down on "
             "our own");
        NoteDelay();
        Carry(acts);
    }

    void Carry(const std::vector<ShutdownAction>& acts) {
        for (const ShutdownAction& a : acts) {
            bool cancel = a.Kind == ShutdownActionKind::CancelPopup ||
                          a.Kind == ShutdownActionKind::CancelEmail;
            // The values are built for each action from its own TimeLeft and the sequence's
            // reason.
            NoticeValues values =
                MakeNoticeValues(texts_, computer_, ip_, a.TimeLeft, sequence_.Reason());
            switch (a.Kind) {
            case ShutdownActionKind::Popup:
            case ShutdownActionKind::CancelPopup: {
                std::string text = PopupText(settings_, cancel, values);
                // In console mode the pop-up is logged, and a message box is shown only on
                // request. Otherwise it is sent to the sessions and their number is logged.
                if (opts_.Console) {
                    log_(std::string(cancel ? "pop-up (cancel): " : "pop-up: ") + text);
                    if (opts_.ShowMessageBox) sysact::PopupBox(texts_.Caption, text);
                } else {
                    int n = sysact::PopupToSessions(texts_.Caption, text);
                    log_(std::string(cancel ? "pop-up (cancel)" : "pop-up") + " sent to " +
                         std::to_string(n) + " session(s): " + text);
                }
                break;
            }
            case ShutdownActionKind::Email:
            case ShutdownActionKind::CancelEmail: {
                // A shutdown mail still waiting is dropped before the cancel mail is posted.
                if (cancel) mailer_.Drop("shutdown");
                MailMessage m = MailNotice(settings_, cancel, values, sysact::MailDate());
                MailServer server = MailServerOf(settings_, computer_);
                SecureMail(server);
                if (server.Host.empty() || m.To.empty()) {
                    log_("e-mail: no SMTP server or no recipient set");
                    break;
                }
                mailer_.Post(server, m, cancel ? "cancel" : "shutdown");
                break;
            }
            case ShutdownActionKind::RunProgram: {
                std::string cmd = FieldText(settings_.RunCommandLine);
                unsigned pid = 0;
                std::string error;
                if (cmd.empty())
                    log_("no program to run set");
                else if (!FileOnlyTrustedMayWrite(source_.Directory() + "upsshut.cfg", error))
                    log_("program " + cmd +
                         " not started: only a settings file that only the "
                         "administrators may change can name it (" +
                         error + ")");
                else if (sysact::RunProgram(cmd, pid, error))
                    log_("program started: " + cmd + " (process " + std::to_string(pid) +
                         "); shutdown in " + std::to_string(a.TimeLeft) + " s");
                else
                    log_("program " + cmd + " not started: " + error);
                break;
            }
            case ShutdownActionKind::FinalShutdown:
                FinalShutdown(a, values);
                break;
            case ShutdownActionKind::AbortShutdown: {
                std::string error;
                if (opts_.DryRun)
                    log_("DRY RUN: would abort the system shutdown now");
                else if (sysact::AbortShutDown(error))
                    log_("system shutdown aborted");
                else
                    log_("system shutdown not aborted: " + error);
                break;
            }
            case ShutdownActionKind::Expired:
                log_("the time of the pending shutdown ran out (this computer is not set to shut "
                     "down)");
                break;
            }
        }
    }

    void FinalShutdown(const ShutdownAction& a, const NoticeValues& values) {
        // Logging out of the NUT server comes before the final step, so its primary need not wait
        // for this computer.
        if (nut_) nut_->LogOut();
        const bool hibernate = plan_.Hibernate;
        // The action's countdown becomes the system shutdown's countdown.
        const int grace = a.Countdown;
        std::string message = FillNotice(texts_.SystemMessage, values);
        if (opts_.DryRun) {
            if (hibernate)
                log_("DRY RUN: would hibernate now");
            else
                log_("DRY RUN: would shut down now (countdown " + std::to_string(grace) +
                     " s, planned, power failure): " + message);
            return;
        }
        std::string error;
        if (hibernate) {
            log_("hibernating");
            // Hibernate returns after the computer resumes. The sequence and both power watches
            // are then cleared, because the power state before sleep no longer holds.
            if (sysact::Hibernate(error)) {
                // Back from hibernation: ready for the next shutdown.
                log_("resumed from hibernation");
                sequence_.Reset();
                watch_.Forget();
                nutWatch_.Forget();
                return;
            }
            // A failed hibernation falls back to a shutdown with the same countdown.
            log_("hibernation failed (" + error + "): shutting down");
        }
        log_("shutting down (countdown " + std::to_string(grace) + " s)");
        if (!sysact::ShutDown(message, grace, error)) log_("shutdown failed: " + error);
    }

    ClientOptions opts_;
    HANDLE stop_;
    SettingsSource source_;
    ClientLog log_;
    Mailer mailer_;
    // The record is zero-initialized and compared byte for byte in LoadSettings.
    TShutSrvConfig settings_{};
    std::string key_;
    ClientTexts texts_;
    ShutdownSequence sequence_;
    ServerWatch watch_;
    ShutdownPlan plan_;
    std::string computer_, ip_ = "127.0.0.1", where_, lastWhy_, fallbacks_;
    SOCKET sock_ = INVALID_SOCKET;
    std::unique_ptr<ServerLink> link_;
    std::unique_ptr<NutFollower> nut_; ///< set: following a NUT server
    NutWatch nutWatch_;
    std::shared_ptr<HostLookup> resolving_;
    bool connecting_ = false;
    int64_t connectStart_ = 0;
    int failures_ = 0;
    bool everConnected_ = false, readFailed_ = false;
    // nextAttempt_ and nextSettings_ start at 0, so the first pass connects and reloads the
    // settings at once.
    int64_t nextAttempt_ = 0, nextSettings_ = 0, connectedAt_ = 0, lastHeard_ = 0, lastPing_ = 0;
    int linkEvents_ = 0, linkStates_ = 0; ///< events and STATE lines of this connection handled
    bool firstStateDone_ = false;
};

} // namespace

int RunShutdownClient(const ClientOptions& options, void* stopEvent) {
    Client c(options, static_cast<HANDLE>(stopEvent));
    return c.Run();
}
