// The registry-backed configuration against the real registry, below a key of
// the tests' own under HKEY_CURRENT_USER that each test removes again.
#include "support/config/RegCfgClass.h"

#include "tests/common/ScratchTest.h"

#include <windows.h>
#include <sddl.h>

namespace {

// Every test works below this key under HKEY_CURRENT_USER; Key() appends subkeys to it and Name()
// puts the configuration prefix in front of that.
const char* const kRoot = "Software\\CvxConfigTests";

// A registry value as raw bytes plus its type, compared on both, so a test can tell a REG_SZ "7"
// from a REG_DWORD 7.
struct RegValue {
    DWORD type = REG_NONE;
    std::string data;
    bool operator==(const RegValue& o) const { return type == o.type && data == o.data; }
};

// Lets gtest print a RegValue in failure messages as its type and quoted data.
void PrintTo(const RegValue& v, std::ostream* os) {
    *os << "type " << v.type << ", " << ::testing::PrintToString(v.data);
}

// Includes the terminating NUL that a stored string carries, so the bytes equal what Get reads
// back; Sz("") is a single zero byte.
RegValue Sz(const std::string& text) {
    return {REG_SZ, text + std::string(1, '\0')};
}

RegValue ExpandSz(const std::string& text) {
    return {REG_EXPAND_SZ, text + std::string(1, '\0')};
}

// The four bytes of v in host order, the layout a REG_DWORD has on Windows, so Dword(2400) equals
// what Get returns for that value.
RegValue Dword(DWORD v) {
    return {REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4)};
}

class RegCfgTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        // Removes whatever an interrupted earlier run left, so each test starts without the key.
        RegDeleteTreeA(HKEY_CURRENT_USER, kRoot);
    }
    void TearDown() override {
        // Destroys the configuration object before the tree is deleted, so anything it does when
        // destroyed happens before the cleanup and not after it.
        cfg.reset();
        RegDeleteTreeA(HKEY_CURRENT_USER, kRoot);
        ScratchTest::TearDown();
    }

    static std::string Key(const std::string& sub) {
        // Key("") is the root itself; Key("Port") gives Software\CvxConfigTests\Port.
        return sub.empty() ? kRoot : std::string(kRoot) + "\\" + sub;
    }
    // The configuration name of the tests' key (or a subkey of it).
    static std::string Name(const std::string& sub = "") { return "HKCU\\" + Key(sub); }

    void Set(const std::string& sub, const char* name, const RegValue& v) {
        HKEY h;
        // Creates the key and any missing parents; a failed ASSERT here returns only from this
        // helper, not from the test.
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Key(sub).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(h, name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                 static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }
    void MakeKey(const std::string& sub) {
        HKEY h;
        ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, Key(sub).c_str(), 0, nullptr, 0,
                                  KEY_ALL_ACCESS, nullptr, &h, nullptr),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }
    // The value as stored; type REG_NONE and no data when it is missing.
    static RegValue Get(const std::string& sub, const char* name) {
        RegValue v;
        HKEY h;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Key(sub).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return v;
        // Two queries: the first, with no buffer, reports only type and size, and the second fills
        // a buffer of that size, so data holds exactly the stored bytes including any NUL.
        DWORD size = 0;
        if (RegQueryValueExA(h, name, nullptr, &v.type, nullptr, &size) == ERROR_SUCCESS) {
            v.data.resize(size);
            RegQueryValueExA(h, name, nullptr, &v.type, reinterpret_cast<BYTE*>(&v.data[0]), &size);
        }
        RegCloseKey(h);
        return v;
    }
    static bool Exists(const std::string& sub) {
        HKEY h;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Key(sub).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return false;
        RegCloseKey(h);
        return true;
    }
    // The exact spelling of the subkeys of sub.
    static std::vector<std::string> SubKeys(const std::string& sub) {
        std::vector<std::string> names;
        HKEY h;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, Key(sub).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
            return names;
        char buffer[256];
        for (DWORD i = 0;; ++i) {
            // RegEnumKeyExA overwrites len with the name's length, so it is reset to the buffer
            // size before each call; 256 covers the 255-character limit on key names.
            DWORD len = sizeof buffer;
            // The loop stops at the first failure, normally when i runs past the last subkey.
            if (RegEnumKeyExA(h, i, buffer, &len, nullptr, nullptr, nullptr, nullptr) !=
                ERROR_SUCCESS)
                break;
            names.push_back(buffer);
        }
        RegCloseKey(h);
        return names;
    }

    // Denies reading sub to everyone (other rights stay), or allows it again.
    static void Lock(const std::string& sub, bool locked) {
        HKEY h;
        // WRITE_DAC is the only right needed to replace the key's access list.
        ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, Key(sub).c_str(), 0, WRITE_DAC, &h),
                  ERROR_SUCCESS);
        PSECURITY_DESCRIPTOR sd = nullptr;
        ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorA(
            locked ? "D:(D;;KR;;;WD)(A;;KA;;;WD)" : "D:(A;;KA;;;WD)", SDDL_REVISION_1, &sd,
            nullptr));
        EXPECT_EQ(RegSetKeySecurity(h, DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
        // The descriptor was allocated by the conversion call and must be released with LocalFree.
        LocalFree(sd);
        RegCloseKey(h);
    }

    // A new object for each test, since gtest builds a fresh fixture for every test.
    std::unique_ptr<RegCfgClass> cfg = std::make_unique<RegCfgClass>();
};

