//===- cvxcfg/core/SectionText.cpp - One section of a settings file -------===//
#include "cvxcfg/core/SectionText.h"

#include <cctype>
#include <vector>

namespace cvxcfg {

namespace {

// Trims only space, tab, CR and LF.
std::string Trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && (s[b] == ' ' || s[b] == '\t' || s[b] == '\r' || s[b] == '\n'))
    ++b;
  while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\r' ||
                   s[e - 1] == '\n'))
    --e;
  return s.substr(b, e - b);
}

std::string Upper(std::string s) {
  for (char &c : s)
    c = char(toupper(static_cast<unsigned char>(c)));
  return s;
}

// Splits on LF and drops one CR at each line's end. Text ending in a newline gives a last empty
// line, and empty text gives one empty line.
std::vector<std::string> Lines(const std::string &text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (true) {
    size_t end = text.find('\n', pos);
    std::string line = text.substr(pos, end == std::string::npos ? end : end - pos);
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    lines.push_back(line);
    if (end == std::string::npos)
      break;
    pos = end + 1;
  }
  return lines;
}

// The upper-cased section name of a header line, or false.
bool HeaderName(const std::string &line, std::string &name) {
  std::string t = Trim(line);
  // The only ']' must be the last character. "[A]]" and "[A] x" are refused, while "[ ]" passes
  // with an empty name.
  if (t.size() < 3 || t[0] != '[' || t.find(']') != t.size() - 1)
    return false;
  name = Upper(Trim(t.substr(1, t.size() - 2)));
  return true;
}

} // namespace

bool ReadSection(const std::string &fileText, const std::string &section,
                 MapStore &out) {
  const std::string wanted = Upper(section);
  bool inside = false, found = false;
  for (const std::string &line : Lines(fileText)) {
    std::string name;
    if (HeaderName(line, name)) {
      // Any header ends the section. A section name that appears twice is read in both blocks.
      inside = name == wanted;
      found = found || inside;
      continue;
    }
    if (!inside)
      continue;
    std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '#' || t[0] == '\'')
      continue;
    size_t eq = t.find('=');
    // A line holding a bracket anywhere is ignored, the same as a line with no key before '='.
    if (eq == std::string::npos || eq == 0 || t.find_first_of("[]") != std::string::npos)
      continue;
    std::string key = Upper(Trim(t.substr(0, eq)));
    // The first line of a key wins over later lines, and also over keys already in out.
    if (out.Keys.find(key) == out.Keys.end())
      out.Write(key, Trim(t.substr(eq + 1)));
  }
  return found;
}

std::string ReplaceSection(const std::string &fileText, const std::string &section,
                           const MapStore &store) {
  const std::string wanted = Upper(section);
  std::vector<std::string> kept;
  // Every block with the section's name is dropped, not only the first one.
  if (!fileText.empty()) {
    bool inside = false;
    for (const std::string &line : Lines(fileText)) {
      std::string name;
      if (HeaderName(line, name))
        inside = name == wanted;
      if (!inside)
        kept.push_back(line);
    }
    // Drop trailing blank lines so repeated saves do not grow the file.
    while (!kept.empty() && Trim(kept.back()).empty())
      kept.pop_back();
  }
  std::string out;
  for (const std::string &line : kept)
    out += line + "\r\n";
  // One blank line separates the kept text from the new section.
  if (!kept.empty())
    out += "\r\n";
  out += "[" + wanted + "]\r\n";
  // Keys follow store.Order, each written as "KEY = value".
  for (const std::string &key : store.Order)
    out += key + " = " + store.Keys.at(key) + "\r\n";
  return out;
}

} // namespace cvxcfg
