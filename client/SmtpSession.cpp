// SmtpSession: one SMTP dialogue that delivers one message
#include "client/SmtpSession.h"

#include <cctype>
#include <cstdlib>

MailTransport::~MailTransport() = default;

namespace {

struct Reply {
    int Code = 0;
    std::vector<std::string> Lines; ///< the texts after the code
    std::string Text() const {
        std::string t = std::to_string(Code);
        if (!Lines.empty()) t += " " + Lines.back();
        return t;
    }
};

// Reads one reply, which may span several lines. A line whose fourth character is '-' continues
// the reply, and any other line ends it. Each line must start with three digits, or the reply
// counts as missing. Running past 100 lines also returns false.
bool ReadReply(MailTransport& t, Reply& r) {
    r = Reply();
    for (int n = 0; n < 100; ++n) {
        std::string line;
        if (!t.ReadLine(line)) return false;
        if (line.size() < 3 || !isdigit(static_cast<unsigned char>(line[0])) ||
            !isdigit(static_cast<unsigned char>(line[1])) ||
            !isdigit(static_cast<unsigned char>(line[2])))
            return false;
        r.Code = atoi(line.substr(0, 3).c_str());
        // The text starts after the separator at index 3, so a bare "250" stores an empty text and
        // Code keeps the last line's number.
        r.Lines.push_back(line.size() > 4 ? line.substr(4) : std::string());
        if (line.size() == 3 || line[3] != '-') return true;
    }
    return false;
}

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

struct Capabilities {
    bool StartTls = false, Plain = false, Login = false;
};

Capabilities ParseEhlo(const Reply& r) {
    Capabilities caps;
    for (size_t i = 1; i < r.Lines.size(); ++i) {
        std::string l = Upper(r.Lines[i]) + " ";
        if (l.compare(0, 9, "STARTTLS ") == 0) caps.StartTls = true;
        if (l.compare(0, 5, "AUTH ") == 0 || l.compare(0, 5, "AUTH=") == 0) {
            caps.Plain = caps.Plain || l.find(" PLAIN ") != std::string::npos ||
                         l.find("=PLAIN ") != std::string::npos;
            caps.Login = caps.Login || l.find(" LOGIN ") != std::string::npos ||
                         l.find("=LOGIN ") != std::string::npos;
        }
    }
    return caps;
}

// Sends commands and writes the first failure's text into the SmtpResult it refers to, which must
// outlive it. Fail always returns false, so callers can return its result directly.
class Dialogue {
public:
    Dialogue(MailTransport& t, SmtpResult& r) : t_(t), r_(r) {}

    bool Command(const std::string& line, int expected, const char* step, Reply& reply) {
        if (!t_.Send(line + "\r\n")) return Fail(std::string(step) + ": connection lost");
        if (!ReadReply(t_, reply)) return Fail(std::string(step) + ": no reply");
        // The first digit must match. When expected has nonzero last two digits, the code must
        // match exactly: for 250, a reply of 251 fails, while an expected 200 would take any 2xx.
        if (reply.Code / 100 != expected / 100 || (expected % 100 && reply.Code != expected))
            return Fail(std::string(step) + ": " + reply.Text());
        return true;
    }
    bool Fail(const std::string& e) {
        r_.Error = e;
        return false;
    }

private:
    MailTransport& t_;
    SmtpResult& r_;
};

// EHLO bypasses Command because a refusal is not an error here: it falls back to HELO, whose reply
// lists no extensions, so caps is reset first.
bool Hello(MailTransport& t, Dialogue& d, const std::string& name, Capabilities& caps) {
    Reply reply;
    if (!t.Send("EHLO " + name + "\r\n")) return d.Fail("EHLO: connection lost");
    if (!ReadReply(t, reply)) return d.Fail("EHLO: no reply");
    if (reply.Code == 250) {
        caps = ParseEhlo(reply);
        return true;
    }
    caps = Capabilities();
    return d.Command("HELO " + name, 250, "HELO", reply);
}

} // namespace

