/*
 * Wraps the Win32 registry API around one root key and at most one open current key, keeping that
 * key's handle and path together. Paths beginning with a backslash resolve from the root. Other
 * paths resolve from the current key when one is open. OpenKey and OpenKeyReadOnly replace the
 * current key, while the read, write, value and enumeration calls act on whatever currentKey_
 * holds. The copy, move and delete helpers walk key trees recursively, switching currentKey_ as
 * they go and restoring it before they return. Connect replaces the root with a remote handle that
 * the class then owns and closes.
 */
#include "support/config/RegClass.h"

#include "support/system/OSInfo.h"

#include <cctype>
#include <cstring>

namespace {
// Lets a null string reach the API as the empty string.
const char* Safe(const char* s) {
    return s ? s : "";
}

// A path without its leading backslash.
const char* Stripped(const char* path) {
    // For example, "\\Software\\App" gives "Software\\App". Only one leading backslash is removed,
    // and null gives "".
    path = Safe(path);
    return *path == '\\' ? path + 1 : path;
}

// Uppercases byte by byte through unsigned char, so high bytes never reach toupper as negative
// values. FullPath uses it so that paths compare without regard to case.
std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The key names of a path, joined by single backslashes (a current path may
// begin or end with one).
std::string Canonical(const std::string& path) {
    std::string out;
    for (char c : path) {
        // Skips a backslash at the start and any backslash after another, then drops one at the
        // end, so "\\A\\\\B\\" becomes "A\\B".
        if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
        out += c;
    }
    if (!out.empty() && out.back() == '\\') out.pop_back();
    return out;
}
} // namespace

RegClass::RegClass() = default;

RegClass::RegClass(REGSAM access) : access_(access) {}

// Closes the current key, and closes the root only when Connect opened it. Predefined roots are
// left alone.
RegClass::~RegClass() {
    CloseKey();
    if (remoteRoot_) RegCloseKey(rootKey_);
}

bool RegClass::IsRelativePath(const char* path) {
    // A null path counts as absolute, so it resolves against the root with an empty subkey.
    return path && *path != '\\';
}

bool RegClass::IsRelativePath(const std::string& path) {
    return IsRelativePath(path.c_str());
}

// Null and any unlisted kind map to REG_NONE.
DWORD RegClass::ToRegistryType(const RegValueType* type) {
    if (!type) return REG_NONE;
    switch (*type) {
    case rvString:
        return REG_SZ;
    case rvExpandString:
        return REG_EXPAND_SZ;
    case rvInteger:
        return REG_DWORD;
    case rvBinary:
        return REG_BINARY;
    default:
        return REG_NONE;
    }
}

// Every registry type other than these four, such as multi-strings or 64-bit numbers, reports as
// rvOther.
RegValueType RegClass::FromRegistryType(DWORD registryType) {
    switch (registryType) {
    case REG_SZ:
        return rvString;
    case REG_EXPAND_SZ:
        return rvExpandString;
    case REG_DWORD:
        return rvInteger;
    case REG_BINARY:
        return rvBinary;
    default:
        return rvOther;
    }
}

void RegClass::SetRootKey(HKEY root) {
    // Setting the same root keeps the current key open. Otherwise the current key is closed, since
    // it was opened below the old root, and a root obtained by Connect is closed first.
    if (root == rootKey_) return;
    if (remoteRoot_) {
        RegCloseKey(rootKey_);
        remoteRoot_ = false;
    }
    rootKey_ = root;
    CloseKey();
}

void RegClass::AttachKey(HKEY key, const char* path) {
    // Closes the previous key, then takes ownership of the handle and records its path.
    CloseKey();
    currentKey_ = key;
    currentPath_ = Safe(path);
}

HKEY RegClass::BaseKey(bool relative) {
    // A relative path with no open key also falls back to the root.
    return currentKey_ && relative ? currentKey_ : rootKey_;
}

unsigned RegClass::ReadData(const char* name, void* buffer, unsigned size, RegValueType* type) {
    // n goes in as the buffer size and comes back as the number of bytes written. The result is 0
    // on any failure, including a buffer that is too small.
    DWORD registryType = 0, n = size;
    if (RegQueryValueExA(currentKey_, name, nullptr, &registryType, static_cast<BYTE*>(buffer),
                         &n) != ERROR_SUCCESS)
        return 0;
    if (type) *type = FromRegistryType(registryType);
    return n;
}

unsigned RegClass::ReadData(const std::string& name, void* buffer, unsigned size,
                            RegValueType* type) {
    return ReadData(name.c_str(), buffer, size, type);
}

// Returns a new handle that the caller must close with RegCloseKey, or null. It opens with the
// stored access_ mask and leaves currentKey_ untouched.
HKEY RegClass::OpenSubKey(const char* path) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(BaseKey(IsRelativePath(path)), Stripped(path), 0, access_, &h) !=
        ERROR_SUCCESS)
        return nullptr;
    return h;
}

