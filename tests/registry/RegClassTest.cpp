/*
 * Tests RegClass, which keeps a root key, a current open key with its path, and an access mask. A
 * path beginning with a backslash is taken from the root; any other path is taken below the
 * current key, or below the root when no key is open. The tests work under the fixture's key below
 * HKEY_CURRENT_USER and cross-check results with raw registry calls and Set writes. RegCopyTest
 * builds a small tree to check MoveKey, CopyValues and CopyKeys. The last test pins the
 * virtual-table slot of every virtual method, because code built against the class finds them by
 * position.
 */
#include "support/config/RegClass.h"

#include "tests/registry/RegistryFixture.h"

#include "support/system/OSInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <set>

namespace {

using RegClassTest = RegistryTest;

// ReadSubKeyNames must come first: it returns the count and fills the list that SubKeyName(i)
// indexes. A set makes the comparison independent of enumeration order.
std::set<std::string> SubKeys(RegClass& reg) {
    std::set<std::string> names;
    for (unsigned i = 0, n = reg.ReadSubKeyNames(); i < n; i++)
        names.insert(reg.SubKeyName(i));
    return names;
}

// Works like SubKeys, but through ReadValueNames and ValueName.
std::set<std::string> Values(RegClass& reg) {
    std::set<std::string> names;
    for (unsigned i = 0, n = reg.ReadValueNames(); i < n; i++)
        names.insert(reg.ValueName(i));
    return names;
}

// A new object defaults to HKEY_CURRENT_USER and KEY_ALL_ACCESS. A null path is neither relative
// nor absolute, while the empty path counts as relative.
TEST_F(RegClassTest, PathsAreTakenBelowTheCurrentKeyOrTheRoot) {
    RegClass reg;
    EXPECT_EQ(HKEY_CURRENT_USER, reg.RootKey());
    EXPECT_EQ(static_cast<REGSAM>(KEY_ALL_ACCESS), reg.Access());
    EXPECT_FALSE(reg.IsRelativePath(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(reg.IsRelativePath("\\a"));
    EXPECT_TRUE(reg.IsRelativePath(""));
    EXPECT_TRUE(reg.IsRelativePath(std::string("a\\b")));

    // The second argument asks for creation: "Sub" is created here, while a missing key opened
    // without it fails below.
    ASSERT_TRUE(reg.OpenKey(Abs(), true, KEY_ALL_ACCESS));
    EXPECT_EQ(path_, reg.CurrentPath());
    ASSERT_TRUE(reg.OpenKey("Sub", true, KEY_ALL_ACCESS));
    EXPECT_EQ(path_ + "\\Sub", reg.CurrentPath());
    EXPECT_TRUE(reg.WriteString("where", "sub"));
    EXPECT_TRUE(Exists(Abs("Sub")));

    // The same absolute path from a key that is open and from none.
    EXPECT_TRUE(reg.KeyExists(Abs("Sub")));
    // The relative "Sub" is looked up below the open Sub key, where no such child exists.
    EXPECT_FALSE(reg.KeyExists("Sub")) << "relative: below Sub";
    RegClass other;
    EXPECT_TRUE(other.KeyExists(Abs("Sub")));
    ASSERT_TRUE(other.OpenKeyReadOnly(Abs("Sub")));
    EXPECT_EQ(static_cast<REGSAM>(KEY_READ), other.Access());
    EXPECT_EQ("sub", other.ReadString("where", "-"));
    // OpenKeyReadOnly opens with KEY_READ, so a write through that object fails.
    EXPECT_FALSE(other.WriteString("x", "read-only key"));

    // Without a key open a relative path is taken below the root.
    reg.CloseKey();
    // CloseKey clears both the handle and the path.
    EXPECT_EQ(nullptr, reg.CurrentKey());
    EXPECT_EQ("", reg.CurrentPath());
    EXPECT_TRUE(reg.KeyExists(path_ + "\\Sub"));
    ASSERT_TRUE(reg.OpenKey(path_, false, KEY_ALL_ACCESS));
    EXPECT_EQ(path_, reg.CurrentPath());
    EXPECT_FALSE(reg.OpenKey("Missing", false, KEY_ALL_ACCESS));
    EXPECT_EQ(path_, reg.CurrentPath()) << "a failed open keeps the current key";
}

// An empty relative path with create set reopens the same key. The path gains a trailing
// backslash, no subkey appears, and a write lands in the base key, where a second object reads 5.
TEST_F(RegClassTest, OpenKeyWithAnEmptyPathOpensTheBaseKeyAndCreatesNothing) {
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    ASSERT_TRUE(reg.OpenKey("", true, KEY_ALL_ACCESS));
    EXPECT_EQ(path_ + "\\", reg.CurrentPath()) << "a relative path always extends the current one";
    EXPECT_FALSE(reg.HasSubKeys());
    EXPECT_TRUE(reg.WriteInteger("n", 5));
    RegClass other;
    ASSERT_TRUE(other.OpenKey(Abs(), false, KEY_READ));
    EXPECT_EQ(5, other.ReadInteger("n", 0));
}

// Values are written through RegClass and raw Set calls, to show which readers accept which
// registry types and which fall back to the caller's default.
TEST_F(RegClassTest, ValuesOfEachKind) {
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    const unsigned char three[3] = {1, 2, 3}, five[5] = {1, 2, 3, 4, 5};
    ASSERT_TRUE(reg.WriteString("s", "text"));
    ASSERT_TRUE(reg.WriteExpandString(std::string("e"), std::string("%SystemRoot%\\x")));
    ASSERT_TRUE(reg.WriteInteger("i", -7));
    ASSERT_TRUE(reg.WriteBool("b", true));
    ASSERT_TRUE(reg.WriteBinaryInteger("bi", 0x12345678));
    ASSERT_TRUE(reg.WriteFloat("f", 2.5));
    ASSERT_TRUE(reg.WriteBinary("b3", three, 3));
    ASSERT_TRUE(reg.WriteBinary("b5", five, 5));
    ASSERT_TRUE(reg.WriteString(std::string(), std::string("default value")));
    // Five bytes: a, NUL, b, NUL, plus the literal's own terminator, which gives the double-NUL
    // end of a REG_MULTI_SZ.
    Set(Abs(), "multi", REG_MULTI_SZ, "a\0b\0", 5);
    // A string value with zero bytes of data.
    Set(Abs(), "emptysz", REG_SZ, "", 0);
    // Six bytes, with a NUL inside the text and one at the end.
    Set(Abs(), "nul", REG_SZ, "ab\0cd", 6);

    EXPECT_EQ("text", reg.ReadString("s", "-"));
    EXPECT_EQ("%SystemRoot%\\x", reg.ReadString("e", "-")) << "not expanded";
    EXPECT_EQ("default value", reg.ReadString("", "-"));
    // ReadString stops at the first NUL and returns "ab".
    EXPECT_EQ("ab", reg.ReadString("nul", "-"));
    // A string value without data reads as the default, just like a missing one.
    EXPECT_EQ("-", reg.ReadString("emptysz", "-"));
    // A value written by WriteInteger is not a string, so the default comes back.
    EXPECT_EQ("-", reg.ReadString("i", "-"));
    EXPECT_EQ("-", reg.ReadString("missing", "-"));
    EXPECT_EQ(-7, reg.ReadInteger("i", 0));
    EXPECT_EQ(9, reg.ReadInteger("s", 9));
    EXPECT_TRUE(reg.ReadBool("b", false));
    EXPECT_TRUE(reg.ReadBool("missing", true));
    EXPECT_FALSE(reg.ReadBool("s", false));
    // Only the value from WriteBinaryInteger passes; binary values of 3 or 5 bytes and the
    // WriteInteger value all give the default.
    EXPECT_EQ(0x12345678, reg.ReadBinaryInteger("bi", 0));
    EXPECT_EQ(-1, reg.ReadBinaryInteger("b3", -1));
    EXPECT_EQ(-1, reg.ReadBinaryInteger("b5", -1));
    EXPECT_EQ(-1, reg.ReadBinaryInteger("i", -1));
    EXPECT_DOUBLE_EQ(2.5, reg.ReadFloat("f", 0));
    // The four-byte value from WriteBinaryInteger is not read as a float.
    EXPECT_DOUBLE_EQ(-1, reg.ReadFloat("bi", -1));

    unsigned char buffer[8] = {};
    EXPECT_EQ(5u, reg.ReadBinary("b5", buffer, sizeof buffer));
    EXPECT_EQ(0, std::memcmp(five, buffer, 5));
    EXPECT_EQ(0u, reg.ReadBinary("b5", buffer, 4)) << "does not fit";
    EXPECT_EQ(5u, reg.ReadBinary("multi", buffer, sizeof buffer)) << "other kinds read as bytes";
    // A REG_SZ is refused as bytes, while a REG_MULTI_SZ, which RegClass classes as rvOther, is
    // returned raw.
    EXPECT_EQ(0u, reg.ReadBinary("s", buffer, sizeof buffer));

    struct Kind {
        const char* name;
        RegValueType type;
        int size;
    };
    // Sizes count the terminator: "text" takes 5 bytes and "%SystemRoot%\x" takes 14 + 1 = 15. A
    // missing value reports rvOther with size -1, and ValueExists follows whether the size is at
    // least zero.
    const Kind kinds[] = {{"s", rvString, 5},  {"e", rvExpandString, 15}, {"i", rvInteger, 4},
                          {"b3", rvBinary, 3}, {"multi", rvOther, 5},     {"missing", rvOther, -1}};
    for (const Kind& k : kinds) {
        EXPECT_EQ(k.type, reg.GetValueType(k.name)) << k.name;
        EXPECT_EQ(k.size, reg.GetValueSize(k.name)) << k.name;
        EXPECT_EQ(k.size >= 0, reg.ValueExists(k.name)) << k.name;
    }
    // A null info pointer fails even for an existing value.
    EXPECT_FALSE(reg.GetValueInfo("s", nullptr));

    EXPECT_TRUE(reg.DeleteValue("s"));
    EXPECT_FALSE(reg.ValueExists("s"));
    // A second delete of the same name reports failure.
    EXPECT_FALSE(reg.DeleteValue("s"));
}

// With no key open, writes and queries fail, reads return the caller's default, and the counts are
// zero.
TEST_F(RegClassTest, WithoutAnOpenKeyValueOperationsFail) {
    RegClass reg;
    EXPECT_FALSE(reg.WriteString("s", "x"));
    EXPECT_EQ("d", reg.ReadString("s", "d"));
    EXPECT_EQ(3, reg.ReadInteger("i", 3));
    EXPECT_EQ(-1, reg.GetValueSize("s"));
    EXPECT_EQ(0u, reg.ReadSubKeyNames());
    EXPECT_FALSE(reg.HasSubKeys());
    RegKeyInfo info;
    EXPECT_FALSE(reg.GetKeyInfo(&info));
}

TEST_F(RegClassTest, ListsSubKeysAndValues) {
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    for (const char* k : {"one", "two", "a longer key name"})
        ASSERT_TRUE(reg.CreateKey(k));
    ASSERT_TRUE(reg.WriteInteger("v1", 1));
    ASSERT_TRUE(reg.WriteString("a longer value name", "x"));

    EXPECT_TRUE(reg.HasSubKeys());
    EXPECT_EQ((std::set<std::string>{"one", "two", "a longer key name"}), SubKeys(reg));
    // An index past the last name gives an empty string rather than failing.
    EXPECT_EQ("", reg.SubKeyName(3));
    EXPECT_EQ((std::set<std::string>{"v1", "a longer value name"}), Values(reg));
    EXPECT_EQ("", reg.ValueName(2));

    RegKeyInfo info;
    ASSERT_TRUE(reg.GetKeyInfo(&info));
    EXPECT_EQ(3u, info.subKeyCount);
    EXPECT_EQ(2u, info.valueCount);
    // "a longer key name" has 17 characters and "a longer value name" has 19; the reported maxima
    // must be at least these.
    EXPECT_GE(info.maxSubKeyNameLength, 17u);
    EXPECT_GE(info.maxValueNameLength, 19u);
    EXPECT_FALSE(reg.GetKeyInfo(nullptr));
}

// DeleteKey removes a subtree of nested keys and values. A null path fails, and a second delete of
// the same key fails.
TEST_F(RegClassTest, DeleteKeyRemovesNestedKeysButNeverTheRootKey) {
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    ASSERT_TRUE(reg.CreateKey("a\\b\\c"));
    ASSERT_TRUE(reg.CreateKey("a\\d"));
    Set(Abs("a\\b\\c"), "v", REG_DWORD, "\1\0\0\0", 4);

    EXPECT_FALSE(reg.DeleteKey(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(reg.DeleteKey("a"));
    EXPECT_FALSE(Exists(Abs("a")));
    EXPECT_TRUE(Exists(Abs()));
    EXPECT_FALSE(reg.DeleteKey("a"));

    ASSERT_TRUE(reg.CreateKey("x\\y"));
    reg.CloseKey();
    // After CloseKey an absolute path still resolves from the root, so the key can be deleted.
    EXPECT_TRUE(reg.DeleteKey(Abs("x")));
    EXPECT_FALSE(Exists(Abs("x")));
}

// An empty path names the base key: with a key open that key goes with its
// subtree; the root key itself never does. The test key serves as the root,
// so a wrong deletion stays inside it.
TEST_F(RegClassTest, DeleteKeyOfAnEmptyPathDeletesTheOpenKeyButNeverTheRoot) {
    // The test key is opened as its own handle so that RegClass treats it as the root. The inner
    // block destroys reg before this handle is closed.
    HKEY root;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, &root));
    {
        RegClass reg;
        reg.SetRootKey(root);
        ASSERT_TRUE(reg.CreateKey("K\\inner\\deeper"));
        ASSERT_TRUE(reg.CreateKey("Keep"));

        // No key open, or an absolute path: the base is the root.
        EXPECT_FALSE(reg.DeleteKey(""));
        EXPECT_FALSE(reg.DeleteKey("\\"));
        EXPECT_FALSE(reg.DeleteKey(std::string()));
        // "\" opens the root itself as the current key, yet DeleteKey("") still refuses, because
        // that key is the root.
        ASSERT_TRUE(reg.OpenKey("\\", false, KEY_ALL_ACCESS)) << "the root opened as a key";
        EXPECT_FALSE(reg.DeleteKey(""));
        EXPECT_TRUE(Exists(Abs("K\\inner\\deeper")));

        ASSERT_TRUE(reg.OpenKey("\\K", false, KEY_ALL_ACCESS));
        EXPECT_FALSE(reg.DeleteKey("\\")) << "absolute: the root, even with a key open";
        // With K open, the empty path deletes K with its whole subtree, while the sibling Keep and
        // the root remain.
        EXPECT_TRUE(reg.DeleteKey(""));
        EXPECT_FALSE(Exists(Abs("K")));
        EXPECT_TRUE(Exists(Abs("Keep")));
        EXPECT_TRUE(Exists(Abs()));
    }
    RegCloseKey(root);
}

// Build writes the tree, and ExpectTree checks every part of it, so a copy can be compared against
// the same expectations.
class RegCopyTest : public RegistryTest {
protected:
    // A small tree: values of several kinds, one without data, nested keys.
    void Build(const std::string& key) {
        RegClass reg;
        ASSERT_TRUE(reg.OpenKey(key, true, KEY_ALL_ACCESS));
        ASSERT_TRUE(reg.WriteString("", "default"));
        ASSERT_TRUE(reg.WriteString("s", "text"));
        ASSERT_TRUE(reg.WriteInteger("i", 42));
        ASSERT_TRUE(reg.CreateKey("B"));
        ASSERT_TRUE(reg.CreateKey("C\\D"));
        Set(key, "multi", REG_MULTI_SZ, "a\0b\0", 5);
        // A REG_BINARY with no data; a copy must keep it at size 0.
        Set(key, "empty", REG_BINARY, nullptr, 0);
        Set(key + "\\C\\D", "deep", REG_SZ, "down", 5);
    }

    void ExpectTree(const std::string& key) {
        RegClass reg;
        ASSERT_TRUE(reg.OpenKey(key, false, KEY_READ)) << key;
        EXPECT_EQ("default", reg.ReadString("", "-"));
        EXPECT_EQ("text", reg.ReadString("s", "-"));
        EXPECT_EQ(42, reg.ReadInteger("i", 0));
        EXPECT_EQ(0, reg.GetValueSize("empty"));
        EXPECT_EQ(5, reg.GetValueSize("multi"));
        // A raw query checks the stored type, because RegClass reports a REG_MULTI_SZ only as
        // rvOther.
        DWORD type = 0;
        EXPECT_EQ(ERROR_SUCCESS,
                  RegQueryValueExA(reg.CurrentKey(), "multi", nullptr, &type, nullptr, nullptr));
        EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type) << "the registry type is kept";
        EXPECT_EQ((std::set<std::string>{"B", "C"}), SubKeys(reg));
        ASSERT_TRUE(reg.OpenKey("C\\D", false, KEY_READ));
        EXPECT_EQ("down", reg.ReadString("deep", "-"));
    }
};

// MoveKey with false copies the tree and keeps the source; with true it deletes the source after
// copying.
TEST_F(RegCopyTest, MoveKeyCopiesTheWholeTreeAndDeletesTheSourceOnlyWhenAsked) {
    Build(Abs("A"));
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    reg.MoveKey("A", "Copy", false);
    ExpectTree(Abs("Copy"));
    ExpectTree(Abs("A"));

    reg.MoveKey(std::string("A"), std::string("Moved"), true);
    ExpectTree(Abs("Moved"));
    EXPECT_FALSE(Exists(Abs("A")));
}

// An existing target blocks the move: nothing is copied into T, and the source survives even
// though its deletion was requested.
TEST_F(RegCopyTest, MoveKeyOntoAnExistingTargetChangesNothing) {
    Build(Abs("A"));
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    ASSERT_TRUE(reg.CreateKey("T"));
    reg.MoveKey("A", "T", true);
    ExpectTree(Abs("A"));
    ASSERT_TRUE(reg.OpenKey("T", false, KEY_READ));
    EXPECT_EQ(0u, reg.ReadSubKeyNames());
    EXPECT_EQ(0u, reg.ReadValueNames());
}

// Moving a key into its own subtree would copy without end and then delete
// the copy along with the source.
TEST_F(RegCopyTest, MoveKeyIntoItsOwnSubtreeIsRefused) {
    Build(Abs("A"));
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    // Registry names ignore case, so "a\Inner" lies inside A and must be refused as well; the
    // absolute form that follows is refused the same way.
    reg.MoveKey("A", "a\\Inner", true);
    reg.MoveKey(Abs("A"), Abs("A\\B\\Inner"), true);
    ExpectTree(Abs("A"));
    EXPECT_FALSE(Exists(Abs("A\\Inner")));
    EXPECT_FALSE(Exists(Abs("A\\B\\Inner")));
    // Reopened by an empty relative path, the current path ends in a
    // backslash; a relative source still meets an absolute target.
    ASSERT_TRUE(reg.OpenKey("", false, KEY_ALL_ACCESS));
    reg.MoveKey("A", Abs("A\\C\\Inner"), true);
    ExpectTree(Abs("A"));
    EXPECT_FALSE(Exists(Abs("A\\C\\Inner")));
    // A sibling whose name merely begins like the source is fine.
    reg.MoveKey("A", "AB", true);
    ExpectTree(Abs("AB"));
}

// The root holds every target: a move of it would copy it into its own
// child without end. The test key serves as the root.
TEST_F(RegCopyTest, MoveKeyOfTheRootIsRefused) {
    // With no key open, both "" and "\" name the root, and every move of it is refused whether the
    // target is relative or absolute.
    Build(Abs("A"));
    HKEY root;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, &root));
    {
        RegClass reg;
        reg.SetRootKey(root);
        for (const char* source : {"", "\\"}) {
            reg.MoveKey(source, "X", false);
            reg.MoveKey(std::string(source), std::string("\\Y"), true);
            EXPECT_FALSE(Exists(Abs("X"))) << "'" << source << "'";
            EXPECT_FALSE(Exists(Abs("Y"))) << "'" << source << "'";
        }
        ASSERT_TRUE(reg.OpenKey("A", false, KEY_ALL_ACCESS));
        // "\" names the root even while A is open, so nothing is copied into A.
        reg.MoveKey("\\", "Z", true);
        EXPECT_FALSE(Exists(Abs("A\\Z")));
        // The open key itself (an empty relative path) is no root.
        reg.MoveKey("", "\\Copy", false);
    }
    RegCloseKey(root);
    ExpectTree(Abs("A"));
    ExpectTree(Abs("Copy"));
}

