// LineFramer: the protocol's line framing
#include "netproto/LineFramer.h"

namespace netproto {

bool LineFramer::Feed(const char* data, size_t size) {
    // Stops at the first broken byte; the rest of the buffer is ignored.
    for (size_t i = 0; i < size && !Broken; ++i) {
        const char c = data[i];
        if (c == '\n') {
            // Only one CR right before the LF is dropped; any other CR in the line breaks the
            // stream.
            if (!Partial.empty() && Partial.back() == '\r') Partial.pop_back();
            if (Partial.find('\r') != std::string::npos) {
                Broken = true;
                break;
            }
            Lines.push_back(Partial);
            Partial.clear();
        } else if (c == '\0' || Partial.size() + 1 >= MaxLineBytes) {
            // With this byte and the LF still to come the line is too long.
            Broken = true;
        } else {
            // Partial grows to at most 1023 bytes: at 1023 the next non-LF byte breaks, so 1023
            // bytes plus LF is the longest accepted line.
            Partial.push_back(c);
        }
    }
    // Lines already completed stay queued for Next.
    if (Broken) Partial.clear();
    return !Broken;
}

bool LineFramer::Next(std::string& line) {
    if (Lines.empty()) return false;
    line = Lines.front();
    Lines.pop_front();
    return true;
}

std::string FrameLine(const std::string& line) {
    // Same limit as the framer (at most 1023 bytes). The three-byte string is needed so the NUL is
    // searched for.
    if (line.size() + 1 > MaxLineBytes ||
        line.find_first_of(std::string("\r\n\0", 3)) != std::string::npos)
        return std::string();
    return line + "\n";
}

} // namespace netproto
