/*
 * Shares state between the NUT sessions and the UPS loop behind one mutex. The loop publishes
 * snapshots and drains the queued requests and log lines with TakeRequests and TakeNotes. The
 * sessions read the snapshot, queue commands, track logins and report failed passwords. Failures
 * per address drive a doubling wait, Note throttles log lines per key, and Prune bounds both maps.
 */
#include "service/nut/NutGate.h"

#include <algorithm>

namespace nut {

namespace {

constexpr int64_t kNoteEveryMs = 60000;
// Addresses remembered for the rate limit and the notes; idle ones go first.
constexpr size_t kMaxAddresses = 1024;
constexpr int64_t kForgetMs = 10 * 60000;
constexpr size_t kMaxNotes = 64;
const char kOthers[] = "*";

// Runs only once the map holds kMaxAddresses entries. It then erases each entry whose time, read
// through last, is more than kForgetMs old, so a table full of live addresses stays full.
template <class Map, class Last> void Prune(Map& m, int64_t now, Last last) {
    if (m.size() < kMaxAddresses) return;
    for (auto it = m.begin(); it != m.end();)
        it = now - last(it->second) > kForgetMs ? m.erase(it) : std::next(it);
}

} // namespace

NutGate::NutGate(Clock clock) : Now(std::move(clock)) {}

void NutGate::Publish(const NutSnapshot& snapshot) {
    std::lock_guard<std::mutex> g(Lock);
    Snap = snapshot;
}

std::vector<NutGate::Request> NutGate::TakeRequests() {
    std::lock_guard<std::mutex> g(Lock);
    std::vector<Request> r;
    r.swap(Requests);
    return r;
}

std::vector<std::string> NutGate::TakeNotes() {
    std::lock_guard<std::mutex> g(Lock);
    std::vector<std::string> r;
    r.swap(Notes);
    return r;
}

// Skips a key noted less than a minute ago. The line is also dropped when NotedAt is still full
// after pruning or kMaxNotes lines already wait for the loop, so a flood of refusals cannot grow
// memory.
void NutGate::Note(const std::string& key, const std::string& line, int64_t now) {
    auto it = NotedAt.find(key);
    if (it != NotedAt.end() && now - it->second < kNoteEveryMs) return;
    Prune(NotedAt, now, [](int64_t t) { return t; });
    if (NotedAt.size() >= kMaxAddresses || Notes.size() >= kMaxNotes) return;
    NotedAt[key] = now;
    Notes.push_back(line);
}

void NutGate::ConnectionRefused(const std::string& address) {
    std::lock_guard<std::mutex> g(Lock);
    Note("conn " + address, "NUT connection refused from " + address + " (too many)", Now());
}

NutSnapshot NutGate::Snapshot() {
    std::lock_guard<std::mutex> g(Lock);
    return Snap;
}

bool NutGate::PostCommand(NutCommand command, int seconds, const std::string& user) {
    std::lock_guard<std::mutex> g(Lock);
    // No UPS, a silent UPS or a full queue refuses the command, and the session then answers
    // INSTCMD-FAILED.
    if (!Snap.haveUps || !Snap.link || Requests.size() >= kMaxRequests) return false;
    Request r;
    r.command = command;
    r.seconds = seconds;
    r.user = user;
    Requests.push_back(r);
    return true;
}

void NutGate::ForcedShutdown(const std::string& user) {
    std::lock_guard<std::mutex> g(Lock);
    // One FSD waiting is as good as many.
    for (const Request& r : Requests)
        if (r.fsd) return;
    Request r;
    r.fsd = true;
    r.user = user;
    // A full queue loses its oldest request to make room, so an FSD is never refused, unlike a
    // command.
    if (Requests.size() >= kMaxRequests) Requests.erase(Requests.begin());
    Requests.push_back(r);
}

void NutGate::LoginStarted(const std::string& peer) {
    std::lock_guard<std::mutex> g(Lock);
    Logins.push_back(peer);
}

void NutGate::LoginEnded(const std::string& peer) {
    std::lock_guard<std::mutex> g(Lock);
    auto it = std::find(Logins.begin(), Logins.end(), peer);
    if (it != Logins.end()) Logins.erase(it);
}

int NutGate::LoginCount() {
    std::lock_guard<std::mutex> g(Lock);
    return int(Logins.size());
}

std::vector<std::string> NutGate::LoggedInPeers() {
    std::lock_guard<std::mutex> g(Lock);
    return Logins;
}

bool NutGate::PasswordAttemptAllowed(const std::string& peer) {
    std::lock_guard<std::mutex> g(Lock);
    const int64_t now = Now();
    // The addresses beyond the table share one entry.
    for (const char* key : {peer.c_str(), kOthers}) {
        auto it = Failed.find(key);
        if (it == Failed.end()) continue;
        // An entry idle for more than kForgetMs is erased here, which resets that address's
        // failure count.
        if (now - it->second.last > kForgetMs) {
            Failed.erase(it);
            continue;
        }
        if (now < it->second.until) return false;
    }
    return true;
}

void NutGate::PasswordFailed(const std::string& peer) {
    std::lock_guard<std::mutex> g(Lock);
    const int64_t now = Now();
    Prune(Failed, now, [](const Failures& f) { return f.last; });
    auto it = Failed.find(peer);
    if (it == Failed.end())
        it = Failed.emplace(Failed.size() >= kMaxAddresses ? kOthers : peer, Failures()).first;
    Failures& f = it->second;
    ++f.count;
    f.last = now;
    if (f.count > kFreeFailures) {
        // The step is capped at 6 to keep the shift small: count 3 waits 1000 ms, count 4 waits
        // 2000, count 8 waits 32000, and count 9 or more would wait 64000, which is cut to
        // kMaxWaitMs.
        const int step = std::min(f.count - kFreeFailures - 1, 6);
        f.until = now + std::min<int64_t>(1000LL << step, kMaxWaitMs);
    }
    Note("login " + peer,
         "NUT login refused from " + peer + " (" + std::to_string(f.count) + " in a row)", now);
}

} // namespace nut