// OpenSubKey returns raw handles that the caller closes. CopyValues and then CopyKeys rebuild A's
// tree in Z, and CopyValue of a missing name fails.
TEST_F(RegCopyTest, CopyValuesAndKeysBetweenOpenKeys) {
    Build(Abs("A"));
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    ASSERT_TRUE(reg.CreateKey("Z"));
    HKEY a = reg.OpenSubKey("A"), z = reg.OpenSubKey("Z");
    ASSERT_TRUE(a && z);
    HKEY current = reg.CurrentKey();
    EXPECT_TRUE(reg.CopyValues(a, z));
    EXPECT_TRUE(reg.CopyKeys(a, z));
    EXPECT_EQ(current, reg.CurrentKey()) << "the current key is restored";
    EXPECT_FALSE(reg.CopyValue(a, z, "missing"));
    RegCloseKey(a);
    RegCloseKey(z);
    ExpectTree(Abs("Z"));
}

// RenameValue returns nothing, so each case is checked by its effect: the type and data are kept,
// and a rename is refused when the new name is taken, when the value has no data, or when the
// value is missing.
TEST_F(RegClassTest, RenameValue) {
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    Set(Abs(), "multi", REG_MULTI_SZ, "a\0b\0", 5);
    ASSERT_TRUE(reg.WriteString("keep", "k"));
    Set(Abs(), "empty", REG_BINARY, nullptr, 0);

    reg.RenameValue("multi", "renamed");
    EXPECT_FALSE(reg.ValueExists("multi"));
    EXPECT_EQ(5, reg.GetValueSize("renamed"));
    DWORD type = 0;
    RegQueryValueExA(reg.CurrentKey(), "renamed", nullptr, &type, nullptr, nullptr);
    EXPECT_EQ(static_cast<DWORD>(REG_MULTI_SZ), type);

    reg.RenameValue("renamed", "keep");
    EXPECT_TRUE(reg.ValueExists("renamed")) << "the new name is taken";
    EXPECT_EQ("k", reg.ReadString("keep", "-"));

    reg.RenameValue("empty", "other");
    EXPECT_TRUE(reg.ValueExists("empty")) << "a value without data stays";
    EXPECT_FALSE(reg.ValueExists("other"));
    reg.RenameValue("missing", "other");
    EXPECT_FALSE(reg.ValueExists("other"));
}

