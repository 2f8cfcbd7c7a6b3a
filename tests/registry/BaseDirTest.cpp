/*
 * Tests the base-directory lookup and file-name resolution that read the machine-wide PATH value
 * under the product key. The fixture records whether the suite key, the product key and the value
 * existed, along with the value's type and bytes. It then deletes the value, so each test starts
 * without one, and TearDown restores exactly what it found. The tests write the value in several
 * registry types and compare GetBaseDir with the expected directory ending in one backslash, or
 * with the executable's directory as the fallback. ResolveFileName is checked over a table of
 * placeholder names and UPS directories through both of its overloads.
 */
#include "support/config/BaseDir.h"

#include "support/system/FilePath.h"
#include "support/system/Folders.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <vector>

namespace {

// kSuiteKey is the parent of kKey; a SetPath write can create both, so TearDown deletes each one
// only if SetUp found it missing.
const char kSuiteKey[] = "Software\\Quorvel";
const char kKey[] = "Software\\Quorvel\\Corvantix";

// The probe only opens with KEY_READ; any failure, access denied included, counts as an absent
// key.
bool KeyExists(const char* path) {
    HKEY h;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, path, 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

// Sets the install-directory value for one test and puts back exactly what
// was there before: the old value, or no value, or no key at all.
class BaseDirTest : public ::testing::Test {
protected:
    // The first RegGetValueA call passes no buffer and only learns the size; the second fills
    // data_. RRF_NOEXPAND keeps a REG_EXPAND_SZ as stored, so TearDown writes back the unexpanded
    // text.
    void SetUp() override {
        hadSuiteKey_ = KeyExists(kSuiteKey);
        hadKey_ = KeyExists(kKey);
        DWORD size = 0;
        hadValue_ = RegGetValueA(HKEY_LOCAL_MACHINE, kKey, "PATH", RRF_RT_ANY | RRF_NOEXPAND,
                                 &type_, nullptr, &size) == ERROR_SUCCESS;
        if (hadValue_) {
            data_.resize(size);
            RegGetValueA(HKEY_LOCAL_MACHINE, kKey, "PATH", RRF_RT_ANY | RRF_NOEXPAND, &type_,
                         data_.data(), &size);
            // The second call may report fewer bytes than the first, so the buffer is trimmed to
            // what was actually returned.
            data_.resize(size);
        }
        // Deleting the value gives every test the missing-value baseline; when the value or key is
        // absent, the call just fails and is ignored.
        RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kKey, "PATH");
        // The host program's directory is the result GetBaseDir must fall back to.
        exeDir_ = ExtractFilePath(GetExeFileName());
    }
    // The order matters: the value first, then kKey, then kSuiteKey. RegDeleteKeyA removes only
    // keys without subkeys, so the child must go before its parent.
    void TearDown() override {
        if (hadValue_)
            RegSetKeyValueA(HKEY_LOCAL_MACHINE, kKey, "PATH", type_, data_.data(),
                            static_cast<DWORD>(data_.size()));
        else
            RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kKey, "PATH");
        if (!hadKey_) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
        if (!hadSuiteKey_) RegDeleteKeyA(HKEY_LOCAL_MACHINE, kSuiteKey);
    }

    // An ASSERT inside a void helper returns only from the helper; the calling test keeps running.
    void SetPath(DWORD type, const void* data, DWORD size) {
        ASSERT_EQ(ERROR_SUCCESS,
                  RegSetKeyValueA(HKEY_LOCAL_MACHINE, kKey, "PATH", type, data, size));
    }
    // The size includes the terminating NUL, so "C:\Suite" is stored as 8 + 1 = 9 bytes.
    void SetPath(const char* text) { SetPath(REG_SZ, text, static_cast<DWORD>(strlen(text) + 1)); }

    bool hadSuiteKey_ = false, hadKey_ = false, hadValue_ = false;
    DWORD type_ = 0;
    std::vector<BYTE> data_;
    std::string exeDir_;
};

// A value with and without a trailing backslash both yield exactly one backslash.
TEST_F(BaseDirTest, TheRecordedDirectoryEndsInOneBackslash) {
    SetPath("C:\\Suite");
    EXPECT_EQ("C:\\Suite\\", GetBaseDir());
    SetPath("C:\\Suite\\");
    EXPECT_EQ("C:\\Suite\\", GetBaseDir());
}

// A REG_EXPAND_SZ is expanded from the environment, a REG_DWORD of 12 becomes the decimal text
// "12\", and a REG_BINARY is not read as text. The four binary bytes carry no terminating NUL, so
// GetBaseDir falls back to the executable's directory.
TEST_F(BaseDirTest, ExpandableAndNumericValues) {
    char root[MAX_PATH];
    ASSERT_GT(GetEnvironmentVariableA("SystemRoot", root, sizeof root), 0u);
    const char expand[] = "%SystemRoot%\\Suite";
    SetPath(REG_EXPAND_SZ, expand, sizeof expand);
    EXPECT_EQ(std::string(root) + "\\Suite\\", GetBaseDir());
    DWORD number = 12;
    SetPath(REG_DWORD, &number, sizeof number);
    EXPECT_EQ("12\\", GetBaseDir());
    SetPath(REG_BINARY, "C:\\X", 4);
    EXPECT_EQ(exeDir_, GetBaseDir()) << "raw bytes have no text";
}

