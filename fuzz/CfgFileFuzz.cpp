// Fuzz target: the text configuration file.
//
// Input: the file's text up to the first NUL byte; the bytes after it choose
// a series of changes. The run opens the file, walks every section and key
// through the accessors, applies the changes, closes (which writes) and
// opens the file again. Properties:
// - positional access lists names in strictly ascending order, and a key
//   read by index gives the value read by name;
// - every value written reads back as written, at once and after the reload
//   (for names and values the line syntax can hold);
// - a key that no change touched keeps its value through the write and the
//   reload;
// - a read-only open and the normalised copy (SaveAs) hold the same keys.
#include "fuzz/FuzzSupport.h"
#include "support/config/CfgClass.h"
#include "support/text/Convert.h"
#include "support/text/DateTime.h"
#include "support/text/StrUtils.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <map>
#include <set>
#include <utility>

namespace {

using Key = std::pair<std::string, std::string>; // upper-cased section, key
using Model = std::map<Key, std::string>;

Model Snapshot(CfgClass& cfg, const std::string& pattern) {
    Model m;
    std::string prevSection;
    for (unsigned i = 0; i < cfg.SectionCount(); ++i) {
        const std::string section = cfg.SectionName(i);
        FUZZ_CHECK(i == 0 || prevSection < section);
        prevSection = section;
        FUZZ_CHECK(cfg.SectionExists(section));
        std::string prevKey;
        const unsigned count = cfg.KeyCount(section);
        for (unsigned j = 0; j < count; ++j) {
            const std::string key = cfg.KeyName(section, j);
            FUZZ_CHECK(!key.empty());
            FUZZ_CHECK(j == 0 || prevKey < key);
            prevKey = key;
            FUZZ_CHECK(cfg.KeyExists(section, key));
            const std::string value = cfg.ReadString(section, key, "\x01");
            FUZZ_CHECK(cfg.ReadString(section, j, "\x02") == value);
            // The typed readers on every value: they must not trip.
            cfg.ReadInteger(section, key, 7);
            cfg.ReadBool(section, key, true);
            cfg.ReadFloat(section, key, 1.5);
            cfg.ReadDateTime(section, key, pattern, -1);
            m[{section, key}] = value;
        }
        FUZZ_CHECK(cfg.KeyName(section, count).empty());
    }
    FUZZ_CHECK(cfg.SectionName(cfg.SectionCount()).empty());
    return m;
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Texts the line syntax holds as they stand: trimmed, no brackets, no line
// break (a value may still hold '=', a name may not).
bool FitsValue(const std::string& v) {
    if (v.find_first_of("[]\r\n") != std::string::npos) return false;
    return v.empty() || (!IsBlank(v.front()) && !IsBlank(v.back()));
}

bool FitsKey(const std::string& k) {
    return !k.empty() && FitsValue(k) && k.find('=') == std::string::npos && k[0] != ';' &&
           k[0] != '#' && k[0] != '\'';
}

bool FitsSection(const std::string& s) {
    // The unnamed section and names a header line holds.
    return s.empty() || (s.find_first_of("]\r\n") == std::string::npos && !IsBlank(s.front()) &&
                         !IsBlank(s.back()));
}

std::string Text(FuzzedDataProvider& in, size_t max) {
    std::string s = in.ConsumeRandomLengthString(max);
    std::string out;
    for (char c : s)
        if (c != 0) out += c; // the interface takes C strings
    return s.size() == out.size() ? s : out;
}

// A section or key name: mostly one that exists, sometimes a new one.
std::string Pick(FuzzedDataProvider& in, const std::vector<std::string>& names) {
    if (!names.empty() && in.ConsumeBool())
        return names[in.ConsumeIntegralInRange<size_t>(0, names.size() - 1)];
    return Text(in, 12);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text, steer;
    fuzz::SplitAtNul(data, size, text, steer);
    FuzzedDataProvider in(reinterpret_cast<const uint8_t*>(steer.data()), steer.size());
    const std::string path = fuzz::ScratchFile("fuzz.cfg");
    FUZZ_CHECK(fuzz::WriteFile(path, text.data(), text.size()));
    const std::string pattern = Text(in, 24);
    const bool debug = std::getenv("FUZZ_DEBUG") != nullptr;

    CfgClass cfg;
    FUZZ_CHECK(cfg.Open(path));
    FUZZ_CHECK(cfg.LastError() == CfgOk || cfg.LastError() == CfgMalformed);
    const Model original = Snapshot(cfg, pattern);

    // The same file read-only, and its normalised copy, hold the same keys.
    {
        CfgClass readOnly;
        FUZZ_CHECK(readOnly.OpenReadOnly(path));
        FUZZ_CHECK(Snapshot(readOnly, pattern) == original);
        const std::string copy = fuzz::ScratchFile("copy.cfg");
        FUZZ_CHECK(readOnly.SaveAs(copy));
        FUZZ_CHECK(!readOnly.SaveAs(path) && readOnly.LastError() == CfgSameFile);
        CfgClass normalised;
        FUZZ_CHECK(normalised.OpenReadOnly(copy));
        FUZZ_CHECK(normalised.LastError() == CfgOk);
        FUZZ_CHECK(Snapshot(normalised, pattern) == original);
    }

    std::vector<std::string> sections, keys;
    for (const auto& e : original) {
        sections.push_back(e.first.first);
        keys.push_back(e.first.second);
    }

    Model written;            // what the changes set, by upper-cased names
    std::set<Key> touchedKey; // keys written or deleted
    // A deleted key's line is gone, but a later line of the same name that
    // the load ignored is read again after the reload: what such a key reads
    // back depends on the file's inert lines, so it is not checked.
    std::set<Key> deletedKey;
    std::set<std::string> touchedSection;
    bool sectionDeleted = false;
    bool unfit = false; // a change the line syntax cannot hold
    const int changes = in.ConsumeIntegralInRange(0, 8);
    for (int n = 0; n < changes && in.remaining_bytes() > 0; ++n) {
        const std::string section = Pick(in, sections);
        std::string key = Pick(in, keys);
        std::string value;
        bool ok = false;
        const int op = in.ConsumeIntegralInRange(0, 12);
        if (debug) std::fprintf(stderr, "op %d [%s] %s\n", op, section.c_str(), key.c_str());
        switch (op) {
        case 0:
        case 1:
            value = Text(in, 24);
            ok = cfg.WriteString(section, key, value);
            break;
        case 2: {
            const int v = in.ConsumeIntegral<int>();
            ok = cfg.WriteInteger(section, key, v);
            if (ok) FUZZ_CHECK(cfg.ReadInteger(section, key, v ^ 1) == v);
            value = IntToStr(v);
            break;
        }
        case 3: {
            const unsigned v = in.ConsumeIntegral<unsigned>();
            ok = cfg.WriteUnsigned(section, key, v);
            value = UIntToStr(v);
            break;
        }
        case 4: {
            const bool v = in.ConsumeBool();
            ok = cfg.WriteBool(section, key, v);
            if (ok) FUZZ_CHECK(cfg.ReadBool(section, key, !v) == v);
            value = v ? "1" : "0";
            break;
        }
        case 5: {
            const double v = in.ConsumeFloatingPoint<double>();
            const int width = in.ConsumeIntegralInRange(-2, 40);
            const int precision = in.ConsumeIntegralInRange(-2, 20);
            ok = cfg.WriteFloat(section, key, v, width, precision);
            value = FloatToStr(v, width, precision, ' ');
            break;
        }
        case 6: {
            const int v = in.ConsumeIntegral<int>();
            ok = cfg.WriteDateTime(section, key, pattern, v);
            value = FormatDateTime(pattern, v);
            break;
        }
        case 7: {
            cfg.DeleteKey(section, key);
            FUZZ_CHECK(!cfg.KeyExists(section, key) || key.empty());
            const Key k{AnsiUpperCase(section), AnsiUpperCase(key)};
            touchedKey.insert(k);
            deletedKey.insert(k);
            written.erase(k);
            continue;
        }
        case 8: {
            cfg.DeleteSection(section);
            FUZZ_CHECK(!cfg.SectionExists(section));
            sectionDeleted = true;
            const std::string name = AnsiUpperCase(section);
            touchedSection.insert(name);
            for (auto it = written.begin(); it != written.end();)
                it = it->first.first == name ? written.erase(it) : std::next(it);
            continue;
        }
        case 9: // the member on the current section
            cfg.SelectSection(section);
            FUZZ_CHECK(cfg.CurrentSection() == section);
            value = Text(in, 24);
            ok = cfg.WriteString(key, value);
            break;
        case 10: { // the member taking the key's index
            const unsigned index = in.ConsumeIntegralInRange(0u, cfg.KeyCount(section) + 1);
            key = cfg.KeyName(section, index);
            value = Text(in, 24);
            ok = cfg.WriteString(section, index, value);
            break;
        }
        case 11: { // by index on the current section: always width 0, precision 3
            cfg.SelectSection(section);
            const unsigned index = in.ConsumeIntegralInRange(0u, cfg.KeyCount() + 1);
            key = cfg.KeyName(index);
            const double v = in.ConsumeFloatingPoint<double>();
            ok = cfg.WriteFloat(index, v, in.ConsumeIntegral<int>(), in.ConsumeIntegral<int>());
            value = FloatToStr(v, 0, 3, ' ');
            break;
        }
        default: { // changes held in memory, or written at once again
            const bool on = in.ConsumeBool();
            cfg.SetDeferredWrite(on);
            FUZZ_CHECK(cfg.LastError() == CfgOk);
            continue;
        }
        }
        const Key k{AnsiUpperCase(section), AnsiUpperCase(key)};
        const bool breaks = section.find_first_of("\r\n") != std::string::npos ||
                            key.find_first_of("\r\n") != std::string::npos ||
                            value.find_first_of("\r\n") != std::string::npos;
        // Writes fail only for a missing key name or a line break.
        FUZZ_CHECK(ok == (!key.empty() && !breaks));
        if (!ok) continue;
        FUZZ_CHECK(cfg.ReadString(section, key, "\x01") == value);
        touchedKey.insert(k);
        written[k] = value;
        if (!FitsSection(section) || !FitsKey(key) || !FitsValue(value)) unfit = true;
        if (std::find(sections.begin(), sections.end(), k.first) == sections.end())
            sections.push_back(k.first);
        keys.push_back(k.second);
    }
    FUZZ_CHECK(cfg.Close());

    CfgClass again;
    FUZZ_CHECK(again.Open(path));
    const Model reloaded = Snapshot(again, pattern);
    if (unfit || sectionDeleted) return 0;
    for (const auto& e : written) {
        if (deletedKey.count(e.first)) continue;
        auto it = reloaded.find(e.first);
        if (debug && (it == reloaded.end() || it->second != e.second))
            std::fprintf(stderr, "[%s] %s = '%s' read '%s'\n", e.first.first.c_str(),
                         e.first.second.c_str(), e.second.c_str(),
                         it == reloaded.end() ? "(none)" : it->second.c_str());
        FUZZ_CHECK(it != reloaded.end() && it->second == e.second);
    }
    for (const auto& e : original) {
        if (touchedKey.count(e.first) || touchedSection.count(e.first.first)) continue;
        auto it = reloaded.find(e.first);
        FUZZ_CHECK(it != reloaded.end() && it->second == e.second);
    }
    return 0;
}