// The constructor argument sets the access mask. A root change is checked against the current
// root, and only a real change drops the current key and path.
TEST_F(RegClassTest, RootKeyChangesReleaseTheCurrentKey) {
    RegClass reg(KEY_READ);
    EXPECT_EQ(static_cast<REGSAM>(KEY_READ), reg.Access());
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_READ));
    reg.SetRootKey(HKEY_CURRENT_USER);
    EXPECT_NE(nullptr, reg.CurrentKey()) << "the same root changes nothing";
    reg.ChangeRootKey(HKEY_LOCAL_MACHINE);
    EXPECT_EQ(HKEY_LOCAL_MACHINE, reg.RootKey());
    EXPECT_EQ(nullptr, reg.CurrentKey());
    EXPECT_EQ("", reg.CurrentPath());
    // The test key's path lies under HKEY_CURRENT_USER, so it is not found under the new root.
    EXPECT_FALSE(reg.KeyExists(Abs()));

    reg.SetCloseOnRelease(false);
    EXPECT_FALSE(reg.CloseOnRelease());
    reg.SetAccess(KEY_ALL_ACCESS);
    EXPECT_EQ(static_cast<REGSAM>(KEY_ALL_ACCESS), reg.Access());

    HKEY h;
    ASSERT_EQ(ERROR_SUCCESS,
              RegOpenKeyExA(HKEY_CURRENT_USER, path_.c_str(), 0, KEY_ALL_ACCESS, &h));
    // AttachKey adopts the handle together with a caller-given path, and nothing checks that the
    // two match.
    reg.AttachKey(h, "attached");
    EXPECT_EQ(h, reg.CurrentKey());
    EXPECT_EQ("attached", reg.CurrentPath());
    EXPECT_TRUE(reg.WriteInteger("n", 1));
    reg.CloseKey(); // flushes, then closes: the handle belongs to the object now
    EXPECT_EQ(nullptr, reg.CurrentKey());
}

