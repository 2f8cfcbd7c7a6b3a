// Hmac_posix: HMAC-SHA256 and random bytes on the host
#include "netproto/Hmac.h"

#include "netproto/Sha256.h"

#include <cstdio>

namespace netproto {

std::string SystemHmacSha256(const std::string& key, const std::string& message) {
    return SoftHmacSha256(key, message);
}

bool SystemRandomBytes(void* buffer, unsigned count) {
    FILE* f = std::fopen("/dev/urandom", "rb");
    if (!f) return false;
    const bool ok = std::fread(buffer, 1, count, f) == count;
    std::fclose(f);
    return ok;
}

} // namespace netproto
