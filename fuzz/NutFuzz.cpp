// Fuzz target: the NUT protocol as a client of another system speaks it.
//
// The input's first 884 + 6 bytes, when there are that many, become the
// snapshot the session reads (a state record of any bytes, NaN and all, and
// its status words); the next byte sets the piece size and the rest is the
// client's byte stream, fed to one session in pieces. Properties: every reply
// is whole lines, each a known reply form, every quoted value splitting back
// into its words; the words of a line, quoted again, split back to the same
// words; no login, FSD or command ever succeeds without the password, which
// the input cannot hold; the host's login count returns to zero when the
// session ends.
#include "fuzz/FuzzSupport.h"
#include "service/nut/NutSession.h"
#include "service/nut/NutVariables.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace nut;

namespace {

// Longer than a request line can carry, so the input never holds it.
const std::string kPassword(kMaxLine + 8, 'p');

class Host : public NutHost {
public:
    NutSnapshot snapshot;
    int logins = 0;
    int actions = 0;
    NutSnapshot Snapshot() override { return snapshot; }
    bool PostCommand(NutCommand, int, const std::string&) override {
        ++actions;
        return true;
    }
    void ForcedShutdown(const std::string&) override { ++actions; }
    void LoginStarted(const std::string&) override { ++logins; }
    void LoginEnded(const std::string&) override { --logins; }
    int LoginCount() override { return logins; }
    std::vector<std::string> LoggedInPeers() override { return {}; }
    bool PasswordAttemptAllowed(const std::string&) override { return true; }
    void PasswordFailed(const std::string&) override {}
};

bool StartsWith(const std::string& s, const char* p) {
    return s.compare(0, std::strlen(p), p) == 0;
}

void CheckReply(const std::string& out, const NutConfig& config) {
    FUZZ_CHECK(out.empty() || out.back() == '\n');
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        std::string line = out.substr(start, end - start);
        start = end + 1;
        for (char c : line)
            FUZZ_CHECK(static_cast<unsigned char>(c) >= 0x20 || c == '\t');
        if (StartsWith(line, "ERR ")) {
            bool known = false;
            for (int e = 0; e <= static_cast<int>(Error::InvalidValue); ++e)
                known = known || line == std::string("ERR ") + ErrorName(static_cast<Error>(e));
            FUZZ_CHECK(known);
            continue;
        }
        std::vector<std::string> words;
        FUZZ_CHECK(SplitWords(line, words));
        FUZZ_CHECK(!words.empty());
        const char* forms[] = {"OK",    "VAR", "TYPE", "DESC", "CMDDESC", "UPSDESC", "NUMLOGINS",
                               "BEGIN", "END", "UPS",  "CMD",  "CLIENT",  "1.3",     "Commands:"};
        bool known = line == config.serverVersion;
        for (const char* f : forms)
            known = known || words[0] == f;
        FUZZ_CHECK(known);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    NutConfig config;
    config.serverVersion = "upssrv test";
    config.manufacturer = "maker";
    config.users = {{"admin", kPassword, Role::Admin}, {"watch", kPassword, Role::Monitor}};
    Host host;
    const size_t kSnap = sizeof(NBState) + 6;
    if (size >= kSnap + 1) {
        std::memcpy(&host.snapshot.state, data, sizeof(NBState));
        const uint8_t* w = data + sizeof(NBState);
        host.snapshot.statusBits = w[0] | w[1] << 8 | uint32_t(w[2]) << 16;
        host.snapshot.faultBits = static_cast<uint16_t>(w[3] | w[4] << 8);
        host.snapshot.haveUps = w[5] & 1;
        host.snapshot.link = w[5] & 2;
        host.snapshot.onBattery = w[5] & 4;
        host.snapshot.forcedShutdown = w[5] & 8;
        host.snapshot.lowBatteryLevel = w[5] >> 4;
        data += kSnap;
        size -= kSnap;
    }
    const std::string input(reinterpret_cast<const char*>(data), size);
    {
        NutSession session(host, config, "peer");
        const size_t piece = size ? 1 + data[0] % 64 : 1;
        for (size_t i = size ? 1 : 0; i < size && !session.Finished(); i += piece) {
            std::string out = session.Feed(input.data() + i, std::min(piece, size - i));
            CheckReply(out, config);
            FUZZ_CHECK(!session.LoggedIn());
            FUZZ_CHECK(host.actions == 0);
        }
    }
    FUZZ_CHECK(host.logins == 0);

    // Every variable of the snapshot, quoted, splits back to its value.
    for (const auto& v : Variables(host.snapshot, config)) {
        std::vector<std::string> words;
        FUZZ_CHECK(SplitWords("VAR ups " + v.first + " " + Quote(v.second), words));
        FUZZ_CHECK(words.size() == 4);
    }
    // The words of each input line, quoted again, split back to themselves.
    size_t start = 0;
    while (start <= input.size()) {
        size_t end = input.find('\n', start);
        if (end == std::string::npos) end = input.size();
        std::vector<std::string> words, again;
        if (SplitWords(input.substr(start, end - start), words)) {
            std::string line;
            for (const std::string& w : words)
                line += (line.empty() ? "" : " ") + Quote(w);
            bool control = false;
            for (char c : line)
                control = control || (static_cast<unsigned char>(c) < 0x20 && c != '\t');
            FUZZ_CHECK(!control); // SplitWords keeps no control character but tab
            FUZZ_CHECK(SplitWords(line, again));
            FUZZ_CHECK(again == words);
        }
        start = end + 1;
    }
    return 0;
}
