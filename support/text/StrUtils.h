// Text tidying over 8-bit strings: trimming, case, quoting, padding,
// filtering and splitting.
//
// Every function takes a C string or a std::string (the latter passes its
// characters on); a null C string counts as empty. Results are new strings.
// Split and SplitTrim take their text as a C string only and come in three
// forms by the kind of delimiter. The Ansi case functions use the system's
// casing of the ANSI code page (code page 1252 where there is no such system).
#pragma once

#include <string>
#include <vector>

std::string Trim(const char* text);
std::string Trim(const std::string& text);
std::string TrimLeft(const char* text);
std::string TrimLeft(const std::string& text);
std::string TrimRight(const char* text);
std::string TrimRight(const std::string& text);

// Byte by byte through the C library's toupper/tolower.
std::string UpperCase(const char* text);
std::string UpperCase(const std::string& text);
std::string LowerCase(const char* text);
std::string LowerCase(const std::string& text);

// The ANSI code page's casing, accented letters included.
std::string AnsiUpperCase(const char* text);
std::string AnsiUpperCase(const std::string& text);
std::string AnsiLowerCase(const char* text);
std::string AnsiLowerCase(const std::string& text);
std::string AnsiCase(const char* text, bool upper);
std::string AnsiCase(const std::string& text, bool upper);

// Quote puts double quotes around a text that lacks them; Unquote removes one
// double quote from each end, then one apostrophe from each end.
std::string Quote(const char* text);
std::string Quote(const std::string& text);
std::string Unquote(const char* text);
std::string Unquote(const std::string& text);

// ch added at the start / end until the text is length characters long.
std::string PadLeft(const char* text, unsigned length, char ch = ' ');
std::string PadLeft(const std::string& text, unsigned length, char ch = ' ');
std::string PadRight(const char* text, unsigned length, char ch = ' ');
std::string PadRight(const std::string& text, unsigned length, char ch = ' ');

// keepOnly 1: only the characters in chars are kept; otherwise those are
// removed. Null or empty chars returns the text whole.
std::string FilterChars(const char* text, const char* chars, int keepOnly);
std::string FilterChars(const std::string& text, const std::string& chars, int keepOnly);

// Cuts text at the delimiters into out (cleared first). The first delimiter,
// in the given order, found anywhere in the rest of the text is the one cut
// at. A delimiter at the very end gives no empty last piece. maxParts 0 means
// no limit; otherwise out ends up holding exactly maxParts pieces (the rest of
// the text is dropped, missing pieces are empty). A null text gives no pieces.
void Split(std::vector<std::string>& out, const char* text,
           const std::vector<std::string>& delimiters, unsigned maxParts = 0);
void Split(std::vector<std::string>& out, const char* text, const char* delimiter,
           unsigned maxParts = 0);
void Split(std::vector<std::string>& out, const char* text, char delimiter, unsigned maxParts = 0);

// As Split, with the text trimmed first and the rest trimmed after each cut.
void SplitTrim(std::vector<std::string>& out, const char* text,
               const std::vector<std::string>& delimiters, unsigned maxParts = 0);
void SplitTrim(std::vector<std::string>& out, const char* text, const char* delimiter,
               unsigned maxParts = 0);
void SplitTrim(std::vector<std::string>& out, const char* text, char delimiter,
               unsigned maxParts = 0);
