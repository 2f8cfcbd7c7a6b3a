// RegClass: one open registry key below a root key.
//
// Paths with a leading backslash are taken below the root key; any other
// path (the empty one too) below the current key when one is open, else
// below the root. Opening a key makes it the current one and releases the
// previous one. Value and listing operations work on the current key. On top
// of that: recursive deletion, copying and moving of keys and values, the
// registry's hive operations and connecting to another machine's registry.
// Every failure is reported through the result only. One thread at a time.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

// The kind of a registry value.
enum RegValueType : int32_t {
    rvOther = 0,        // any other registry type (REG_NONE when written)
    rvString = 1,       // REG_SZ
    rvExpandString = 2, // REG_EXPAND_SZ
    rvInteger = 3,      // REG_DWORD
    rvBinary = 4,       // REG_BINARY
};

struct RegKeyInfo {
    uint32_t subKeyCount;
    uint32_t maxSubKeyNameLength;
    uint32_t valueCount;
    uint32_t maxValueNameLength;
    uint32_t maxValueDataLength;
    FILETIME lastWriteTime;
};

struct RegValueInfo {
    RegValueType type;
    uint32_t size;
};

class RegClass {
public:
    RegClass();
    explicit RegClass(REGSAM access);

    RegClass(const RegClass&) = delete;
    RegClass& operator=(const RegClass&) = delete;

