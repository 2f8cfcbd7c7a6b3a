// HostLookup: the name lookup through getaddrinfo
#include "client/HostLookup.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <thread>

std::shared_ptr<HostLookup> StartHostLookup(const std::string& host) {
    auto r = std::make_shared<HostLookup>();
    r->Host = host;
    // The thread holds its own copy of r, so the HostLookup outlives a caller that drops it.
    // getaddrinfo runs outside Lock, so the loop's check never waits on the lookup.
    std::thread([r] {
        addrinfo hints{}, *list = nullptr;
        hints.ai_family = AF_INET;
        hints.ai_socktype = SOCK_STREAM;
        bool ok = getaddrinfo(r->Host.c_str(), nullptr, &hints, &list) == 0 && list;
        std::lock_guard<std::mutex> g(r->Lock);
        // Only the first IPv4 address is kept, already in network order as sin_addr holds it.
        if (ok) r->Address = reinterpret_cast<sockaddr_in*>(list->ai_addr)->sin_addr.s_addr;
        if (list) freeaddrinfo(list);
        r->Ok = ok;
        r->Done = true;
    }).detach();
    return r;
}
