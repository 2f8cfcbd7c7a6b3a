// ProgListFile: schedule list file format
#include "cvxcfg/core/ProgListFile.h"

#include "cvxcfg/core/DamagedCopy.h"
#include "cvxcfg/core/ValueText.h"
#include "support/config/AtomicFile.h"
#include "support/text/DateTime.h"

#include <cstdio>

namespace cvxcfg {

namespace {

const char Header[] = "CVXPROG 1";
const char Pattern[] = "dd/mm/yyyy hh:nn:ss";

// Splits at CR LF; the text must end with CR LF after its last line.
bool SplitLines(const std::string& text, std::vector<std::string>& lines,
                std::vector<size_t>& starts) {
    // Fails when text does not end in CR LF. starts records each line's offset, so ParseProgList
    // can sum the bytes before the END line.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) return false;
        starts.push_back(pos);
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return true;
}

} // namespace

// The reflected CRC-32 (polynomial 0xEDB88320, start and final inversion). 0u - (crc & 1) is all
// ones when the low bit is set, which applies the polynomial without a branch.
uint32_t Crc32(const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    uint32_t crc = 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i) {
        crc ^= p[i];
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

std::string FormatProgList(const std::vector<int32_t>& values) {
    // Each line holds the number followed by its date text. The CRC covers the header and these
    // lines with their CR LF, but not the END line.
    std::string text = std::string(Header) + "\r\n";
    for (int32_t v : values)
        text += std::to_string(v) + " " + FormatDateTime(Pattern, v) + "\r\n";
    char end[64];
    snprintf(end, sizeof end, "END %u %08X\r\n", unsigned(values.size()),
             unsigned(Crc32(text.data(), text.size())));
    return text + end;
}

bool ParseProgList(const std::string& text, std::vector<int32_t>& values) {
    values.clear();
    std::vector<std::string> lines;
    std::vector<size_t> starts;
    // At least the header and the END line are needed. An empty list is exactly those two.
    if (!SplitLines(text, lines, starts) || lines.size() < 2 || lines[0] != Header) return false;
    std::vector<int32_t> found;
    // The last line is END, so it is excluded.
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::string& line = lines[i];
        size_t space = line.find(' ');
        int32_t v;
        // The text must match the number exactly, so a change to either rejects the whole file.
        if (space == std::string::npos || !ParseInt32(line.substr(0, space), v) || v < 0 ||
            line.substr(space + 1) != FormatDateTime(Pattern, v))
            return false;
        found.push_back(v);
    }
    char expected[64];
    snprintf(expected, sizeof expected, "END %u %08X", unsigned(found.size()),
             unsigned(Crc32(text.data(), starts.back())));
    if (lines.back() != expected) return false;
    values = found;
    return true;
}

// true when there is no file, when it parses, or when a copy is kept. A read error gives false.
bool KeepDamagedProgList(const std::string& path) {
    std::string text;
    switch (ReadWholeFile(path, text)) {
    case FileReadStatus::OpenFailed:
        return true; // nothing there to lose
    case FileReadStatus::ReadFailed:
        return false;
    case FileReadStatus::Ok:
        break;
    }
    std::vector<int32_t> values;
    // The copy is attempted only when parsing fails.
    return ParseProgList(text, values) || KeepDamagedCopy(path, text);
}

} // namespace cvxcfg