// A null machine name connects to the local machine's registry for the current root; absolute and
// relative paths then resolve as usual.
TEST_F(RegClassTest, ConnectToTheLocalMachine) {
    RegClass reg;
    reg.SetRootKey(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.Connect(static_cast<const char*>(nullptr)));
    EXPECT_TRUE(reg.KeyExists("\\Software"));
    EXPECT_TRUE(reg.OpenKeyReadOnly("Software"));
    reg.SetRootKey(HKEY_CURRENT_USER); // closes the connection
    EXPECT_TRUE(reg.KeyExists(Abs()));
}

// A saved key loaded again as a hive of its own. (Restoring over a key is a
// single registry call as well, but the test system does not carry it out.)
TEST_F(RegClassTest, SaveAKeyAndLoadItAsAHive) {
    // Saving a key needs the backup privilege, and loading a hive needs both privileges. The file
    // is removed first because RegSaveKey fails when the file already exists.
    EnablePrivilege("SeBackupPrivilege", true);
    EnablePrivilege("SeRestorePrivilege", true);
    std::string file = (std::filesystem::current_path() / "regclass_save.hiv").string();
    std::filesystem::remove(file);
    RegClass reg;
    ASSERT_TRUE(reg.OpenKey(Abs(), false, KEY_ALL_ACCESS));
    ASSERT_TRUE(reg.CreateKey("Saved\\Inner"));
    Set(Abs("Saved"), "v", REG_SZ, "saved", 6);
    Set(Abs("Saved\\Inner"), "w", REG_DWORD, "\7\0\0\0", 4);
    EXPECT_FALSE(reg.SaveKey("Missing", file));
    ASSERT_TRUE(reg.SaveKey("Saved", file));
    EXPECT_GT(std::filesystem::file_size(file), 0u);
    EXPECT_FALSE(reg.RestoreKey("Missing", file));

    RegClass hive;
    hive.SetRootKey(HKEY_USERS);
    // The hive is loaded under HKEY_USERS, and its root holds Saved's value and its Inner subkey.
    ASSERT_TRUE(hive.LoadKey("\\CorvantixTestHive", file));
    ASSERT_TRUE(hive.OpenKeyReadOnly("\\CorvantixTestHive"));
    EXPECT_EQ("saved", hive.ReadString("v", "-"));
    ASSERT_TRUE(hive.OpenKeyReadOnly("Inner"));
    EXPECT_EQ(7, hive.ReadInteger("w", 0));
    // The handle into the hive is closed before unloading, because a hive with open keys cannot be
    // unloaded.
    hive.CloseKey();
    EXPECT_TRUE(hive.UnloadKey(std::string("CorvantixTestHive")));
    EXPECT_FALSE(hive.KeyExists("\\CorvantixTestHive"));
    std::filesystem::remove(file);
}

