// Hmac: the system's HMAC-SHA256 and random bytes
//
// What the handshake needs from the platform's cryptography. On Windows both
// come from CNG (bcrypt.dll; Hmac_win.cpp); on the host from the software
// SHA-256 and /dev/urandom (Hmac_posix.cpp), so the platform-free code and
// its tests run there too.
#pragma once

#include <string>

namespace netproto {

/// The 32-byte HMAC-SHA256 of message under key; empty on failure.
std::string SystemHmacSha256(const std::string& key, const std::string& message);

/// count random bytes from the system's generator; false on failure.
bool SystemRandomBytes(void* buffer, unsigned count);

} // namespace netproto
