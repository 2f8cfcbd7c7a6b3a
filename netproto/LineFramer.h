// LineFramer: the protocol's line framing
//
// Bytes from a connection are cut into lines ended by LF; a CR right before
// the LF is dropped. A line may be at most MaxLineBytes long with its line
// end: a longer one is an error as soon as its length passes the limit (the
// framer never buffers more than that), and the connection is then closed.
// A NUL byte inside a line is an error too (the protocol is text).
#pragma once

#include <cstddef>
#include <deque>
#include <string>

namespace netproto {

constexpr size_t MaxLineBytes = 1024;

class LineFramer {
public:
    /// Adds received bytes; false once the stream broke the framing rules
    /// (and from then on).
    bool Feed(const char* data, size_t size);
    /// Takes the next complete line (without its line end).
    bool Next(std::string& line);
    bool Failed() const { return Broken; }
    /// Bytes of an unfinished line held.
    size_t Pending() const { return Partial.size(); }

private:
    std::string Partial;
    std::deque<std::string> Lines;
    bool Broken = false;
};

/// line plus "\n", or empty when line is too long or holds CR, LF or NUL.
std::string FrameLine(const std::string& line);

} // namespace netproto