SmtpResult SendMail(MailTransport& t, const SmtpAccount& account, const MailMessage& message) {
    SmtpResult r;
    Dialogue d(t, r);
    Reply reply;
    if (!ReadReply(t, reply)) {
        r.Error = "greeting: no reply";
        return r;
    }
    if (reply.Code != 220) {
        r.Error = "greeting: " + reply.Text();
        return r;
    }
    const std::string name = account.HeloName.empty() ? "localhost" : account.HeloName;
    Capabilities caps;
    // With implicit TLS the connection already counts as encrypted, which skips STARTTLS below.
    r.Tls = account.ImplicitTls;
    if (!Hello(t, d, name, caps)) return r;
    if (caps.StartTls && account.AllowTls && !r.Tls) {
        if (!d.Command("STARTTLS", 220, "STARTTLS", reply)) return r;
        std::string error;
        if (!t.StartTls(error)) {
            r.Error = "STARTTLS: " + error;
            return r;
        }
        r.Tls = true;
        // The list from this second EHLO replaces the one read before STARTTLS.
        if (!Hello(t, d, name, caps)) return r;
    }
    if (!account.User.empty()) {
        if (!r.Tls && !account.PlainPassword) {
            r.Error = "AUTH: the server offers no TLS and the password is not sent in clear";
            t.Send("QUIT\r\n");
            return r;
        }
        if (caps.Plain) {
            r.AuthMechanism = "PLAIN";
            // The SASL PLAIN token is a NUL, the user, a NUL and the password, Base64-encoded as
            // one argument.
            std::string token = Base64(std::string(1, '\0') + account.User + std::string(1, '\0') +
                                       account.Password);
            if (!d.Command("AUTH PLAIN " + token, 235, "AUTH PLAIN", reply)) return r;
        } else if (caps.Login) {
            r.AuthMechanism = "LOGIN";
            if (!d.Command("AUTH LOGIN", 334, "AUTH LOGIN", reply)) return r;
            if (!d.Command(Base64(account.User), 334, "AUTH LOGIN user", reply)) return r;
            if (!d.Command(Base64(account.Password), 235, "AUTH LOGIN password", reply)) return r;
        } else {
            r.Error = "AUTH: the server offers neither PLAIN nor LOGIN";
            return r;
        }
    }
    if (!d.Command("MAIL FROM:<" + BareAddress(message.From) + ">", 250, "MAIL FROM", reply))
        return r;
    int accepted = 0;
    for (const std::string& to : message.To) {
        // Recipients bypass Command: a refused one is only recorded in Refused and the loop goes
        // on, and only a lost connection or missing reply ends the session. The comma expression
        // stores the error, then returns r.
        if (!t.Send("RCPT TO:<" + to + ">\r\n")) return (d.Fail("RCPT TO: connection lost"), r);
        if (!ReadReply(t, reply)) return (d.Fail("RCPT TO: no reply"), r);
        if (reply.Code / 100 == 2)
            ++accepted;
        else
            r.Refused.push_back(to);
    }
    if (accepted == 0) {
        r.Error = message.To.empty() ? "no recipient" : "RCPT TO: every recipient refused";
        t.Send("QUIT\r\n");
        return r;
    }
    if (!d.Command("DATA", 354, "DATA", reply)) return r;
    if (!t.Send(DataPhaseText(ComposeMessage(message)))) {
        r.Error = "DATA: connection lost";
        return r;
    }
    if (!ReadReply(t, reply)) {
        r.Error = "end of DATA: no reply";
        return r;
    }
    // Any 2xx reply after the data means the server took the message.
    if (reply.Code / 100 != 2) {
        r.Error = "end of DATA: " + reply.Text();
        return r;
    }
    // Sent is set before QUIT, so a failing QUIT or a missing reply to it leaves the result
    // unchanged.
    r.Sent = true;
    t.Send("QUIT\r\n");
    ReadReply(t, reply);
    return r;
}