TEST_F(RegCfgTest, SubkeysAreSectionsAndValuesAreKeys) {
    // Set before opening, so the expandable value turns into C:\Suite\x when the configuration
    // reads it.
    SetEnvironmentVariableA("CVX_CFG_TEST_DIR", "C:\\Suite");
    Set("Port", "Baud", Dword(2400));
    Set("Port", "Name", Sz("COM1"));
    Set("Port", "Path", ExpandSz("%CVX_CFG_TEST_DIR%\\x"));
    Set("Port", "AllBits", Dword(0xFFFFFFFFu));
    // An empty value name stores the key's default value.
    Set("Port", "", Sz("default"));
    Set("Empty", "Zero", Sz(""));
    // Values on the base key and on subkeys two levels down lie outside the section model and must
    // not show up.
    Set("", "OnBase", Sz("ignored"));
    Set("Port\\Deeper", "Hidden", Sz("ignored"));

    ASSERT_TRUE(cfg->OpenReadOnly(Name()));
    EXPECT_EQ(cfg->LastError(), 0);
    // Only the direct subkeys Port and Empty become sections, and their names come back in upper
    // case.
    ASSERT_EQ(cfg->SectionCount(), 2u);
    EXPECT_EQ(cfg->SectionName(0), "EMPTY");
    EXPECT_EQ(cfg->SectionName(1), "PORT");
    // Section and key lookups ignore letter case.
    EXPECT_EQ(cfg->ReadInteger("port", "baud", 0), 2400);
    EXPECT_EQ(cfg->ReadString("PORT", "name", ""), "COM1");
    EXPECT_EQ(cfg->ReadString("Port", "Path", ""), "C:\\Suite\\x");
    // A DWORD reads back as a signed 32-bit number, so all bits set gives -1.
    EXPECT_EQ(cfg->ReadString("Port", "AllBits", ""), "-1");
    EXPECT_EQ(cfg->ReadString("Empty", "Zero", "d"), "");
    EXPECT_TRUE(cfg->KeyExists("Empty", "Zero"));
    // The default value is counted but cannot be addressed.
    EXPECT_EQ(cfg->KeyCount("Port"), 5u);
    // The count of 5 is Baud, Name, Path, AllBits and the default value, which sits at index 0
    // with an empty name.
    EXPECT_EQ(cfg->KeyName("Port", 0), "");
    EXPECT_EQ(cfg->ReadString("Port", 0u, "d"), "d");
    EXPECT_EQ(cfg->LastError(), 1);
    EXPECT_FALSE(cfg->SectionExists("Deeper"));
    EXPECT_FALSE(cfg->KeyExists("Port", "Hidden"));
}

TEST_F(RegCfgTest, NamesWithAndWithoutTrailingBackslashReachTheSameKey) {
    Set("A", "k", Sz("v"));
    // The short prefix, the short prefix with a trailing backslash and the long prefix must all
    // open the same key.
    for (std::string name : {Name(), Name() + "\\", "HKEY_CURRENT_USER\\" + Key("")}) {
        ASSERT_TRUE(cfg->OpenReadOnly(name)) << name;
        EXPECT_EQ(cfg->ReadString("A", "k", ""), "v") << name;
    }
    // Prefixes are case-sensitive: this is a (missing) text file.
    EXPECT_FALSE(cfg->OpenReadOnly("hkcu\\" + Key("")));
    // Error 2 is what opening the missing text file reports.
    EXPECT_EQ(cfg->LastError(), 2);
}

TEST_F(RegCfgTest, MissingBaseKeyIsCreatedOnlyReadWrite) {
    // Opening a missing key read-only fails and must not create it.
    EXPECT_FALSE(cfg->OpenReadOnly(Name("New")));
    EXPECT_EQ(cfg->LastError(), 2);
    EXPECT_FALSE(Exists("New"));
    EXPECT_TRUE(cfg->Open(Name("New")));
    EXPECT_EQ(cfg->LastError(), 0);
    EXPECT_TRUE(Exists("New"));
    // Without deferred writing the value reaches the registry at once, in a section key created
    // for it.
    EXPECT_TRUE(cfg->WriteString("Sec", "Key", "text"));
    EXPECT_EQ(Get("New\\Sec", "Key"), Sz("text"));
}