// Code built against the class's virtual table finds each operation in a
// fixed slot: the pairs in declaration order, WriteInteger twice. A pointer to
// a virtual member holds its table offset plus one (the Itanium C++ ABI that
// mingw's g++ follows).
template <class F> long Slot(F member) {
    // Rep mirrors the two words of a member pointer, and the static_assert stops the copy if the
    // sizes differ.
    struct Rep {
        uintptr_t ptr;
        ptrdiff_t adjust;
    } rep;
    static_assert(sizeof(F) == sizeof(Rep), "pointer to member layout");
    std::memcpy(&rep, &member, sizeof rep);
    // An odd pointer word marks a virtual member, and non-virtual members give -1. For example,
    // with 8-byte pointers a word of 25 gives (25 - 1) / 8 = slot 3.
    return (rep.ptr & 1) ? static_cast<long>((rep.ptr - 1) / sizeof(void*)) : -1;
}

// Each overload pair takes two adjacent slots, with the char-pointer form first, except
// ReadString, whose std::string form comes first. Moving, adding or removing a virtual declaration
// shifts every later slot and fails this test.
TEST(RegClassSlots, OperationsSitInTheirSlotOrder) {
    using C = const char*;
    using S = const std::string&;
    using R = RegClass;
    // Declaration order of the slots after the destructor; each step is one slot.
    const long order[] = {
        Slot(&R::CloseKey),
        Slot(static_cast<bool (R::*)(C)>(&R::CreateKey)),
        Slot(static_cast<bool (R::*)(S)>(&R::CreateKey)),
        Slot(static_cast<bool (R::*)(C)>(&R::DeleteKey)),
        Slot(static_cast<bool (R::*)(S)>(&R::DeleteKey)),
        Slot(static_cast<bool (R::*)(C)>(&R::DeleteValue)),
        Slot(static_cast<bool (R::*)(S)>(&R::DeleteValue)),
        Slot(static_cast<bool (R::*)(C, RegValueInfo*)>(&R::GetValueInfo)),
        Slot(static_cast<bool (R::*)(S, RegValueInfo*)>(&R::GetValueInfo)),
        Slot(static_cast<int (R::*)(C)>(&R::GetValueSize)),
        Slot(static_cast<int (R::*)(S)>(&R::GetValueSize)),
        Slot(static_cast<RegValueType (R::*)(C)>(&R::GetValueType)),
        Slot(static_cast<RegValueType (R::*)(S)>(&R::GetValueType)),
        Slot(&R::GetKeyInfo),
        Slot(&R::ReadSubKeyNames),
        Slot(&R::SubKeyName),
        Slot(&R::ReadValueNames),
        Slot(&R::ValueName),
        Slot(&R::HasSubKeys),
        Slot(static_cast<bool (R::*)(C)>(&R::KeyExists)),
        Slot(static_cast<bool (R::*)(S)>(&R::KeyExists)),
        Slot(static_cast<bool (R::*)(C, C)>(&R::LoadKey)),
        Slot(static_cast<bool (R::*)(S, S)>(&R::LoadKey)),
        Slot(static_cast<void (R::*)(C, C, bool)>(&R::MoveKey)),
        Slot(static_cast<void (R::*)(S, S, bool)>(&R::MoveKey)),
        Slot(static_cast<bool (R::*)(C, bool, REGSAM)>(&R::OpenKey)),
        Slot(static_cast<bool (R::*)(S, bool, REGSAM)>(&R::OpenKey)),
        Slot(static_cast<bool (R::*)(C)>(&R::OpenKeyReadOnly)),
        Slot(static_cast<bool (R::*)(S)>(&R::OpenKeyReadOnly)),
        Slot(static_cast<bool (R::*)(C)>(&R::Connect)),
        Slot(static_cast<bool (R::*)(S)>(&R::Connect)),
        Slot(static_cast<void (R::*)(C, C)>(&R::RenameValue)),
        Slot(static_cast<void (R::*)(S, S)>(&R::RenameValue)),
        Slot(static_cast<bool (R::*)(C, C, C)>(&R::ReplaceKey)),
        Slot(static_cast<bool (R::*)(S, S, S)>(&R::ReplaceKey)),
        Slot(static_cast<bool (R::*)(C, C)>(&R::RestoreKey)),
        Slot(static_cast<bool (R::*)(S, S)>(&R::RestoreKey)),
        Slot(static_cast<bool (R::*)(C, C)>(&R::SaveKey)),
        Slot(static_cast<bool (R::*)(S, S)>(&R::SaveKey)),
        Slot(static_cast<bool (R::*)(C)>(&R::UnloadKey)),
        Slot(static_cast<bool (R::*)(S)>(&R::UnloadKey)),
        Slot(static_cast<bool (R::*)(C)>(&R::ValueExists)),
        Slot(static_cast<bool (R::*)(S)>(&R::ValueExists)),
        Slot(static_cast<unsigned (R::*)(C, void*, unsigned)>(&R::ReadBinary)),
        Slot(static_cast<unsigned (R::*)(S, void*, unsigned)>(&R::ReadBinary)),
        Slot(static_cast<bool (R::*)(C, bool)>(&R::ReadBool)),
        Slot(static_cast<bool (R::*)(S, bool)>(&R::ReadBool)),
        Slot(static_cast<int (R::*)(C, int)>(&R::ReadBinaryInteger)),
        Slot(static_cast<int (R::*)(S, int)>(&R::ReadBinaryInteger)),
        Slot(static_cast<double (R::*)(C, double)>(&R::ReadFloat)),
        Slot(static_cast<double (R::*)(S, double)>(&R::ReadFloat)),
        Slot(static_cast<int (R::*)(C, int)>(&R::ReadInteger)),
        Slot(static_cast<int (R::*)(S, int)>(&R::ReadInteger)),
        Slot(static_cast<std::string (R::*)(S, S)>(&R::ReadString)),
        Slot(static_cast<std::string (R::*)(C, C)>(&R::ReadString)),
        Slot(static_cast<bool (R::*)(C, const void*, unsigned)>(&R::WriteBinary)),
        Slot(static_cast<bool (R::*)(S, const void*, unsigned)>(&R::WriteBinary)),
        Slot(static_cast<bool (R::*)(C, bool)>(&R::WriteBool)),
        Slot(static_cast<bool (R::*)(S, bool)>(&R::WriteBool)),
        Slot(static_cast<bool (R::*)(C, int)>(&R::WriteBinaryInteger)),
        Slot(static_cast<bool (R::*)(S, int)>(&R::WriteBinaryInteger)),
        Slot(static_cast<bool (R::*)(C, double)>(&R::WriteFloat)),
        Slot(static_cast<bool (R::*)(S, double)>(&R::WriteFloat)),
        Slot(static_cast<bool (R::*)(C, int)>(&R::WriteInteger)),
        Slot(static_cast<bool (R::*)(S, int)>(&R::WriteInteger)),
        Slot(static_cast<bool (R::*)(C, int)>(&R::WriteIntegerSecondSlot)),
        Slot(static_cast<bool (R::*)(S, int)>(&R::WriteIntegerSecondSlot)),
        Slot(static_cast<bool (R::*)(C, C)>(&R::WriteString)),
        Slot(static_cast<bool (R::*)(S, S)>(&R::WriteString)),
        Slot(static_cast<bool (R::*)(C, C)>(&R::WriteExpandString)),
        Slot(static_cast<bool (R::*)(S, S)>(&R::WriteExpandString)),
        Slot(&R::CurrentKey),
        Slot(&R::CurrentPath),
        Slot(&R::CloseOnRelease),
        Slot(&R::SetCloseOnRelease),
        Slot(&R::RootKey),
        Slot(&R::ChangeRootKey),
        Slot(&R::Access),
        Slot(&R::SetAccess),
    };
    // The slots before the destructor, from the first one on.
    const long before[] = {
        Slot(static_cast<bool (R::*)(C)>(&R::IsRelativePath)),
        Slot(static_cast<bool (R::*)(S)>(&R::IsRelativePath)),
        Slot(&R::ToRegistryType),
        Slot(&R::FromRegistryType),
        Slot(&R::SetRootKey),
        Slot(&R::AttachKey),
        Slot(&R::BaseKey),
        Slot(static_cast<unsigned (R::*)(C, void*, unsigned, RegValueType*)>(&R::ReadData)),
        Slot(static_cast<unsigned (R::*)(S, void*, unsigned, RegValueType*)>(&R::ReadData)),
        Slot(static_cast<HKEY (R::*)(C)>(&R::OpenSubKey)),
        Slot(static_cast<HKEY (R::*)(S)>(&R::OpenSubKey)),
        Slot(static_cast<bool (R::*)(C, const void*, unsigned, RegValueType)>(&R::WriteData)),
        Slot(static_cast<bool (R::*)(S, const void*, unsigned, RegValueType)>(&R::WriteData)),
        Slot(&R::SetCurrentKey),
        Slot(static_cast<bool (R::*)(HKEY, HKEY, C)>(&R::CopyValue)),
        Slot(static_cast<bool (R::*)(HKEY, HKEY, S)>(&R::CopyValue)),
        Slot(&R::CopyValues),
        Slot(&R::CopyKeys),
    };
    // The 18 methods before the destructor must take slots 0 to 17 in order, so CopyKeys sits in
    // slot 17.
    for (size_t i = 0; i < std::size(before); i++)
        EXPECT_EQ(static_cast<long>(i), before[i]) << "slot " << i << " before the destructor";
    // The destructor takes the compiler's slots (two here) after CopyKeys.
    EXPECT_EQ(before[std::size(before) - 1] + 3, order[0]) << "CloseKey after the destructor";
    // From CloseKey on, each method takes the next slot: with CopyKeys in slot 17 and the
    // destructor in slots 18 and 19, CloseKey takes slot 20.
    for (size_t i = 1; i < std::size(order); i++)
        EXPECT_EQ(order[i - 1] + 1, order[i]) << "operation " << i << " after the destructor";
}

} // namespace
