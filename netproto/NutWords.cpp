#include "netproto/NutWords.h"

namespace nut {

bool SplitWords(const std::string& line, std::vector<std::string>& words) {
    words.clear();
    std::string word;
    bool inWord = false, quoted = false, escaped = false;
    for (char c : line) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
        if (escaped) {
            word += c;
            escaped = false;
        } else if (c == '\\') {
            escaped = inWord = true;
        } else if (quoted) {
            if (c == '"')
                quoted = false; // the word goes on until a space
            else
                word += c;
        } else if (c == '"') {
            quoted = inWord = true;
        } else if (c == ' ' || c == '\t') {
            if (inWord) words.push_back(word);
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (quoted || escaped) return false;
    if (inWord) words.push_back(word);
    return true;
}

std::string Quote(const std::string& value) {
    std::string q = "\"";
    for (char c : value) {
        const unsigned char u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\t') || u == 0x7F) {
            q += '?'; // a reply is one line, whatever the UPS sent
            continue;
        }
        if (c == '"' || c == '\\') q += '\\';
        q += c;
    }
    return q + "\"";
}

} // namespace nut
