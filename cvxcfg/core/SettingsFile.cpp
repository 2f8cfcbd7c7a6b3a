// SettingsFile: records in configuration files
#include "cvxcfg/core/SettingsFile.h"

#include "cvxcfg/core/DamagedCopy.h"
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

} // namespace

bool ReadSettingsFile(const std::string& path, const RecordLayout& layout, void* record,
                      SecretCodec* secrets) {
    CfgClass cfg;
    if (!cfg.OpenReadOnly(path) || !cfg.SectionExists(layout.Section)) return false;
    std::vector<unsigned char> work(static_cast<unsigned char*>(record),
                                    static_cast<unsigned char*>(record) + layout.Size);
    CfgSectionStore store(cfg, layout.Section);
    if (!DecodeRecord(layout, store, work.data(), secrets)) return false;
    std::copy(work.begin(), work.end(), static_cast<unsigned char*>(record));
    return true;
}

bool WriteSettingsFile(const std::string& path, const RecordLayout& layout, const void* record,
                       SecretCodec* secrets) {
    // Everything that can fail before the file is touched happens first.
    MapStore keys;
    if (!EncodeRecord(layout, record, keys, secrets)) return false;
    std::string existing;
    if (ReadWholeFile(path, existing) == FileReadStatus::ReadFailed) return false;
    CfgClass cfg;
    if (!cfg.Open(path) || (cfg.LastError() == CfgIoError && !existing.empty())) return false;
    // A file that cannot be read whole is kept aside before it is replaced.
    // The text file never holds a NUL byte; the parser would end the line
    // there and skip the rest unseen.
    const bool malformed =
        cfg.LastError() == CfgMalformed || existing.find('\0') != std::string::npos;
    CfgSectionStore old(cfg, layout.Section);
    if ((malformed ||
         (cfg.SectionExists(layout.Section) && !RecordIsWhole(layout, old, secrets))) &&
        !KeepDamagedCopy(path, existing))
        return false;
    cfg.SetDeferredWrite(true);
    bool ok = true;
    for (const std::string& key : keys.Order)
        ok = cfg.WriteString(layout.Section, key.c_str(), keys.Keys[key].c_str()) && ok;
    // One write of the whole file, replacing it in one step.
    return cfg.Close() && ok;
}

} // namespace cvxcfg
