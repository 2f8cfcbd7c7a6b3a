// MailConnection: the TCP connection to an SMTP server
//
// Opens a connection to host:port (a name or an address) within the
// time-out and hands back a MailTransport over it. On Windows the transport
// can switch to TLS after STARTTLS through Schannel (the system's TLS); on
// the host it carries plain text only. TLS here is opportunistic, as
// STARTTLS is: the server's certificate is not checked against a trust
// chain, so the link is safe from listening, not from a server that
// pretends to be another.
#pragma once

#include "client/SmtpSession.h"

#include <memory>
#include <string>

/// nullptr with the reason in error when the server cannot be reached.
/// timeoutMs also bounds every later read and write.
std::unique_ptr<MailTransport> OpenMailConnection(const std::string& host, int port, int timeoutMs,
                                                  std::string& error);
