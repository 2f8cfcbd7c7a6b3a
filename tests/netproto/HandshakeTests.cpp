// The handshake: both sides agree with the right key; a wrong, empty or
// missing key, a tampered or replayed proof, a wrong greeting and a failing
// HMAC all end in failure on the side that must notice.
#include "netproto/Handshake.h"
#include "netproto/Hmac.h"
#include "netproto/Message.h"
#include "netproto/Sha256.h"

#include <gtest/gtest.h>

using namespace netproto;

namespace {

// Fixed server and client nonces keep the expected wire lines below stable.
const std::string SN = "00112233445566778899aabbccddeeff";
const std::string CN = "ffeeddccbbaa99887766554433221100";

struct Outcome {
    HandshakeStep Server, Client;
    std::string ClientError;
};

// One full exchange between the two state machines.
Outcome Exchange(const std::string& serverKey, const std::string& clientKey,
                 HmacFunction hmac = SoftHmacSha256) {
    // Both sides use the same HMAC function, so only the keys decide the outcome.
    ServerHandshake s(serverKey, SN, hmac);
    ClientHandshake c(clientKey, CN, hmac);
    std::string auth, answer, none;
    // The client answers the greeting, and the exchange goes on only while the client is still
    // Pending. A client that gives up there stops it, and the server stays Pending.
    c.OnLine(s.Hello(), auth);
    if (c.Step() == HandshakeStep::Pending) {
        s.OnLine(auth, answer);
        // The OK line ends the client's part, so it must produce nothing further.
        c.OnLine(answer, none);
        EXPECT_TRUE(none.empty());
    }
    return {s.Step(), c.Step(), c.Error()};
}

} // namespace

TEST(Handshake, KeysDecide) {
    struct Case {
        const char* ServerKey;
        const char* ClientKey;
        HandshakeStep Server, Client;
    };
    // An empty client key fails at the greeting before the server sees anything, which leaves the
    // server Pending. An empty server key fails both sides.
    const Case cases[] = {
        {"k3y", "k3y", HandshakeStep::Done, HandshakeStep::Done},
        {"k3y", "key", HandshakeStep::Failed, HandshakeStep::Failed},
        {"", "", HandshakeStep::Pending, HandshakeStep::Failed}, // client gives up first
        {"k3y", "", HandshakeStep::Pending, HandshakeStep::Failed},
        {"", "k3y", HandshakeStep::Failed, HandshakeStep::Failed},
    };
    for (const Case& c : cases) {
        Outcome r = Exchange(c.ServerKey, c.ClientKey);
        EXPECT_EQ(r.Server, c.Server) << c.ServerKey << "/" << c.ClientKey;
        EXPECT_EQ(r.Client, c.Client) << c.ServerKey << "/" << c.ClientKey << " " << r.ClientError;
    }
}

TEST(Handshake, LinesOnTheWireAreAsDocumented) {
    ServerHandshake s("key", SN, SoftHmacSha256);
    EXPECT_EQ(s.Hello(), "CVX2 HELLO " + SN);
    ClientHandshake c("key", CN, SoftHmacSha256);
    std::string auth, ok;
    c.OnLine(s.Hello(), auth);
    // The client proof is the HMAC over "client|" followed by both nonces, hex-encoded. The server
    // proof in OK uses "server|" instead, so one side's proof cannot pass as the other's.
    EXPECT_EQ(auth, "AUTH " + CN + " " + ToHex(SoftHmacSha256("key", "client|" + SN + "|" + CN)));
    EXPECT_EQ(s.OnLine(auth, ok), HandshakeStep::Done);
    EXPECT_EQ(ok, "OK " + ToHex(SoftHmacSha256("key", "server|" + SN + "|" + CN)));
    // Anything after the end is a failure, never a second success.
    EXPECT_EQ(s.OnLine(auth, ok), HandshakeStep::Failed);
}

