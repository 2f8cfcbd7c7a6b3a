// ListenSocket: the listening TCP socket of a server of the service
//
// The service's own client port and its NUT port open their listeners the
// same way: an IPv4 address given as digits, the port held exclusively (no
// other program may bind it beside us), non-blocking for the poll loop.
#pragma once

#include <cstdint>
#include <string>

namespace netproto {

/// Listens on address:port (port 0: a free port the system picks). On
/// success, socket is the listener (a SOCKET) and boundPort its port; on
/// failure error says why and nothing stays open.
bool OpenListenSocket(const std::string& address, int port, uintptr_t& socket, int& boundPort,
                      std::string& error);

} // namespace netproto
