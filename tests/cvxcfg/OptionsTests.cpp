// Options beside the records: defaults per file, values that survive the
// file syntax, the shared key never in clear, the record's section and
// other lines kept, bad keys, ports and unreadable files refused.
#include "tests/cvxcfg/FakeSecrets.h"
#include "cvxcfg/core/SettingsFile.h"
#include "cvxcfg/core/SuiteOptions.h"
#include "cvxcfg/core/ValueText.h"
#include "support/config/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace cvxcfg;

namespace {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { std::remove(Path.c_str()); }
    void TearDown() override { std::remove(Path.c_str()); }
    std::string Text() {
        std::string t;
        ReadWholeFile(Path, t);
        return t;
    }
    const std::string Path = "cvxcfg_options_test.cfg";
    FakeSecrets Secrets;
};

} // namespace

TEST_F(OptionsTest, DefaultsDependOnTheFile) {
    struct Case {
        OptionFile File;
        const char* Key;
        bool Known;
        const char* Default;
    };
    const Case cases[] = {
        {OptionFile::UpsSrv, "LISTENPORT", true, "5210"},
        {OptionFile::UpsSrv, "listenaddr", true, "0.0.0.0"},
        {OptionFile::UpsSrv, "HTTPPORT", true, "5211"},
        {OptionFile::UpsSrv, "HTTPADDR", true, "127.0.0.1"},
        {OptionFile::UpsSrv, "SHAREDKEY", true, ""},
        {OptionFile::UpsSrv, "PORTLIB", true, ""},
        {OptionFile::ShutSrv, "SHAREDKEY", true, ""},
        {OptionFile::ShutSrv, "LISTENPORT", false, ""},
        {OptionFile::UpsSrv, "NOSUCHKEY", false, ""},
    };
    for (const Case& c : cases) {
        std::string v = "untouched";
        EXPECT_EQ(ReadSuiteOption(Path, c.File, c.Key, v, &Secrets), c.Known) << c.Key;
        if (c.Known) {
            EXPECT_EQ(v, c.Default) << c.Key;
        }
    }
}

TEST_F(OptionsTest, ValuesComeBackAndTheRestOfTheFileStays) {
    ASSERT_TRUE(
        WriteFileAtomic(Path, "; mine\r\n[UPSSRV]\r\nFORMAT = 1\r\nSHUTDOWN_TIME = 60\r\n"));
    const std::string odd = " [a]\\b\tc ";
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::UpsSrv, "PORTLIB", odd, &Secrets));
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::UpsSrv, "listenport", "6000", &Secrets));
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::UpsSrv, "LISTENPORT", "6001", &Secrets));
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::UpsSrv, "CUSTOM_1", "x", &Secrets));
    std::string v;
    ASSERT_TRUE(ReadSuiteOption(Path, OptionFile::UpsSrv, "PORTLIB", v, &Secrets));
    EXPECT_EQ(v, odd);
    ASSERT_TRUE(ReadSuiteOption(Path, OptionFile::UpsSrv, "LISTENPORT", v, &Secrets));
    EXPECT_EQ(v, "6001");
    ASSERT_TRUE(ReadSuiteOption(Path, OptionFile::UpsSrv, "custom_1", v, &Secrets))
        << "an unknown key with a stored value is read";
    EXPECT_EQ(v, "x");
    const std::string t = Text();
    EXPECT_EQ(t.find("; mine\r\n[UPSSRV]\r\nFORMAT = 1\r\nSHUTDOWN_TIME = 60\r\n"), 0u);
    EXPECT_EQ(t.find("LISTENPORT"), t.rfind("LISTENPORT")) << "one line per key";
    EXPECT_NE(t.find("[OPTIONS]"), std::string::npos);
}

TEST_F(OptionsTest, SharedKeyIsProtectedAndNeverInClear) {
    const std::string key = "s3cret key with spaces";
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::ShutSrv, "SHAREDKEY", key, &Secrets));
    EXPECT_EQ(Text().find("s3cret"), std::string::npos);
    std::string v;
    ASSERT_TRUE(ReadSuiteOption(Path, OptionFile::ShutSrv, "SHAREDKEY", v, &Secrets));
    EXPECT_EQ(v, key);
    // Protection failing writes nothing: the old key stays.
    Secrets.Fail = true;
    const std::string before = Text();
    EXPECT_FALSE(WriteSuiteOption(Path, OptionFile::ShutSrv, "SHAREDKEY", "other", &Secrets));
    EXPECT_EQ(Text(), before);
    // A blob that cannot be unprotected (another computer's) is a failure,
    // not an empty key.
    ASSERT_TRUE(WriteFileAtomic(Path, "[OPTIONS]\r\nSHAREDKEY = DPAPI:00ff\r\n"));
    EXPECT_FALSE(ReadSuiteOption(Path, OptionFile::ShutSrv, "SHAREDKEY", v, &Secrets));
}

TEST_F(OptionsTest, BadKeysPortsAndFilesAreRefused) {
    const char* const keys[] = {"", "A B", "A=B", "[X]", "K\r\nL"};
    for (const char* k : keys)
        EXPECT_FALSE(WriteSuiteOption(Path, OptionFile::UpsSrv, k, "1", &Secrets)) << k;
    const char* const ports[] = {"0", "65536", "-1", "80x", "", "000000080"};
    for (const char* p : ports)
        EXPECT_FALSE(WriteSuiteOption(Path, OptionFile::UpsSrv, "HTTPPORT", p, &Secrets)) << p;
    EXPECT_FALSE(
        WriteSuiteOption("no_such_dir/upssrv.cfg", OptionFile::UpsSrv, "HTTPPORT", "80", &Secrets));
    // A file that fails part way through reading is never written over.
    ASSERT_TRUE(WriteFileAtomic(Path, "[UPSSRV]\r\nFORMAT = 1\r\n"));
    FileFaults faults;
    faults.failReadAfter = 3;
    SetFileFaults(faults);
    EXPECT_FALSE(WriteSuiteOption(Path, OptionFile::UpsSrv, "HTTPPORT", "80", &Secrets));
    SetFileFaults(FileFaults());
    EXPECT_EQ(Text(), "[UPSSRV]\r\nFORMAT = 1\r\n");
}
