// MailSecurity: how the shutdown client protects its e-mail
//
// Three options of upsshut.cfg (section [OPTIONS], through cvxcfg.dll like
// the shared key) say how the SMTP connection is secured:
//   SMTPTLS        STARTTLS (the default): TLS after STARTTLS when the
//                  server offers it; IMPLICIT: TLS from the first byte
//                  (usually port 465)
//   SMTPCERT       empty (the default): the server's certificate must pass
//                  the system's chain validation for the server's name; else
//                  the SHA-1 thumbprint of the one certificate to trust (an
//                  in-house server with a certificate of its own)
//   SMTPPLAINAUTH  0 (the default): the password is never sent without TLS;
//                  1: it may be (a server on a trusted network without TLS)
// A value that is not understood keeps the safe default and is reported.
#pragma once

#include <functional>
#include <string>

struct MailTls {
    bool Implicit = false;  ///< TLS from the first byte
    std::string Thumbprint; ///< trust exactly this certificate (40 hex digits)
};

struct MailSecurity {
    MailTls Tls;
    bool PlainPassword = false;
};

/// The 40 hex digits (upper case) of a thumbprint written with or without
/// spaces or colons; empty when it is no SHA-1 thumbprint.
std::string NormalThumbprint(const std::string& text);

/// The options read through option (a key gives its value, empty when
/// unset); problems receives one line per value that was not understood.
MailSecurity MailSecurityFromOptions(const std::function<std::string(const char*)>& option,
                                     std::string& problems);