TEST_F(RegCfgTest, WritesStoreIntegersAsDwordsAndKeepLetterCase) {
    Set("MixedCase", "Old", Sz("007"));
    Set("MixedCase", "Expand", ExpandSz("%CVX_CFG_TEST_DIR%"));
    Set("MixedCase", "Minus", Dword(0xFFFFFFFFu));
    // Set after the values were stored but before Open, so the expansion happens while the
    // configuration reads the key.
    SetEnvironmentVariableA("CVX_CFG_TEST_DIR", "C:\\Suite");
    ASSERT_TRUE(cfg->Open(Name()));
    EXPECT_TRUE(cfg->WriteString("MIXEDCASE", "NewText", "hello"));
    EXPECT_EQ(cfg->ReadString("mixedcase", "old", ""), "007");

    // Writing through MIXEDCASE reused the existing key, spelled as created, instead of adding a
    // second one.
    EXPECT_EQ(SubKeys(""), std::vector<std::string>{"MixedCase"});
    // Writing one value rewrites the section from its text, which is why Old and Expand change
    // type although only NewText was written.
    EXPECT_EQ(Get("MixedCase", "NewText"), Sz("hello"));
    // Digits become a DWORD, leading zeros lost; -1 keeps its 32 bits.
    EXPECT_EQ(Get("MixedCase", "Old"), Dword(7));
    EXPECT_EQ(Get("MixedCase", "Minus"), Dword(0xFFFFFFFFu));
    // An expandable string is written back expanded, as a plain string.
    EXPECT_EQ(Get("MixedCase", "Expand"), Sz("C:\\Suite"));

    // -2 is stored as its 32-bit two's complement, 0xFFFFFFFE.
    EXPECT_TRUE(cfg->WriteInteger("Other", "n", -2));
    EXPECT_EQ(Get("Other", "n"), Dword(0xFFFFFFFEu));
    // Writing text over a DWORD value turns it into a REG_SZ.
    EXPECT_TRUE(cfg->WriteString("Other", "n", "x"));
    EXPECT_EQ(Get("Other", "n"), Sz("x"));
}

TEST_F(RegCfgTest, DeletedSectionsGoUnlessTheyHaveSubkeys) {
    Set("Plain", "a", Sz("1"));
    Set("Parent", "b", Sz("2"));
    Set("Parent\\Child", "c", Sz("3"));
    Set("Keep", "d", Sz("4"));
    ASSERT_TRUE(cfg->Open(Name()));
    // With deferred writing the deletions stay in memory until Update, as the check on Plain
    // before it shows.
    cfg->SetDeferredWrite(true);
    EXPECT_TRUE(cfg->DeleteSection("plain"));
    EXPECT_TRUE(cfg->DeleteSection("parent"));
    EXPECT_TRUE(cfg->DeleteKey("keep", "d"));
    EXPECT_TRUE(Exists("Plain"));
    EXPECT_TRUE(cfg->Update());
    EXPECT_FALSE(Exists("Plain"));
    // Parent keeps its key because of the Child subkey but loses its own values; Child's value is
    // untouched.
    EXPECT_TRUE(Exists("Parent"));
    EXPECT_EQ(Get("Parent", "b").type, static_cast<DWORD>(REG_NONE));
    EXPECT_EQ(Get("Parent\\Child", "c"), Sz("3"));
    // Deleting a key removes only the value; the section's registry key stays.
    EXPECT_TRUE(Exists("Keep"));
    EXPECT_EQ(Get("Keep", "d").type, static_cast<DWORD>(REG_NONE));
}

TEST_F(RegCfgTest, ValuesWithoutTextFormSurviveAWrite) {
    // Byte strings with explicit lengths, so the embedded zeros stay in the data.
    const RegValue binary{REG_BINARY, std::string("\x01\x00\xFF", 3)};
    const RegValue multi{REG_MULTI_SZ, std::string("a\0b\0\0", 5)};
    Set("Main\\S", "Bin", binary);
    Set("Main\\S", "Multi", multi);
    Set("Main\\S", "Text", Sz("t"));
    ASSERT_TRUE(cfg->Open(Name("Main")));
    // Values with no text form make Open report error 7 and a positive ErrorLine, yet the open
    // still succeeds.
    EXPECT_EQ(cfg->LastError(), 7);
    EXPECT_GT(cfg->ErrorLine(), 0);
    // Such a value reads as empty, not as the default "d".
    EXPECT_EQ(cfg->ReadString("S", "Bin", "d"), "");

    EXPECT_TRUE(cfg->WriteString("S", "Text", "u"));
    // Rewriting the section leaves both values unchanged byte for byte.
    EXPECT_EQ(Get("Main\\S", "Bin"), binary);
    EXPECT_EQ(Get("Main\\S", "Multi"), multi);
    EXPECT_EQ(Get("Main\\S", "Text"), Sz("u"));

    // A copy elsewhere carries them too.
    EXPECT_TRUE(cfg->SaveAs(Name("Copy")));
    EXPECT_EQ(Get("Copy\\S", "Bin"), binary);
    EXPECT_EQ(Get("Copy\\S", "Text"), Sz("u"));

    // Written by the caller, a value takes the text; deleted, it goes.
    EXPECT_TRUE(cfg->WriteString("S", "Bin", "now text"));
    EXPECT_TRUE(cfg->DeleteKey("S", "Multi"));
    EXPECT_EQ(Get("Main\\S", "Bin"), Sz("now text"));
    EXPECT_EQ(Get("Main\\S", "Multi").type, static_cast<DWORD>(REG_NONE));
}

