// HostLookup: the IPv4 address of a host name, looked up on a thread of its
// own
//
// A name lookup can take many seconds when the name server is slow or
// gone; the client's loop must not wait for it. StartHostLookup() returns
// at once; the loop checks Done under Lock on each later turn and drops the
// lookup when it no longer needs it (the thread keeps its own reference).
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

struct HostLookup {
    std::mutex Lock;
    std::string Host;
    bool Done = false, Ok = false; ///< under Lock
    uint32_t Address = 0;          ///< in network order, once Done and Ok
};

/// Looks host up on a detached thread.
std::shared_ptr<HostLookup> StartHostLookup(const std::string& host);
