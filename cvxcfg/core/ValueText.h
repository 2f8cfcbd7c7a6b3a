// ValueText: values as configuration-file text
//
// How record fields become the value side of a "KEY = value" line and back.
// The file syntax trims values and refuses brackets, so texts are written
// with an escape: a backslash followed by two hex digits stands for one
// byte. Escaped are the backslash, "[" and "]", control bytes, and blanks
// at either end; everything else is written as it stands, so ordinary texts
// stay readable. Numbers are plain decimal; opaque bytes are hex digits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace cvxcfg {

std::string EscapeText(const std::string& text);
/// false when an escape is malformed.
bool UnescapeText(const std::string& value, std::string& text);

std::string BytesToHex(const void* data, size_t size);
/// Exactly size*2 hex digits (either case) required.
bool HexToBytes(const std::string& hex, void* data, size_t size);

/// Strict decimal parsing: optional sign (signed only), digits, in range.
bool ParseInt32(const std::string& text, int32_t& value);
bool ParseUInt32(const std::string& text, uint32_t& value);

/// Only the digits 0-9, at least one.
bool IsDecimalDigits(const std::string& text);

/// Copies text into a caller's buffer of size bytes, NUL included, cutting
/// a longer text; false for a null buffer or a size below 1.
bool CopyToBuffer(const std::string& text, char* buffer, int32_t size);

} // namespace cvxcfg