TEST_F(RegCfgTest, SubkeysThatCouldNotBeReadAreLeftAlone) {
    Set("Main\\Locked", "v", Sz("secret"));
    Set("Main\\Open", "k", Sz("1"));
    // Locked before Open, so reading that subkey fails while the configuration loads.
    Lock("Main\\Locked", true);
    ASSERT_TRUE(cfg->Open(Name("Main")));
    // The unreadable subkey shows as error 2 with a positive ErrorLine, but the open itself
    // succeeds.
    EXPECT_EQ(cfg->LastError(), 2);
    EXPECT_GT(cfg->ErrorLine(), 0);
    EXPECT_EQ(cfg->ReadString("Open", "k", ""), "1");

    EXPECT_TRUE(cfg->WriteString("Open", "k", "two"));
    EXPECT_EQ(Get("Main\\Open", "k"), Sz("two"));
    // Read access is restored first because Get opens the key with KEY_READ.
    Lock("Main\\Locked", false);
    // The value stored before locking is still there, so the write to Open did not touch Locked.
    EXPECT_EQ(Get("Main\\Locked", "v"), Sz("secret"));
}

TEST_F(RegCfgTest, SaveAsCopiesToRegistryOrText) {
    Set("Src\\Alpha", "One", Sz("1x"));
    Set("Src\\beta", "Two", Dword(2));
    ASSERT_TRUE(cfg->Open(Name("Src")));
    // Saving to the name the object was opened from fails with error 4.
    EXPECT_FALSE(cfg->SaveAs(Name("Src")));
    EXPECT_EQ(cfg->LastError(), 4);

    EXPECT_TRUE(cfg->SaveAs(Name("Dst")));
    EXPECT_EQ(cfg->LastError(), 0);
    EXPECT_EQ(Get("Dst\\Alpha", "One"), Sz("1x"));
    // The registry copy keeps the source spelling of the key names and the DWORD type.
    EXPECT_EQ(Get("Dst\\beta", "Two"), Dword(2));
    // SaveAs leaves the object bound to its original name.
    EXPECT_EQ(cfg->FileName(), Name("Src"));

    EXPECT_TRUE(cfg->SaveAs(Path("copy.ini")));
    // In text form names are upper case, each pair is written as NAME = value with CRLF, each
    // section ends with a blank line, and the DWORD becomes its decimal text.
    EXPECT_EQ(ReadBytes("copy.ini"), "[ALPHA]\r\nONE = 1x\r\n\r\n[BETA]\r\nTWO = 2\r\n\r\n");

    // A read-only object has no lines: the copy takes the map's names.
    ASSERT_TRUE(cfg->OpenReadOnly(Name("Src")));
    EXPECT_TRUE(cfg->SaveAs(Name("Dst2")));
    EXPECT_EQ(Get("Dst2\\ALPHA", "ONE"), Sz("1x"));
    EXPECT_EQ(SubKeys("Dst2"), (std::vector<std::string>{"ALPHA", "BETA"}));
}

TEST_F(RegCfgTest, TextNamesBehaveAsTextFiles) {
    Write("plain.ini", "; c\r\n[S]\r\nk=1\r\n");
    ASSERT_TRUE(cfg->Open(Path("plain.ini")));
    // A text file's lookups ignore letter case as well.
    EXPECT_EQ(cfg->ReadInteger("s", "K", 0), 1);
    // A new key goes after the section's last line and a new section goes at the end of the file,
    // with no blank line in between.
    EXPECT_TRUE(cfg->WriteString("S", "New", "2"));
    EXPECT_TRUE(cfg->WriteString("Added", "x", "3"));
    // New lines keep the caller's letter case.
    EXPECT_EQ(ReadBytes("plain.ini"), "; c\r\n[S]\r\nk=1\r\nNew = 2\r\n[Added]\r\nx = 3\r\n");
}

} // namespace
