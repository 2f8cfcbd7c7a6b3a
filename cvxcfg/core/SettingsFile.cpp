// SettingsFile: records in configuration files
#include "cvxcfg/core/SettingsFile.h"

#include "cvxcfg/core/DamagedCopy.h"
#include "cvxcfg/core/SecretsFile.h"
#include "cvxcfg/core/SettingsLines.h"
#include "support/config/AtomicFile.h"
#include "support/config/CfgClass.h"

#include <vector>

namespace cvxcfg {

namespace {

// The record's section of an open configuration file.
class CfgSectionStore : public SettingsStore {
public:
    CfgSectionStore(CfgClass& cfg, const char* section) : Cfg(cfg), Section(section) {}
    bool Read(const std::string& key, std::string& value) override {
        if (!Cfg.KeyExists(Section, key.c_str())) return false;
        value = Cfg.ReadString(Section, key.c_str(), "");
        return true;
    }
    bool Write(const std::string& key, const std::string& value) override {
        return Cfg.WriteString(Section, key.c_str(), value.c_str());
    }

private:
    CfgClass& Cfg;
    const char* Section;
};

bool IsSecretKey(const RecordLayout& layout, const std::string& key) {
    for (size_t i = 0; i < layout.Count; ++i)
        if (layout.Fields[i].Kind == FieldKind::Secret && key == layout.Fields[i].Key) return true;
    return false;
}

// The record's section, its secret keys read from the secrets file first.
class RecordStore : public CfgSectionStore {
public:
    RecordStore(CfgClass& cfg, const std::string& path, const RecordLayout& layout)
        : CfgSectionStore(cfg, layout.Section), Path(path), Layout(layout) {}
    bool Read(const std::string& key, std::string& value) override {
        if (IsSecretKey(Layout, key) && ReadStoredSecret(Path, Layout.Section, key, value))
            return true;
        return CfgSectionStore::Read(key, value);
    }

private:
    const std::string& Path;
    const RecordLayout& Layout;
};

} // namespace

bool ReadSettingsFile(const std::string& path, const RecordLayout& layout, void* record,
                      SecretCodec* secrets) {
    CfgClass cfg;
    if (!cfg.OpenReadOnly(path) || !cfg.SectionExists(layout.Section)) return false;
    std::vector<unsigned char> work(static_cast<unsigned char*>(record),
                                    static_cast<unsigned char*>(record) + layout.Size);
    RecordStore store(cfg, path, layout);
    if (!DecodeRecord(layout, store, work.data(), secrets)) return false;
    std::copy(work.begin(), work.end(), static_cast<unsigned char*>(record));
    return true;
}

bool SettingsFallbacks(const std::string& path, const RecordLayout& layout, SecretCodec* secrets,
                       std::vector<Fallback>& out) {
    out.clear();
    std::string text;
    if (ReadWholeFile(path, text) != FileReadStatus::Ok) return false;
    const std::vector<KeyLine> lines = SectionKeyLines(text, layout.Section);
    // The parser takes the first readable line of a key and ignores the rest.
    auto first = [&](const std::string& key, bool readable) -> const KeyLine* {
        for (const KeyLine& k : lines)
            if (k.Key == key && (k.Readable || !readable)) return &k;
        return nullptr;
    };
    const KeyLine* format = first(FormatKey, true);
    if (!format || format->Value != FormatValue) return false;
    for (size_t i = 0; i < layout.Count; ++i) {
        const FieldDesc& f = layout.Fields[i];
        std::string stored;
        if (f.Kind == FieldKind::Secret && ReadStoredSecret(path, layout.Section, f.Key, stored))
            continue;
        if (const KeyLine* k = first(f.Key, true)) {
            if (!FieldReadable(f, k->Value, secrets))
                out.push_back({f.Key, "unreadable value (line " + std::to_string(k->Line) + ")"});
        } else if (const KeyLine* bad = first(f.Key, false)) {
            out.push_back({f.Key, "line " + std::to_string(bad->Line) + " cannot be read"});
        } else if (f.Kind != FieldKind::Bytes) {
            out.push_back({f.Key, "missing"});
        }
    }
    return true;
}

bool WriteSettingsFile(const std::string& path, const RecordLayout& layout, const void* record,
                       SecretCodec* secrets) {
    // Everything that can fail before the file is touched happens first.
    MapStore keys;
    if (!EncodeRecord(layout, record, keys, secrets)) return false;
    std::string existing;
    if (ReadWholeFile(path, existing) == FileReadStatus::ReadFailed) return false;
    bool malformed = false;
    {
        CfgClass check;
        if (!check.Open(path) || (check.LastError() == CfgIoError && !existing.empty()))
            return false;
        // A file that cannot be read whole is kept aside before it is
        // replaced. The text file never holds a NUL byte; the parser would
        // end the line there and skip the rest unseen.
        malformed = check.LastError() == CfgMalformed || existing.find('\0') != std::string::npos;
        RecordStore old(check, path, layout);
        if ((malformed ||
             (check.SectionExists(layout.Section) && !RecordIsWhole(layout, old, secrets))) &&
            !KeepDamagedCopy(path, existing))
            return false;
    }
    // An unreadable line naming one of the record's keys would stay beside
    // the key's new line: it becomes a comment first.
    if (malformed) {
        int count = 0;
        const std::string cleaned = CommentOutUnreadableKeys(
            existing, layout.Section,
            [&](const std::string& key) { return keys.Keys.count(key) != 0; }, count);
        if (count > 0 && !WriteFileAtomic(path, cleaned)) return false;
    }
    CfgClass cfg;
    if (!cfg.Open(path) || (cfg.LastError() == CfgIoError && !existing.empty())) return false;
    // The secret keys go to the secrets file first, then the rest here.
    std::map<std::string, std::string> hidden;
    for (const std::string& key : keys.Order)
        if (IsSecretKey(layout, key)) hidden[key] = keys.Keys[key];
    if (!hidden.empty() && !WriteStoredSecrets(path, layout.Section, hidden, secrets)) return false;
    cfg.SetDeferredWrite(true);
    bool ok = true;
    for (const std::string& key : keys.Order)
        if (hidden.count(key))
            cfg.DeleteKey(layout.Section, key.c_str());
        else
            ok = cfg.WriteString(layout.Section, key.c_str(), keys.Keys[key].c_str()) && ok;
    // One write of the whole file, replacing it in one step.
    return cfg.Close() && ok;
}

} // namespace cvxcfg
