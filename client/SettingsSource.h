// SettingsSource: the client's settings through cvxcfg.dll
//
// Loads the configuration library from the install directory once and
// reads the shutdown client's record (GetShutSrvConfig), the shared key
// (GetSuiteOption of upsshut.cfg, key SHAREDKEY) and the language texts.
// When the library or the record cannot be read the factory defaults are
// used (the library's, else the built-in ones) and no key: the client then
// cannot authenticate any server and says so in its log.
#pragma once

#include "records/SettingsRecords.h"

#include <string>

class SettingsSource {
public:
    explicit SettingsSource(const std::string& dir);
    ~SettingsSource();
    SettingsSource(const SettingsSource&) = delete;
    SettingsSource& operator=(const SettingsSource&) = delete;

    /// Why the library could not be loaded; empty when it was.
    const std::string& LoadError() const { return loadError_; }
    /// The record; false when the defaults had to be used.
    bool Read(TShutSrvConfig& record);
    /// The fields of upsshut.cfg that keep their factory values, one line
    /// each ("KEY: why"); empty when there is none or the library cannot
    /// tell.
    std::string Fallbacks();
    /// Stores the record in upsshut.cfg; false when it cannot.
    bool Write(const TShutSrvConfig& record);
    /// The clear shared key (empty when none is set); false when it cannot
    /// be read.
    bool SharedKey(std::string& key);
    /// An option of upsshut.cfg (its factory default when unset); empty
    /// when it cannot be read.
    std::string Option(const char* key);
    /// Stores the shared key (protected by the library) in upsshut.cfg, or
    /// with file 0 in upssrv.cfg of the UPS directory dir.
    bool SetSharedKey(int file, const std::string& dir, const std::string& key);
    /// Stores an option of upsshut.cfg (a protected one such as NUTPASSWORD
    /// protected); false when it cannot.
    bool SetOption(const char* key, const std::string& value);
    /// A string of the language `index`; empty when missing.
    std::string LangText(int index, int id);
    /// The directory the settings file and the log live in (ends in "\").
    std::string Directory() const;

private:
    struct Api;
    Api* api_;
    std::string dir_, loadError_;
    void* lang_ = nullptr;
    int langIndex_ = -1;
};
