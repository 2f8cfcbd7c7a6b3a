// SmtpSession: one SMTP dialogue that delivers one message
//
// The dialogue without the system: greeting, EHLO (HELO when EHLO is
// refused), STARTTLS whenever the server offers it and the transport can
// (then EHLO again; not on a connection that is TLS from its first byte),
// AUTH PLAIN or LOGIN when a user name is set (PLAIN preferred; a server
// that offers neither is not given the password, and neither is one
// reached without TLS unless the account allows it), MAIL,
// one RCPT per recipient (the message goes when at least one is accepted),
// DATA and QUIT. Replies may span several lines ("250-..."). The transport
// carries bytes, the TLS layer included; a test can hand its own.
//
// Error texts name the step and quote the server's reply; they never hold
// the password or its encoding.
#pragma once

#include "client/MailMessage.h"

#include <string>
#include <vector>

class MailTransport {
public:
    virtual ~MailTransport();
    /// Sends all of data; false on a broken connection.
    virtual bool Send(const std::string& data) = 0;
    /// One line without its CRLF; false on a broken connection or time-out.
    virtual bool ReadLine(std::string& line) = 0;
    /// Starts TLS on the open connection; false with a reason when it cannot.
    virtual bool StartTls(std::string& error) = 0;
    /// Breaks the connection from another thread: every waiting or later
    /// call fails at once. Does nothing by default.
    virtual void Abort() {}
};

struct SmtpAccount {
    std::string HeloName; ///< this computer's name
    std::string User;     ///< empty = no authentication
    std::string Password;
    bool AllowTls = true;
    /// The password may go over a connection without TLS.
    bool PlainPassword = false;
    /// The transport is TLS from its first byte (implicit TLS, port 465).
    bool ImplicitTls = false;
};

struct SmtpResult {
    bool Sent = false;
    bool Tls = false;                 ///< the message went over TLS
    std::string AuthMechanism;        ///< "PLAIN", "LOGIN" or empty
    std::vector<std::string> Refused; ///< recipients the server refused
    std::string Error;                ///< why it was not sent
};

SmtpResult SendMail(MailTransport& transport, const SmtpAccount& account,
                    const MailMessage& message);
