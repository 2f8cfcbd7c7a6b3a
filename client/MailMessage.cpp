// MailMessage: an e-mail notice as it travels to the SMTP server
#include "client/MailMessage.h"

namespace {

// Blank separators split a part that holds no "<".
bool IsSeparator(char c) {
    return c == ',' || c == ';' || c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// True for any byte outside printable ASCII 0x20-0x7E, such as a tab or 0xDC.
bool NeedsEncoding(const std::string& s) {
    for (unsigned char c : s)
        if (c > 0x7E || c < 0x20) return true;
    return false;
}

std::string HeaderText(const std::string& s) {
    if (!NeedsEncoding(s)) return s;
    // The whole text becomes one base64 encoded word. For example, the single byte 0xDC gives
    // "=?windows-1252?B?3A==?=".
    return "=?windows-1252?B?" + Base64(s) + "?=";
}

} // namespace

// Takes the text between the first "<" and the next ">", or else the whole text. It is then
// trimmed of blanks and tabs. It yields empty for a missing ">", a blank result, a space, a
// control, "<" or ">" inside, or no "@". For example, "Ops <b@c>" gives "b@c", and "a b@c" gives
// empty.
std::string BareAddress(const std::string& text) {
    std::string a = text;
    size_t lt = a.find('<');
    if (lt != std::string::npos) {
        size_t gt = a.find('>', lt);
        if (gt == std::string::npos) return std::string();
        a = a.substr(lt + 1, gt - lt - 1);
    }
    size_t b = a.find_first_not_of(" \t");
    size_t e = a.find_last_not_of(" \t");
    if (b == std::string::npos) return std::string();
    a = a.substr(b, e - b + 1);
    for (unsigned char c : a)
        if (c <= 0x20 || c == 0x7F || c == '<' || c == '>') return std::string();
    if (a.find('@') == std::string::npos) return std::string();
    return a;
}

std::vector<std::string> SplitRecipients(const std::string& field) {
    // Parts between "," and ";"; a part with "<...>" is one address with
    // its display name, any other part may hold several blank-separated
    // addresses.
    std::vector<std::string> out;
    // Anything BareAddress rejects is dropped without an error.
    auto take = [&](const std::string& text) {
        std::string a = BareAddress(text);
        if (!a.empty()) out.push_back(a);
    };
    size_t start = 0;
    // The "<=" lets the part after the last separator be read, even an empty one. For example,
    // "a@x; b@y c@z" gives three addresses, and an empty field gives none.
    while (start <= field.size()) {
        size_t end = field.find_first_of(",;", start);
        if (end == std::string::npos) end = field.size();
        std::string part = field.substr(start, end - start);
        if (part.find('<') != std::string::npos) {
            take(part);
        } else {
            std::string word;
            // The appended blank flushes the last word.
            for (char c : part + " ") {
                if (IsSeparator(c)) {
                    if (!word.empty()) take(word);
                    word.clear();
                } else {
                    word += c;
                }
            }
        }
        // After the last part, start passes field.size() and the loop ends.
        start = end + 1;
    }
    return out;
}

// Standard alphabet with "=" padding; for example, "Ma" gives "TWE=" and empty input gives empty
// output.
std::string Base64(const std::string& data) {
    static const char* const t = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    // Full three-byte groups first; a leftover one byte gets "==", two bytes get "=".
    while (i + 2 < data.size()) {
        unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8) |
                     static_cast<unsigned char>(data[i + 2]);
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += t[v & 63];
        i += 3;
    }
    if (i + 1 == data.size()) {
        unsigned v = static_cast<unsigned char>(data[i]) << 16;
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += "==";
    } else if (i + 2 == data.size()) {
        unsigned v = (static_cast<unsigned char>(data[i]) << 16) |
                     (static_cast<unsigned char>(data[i + 1]) << 8);
        out += t[v >> 18];
        out += t[(v >> 12) & 63];
        out += t[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

// From and the To addresses are written as given. Only the subject is encoded when needed.
std::string ComposeMessage(const MailMessage& m) {
    std::string out;
    if (!m.Date.empty()) out += "Date: " + m.Date + "\r\n";
    out += "From: " + m.From + "\r\n";
    std::string to;
    for (const std::string& a : m.To)
        to += (to.empty() ? "" : ", ") + a;
    out += "To: " + to + "\r\n";
    std::string subject;
    // CR and LF become blanks, so the subject cannot start a new header line; for example, "a\nb"
    // gives "a b".
    for (char c : m.Subject)
        subject += (c == '\r' || c == '\n') ? ' ' : c;
    out += "Subject: " + HeaderText(subject) + "\r\n";
    if (!m.MessageId.empty()) out += "Message-ID: " + m.MessageId + "\r\n";
    out += "MIME-Version: 1.0\r\n";
    out += "Content-Type: text/plain; charset=windows-1252\r\n";
    out += "Content-Transfer-Encoding: base64\r\n\r\n";
    // The body with CRLF line ends, then base64 in lines of 76.
    std::string body;
    // "\r\n" and bare "\n" both become "\r\n", and a lone "\r" is dropped; for example, "x\r\ny\n"
    // gives "x\r\ny\r\n".
    for (size_t i = 0; i < m.Body.size(); ++i) {
        char c = m.Body[i];
        if (c == '\r') continue;
        if (c == '\n')
            body += "\r\n";
        else
            body += c;
    }
    std::string b64 = Base64(body);
    // Base64 lines hold at most 76 characters, each ended by CRLF.
    for (size_t i = 0; i < b64.size(); i += 76)
        out += b64.substr(i, 76) + "\r\n";
    return out;
}

// A "." at the start of a line is doubled so the server does not take it for the end of the data;
// for example, ".x\r\n" gives "..x\r\n.\r\n".
std::string DataPhaseText(const std::string& text) {
    std::string out;
    bool lineStart = true;
    for (char c : text) {
        if (lineStart && c == '.') out += '.';
        out += c;
        lineStart = c == '\n';
    }
    // Text not ending in a newline gets a CRLF, so the closing "." stands on a line of its own.
    if (!out.empty() && !lineStart) out += "\r\n";
    out += ".\r\n";
    return out;
}
