// ValueText: values as configuration-file text
#include "cvxcfg/core/ValueText.h"

#include <cstdlib>
#include <cstring>

namespace cvxcfg {

namespace {

// Output is always upper-case hex; HexValue accepts either case on input.
const char HexDigits[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    // -1 marks a character that is not a hex digit; callers treat it as malformed input.
    return -1;
}

bool IsBlank(unsigned char c) {
    return c == ' ' || c == '\t';
}

} // namespace

// Only blanks outside [first, last) are escaped. " a b " becomes "\20a b\20", keeping the inner
// blank as it stands so the reader's trimming cannot change the value.
std::string EscapeText(const std::string& text) {
    // Blanks at either end would be trimmed away by the file's reader.
    size_t first = 0, last = text.size();
    while (first < last && IsBlank(text[first]))
        ++first;
    while (last > first && IsBlank(text[last - 1]))
        --last;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Bytes of 0x80 and above pass unchanged; '[' becomes "\5B" and '\\' becomes "\5C".
        bool escape =
            c < 0x20 || c == 0x7F || c == '\\' || c == '[' || c == ']' || i < first || i >= last;
        if (escape) {
            out += '\\';
            out += HexDigits[c >> 4];
            out += HexDigits[c & 15];
        } else {
            out += char(c);
        }
    }
    return out;
}

// Any character other than a backslash is copied as is. A backslash needs exactly two hex digits,
// so "ab\4" and "\G0" fail, and text is assigned only on success.
bool UnescapeText(const std::string& value, std::string& text) {
    std::string out;
    out.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\') {
            out += value[i];
            continue;
        }
        // Both digit positions, i+1 and i+2, must lie inside the string.
        if (i + 2 >= value.size()) return false;
        int hi = HexValue(value[i + 1]), lo = HexValue(value[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += char(hi * 16 + lo);
        i += 2;
    }
    text = out;
    return true;
}

std::string BytesToHex(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    std::string out;
    out.reserve(size * 2);
    for (size_t i = 0; i < size; ++i) {
        out += HexDigits[p[i] >> 4];
        out += HexDigits[p[i] & 15];
    }
    return out;
}

// The length must be exactly twice size. A bad digit returns false after the earlier bytes have
// already been stored into data.
bool HexToBytes(const std::string& hex, void* data, size_t size) {
    if (hex.size() != size * 2) return false;
    unsigned char* p = static_cast<unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) {
        int hi = HexValue(hex[2 * i]), lo = HexValue(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        p[i] = static_cast<unsigned char>(hi * 16 + lo);
    }
    return true;
}

namespace {

// False when nothing follows from, so "" and a lone "-" are refused.
bool AllDigits(const std::string& s, size_t from) {
    if (from >= s.size()) return false;
    for (size_t i = from; i < s.size(); ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

} // namespace

bool ParseInt32(const std::string& text, int32_t& value) {
    size_t start = (!text.empty() && (text[0] == '-' || text[0] == '+')) ? 1 : 0;
    // Leading zeros are accepted ("007" gives 7). The 11-digit cap keeps strtoll far from long
    // long overflow; the range test then decides, accepting "-2147483648" and refusing
    // "2147483648".
    if (!AllDigits(text, start) || text.size() - start > 11) return false;
    long long v = std::strtoll(text.c_str(), nullptr, 10);
    if (v < INT32_MIN || v > INT32_MAX) return false;
    value = int32_t(v);
    return true;
}

bool ParseUInt32(const std::string& text, uint32_t& value) {
    // No sign is allowed; 11 digits fit unsigned long long, and anything above 4294967295 is
    // refused.
    if (!AllDigits(text, 0) || text.size() > 11) return false;
    unsigned long long v = std::strtoull(text.c_str(), nullptr, 10);
    if (v > UINT32_MAX) return false;
    value = uint32_t(v);
    return true;
}

bool IsDecimalDigits(const std::string& text) {
    return AllDigits(text, 0);
}

bool CopyToBuffer(const std::string& text, char* buffer, int32_t size) {
    if (!buffer || size < 1) return false;
    // At most size-1 bytes are copied and a NUL always follows: "hello" into size 4 gives "hel",
    // and size 1 gives just the NUL.
    size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
    memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

} // namespace cvxcfg
