// Sha256: SHA-256 and HMAC-SHA256 in plain C++
//
// A small software implementation for the platforms without the system's
// cryptography (the host build and its tests) and to check the system's
// implementation against. The Windows programs use Windows CNG (Hmac.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace netproto {

/// The 32-byte digest of data.
std::string Sha256(const std::string& data);

/// The 32-byte HMAC-SHA256 of message under key.
std::string SoftHmacSha256(const std::string& key, const std::string& message);

} // namespace netproto
