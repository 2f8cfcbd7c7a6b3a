// ListenSocket_win: the listener over winsock
#include "netproto/ListenSocket.h"

#include <winsock2.h>
#include <ws2tcpip.h>

namespace netproto {

bool OpenListenSocket(const std::string& address, int port, uintptr_t& socket, int& boundPort,
                      std::string& error) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(u_short(port));
    if (inet_pton(AF_INET, address.c_str(), &a.sin_addr) != 1) {
        error = "not an IPv4 address: " + address;
        return false;
    }
    SOCKET l = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    BOOL exclusive = TRUE;
    setsockopt(l, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&exclusive),
               sizeof exclusive);
    int len = sizeof a;
    if (l == INVALID_SOCKET || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(l, SOMAXCONN) != 0 || getsockname(l, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
        error = "cannot listen on " + address + ":" + std::to_string(port) + " (error " +
                std::to_string(WSAGetLastError()) + ")";
        if (l != INVALID_SOCKET) closesocket(l);
        return false;
    }
    u_long on = 1;
    ioctlsocket(l, FIONBIO, &on);
    socket = l;
    boundPort = ntohs(a.sin_port);
    return true;
}

} // namespace netproto
