// Message: the lines of the client protocol
//
// Every line is words separated by one space; the first word says what the
// line is. Free-text values are percent-encoded: '%' followed by two hex
// digits stands for one byte, and '%', blanks, control bytes and every byte
// outside 0x21-0x7E are always written that way, so a value never holds a
// space or a line end. Named values are "name=value" words (the name plain,
// the value encoded).
//
// Server to client after the handshake:
//   EVENT <seq> <kind> [name=value ...]   something happened (kinds below)
//   STATE name=value ...                  the UPS state summary
//   PONG                                  answer to PING
// Client to server: STATUS, PING, QUIT.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace netproto {

/// Default TCP port of the service.
constexpr int DefaultPort = 5210;
/// Seconds between the service's STATE heartbeats, and the silence after
/// which a client drops the connection and reconnects.
constexpr int HeartbeatSeconds = 30;
constexpr int SilenceSeconds = 90;

/// Event kinds.
extern const char* const KindOnBattery;  ///< autonomy=<s>
extern const char* const KindMainsBack;  ///<
extern const char* const KindLowBattery; ///< charge=<%>
extern const char* const KindShutdown;   ///< reason=<r> left=<s> (-1: the UPS stays on)
extern const char* const KindCancel;     ///< reason=<r>
extern const char* const KindLinkLost;
extern const char* const KindLinkBack;

/// Shutdown reasons.
extern const char* const ReasonAutonomy;
extern const char* const ReasonLowBattery;
extern const char* const ReasonScheduled;
extern const char* const ReasonLocal;
extern const char* const ReasonCommand;

using NamedValues = std::vector<std::pair<std::string, std::string>>;

std::string PercentEncode(const std::string& text);
/// false for a '%' without two hex digits after it.
bool PercentDecode(const std::string& text, std::string& out);

/// Words of a line; false for an empty line or an empty word (two spaces,
/// a space at either end).
bool SplitWords(const std::string& line, std::vector<std::string>& words);

/// "name=value" words from words[first] on, values decoded; false when one
/// is malformed (no '=', an empty or non-alphanumeric name, a bad escape).
bool ParseNamedValues(const std::vector<std::string>& words, size_t first, NamedValues& values);
std::string FormatNamedValues(const NamedValues& values);
/// The value of name, or nullptr.
const std::string* FindValue(const NamedValues& values, const std::string& name);

struct Event {
    uint32_t Seq = 0;
    std::string Kind;
    NamedValues Values;
};

std::string FormatEvent(const Event& event);
/// false when line is not a well-formed EVENT line.
bool ParseEvent(const std::string& line, Event& event);

std::string FormatState(const NamedValues& values);
/// false when line is not a well-formed STATE line.
bool ParseState(const std::string& line, NamedValues& values);

/// Lower-case hex digits of bytes, and back (exactly two digits a byte,
/// lower case only).
std::string ToHex(const std::string& bytes);
bool FromHex(const std::string& hex, std::string& bytes);

} // namespace netproto
