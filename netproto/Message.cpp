// Message: the lines of the client protocol
#include "netproto/Message.h"

#include <cctype>

namespace netproto {

const char* const KindOnBattery = "ONBATTERY";
const char* const KindMainsBack = "MAINSBACK";
const char* const KindLowBattery = "LOWBATTERY";
const char* const KindShutdown = "SHUTDOWN";
const char* const KindCancel = "CANCEL";
const char* const KindLinkLost = "LINKLOST";
const char* const KindLinkBack = "LINKBACK";

const char* const ReasonAutonomy = "autonomy";
const char* const ReasonLowBattery = "lowbattery";
const char* const ReasonScheduled = "scheduled";
const char* const ReasonLocal = "local";
const char* const ReasonCommand = "command";

namespace {

const char Digits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool IsName(const std::string& s) {
    if (s.empty()) return false;
    for (char c : s)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
    return true;
}

} // namespace

std::string PercentEncode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x21 || c > 0x7E || c == '%') {
            out.push_back('%');
            out.push_back(Digits[c >> 4]);
            out.push_back(Digits[c & 15]);
        } else {
            out.push_back(ch);
        }
    }
    return out;
}

bool PercentDecode(const std::string& text, std::string& out) {
    std::string r;
    r.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            r.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        r.push_back(char(hi << 4 | lo));
        i += 2;
    }
    out = r;
    return true;
}

bool SplitWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    if (line.empty()) return false;
    size_t start = 0;
    while (true) {
        const size_t sp = line.find(' ', start);
        const std::string w = line.substr(start, sp == std::string::npos ? sp : sp - start);
        if (w.empty()) return false;
        words.push_back(w);
        if (sp == std::string::npos) return true;
        start = sp + 1;
    }
}

bool ParseNamedValues(const std::vector<std::string>& words, size_t first, NamedValues& values) {
    values.clear();
    for (size_t i = first; i < words.size(); ++i) {
        const size_t eq = words[i].find('=');
        if (eq == std::string::npos) return false;
        std::string name = words[i].substr(0, eq), value;
        if (!IsName(name) || !PercentDecode(words[i].substr(eq + 1), value)) return false;
        values.emplace_back(name, value);
    }
    return true;
}

std::string FormatNamedValues(const NamedValues& values) {
    std::string out;
    for (const auto& v : values) {
        if (!out.empty()) out.push_back(' ');
        out += v.first + "=" + PercentEncode(v.second);
    }
    return out;
}

const std::string* FindValue(const NamedValues& values, const std::string& name) {
    for (const auto& v : values)
        if (v.first == name) return &v.second;
    return nullptr;
}

std::string FormatEvent(const Event& event) {
    std::string line = "EVENT " + std::to_string(event.Seq) + " " + event.Kind;
    if (!event.Values.empty()) line += " " + FormatNamedValues(event.Values);
    return line;
}

bool ParseEvent(const std::string& line, Event& event) {
    std::vector<std::string> w;
    if (!SplitWords(line, w) || w.size() < 3 || w[0] != "EVENT") return false;
    if (w[1].size() > 9 || w[1].find_first_not_of("0123456789") != std::string::npos) return false;
    if (!IsName(w[2])) return false;
    Event e;
    e.Seq = uint32_t(std::stoul(w[1]));
    e.Kind = w[2];
    if (!ParseNamedValues(w, 3, e.Values)) return false;
    event = e;
    return true;
}

std::string FormatState(const NamedValues& values) {
    return "STATE " + FormatNamedValues(values);
}

bool ParseState(const std::string& line, NamedValues& values) {
    std::vector<std::string> w;
    if (!SplitWords(line, w) || w.size() < 2 || w[0] != "STATE") return false;
    return ParseNamedValues(w, 1, values);
}

std::string ToHex(const std::string& bytes) {
    std::string out;
    out.reserve(bytes.size() * 2);
    for (char ch : bytes) {
        const unsigned char c = static_cast<unsigned char>(ch);
        out.push_back(Digits[c >> 4]);
        out.push_back(Digits[c & 15]);
    }
    return out;
}

bool FromHex(const std::string& hex, std::string& bytes) {
    if (hex.size() % 2 != 0) return false;
    std::string r;
    for (size_t i = 0; i < hex.size(); i += 2) {
        if (isupper(static_cast<unsigned char>(hex[i])) ||
            isupper(static_cast<unsigned char>(hex[i + 1])))
            return false;
        const int hi = HexValue(hex[i]), lo = HexValue(hex[i + 1]);
        if (hi < 0 || lo < 0) return false;
        r.push_back(char(hi << 4 | lo));
    }
    bytes = r;
    return true;
}

} // namespace netproto
