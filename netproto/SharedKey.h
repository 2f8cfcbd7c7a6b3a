// SharedKey: making and checking the shared key
//
// The key is all that stands between a stranger and the right to tell the
// computers to shut down. Anyone who records one handshake can test key
// guesses against it offline, as fast as they can compute HMACs, so only a
// key too long to guess is safe: NewSharedKey() makes 140 random bits as
// seven groups of four letters and digits a person can type (the base32
// alphabet, A-Z and 2-7, with dashes between the groups), and a key set by
// hand must have at least MinKeyChars characters. Keys are read from
// standard input or a file, never from a command line, where other users
// of the computer could read them.
#pragma once

#include <cstdio>
#include <string>

namespace netproto {

constexpr size_t MinKeyChars = 20;

/// A fresh random key ("ABCD-EFGH-..."); empty when the system's generator
/// failed.
std::string NewSharedKey();

/// true when key may be set; why says what is wrong otherwise.
bool AcceptableKey(const std::string& key, std::string& why);

/// The first line of f without its line end and the blanks around it;
/// false when nothing could be read.
bool ReadKeyLine(FILE* f, std::string& key);

} // namespace netproto
