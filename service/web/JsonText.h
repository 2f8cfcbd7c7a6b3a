// JsonText: the few pieces of JSON the status page's endpoints are made of.
//
// The suite's texts (model names, event texts, language strings) are 8-bit
// text in code page 1252; JSON is UTF-8, so every string goes through
// JsonString, which converts and escapes. Numbers that are not finite
// (a UPS that reports garbage) become null instead of invalid JSON.
#pragma once

#include <cstddef>
#include <string>

// The bytes of a code page 1252 text as UTF-8.
std::string Cp1252ToUtf8(const std::string& text);

// A quoted, escaped JSON string of a code page 1252 text.
std::string JsonString(const std::string& cp1252);
// Of at most n bytes, stopping at the first NUL (fixed-size record fields).
std::string JsonString(const char* bytes, size_t n);

// A number with at most `decimals` decimals, trailing zeros dropped; "null"
// for NaN and infinities.
std::string JsonNumber(double v, int decimals = 2);
