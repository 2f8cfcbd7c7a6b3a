// Character entities: the named entities of HTML 4.01 plus "&apos;", and the
// numeric references "&#n;" and "&#xn;".
//
// HtmlEncode replaces every character (or pair of bytes) that has a named
// entity by that entity; HtmlDecode replaces named and numeric references by
// their characters. An entity stands for its code point as bytes: one byte up
// to U+00FF, two bytes (high first) above; "&nbsp;" stands for a plain space.
#pragma once

#include <string>
#include <vector>

struct HtmlEntity {
    std::string entity; // "&lt;"; the two numeric markers "&#xn;" and "&#n;"
    std::string text;   // the bytes it stands for; empty for the markers
};

// The 253 named rows in ascending order of code point, then the hexadecimal
// and the decimal marker. Built once, kept for the process's lifetime.
const std::vector<HtmlEntity>& HtmlEntityTable();

std::string HtmlEncode(const char* text);
std::string HtmlEncode(const std::string& text);
std::string HtmlDecode(const char* text);
std::string HtmlDecode(const std::string& text);
