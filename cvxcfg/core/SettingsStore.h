// SettingsStore: keys of one settings section
//
// What the record codec needs from a settings file: read and write the text
// value of a key in the record's section. The library backs it with the
// text configuration file; MapStore keeps the keys in memory.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace cvxcfg {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    /// false when the key is missing.
    virtual bool Read(const std::string& key, std::string& value) = 0;
    virtual bool Write(const std::string& key, const std::string& value) = 0;
};

class MapStore : public SettingsStore {
public:
    bool Read(const std::string& key, std::string& value) override {
        auto it = Keys.find(key);
        if (it == Keys.end()) return false;
        value = it->second;
        return true;
    }
    bool Write(const std::string& key, const std::string& value) override {
        if (Keys.find(key) == Keys.end()) Order.push_back(key);
        Keys[key] = value;
        return true;
    }
    std::map<std::string, std::string> Keys;
    std::vector<std::string> Order; ///< keys in the order first written
};

/// Turns a secret field's bytes into stored text and back; the library
/// uses the system's data protection, tests a reversible stand-in.
class SecretCodec {
public:
    virtual ~SecretCodec() = default;
    /// false when the bytes cannot be protected (nothing is then stored).
    virtual bool Protect(const std::string& plain, std::string& stored) = 0;
    virtual bool Unprotect(const std::string& stored, std::string& plain) = 0;
    /// Makes the file that keeps the protected values (created empty when
    /// missing) readable and writable by the administrators and the system
    /// account only; false when that cannot be done (nothing is then
    /// written to it).
    virtual bool RestrictFile(const std::string& path) { return !path.empty(); }
};

} // namespace cvxcfg