TEST_F(BaseDirTest, WithoutAValueTheHostProgramsDirectory) {
    ASSERT_FALSE(exeDir_.empty());
    EXPECT_EQ(exeDir_, GetBaseDir()) << "missing";
    SetPath("");
    EXPECT_EQ(exeDir_, GetBaseDir()) << "empty";
    // This removes the product key itself, the third fallback case; TearDown recreates neither the
    // key nor the value unless they existed before.
    RegDeleteKeyValueA(HKEY_LOCAL_MACHINE, kKey, "PATH");
    RegDeleteKeyA(HKEY_LOCAL_MACHINE, kKey);
    EXPECT_EQ(exeDir_, GetBaseDir()) << "no key";
}

// A placeholder counts only when it is the whole upper-case name, except //BASEDIR// and
// //UPSCONFIGDIR//, which take a tail. Log, power and server files follow the UPS directory, while
// the document-log, client and USB files always go to the base directory.
TEST_F(BaseDirTest, ResolveWellKnownFiles) {
    SetPath("C:\\Suite");
    struct Case {
        const char* name;
        const char* upsDir;
        const char* result;
    };
    // A UPS directory ending in a backslash is used as is. "3" and "007" become subdirectories of
    // the base, "-1" and "" are prefixed unchanged, and a UPS directory may itself begin with
    // //BASEDIR//.
    const Case cases[] = {
        {"//LOGEVTFILE//", "D:\\ups\\", "D:\\ups\\logevt.qvl"},
        {"//LOGHISTHORA//", "D:\\ups\\", "D:\\ups\\loghora.qvl"},
        {"//LOGHISTDIA//", "D:\\ups\\", "D:\\ups\\logdia.qvl"},
        {"//LOGHISTMES//", "D:\\ups\\", "D:\\ups\\logmes.qvl"},
        {"//UPSPOWEROFFFILE//", "D:\\ups\\", "D:\\ups\\poweroff.qvl"},
        {"//UPSPOWERONFILE//", "D:\\ups\\", "D:\\ups\\poweron.qvl"},
        {"//LOGDOCSAVE//", "D:\\ups\\", "C:\\Suite\\logsave.qvl"},
        {"//LOGDOCCLOSE//", "D:\\ups\\", "C:\\Suite\\logclose.qvl"},
        {"//UPSSRVCFG//", "D:\\ups\\", "D:\\ups\\upssrv.cfg"},
        {"//UPSCLICFG//", "D:\\ups\\", "C:\\Suite\\upscli.cfg"},
        {"//USBHIDCFG//", "3", "C:\\Suite\\usbhid.cfg"},
        {"//UPSSRVCFG//", "3", "C:\\Suite\\3\\upssrv.cfg"},
        {"//UPSSRVCFG//", "007", "C:\\Suite\\007\\upssrv.cfg"},
        {"//UPSSRVCFG//", "-1", "-1upssrv.cfg"},
        {"//UPSSRVCFG//", "", "upssrv.cfg"},
        {"//BASEDIR//data\\x.txt", "3", "C:\\Suite\\data\\x.txt"},
        {"//UPSCONFIGDIR//m.cfg", "3", "C:\\Suite\\3\\m.cfg"},
        {"//UPSCONFIGDIR//m.cfg", "E:\\u\\", "E:\\u\\m.cfg"},
        {"//UPSSRVCFG//", "//BASEDIR//ups\\", "C:\\Suite\\ups\\upssrv.cfg"},
        {"a//BASEDIR//b", "3", "a//BASEDIR//b"},
        {"//upssrvcfg//", "3", "//upssrvcfg//"},
        {"//basedir//x", "3", "//basedir//x"},
        {"//UPSSRVCFG//x", "3", "//UPSSRVCFG//x"},
        {"plain.txt", "3", "plain.txt"},
    };
    // Each case runs through both the char-pointer and the std::string overload, so the two must
    // agree.
    for (const Case& c : cases) {
        EXPECT_EQ(c.result, ResolveFileName(c.name, c.upsDir)) << c.name << " in " << c.upsDir;
        EXPECT_EQ(c.result, ResolveFileName(std::string(c.name), std::string(c.upsDir))) << c.name;
    }
    // A null name or a null UPS directory yields an empty string.
    EXPECT_EQ("", ResolveFileName(nullptr, "3"));
    EXPECT_EQ("", ResolveFileName("//UPSSRVCFG//", nullptr));
}

} // namespace
