// Fuzz target: the configuration library's files (the platform-free core).
//
// Input: any bytes, taken in turn as a language file, a schedule list and a
// settings file holding the three settings records; the input's first bytes
// also serve as a raw record. Properties:
// - a schedule list that parses has one line per value between its header
//   and end lines, and its values write back to a list that parses to them;
//   a list of valid date-times written by the library parses back to
//   itself; a damaged list yields no values;
// - a settings record read from a file, written into a copy of it and read
//   again, comes back byte for byte; the write keeps every other section;
// - any raw record (text fields cut at their NUL) written to a new file and
//   read back comes back byte for byte;
// - a write whose secret cannot be protected fails and leaves the file as it
//   was;
// - language file names sort in ascending upper-case order.
#include "cvxcfg/core/FactoryDefaults.h"
#include "cvxcfg/core/LangFile.h"
#include "cvxcfg/core/ProgListFile.h"
#include "cvxcfg/core/RecordCodec.h"
#include "cvxcfg/core/SettingsFile.h"
#include "cvxcfg/core/ValueText.h"
#include "fuzz/FuzzSupport.h"
#include "support/config/CfgClass.h"
#include "support/text/StrUtils.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

using namespace cvxcfg;

namespace {

// A reversible stand-in for the system's data protection; Fail refuses.
class TestSecrets : public SecretCodec {
public:
    bool Protect(const std::string& plain, std::string& stored) override {
        if (Fail) return false;
        stored = "X" + BytesToHex(plain.data(), plain.size());
        return true;
    }
    bool Unprotect(const std::string& stored, std::string& plain) override {
        if (stored.empty() || stored[0] != 'X' || stored.size() % 2 == 0) return false;
        plain.assign((stored.size() - 1) / 2, '\0');
        return plain.empty() || HexToBytes(stored.substr(1), &plain[0], plain.size());
    }
    bool Fail = false;
};

using Sections = std::map<std::string, std::map<std::string, std::string>>;

Sections ReadSections(const std::string& path) {
    Sections out;
    CfgClass cfg;
    if (!cfg.OpenReadOnly(path)) return out;
    for (unsigned i = 0; i < cfg.SectionCount(); ++i) {
        const std::string s = cfg.SectionName(i);
        auto& keys = out[s];
        for (unsigned j = 0; j < cfg.KeyCount(s); ++j)
            keys[cfg.KeyName(s, j)] = cfg.ReadString(s, j, "");
    }
    return out;
}

std::vector<unsigned char> Defaults(const RecordLayout& layout) {
    std::vector<unsigned char> r(layout.Size);
    if (&layout == &UpsSrvLayout) {
        TUpsSrvConfig c = DefaultUpsSrv();
        std::memcpy(r.data(), &c, sizeof c);
    } else if (&layout == &ShutSrvLayout) {
        TShutSrvConfig c = DefaultShutSrv();
        std::memcpy(r.data(), &c, sizeof c);
    } else {
        TClientConfig c = DefaultClient();
        std::memcpy(r.data(), &c, sizeof c);
    }
    return r;
}

// Text fields keep their text up to the NUL, the last byte always one.
void CutTexts(const RecordLayout& layout, std::vector<unsigned char>& r) {
    for (size_t i = 0; i < layout.Count; ++i) {
        const FieldDesc& f = layout.Fields[i];
        if (f.Kind != FieldKind::Text) continue;
        unsigned char* p = r.data() + f.Offset;
        const size_t n = strnlen(reinterpret_cast<const char*>(p), f.Size - 1);
        std::memset(p + n, 0, f.Size - n);
    }
}

void CheckProgList(const std::string& text, const uint8_t* data, size_t size) {
    std::vector<int32_t> values{1, 2, 3};
    const bool ok = ParseProgList(text, values);
    if (!ok) FUZZ_CHECK(values.empty());
    if (ok) {
        // One line per value between the header and the end line, each
        // ended by CR LF; the values are date-times and write back as such.
        size_t lines = 0;
        for (size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2))
            ++lines;
        FUZZ_CHECK(lines == values.size() + 2 && text.size() >= 2 &&
                   text.compare(text.size() - 2, 2, "\r\n") == 0);
        std::vector<int32_t> again;
        FUZZ_CHECK(ParseProgList(FormatProgList(values), again) && again == values);
    }

    // A list of valid date-times, from the input's bytes.
    std::vector<int32_t> list;
    for (size_t i = 0; i + 4 <= size && list.size() < 16; i += 4) {
        int32_t v;
        std::memcpy(&v, data + i, 4);
        list.push_back(v & 0x7FFFFFFF);
    }
    std::vector<int32_t> back;
    FUZZ_CHECK(ParseProgList(FormatProgList(list), back));
    FUZZ_CHECK(back == list);
}