HKEY RegClass::OpenSubKey(const std::string& path) {
    return OpenSubKey(path.c_str());
}

bool RegClass::WriteData(const char* name, const void* data, unsigned size, RegValueType type) {
    return RegSetValueExA(currentKey_, name, 0, ToRegistryType(&type),
                          static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
}

bool RegClass::WriteData(const std::string& name, const void* data, unsigned size,
                         RegValueType type) {
    return WriteData(name.c_str(), data, size, type);
}

// Only swaps the handle: nothing is closed and currentPath_ keeps its old value, so callers save
// and restore the previous key around it.
void RegClass::SetCurrentKey(HKEY key) {
    currentKey_ = key;
}

bool RegClass::ReadRaw(const char* name, std::vector<BYTE>* data, DWORD* registryType) {
    // Sizes the vector one zero byte past the reported length, then shrinks it to the count the
    // second query returns. A missing or unreadable value yields false.
    int size = GetValueSize(name);
    if (size < 0) return false;
    data->assign(static_cast<size_t>(size) + 1, 0);
    DWORD n = static_cast<DWORD>(size);
    if (RegQueryValueExA(currentKey_, name, nullptr, registryType, data->data(), &n) !=
        ERROR_SUCCESS)
        return false;
    data->resize(n);
    return true;
}

// The copy keeps the value's registry type as stored, so values of kinds
// without a name here (multi-strings, 64-bit numbers) survive a copy or a
// move unchanged. Values without data bytes are copied as well.
bool RegClass::CopyValue(HKEY source, HKEY target, const char* name) {
    // currentKey_ points at source so ReadRaw reads there, then at target for the write. It is
    // restored on every path before returning.
    HKEY saved = currentKey_;
    SetCurrentKey(source);
    std::vector<BYTE> data;
    DWORD registryType = REG_NONE;
    bool ok = ReadRaw(name, &data, &registryType);
    if (ok) {
        SetCurrentKey(target);
        ok = RegSetValueExA(currentKey_, name, 0, registryType, data.data(),
                            static_cast<DWORD>(data.size())) == ERROR_SUCCESS;
    }
    SetCurrentKey(saved);
    return ok;
}

bool RegClass::CopyValue(HKEY source, HKEY target, const std::string& name) {
    return CopyValue(source, target, name.c_str());
}

bool RegClass::CopyValues(HKEY source, HKEY target) {
    HKEY saved = currentKey_;
    SetCurrentKey(source);
    RegKeyInfo info;
    bool ok = GetKeyInfo(&info);
    if (ok) {
        // The unnamed value may well not exist; that is no failure.
        if (ValueExists("")) ok = CopyValue(source, target, "");
        // The name buffer is sized from maxValueNameLength plus the terminator. n is reset on each
        // pass because RegEnumValueA overwrites it with the name's length. One failure makes the
        // result false, but later values are still tried.
        std::vector<char> name(info.maxValueNameLength + 1);
        for (DWORD i = 0; i < info.valueCount; i++) {
            DWORD n = static_cast<DWORD>(name.size());
            if (RegEnumValueA(source, i, name.data(), &n, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                ok = false;
                continue;
            }
            if (!CopyValue(source, target, std::string(name.data(), n).c_str())) ok = false;
        }
    }
    SetCurrentKey(saved);
    return ok;
}

bool RegClass::CopyKeys(HKEY source, HKEY target) {
    HKEY saved = currentKey_;
    SetCurrentKey(source);
    RegKeyInfo info;
    bool ok = GetKeyInfo(&info);
    if (ok) {
        std::vector<char> buffer(info.maxSubKeyNameLength + 1);
        for (DWORD i = 0; i < info.subKeyCount; i++) {
            DWORD n = static_cast<DWORD>(buffer.size());
            if (RegEnumKeyExA(source, i, buffer.data(), &n, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS) {
                ok = false;
                continue;
            }
            std::string name(buffer.data(), n);
            // With currentKey_ at source, the relative name opens the child below source.
            HKEY s = OpenSubKey(name);
            if (!s) {
                ok = false;
                continue;
            }
            HKEY inner = currentKey_;
            // The child is created and opened below target under the same name, then its values
            // and subkeys are copied by recursion, depth first. CopyValues and CopyKeys restore
            // currentKey_ themselves, and inner puts source back for the next index.
            SetCurrentKey(target);
            CreateKey(name);
            HKEY t = OpenSubKey(name);
            if (t) {
                if (!CopyValues(s, t)) ok = false;
                if (!CopyKeys(s, t)) ok = false;
                RegCloseKey(t);
            } else {
                ok = false;
            }
            SetCurrentKey(inner);
            RegCloseKey(s);
        }
    }
    SetCurrentKey(saved);
    return ok;
}

// Flushes before closing only while closeOnRelease_ is false. It always clears the handle and
// path, so a second call does nothing.
void RegClass::CloseKey() {
    if (currentKey_) {
        if (!closeOnRelease_) RegFlushKey(currentKey_);
        RegCloseKey(currentKey_);
    }
    currentKey_ = nullptr;
    currentPath_.clear();
}

bool RegClass::CreateKey(const char* path) {
    HKEY h = nullptr;
    // Creates every missing key along the path with full access, whatever access_ holds. The
    // handle is closed at once and currentKey_ does not change.
    if (RegCreateKeyExA(BaseKey(IsRelativePath(path)), Stripped(path), 0, nullptr, 0,
                        KEY_ALL_ACCESS, nullptr, &h, nullptr) != ERROR_SUCCESS)
        return false;
    RegCloseKey(h);
    return true;
}

bool RegClass::CreateKey(const std::string& path) {
    return CreateKey(path.c_str());
}

bool RegClass::DeleteKey(const char* path) {
    // relative and sub are taken before the recursion moves currentKey_. The final delete uses the
    // restored key.
    bool relative = IsRelativePath(path);
    const char* sub = Stripped(path);
    // The root key itself is never deleted: that would empty a whole root.
    // An empty path with a key open names that key, which goes like any other.
    if (!path || FullPath(path).empty()) return false;
    HKEY h = OpenSubKey(path);
    if (h) {
        HKEY saved = currentKey_;
        SetCurrentKey(h);
        RegKeyInfo info;
        if (GetKeyInfo(&info)) {
            std::vector<char> name(info.maxSubKeyNameLength + 1);
            // Children are deleted from the last index down, so each deletion leaves the indices
            // still to visit unchanged. Each recursive call is relative to h, which is the current
            // key at that point.
            for (DWORD i = info.subKeyCount; i-- > 0;) {
                DWORD n = static_cast<DWORD>(name.size());
                if (RegEnumKeyExA(h, i, name.data(), &n, nullptr, nullptr, nullptr, nullptr) ==
                    ERROR_SUCCESS)
                    DeleteKey(std::string(name.data(), n).c_str());
            }
        }
        SetCurrentKey(saved);
        RegCloseKey(h);
    }
    // The result reflects only this last delete, not whether every child went.
    return RegDeleteKeyA(BaseKey(relative), sub) == ERROR_SUCCESS;
}

bool RegClass::DeleteKey(const std::string& path) {
    return DeleteKey(path.c_str());
}

bool RegClass::DeleteValue(const char* name) {
    // Acts on the current key; with none open, the call fails.
    return RegDeleteValueA(currentKey_, name) == ERROR_SUCCESS;
}

bool RegClass::DeleteValue(const std::string& name) {
    return DeleteValue(name.c_str());
}

bool RegClass::GetValueInfo(const char* name, RegValueInfo* out) {
    if (!out) return false;
    *out = RegValueInfo{};
    // On failure, out stays zeroed. Type and size are queried with no data buffer.
    DWORD registryType = 0, size = 0;
    if (RegQueryValueExA(currentKey_, name, nullptr, &registryType, nullptr, &size) !=
        ERROR_SUCCESS)
        return false;
    out->type = FromRegistryType(registryType);
    out->size = size;
    return true;
}

bool RegClass::GetValueInfo(const std::string& name, RegValueInfo* out) {
    return GetValueInfo(name.c_str(), out);
}

int RegClass::GetValueSize(const char* name) {
    RegValueInfo info;
    // -1 means missing or unreadable. A value that is present but has no data gives 0.
    return GetValueInfo(name, &info) ? static_cast<int>(info.size) : -1;
}

int RegClass::GetValueSize(const std::string& name) {
    return GetValueSize(name.c_str());
}

RegValueType RegClass::GetValueType(const char* name) {
    RegValueInfo info;
    // A missing value also reports rvOther, so ValueExists is needed to tell it apart from an
    // unlisted type.
    return GetValueInfo(name, &info) ? info.type : rvOther;
}

RegValueType RegClass::GetValueType(const std::string& name) {
    return GetValueType(name.c_str());
}

bool RegClass::GetKeyInfo(RegKeyInfo* out) {
    if (!out) return false;
    *out = RegKeyInfo{};
    DWORD subKeys = 0, maxSubKey = 0, values = 0, maxValueName = 0, maxValueData = 0;
    if (RegQueryInfoKeyA(currentKey_, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr,
                         &values, &maxValueName, &maxValueData, nullptr,
                         &out->lastWriteTime) != ERROR_SUCCESS)
        return false;
    // On double-byte NT systems the reported name lengths are doubled, so buffers sized from them
    // still hold names whose ANSI form takes two bytes per character.
    if (GetSystemMetrics(SM_DBCSENABLED) && PlatformId() == VER_PLATFORM_WIN32_NT) {
        maxSubKey *= 2;
        maxValueName *= 2;
    }
    out->subKeyCount = subKeys;
    out->maxSubKeyNameLength = maxSubKey;
    out->valueCount = values;
    out->maxValueNameLength = maxValueName;
    out->maxValueDataLength = maxValueData;
    return true;
}

unsigned RegClass::ReadSubKeyNames() {
    // Refills the cached list that SubKeyName reads. Entries that fail to enumerate are skipped,
    // so the count may fall below subKeyCount.
    subKeyNames_.clear();
    RegKeyInfo info;
    if (GetKeyInfo(&info)) {
        std::vector<char> name(info.maxSubKeyNameLength + 1);
        for (DWORD i = 0; i < info.subKeyCount; i++) {
            DWORD n = static_cast<DWORD>(name.size());
            if (RegEnumKeyExA(currentKey_, i, name.data(), &n, nullptr, nullptr, nullptr,
                              nullptr) == ERROR_SUCCESS)
                subKeyNames_.emplace_back(name.data(), n);
        }
    }
    return static_cast<unsigned>(subKeyNames_.size());
}

std::string RegClass::SubKeyName(unsigned index) {
    // An out-of-range index gives an empty string rather than failing.
    return index < subKeyNames_.size() ? subKeyNames_[index] : std::string();
}

unsigned RegClass::ReadValueNames() {
    // Same scheme as ReadSubKeyNames, for the value names that ValueName reads.
    valueNames_.clear();
    RegKeyInfo info;
    if (GetKeyInfo(&info)) {
        std::vector<char> name(info.maxValueNameLength + 1);
        for (DWORD i = 0; i < info.valueCount; i++) {
            DWORD n = static_cast<DWORD>(name.size());
            if (RegEnumValueA(currentKey_, i, name.data(), &n, nullptr, nullptr, nullptr,
                              nullptr) == ERROR_SUCCESS)
                valueNames_.emplace_back(name.data(), n);
        }
    }
    return static_cast<unsigned>(valueNames_.size());
}

std::string RegClass::ValueName(unsigned index) {
    return index < valueNames_.size() ? valueNames_[index] : std::string();
}

bool RegClass::HasSubKeys() {
    RegKeyInfo info;
    return GetKeyInfo(&info) && info.subKeyCount > 0;
}

bool RegClass::KeyExists(const char* path) {
    // Tests by opening with the current access_ mask, so a key that mask cannot open reports as
    // absent.
    HKEY h = OpenSubKey(path);
    if (!h) return false;
    RegCloseKey(h);
    return true;
}

bool RegClass::KeyExists(const std::string& path) {
    return KeyExists(path.c_str());
}

bool RegClass::LoadKey(const char* subkey, const char* file) {
    // Loading and unloading always act below the root key, whatever the current key is. A leading
    // backslash is ignored.
    return RegLoadKeyA(rootKey_, Stripped(subkey), Safe(file)) == ERROR_SUCCESS;
}

bool RegClass::LoadKey(const std::string& subkey, const std::string& file) {
    return LoadKey(subkey.c_str(), file.c_str());
}

std::string RegClass::FullPath(const char* path) {
    // With currentPath_ "Software\\App\\" and path "Sub", the joined "Software\\App\\\\Sub"
    // becomes "SOFTWARE\\APP\\SUB". "\\Software" gives "SOFTWARE" whatever key is open. An empty
    // result names the root.
    std::string p = Stripped(path);
    return Upper(Canonical(IsRelativePath(path) && currentKey_ ? currentPath_ + "\\" + p : p));
}

void RegClass::MoveKey(const char* source, const char* target, bool deleteSource) {
    // Nothing happens if either path is null, the source is missing or the target already exists.
    if (!source || !target || !KeyExists(source) || KeyExists(target)) return;
    // A key cannot take in a copy of itself: copying it into its own subtree
    // would never end, and deleting the source would take the copy along.
    // The root (an empty full path) holds every target.
    std::string from = FullPath(source), to = FullPath(target);
    // For example, from "SOFTWARE\\A" rejects "SOFTWARE\\A\\B", whose first eleven characters
    // equal "SOFTWARE\\A\\", but accepts "SOFTWARE\\AB".
    if (from.empty() || to.compare(0, from.size() + 1, from + "\\") == 0) return;
    HKEY s = OpenSubKey(source);
    if (!s) return;
    CreateKey(target);
    HKEY t = OpenSubKey(target);
    if (t) {
        bool copied = CopyValues(s, t);
        // CopyKeys still runs after CopyValues fails, and copied is true only if both succeed.
        copied = CopyKeys(s, t) && copied;
        // Only a complete copy lets the source go.
        if (deleteSource && copied) DeleteKey(source);
        RegCloseKey(t);
    }
    RegCloseKey(s);
}

void RegClass::MoveKey(const std::string& source, const std::string& target, bool deleteSource) {
    MoveKey(source.c_str(), target.c_str(), deleteSource);
}

bool RegClass::OpenKey(const char* path, bool canCreate, REGSAM access) {
    // access_ is stored before the open, so it stays changed even when the open fails. It also
    // governs later OpenSubKey calls.
    access_ = access;
    bool relative = IsRelativePath(path);
    const char* sub = Stripped(path);
    HKEY h = nullptr;
    // An empty subpath is opened rather than created, which gives a fresh handle to the base key
    // itself.
    LONG rc = canCreate && *sub ? RegCreateKeyExA(BaseKey(relative), sub, 0, nullptr, 0, access_,
                                                  nullptr, &h, nullptr)
                                : RegOpenKeyExA(BaseKey(relative), sub, 0, access_, &h);
    if (rc != ERROR_SUCCESS) return false;
    // The path is built from the old currentPath_ before AttachKey closes the old key. h stays
    // valid after that handle closes.
    AttachKey(h, (currentKey_ && relative ? currentPath_ + "\\" + sub : std::string(sub)).c_str());
    return true;
}

bool RegClass::OpenKey(const std::string& path, bool canCreate, REGSAM access) {
    return OpenKey(path.c_str(), canCreate, access);
}

bool RegClass::OpenKeyReadOnly(const char* path) {
    // Unlike OpenKey, this method changes access_ only after a successful open.
    bool relative = IsRelativePath(path);
    const char* sub = Stripped(path);
    HKEY h = nullptr;
    if (RegOpenKeyExA(BaseKey(relative), sub, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    access_ = KEY_READ;
    AttachKey(h, (currentKey_ && relative ? currentPath_ + "\\" + sub : std::string(sub)).c_str());
    return true;
}

bool RegClass::OpenKeyReadOnly(const std::string& path) {
    return OpenKeyReadOnly(path.c_str());
}

bool RegClass::Connect(const char* machine) {
    HKEY h = nullptr;
    // Opens the same predefined root on the named machine.
    if (RegConnectRegistryA(machine, rootKey_, &h) != ERROR_SUCCESS) return false;
    ChangeRootKey(h);
    // The flag is set after ChangeRootKey, so that call closes only an earlier remote root. This
    // new one is closed by the destructor or the next root change.
    remoteRoot_ = true;
    return true;
}

bool RegClass::Connect(const std::string& machine) {
    return Connect(machine.c_str());
}

// The new name is written before the old one goes, so a failed write loses
// nothing.
void RegClass::RenameValue(const char* oldName, const char* newName) {
    // Nothing happens when the old name is missing, the new name is taken, or the value has no
    // data bytes.
    if (!ValueExists(oldName) || ValueExists(newName) || GetValueSize(oldName) <= 0) return;
    std::vector<BYTE> data;
    DWORD registryType = REG_NONE;
    if (!ReadRaw(oldName, &data, &registryType)) return;
    // The raw bytes and the stored registry type go under the new name unchanged.
    if (RegSetValueExA(currentKey_, newName, 0, registryType, data.data(),
                       static_cast<DWORD>(data.size())) != ERROR_SUCCESS)
        return;
    DeleteValue(oldName);
}

void RegClass::RenameValue(const std::string& oldName, const std::string& newName) {
    RenameValue(oldName.c_str(), newName.c_str());
}

bool RegClass::ReplaceKey(const char* subkey, const char* newFile, const char* oldFile) {
    // Unlike LoadKey, this resolves a relative subkey against the current key.
    return RegReplaceKeyA(BaseKey(IsRelativePath(subkey)), Stripped(subkey), Safe(newFile),
                          Safe(oldFile)) == ERROR_SUCCESS;
}

bool RegClass::ReplaceKey(const std::string& subkey, const std::string& newFile,
                          const std::string& oldFile) {
    return ReplaceKey(subkey.c_str(), newFile.c_str(), oldFile.c_str());
}

bool RegClass::RestoreKey(const char* path, const char* file) {
    // The key must already exist; it is opened with access_ and receives the file's contents.
    HKEY h = OpenSubKey(path);
    if (!h) return false;
    bool ok = RegRestoreKeyA(h, Safe(file), 0) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

bool RegClass::RestoreKey(const std::string& path, const std::string& file) {
    return RestoreKey(path.c_str(), file.c_str());
}

bool RegClass::SaveKey(const char* path, const char* file) {
    // Saves an existing key, opened with access_, into the file.
    HKEY h = OpenSubKey(path);
    if (!h) return false;
    bool ok = RegSaveKeyA(h, Safe(file), nullptr) == ERROR_SUCCESS;
    RegCloseKey(h);
    return ok;
}

bool RegClass::SaveKey(const std::string& path, const std::string& file) {
    return SaveKey(path.c_str(), file.c_str());
}

bool RegClass::UnloadKey(const char* subkey) {
    return RegUnLoadKeyA(rootKey_, Stripped(subkey)) == ERROR_SUCCESS;
}

bool RegClass::UnloadKey(const std::string& subkey) {
    return UnloadKey(subkey.c_str());
}

bool RegClass::ValueExists(const char* name) {
    RegValueInfo info;
    return GetValueInfo(name, &info);
}

bool RegClass::ValueExists(const std::string& name) {
    return ValueExists(name.c_str());
}

unsigned RegClass::ReadBinary(const char* name, void* buffer, unsigned bufferSize) {
    RegValueInfo info;
    // Accepts binary data and any type reported as rvOther, and reads exactly the stored size. 0
    // means missing, another type, or larger than bufferSize.
    if (!GetValueInfo(name, &info) || (info.type != rvBinary && info.type != rvOther) ||
        info.size > bufferSize)
        return 0;
    RegValueType type;
    return ReadData(name, buffer, info.size, &type);
}

unsigned RegClass::ReadBinary(const std::string& name, void* buffer, unsigned bufferSize) {
    return ReadBinary(name.c_str(), buffer, bufferSize);
}

bool RegClass::ReadBool(const char* name, bool def) {
    // Any nonzero integer counts as true; a missing or non-integer value gives def.
    return ReadInteger(name, def ? 1 : 0) != 0;
}

bool RegClass::ReadBool(const std::string& name, bool def) {
    return ReadBool(name.c_str(), def);
}

int RegClass::ReadBinaryInteger(const char* name, int def) {
    RegValueInfo info;
    // Requires binary data of exactly sizeof(int) bytes, the layout WriteBinaryInteger stores.
    if (!GetValueInfo(name, &info) || info.type != rvBinary || info.size != sizeof(int)) return def;
    int value = 0;
    RegValueType type;
    return ReadData(name, &value, sizeof value, &type) == sizeof value ? value : def;
}

int RegClass::ReadBinaryInteger(const std::string& name, int def) {
    return ReadBinaryInteger(name.c_str(), def);
}

double RegClass::ReadFloat(const char* name, double def) {
    RegValueInfo info;
    // Requires binary data of exactly sizeof(double) bytes, as WriteFloat stores it.
    if (!GetValueInfo(name, &info) || info.type != rvBinary || info.size != sizeof(double))
        return def;
    double value = 0;
    RegValueType type;
    return ReadData(name, &value, sizeof value, &type) == sizeof value ? value : def;
}

double RegClass::ReadFloat(const std::string& name, double def) {
    return ReadFloat(name.c_str(), def);
}

int RegClass::ReadInteger(const char* name, int def) {
    RegValueInfo info;
    // Only REG_DWORD values are read, so a string holding digits gives def.
    if (!GetValueInfo(name, &info) || info.type != rvInteger) return def;
    DWORD value = 0;
    RegValueType type;
    return ReadData(name, &value, sizeof value, &type) == sizeof value ? static_cast<int>(value)
                                                                       : def;
}

int RegClass::ReadInteger(const std::string& name, int def) {
    return ReadInteger(name.c_str(), def);
}

std::string RegClass::ReadString(const std::string& name, const std::string& def) {
    RegValueInfo info;
    // Only plain and expandable strings with data are read. An expandable string comes back
    // unexpanded.
    if (!GetValueInfo(name.c_str(), &info) ||
        (info.type != rvString && info.type != rvExpandString) || info.size == 0)
        return def;
    // The extra zero byte terminates the text even if the stored data lacks a terminator. The
    // result stops at the first zero byte.
    std::vector<char> data(info.size + 1, '\0');
    RegValueType type;
    if (ReadData(name.c_str(), data.data(), info.size, &type) == 0) return def;
    return std::string(data.data());
}

std::string RegClass::ReadString(const char* name, const char* def) {
    return ReadString(std::string(Safe(name)), std::string(Safe(def)));
}

bool RegClass::WriteBinary(const char* name, const void* data, unsigned size) {
    return WriteData(name, data, size, rvBinary);
}

bool RegClass::WriteBinary(const std::string& name, const void* data, unsigned size) {
    return WriteBinary(name.c_str(), data, size);
}

bool RegClass::WriteBool(const char* name, bool value) {
    return WriteInteger(name, value ? 1 : 0);
}

bool RegClass::WriteBool(const std::string& name, bool value) {
    return WriteBool(name.c_str(), value);
}

bool RegClass::WriteBinaryInteger(const char* name, int value) {
    return WriteData(name, &value, sizeof value, rvBinary);
}

bool RegClass::WriteBinaryInteger(const std::string& name, int value) {
    return WriteBinaryInteger(name.c_str(), value);
}

bool RegClass::WriteFloat(const char* name, double value) {
    return WriteData(name, &value, sizeof value, rvBinary);
}

bool RegClass::WriteFloat(const std::string& name, double value) {
    return WriteFloat(name.c_str(), value);
}

bool RegClass::WriteInteger(const char* name, int value) {
    // The int's bits are stored unchanged: -1 is stored as 4294967295.
    DWORD v = static_cast<DWORD>(value);
    return WriteData(name, &v, sizeof v, rvInteger);
}

bool RegClass::WriteInteger(const std::string& name, int value) {
    return WriteInteger(name.c_str(), value);
}

bool RegClass::WriteIntegerSecondSlot(const char* name, int value) {
    // Stores exactly as WriteInteger does.
    return WriteInteger(name, value);
}

bool RegClass::WriteIntegerSecondSlot(const std::string& name, int value) {
    return WriteInteger(name, value);
}

bool RegClass::WriteString(const char* name, const char* text) {
    text = Safe(text);
    // The stored size counts the terminating zero, so "abc" writes 4 bytes.
    return WriteData(name, text, static_cast<unsigned>(std::strlen(text) + 1), rvString);
}

bool RegClass::WriteString(const std::string& name, const std::string& text) {
    return WriteString(name.c_str(), text.c_str());
}

bool RegClass::WriteExpandString(const char* name, const char* text) {
    text = Safe(text);
    return WriteData(name, text, static_cast<unsigned>(std::strlen(text) + 1), rvExpandString);
}

bool RegClass::WriteExpandString(const std::string& name, const std::string& text) {
    return WriteExpandString(name.c_str(), text.c_str());
}

HKEY RegClass::CurrentKey() {
    return currentKey_;
}

std::string RegClass::CurrentPath() {
    return currentPath_;
}

bool RegClass::CloseOnRelease() {
    return closeOnRelease_;
}

void RegClass::SetCloseOnRelease(bool value) {
    // When true, CloseKey skips the flush before closing.
    closeOnRelease_ = value;
}

HKEY RegClass::RootKey() {
    return rootKey_;
}

void RegClass::ChangeRootKey(HKEY root) {
    // Behaves as SetRootKey, including closing the current key when the root changes.
    SetRootKey(root);
}

REGSAM RegClass::Access() {
    return access_;
}

void RegClass::SetAccess(REGSAM access) {
    // Takes effect at the next open; the current key keeps the access it was opened with.
    access_ = access;
}
