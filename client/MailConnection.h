// MailConnection: the TCP connection to an SMTP server
//
// Opens a connection to host:port (a name or an address) within the
// time-out and hands back a MailTransport over it. On Windows the transport
// speaks TLS through Schannel (the system's TLS), after STARTTLS or from the
// first byte (implicit TLS), and takes the server only when its certificate
// passes the system's chain validation for the server's name, or, for an
// in-house server, when it is exactly the certificate of a given SHA-1
// thumbprint (then neither chain nor name is asked for). A refused
// certificate ends the connection before anything is sent over it, and the
// error names the certificate's thumbprint. On the host the transport
// carries plain text only.
#pragma once

#include "client/MailSecurity.h"
#include "client/SmtpSession.h"

#include <memory>
#include <string>

/// nullptr with the reason in error when the server cannot be reached (or,
/// with implicit TLS, its TLS or certificate is refused). timeoutMs also
/// bounds every later read and write.
std::unique_ptr<MailTransport> OpenMailConnection(const std::string& host, int port, int timeoutMs,
                                                  std::string& error,
                                                  const MailTls& tls = MailTls());