void CheckLangFile(const std::string& text) {
    LangFile lf;
    if (ParseLangFile(text, lf)) {
        FUZZ_CHECK(text.find("DESCRIPTION") != std::string::npos);
        for (const auto& s : lf.Strings)
            FUZZ_CHECK(s.second.find('\n') == std::string::npos);
    }
    std::vector<std::string> names;
    Split(names, text.c_str(), '\n');
    std::vector<std::string> sorted = names;
    SortLangFileNames(sorted);
    // Names are upper-cased letter by letter in the "C" locale.
    auto upper = [](std::string s) {
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return s;
    };
    for (size_t i = 1; i < sorted.size(); ++i)
        FUZZ_CHECK(!(upper(sorted[i]) < upper(sorted[i - 1])));
    std::sort(names.begin(), names.end());
    std::sort(sorted.begin(), sorted.end());
    FUZZ_CHECK(sorted == names);
}

void CheckSettings(const std::string& path, const Sections& before, const RecordLayout& layout,
                   const uint8_t* data, size_t size) {
    TestSecrets secrets;
    std::vector<unsigned char> record = Defaults(layout);
    const std::vector<unsigned char> defaults = record;
    const bool ok = ReadSettingsFile(path, layout, record.data(), &secrets);
    if (!ok) FUZZ_CHECK(record == defaults);
    if (ok) {
        FUZZ_CHECK(before.count(layout.Section));
        // A number too large for its byte or its bits is unreadable: the
        // field keeps its default.
        const auto& keys = before.at(layout.Section);
        for (size_t i = 0; i < layout.Count; ++i) {
            const FieldDesc& f = layout.Fields[i];
            if (f.Kind != FieldKind::Bit && f.Kind != FieldKind::Byte) continue;
            auto it = keys.find(f.Key);
            uint32_t v = 0;
            if (it == keys.end() || !ParseUInt32(it->second, v)) continue;
            const unsigned mask = f.Kind == FieldKind::Bit ? f.Mask : 0xFFu;
            unsigned shift = 0;
            while (!((mask >> shift) & 1))
                ++shift;
            if (v > (mask >> shift))
                FUZZ_CHECK(((record[f.Offset] ^ defaults[f.Offset]) & mask) == 0);
        }
        // Into a copy of the file, then back.
        const std::string copy = fuzz::ScratchFile("copy.ini");
        std::string text;
        FUZZ_CHECK(fuzz::ReadFile(path, text));
        FUZZ_CHECK(fuzz::WriteFile(copy, text.data(), text.size()));
        FUZZ_CHECK(WriteSettingsFile(copy, layout, record.data(), &secrets));
        std::vector<unsigned char> again(layout.Size, 0xEE);
        FUZZ_CHECK(ReadSettingsFile(copy, layout, again.data(), &secrets));
        FUZZ_CHECK(again == record);
        Sections after = ReadSections(copy);
        for (const auto& s : before) {
            if (s.first == layout.Section) continue;
            FUZZ_CHECK(after.count(s.first) && after[s.first] == s.second);
        }
        // A secret that cannot be protected: the write fails, the file stays.
        if (&layout == &ShutSrvLayout) {
            std::string was, now;
            FUZZ_CHECK(fuzz::ReadFile(copy, was));
            secrets.Fail = true;
            FUZZ_CHECK(!WriteSettingsFile(copy, layout, defaults.data(), &secrets));
            FUZZ_CHECK(fuzz::ReadFile(copy, now) && now == was);
            secrets.Fail = false;
        }
    }

    // A raw record from the input into a new file.
    std::vector<unsigned char> raw(layout.Size, 0);
    std::memcpy(raw.data(), data, std::min(size, raw.size()));
    CutTexts(layout, raw);
    const std::string fresh = fuzz::ScratchFile("fresh.ini");
    std::remove(fresh.c_str());
    FUZZ_CHECK(WriteSettingsFile(fresh, layout, raw.data(), &secrets));
    std::vector<unsigned char> back(layout.Size, 0xEE);
    FUZZ_CHECK(ReadSettingsFile(fresh, layout, back.data(), &secrets));
    FUZZ_CHECK(back == raw);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    CheckLangFile(text);
    CheckProgList(text, data, size);
    const std::string path = fuzz::ScratchFile("settings.ini");
    FUZZ_CHECK(fuzz::WriteFile(path, data, size));
    const Sections before = ReadSections(path);
    for (const RecordLayout* layout : {&UpsSrvLayout, &ShutSrvLayout, &ClientLayout})
        CheckSettings(path, before, *layout, data, size);
    return 0;
}
