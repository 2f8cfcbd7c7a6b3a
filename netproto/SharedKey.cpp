// SharedKey: making and checking the shared key
#include "netproto/SharedKey.h"

#include "netproto/Hmac.h"

namespace netproto {

std::string NewSharedKey() {
    static const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    unsigned char bytes[28];
    if (!SystemRandomBytes(bytes, sizeof bytes)) return std::string();
    std::string key;
    for (size_t i = 0; i < sizeof bytes; ++i) {
        if (i > 0 && i % 4 == 0) key.push_back('-');
        key.push_back(Alphabet[bytes[i] & 31]); // 5 bits of each byte: 140 bits
    }
    return key;
}

bool AcceptableKey(const std::string& key, std::string& why) {
    for (char c : key) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
            why = "the key holds a control character";
            return false;
        }
    }
    if (key.size() < MinKeyChars) {
        why = "the key is too short: at least " + std::to_string(MinKeyChars) +
              " characters (upssrv --new-key makes one)";
        return false;
    }
    return true;
}

bool ReadKeyLine(FILE* f, std::string& key) {
    std::string line;
    int c;
    while ((c = fgetc(f)) != EOF && c != '\n')
        if (line.size() < 4096) line.push_back(char(c));
    if (c == EOF && line.empty()) return false;
    const size_t b = line.find_first_not_of(" \t\r");
    const size_t e = line.find_last_not_of(" \t\r");
    key = b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
    return true;
}

} // namespace netproto