    virtual bool IsRelativePath(const char* path);
    virtual bool IsRelativePath(const std::string& path);
    virtual DWORD ToRegistryType(const RegValueType* type);
    virtual RegValueType FromRegistryType(DWORD registryType);
    virtual void SetRootKey(HKEY root);
    virtual void AttachKey(HKEY key, const char* path);
    virtual HKEY BaseKey(bool relative);
    // Reads a value of the current key into buffer; the bytes stored, 0 on
    // failure.
    virtual unsigned ReadData(const char* name, void* buffer, unsigned size, RegValueType* type);
    virtual unsigned ReadData(const std::string& name, void* buffer, unsigned size,
                              RegValueType* type);
    // A new handle for the key at path; the caller closes it. Null if none.
    virtual HKEY OpenSubKey(const char* path);
    virtual HKEY OpenSubKey(const std::string& path);
    virtual bool WriteData(const char* name, const void* data, unsigned size, RegValueType type);
    virtual bool WriteData(const std::string& name, const void* data, unsigned size,
                           RegValueType type);
    // Replaces the current handle without releasing the previous one.
    virtual void SetCurrentKey(HKEY key);
    virtual bool CopyValue(HKEY source, HKEY target, const char* name);
    virtual bool CopyValue(HKEY source, HKEY target, const std::string& name);
    virtual bool CopyValues(HKEY source, HKEY target);
    virtual bool CopyKeys(HKEY source, HKEY target);
    virtual ~RegClass();
    virtual void CloseKey();
    virtual bool CreateKey(const char* path);
    virtual bool CreateKey(const std::string& path);
    // Deletes the key with everything below it. An empty relative path with a
    // key open deletes the open key's subtree and the key itself (its handle
    // then names a deleted key). The root key itself (an empty path with no
    // key open, or "\\") is never deleted.
    virtual bool DeleteKey(const char* path);
    virtual bool DeleteKey(const std::string& path);
    virtual bool DeleteValue(const char* name);
    virtual bool DeleteValue(const std::string& name);
    virtual bool GetValueInfo(const char* name, RegValueInfo* out);
    virtual bool GetValueInfo(const std::string& name, RegValueInfo* out);
    virtual int GetValueSize(const char* name);
    virtual int GetValueSize(const std::string& name);
    virtual RegValueType GetValueType(const char* name);
    virtual RegValueType GetValueType(const std::string& name);
    virtual bool GetKeyInfo(RegKeyInfo* out);
    virtual unsigned ReadSubKeyNames();
    virtual std::string SubKeyName(unsigned index);
    virtual unsigned ReadValueNames();
    virtual std::string ValueName(unsigned index);
    virtual bool HasSubKeys();
    virtual bool KeyExists(const char* path);
    virtual bool KeyExists(const std::string& path);
    virtual bool LoadKey(const char* subkey, const char* file);
    virtual bool LoadKey(const std::string& subkey, const std::string& file);
    // Copies source to a new key target (which must not exist yet) and, with
    // deleteSource, removes the source once the copy is complete. A source
    // that is the root key, or a target inside the source, is refused: the
    // copy would take in itself without end.
    virtual void MoveKey(const char* source, const char* target, bool deleteSource);
    virtual void MoveKey(const std::string& source, const std::string& target, bool deleteSource);
    virtual bool OpenKey(const char* path, bool canCreate, REGSAM access);
    virtual bool OpenKey(const std::string& path, bool canCreate, REGSAM access);
    virtual bool OpenKeyReadOnly(const char* path);
    virtual bool OpenKeyReadOnly(const std::string& path);
    virtual bool Connect(const char* machine);
    virtual bool Connect(const std::string& machine);
    virtual void RenameValue(const char* oldName, const char* newName);
    virtual void RenameValue(const std::string& oldName, const std::string& newName);
    virtual bool ReplaceKey(const char* subkey, const char* newFile, const char* oldFile);
    virtual bool ReplaceKey(const std::string& subkey, const std::string& newFile,
                            const std::string& oldFile);
    virtual bool RestoreKey(const char* path, const char* file);
    virtual bool RestoreKey(const std::string& path, const std::string& file);
    virtual bool SaveKey(const char* path, const char* file);
    virtual bool SaveKey(const std::string& path, const std::string& file);
    virtual bool UnloadKey(const char* subkey);
    virtual bool UnloadKey(const std::string& subkey);
    virtual bool ValueExists(const char* name);
    virtual bool ValueExists(const std::string& name);
    virtual unsigned ReadBinary(const char* name, void* buffer, unsigned bufferSize);
    virtual unsigned ReadBinary(const std::string& name, void* buffer, unsigned bufferSize);
    virtual bool ReadBool(const char* name, bool def);
    virtual bool ReadBool(const std::string& name, bool def);
    virtual int ReadBinaryInteger(const char* name, int def);
    virtual int ReadBinaryInteger(const std::string& name, int def);
    virtual double ReadFloat(const char* name, double def);
    virtual double ReadFloat(const std::string& name, double def);
    virtual int ReadInteger(const char* name, int def);
    virtual int ReadInteger(const std::string& name, int def);
    virtual std::string ReadString(const std::string& name, const std::string& def);
    virtual std::string ReadString(const char* name, const char* def);
    virtual bool WriteBinary(const char* name, const void* data, unsigned size);
    virtual bool WriteBinary(const std::string& name, const void* data, unsigned size);
    virtual bool WriteBool(const char* name, bool value);
    virtual bool WriteBool(const std::string& name, bool value);
    virtual bool WriteBinaryInteger(const char* name, int value);
    virtual bool WriteBinaryInteger(const std::string& name, int value);
    virtual bool WriteFloat(const char* name, double value);
    virtual bool WriteFloat(const std::string& name, double value);
    virtual bool WriteInteger(const char* name, int value);
    virtual bool WriteInteger(const std::string& name, int value);
    // The class's virtual table carries WriteInteger twice, one pair of slots
    // after the other; this second pair keeps every later operation in its
    // slot for code built against that order. Same effect as WriteInteger.
    virtual bool WriteIntegerSecondSlot(const char* name, int value);
    virtual bool WriteIntegerSecondSlot(const std::string& name, int value);
    virtual bool WriteString(const char* name, const char* text);
    virtual bool WriteString(const std::string& name, const std::string& text);
    virtual bool WriteExpandString(const char* name, const char* text);
    virtual bool WriteExpandString(const std::string& name, const std::string& text);
    virtual HKEY CurrentKey();
    virtual std::string CurrentPath();
    virtual bool CloseOnRelease();
    virtual void SetCloseOnRelease(bool value);
    virtual HKEY RootKey();
    virtual void ChangeRootKey(HKEY root);
    virtual REGSAM Access();
    virtual void SetAccess(REGSAM access);

private:
    // Reads name of the current key with its registry type as stored.
    bool ReadRaw(const char* name, std::vector<BYTE>* data, DWORD* registryType);
    // The path below the root that path names (for comparing two paths).
    std::string FullPath(const char* path);

    HKEY currentKey_ = nullptr;
    HKEY rootKey_ = HKEY_CURRENT_USER;
    bool closeOnRelease_ = true;
    std::string currentPath_;
    bool remoteRoot_ = false;
    REGSAM access_ = KEY_ALL_ACCESS;
    std::vector<std::string> subKeyNames_;
    std::vector<std::string> valueNames_;
};