TEST(Handshake, ServerRefusesEverythingButTheRightProof) {
    ClientHandshake c("key", CN, SoftHmacSha256);
    std::string auth;
    c.OnLine("CVX2 HELLO " + SN, auth);
    std::string upper = auth;
    // Upper-casing from index 38 touches only the hex proof, since "AUTH " takes 5 characters, the
    // nonce 32 and the space one.
    for (size_t i = 38; i < upper.size(); ++i)
        upper[i] = char(toupper(upper[i]));
    std::string flipped = auth;
    // Changing the last hex digit yields a proof that differs in a single character.
    flipped.back() = flipped.back() == '0' ? '1' : '0';
    // The client's own proof replayed to a server that chose another nonce.
    const std::string replay = auth;
    // The lines are altered, upper-cased, with a trailing space, without a proof, another command,
    // empty, cut by two digits, and with a shortened client nonce carrying the same proof.
    const std::string lines[] = {
        flipped,
        upper,
        auth + " ",
        "AUTH " + CN,
        "PING",
        "",
        auth.substr(0, auth.size() - 2),
        "AUTH " + CN.substr(2) + " " + auth.substr(38),
    };
    for (const std::string& l : lines) {
        ServerHandshake s("key", SN, SoftHmacSha256);
        std::string reply;
        EXPECT_EQ(s.OnLine(l, reply), HandshakeStep::Failed) << l;
        // Every refusal answers the same "ERR auth", whatever was wrong.
        EXPECT_EQ(reply, "ERR auth");
    }
    ServerHandshake other("key", "0123456789abcdef0123456789abcdef", SoftHmacSha256);
    std::string reply;
    // The same AUTH line fails under another server nonce, because that nonce is part of what the
    // HMAC covers.
    EXPECT_EQ(other.OnLine(replay, reply), HandshakeStep::Failed);
}

TEST(Handshake, ClientNeverObeysAServerWithoutTheKey) {
    // The server's proof reflected back, a wrong proof, a refusal, a foreign
    // greeting: the client fails and says why.
    struct Case {
        std::string Hello, Answer;
        const char* Why;
    };
    ClientHandshake probe("key", CN, SoftHmacSha256);
    std::string auth;
    probe.OnLine("CVX2 HELLO " + SN, auth);
    // The proof is the last space-separated field of the AUTH line.
    const std::string clientProof = auth.substr(auth.rfind(' ') + 1);
    // Reflecting the client's own proof fails because the server proof is computed over "server|"
    // rather than "client|".
    const Case cases[] = {
        {"CVX2 HELLO " + SN, "OK " + clientProof, "proof"},
        {"CVX2 HELLO " + SN, "OK " + std::string(64, '0'), "proof"},
        {"CVX2 HELLO " + SN, "ERR auth", "refused"},
        {"CVX2 HELLO " + SN, "OK", "malformed"},
        {"CVX1 HELLO " + SN, "", "version"},
        {"SSH-2.0-x y z", "", "not a monitoring service"},
        {"CVX2 HELLO 1234", "", "greeting"},
    };
    for (const Case& c : cases) {
        ClientHandshake h("key", CN, SoftHmacSha256);
        std::string out;
        h.OnLine(c.Hello, out);
        // Cases with no answer fail at the greeting and never reach Pending.
        if (!c.Answer.empty()) {
            ASSERT_EQ(h.Step(), HandshakeStep::Pending);
            h.OnLine(c.Answer, out);
        }
        EXPECT_EQ(h.Step(), HandshakeStep::Failed) << c.Hello << " / " << c.Answer;
        // Error names the reason, checked here by substring.
        EXPECT_NE(h.Error().find(c.Why), std::string::npos) << h.Error();
    }
}

TEST(Handshake, FailingHmacFailsBothSides) {
    Outcome r =
        Exchange("k", "k", [](const std::string&, const std::string&) { return std::string(); });
    EXPECT_EQ(r.Client, HandshakeStep::Failed);
    ServerHandshake s("k", SN, nullptr);
    std::string reply;
    EXPECT_EQ(s.OnLine("AUTH " + CN + " " + std::string(64, '0'), reply), HandshakeStep::Failed);
}

TEST(Handshake, NoncesAreFreshAndWellFormed) {
    const std::string a = NewNonce(), b = NewNonce();
    // Each nonce is 32 lower-case hex digits, and two calls in a row must differ.
    EXPECT_EQ(a.size(), 32u);
    EXPECT_NE(a, b);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    // The system's HMAC works in the exchange as well.
    Outcome r = Exchange("k", "k", SystemHmacSha256);
    EXPECT_EQ(r.Server, HandshakeStep::Done);
    EXPECT_EQ(r.Client, HandshakeStep::Done);
    // ConstantTimeEqual reports a mismatch both for a differing byte and for differing lengths.
    EXPECT_TRUE(ConstantTimeEqual("abc", "abc"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abd"));
    EXPECT_FALSE(ConstantTimeEqual("abc", "abcd"));
}
