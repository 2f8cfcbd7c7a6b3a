// Hmac_win: HMAC-SHA256 and random bytes over Windows CNG
#include "netproto/Hmac.h"

#include <windows.h>

#include <bcrypt.h>

namespace netproto {

std::string SystemHmacSha256(const std::string& key, const std::string& message) {
    BCRYPT_ALG_HANDLE alg = nullptr;
    // A negative CNG status means failure.
    if (BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr,
                                    BCRYPT_ALG_HANDLE_HMAC_FLAG) < 0)
        return std::string();
    std::string out;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // CNG wants a key pointer even for an empty key.
    UCHAR empty = 0;
    PUCHAR k = key.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(key.data()));
    // No object buffer is passed, so CNG allocates the hash object itself.
    if (BCryptCreateHash(alg, &hash, nullptr, 0, k, ULONG(key.size()), 0) >= 0) {
        // out is assigned only when both hashing and finishing succeed, so any failure returns
        // empty.
        std::string digest(32, '\0');
        PUCHAR m =
            message.empty() ? &empty : reinterpret_cast<PUCHAR>(const_cast<char*>(message.data()));
        if (BCryptHashData(hash, m, ULONG(message.size()), 0) >= 0 &&
            BCryptFinishHash(hash, reinterpret_cast<PUCHAR>(&digest[0]), 32, 0) >= 0)
            out = digest;
        // Hash and provider are released in reverse order on every path after they were opened.
        BCryptDestroyHash(hash);
    }
    BCryptCloseAlgorithmProvider(alg, 0);
    return out;
}

bool SystemRandomBytes(void* buffer, unsigned count) {
    // A null algorithm handle with BCRYPT_USE_SYSTEM_PREFERRED_RNG uses the system's default
    // generator; a negative status gives false.
    return BCryptGenRandom(nullptr, static_cast<PUCHAR>(buffer), count,
                           BCRYPT_USE_SYSTEM_PREFERRED_RNG) >= 0;
}

} // namespace netproto
