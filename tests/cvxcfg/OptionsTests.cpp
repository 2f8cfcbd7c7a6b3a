// Options beside the records: defaults per file, values that survive the
// file syntax, the shared key never in clear, the record's section and
// other lines kept, bad keys, ports and unreadable files refused.
#include "tests/cvxcfg/FakeSecrets.h"
#include "cvxcfg/core/FactoryDefaults.h"
#include "cvxcfg/core/SecretsFile.h"
#include "cvxcfg/core/SettingsFile.h"
#include "cvxcfg/core/SuiteOptions.h"
#include "cvxcfg/core/ValueText.h"
#include "support/config/AtomicFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

using namespace cvxcfg;

namespace {

class OptionsTest : public ::testing::Test {
protected:
    void SetUp() override { TearDown(); }
    void TearDown() override {
        std::remove(Path.c_str());
        std::remove(SecretsPathFor(Path).c_str());
    }
    std::string Text(const std::string& path = std::string()) {
        std::string t;
        ReadWholeFile(path.empty() ? Path : path, t);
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
        {OptionFile::UpsSrv, "NUTPORT", true, "0"},
        {OptionFile::UpsSrv, "NUTADDR", true, "127.0.0.1"},
        {OptionFile::UpsSrv, "NUTUSERS", true, ""},
        {OptionFile::ShutSrv, "NUTUSERS", false, ""},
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
    std::remove(SecretsPathFor(Path).c_str());
    ASSERT_TRUE(WriteFileAtomic(Path, "[OPTIONS]\r\nSHAREDKEY = DPAPI:00ff\r\n"));
    EXPECT_FALSE(ReadSuiteOption(Path, OptionFile::ShutSrv, "SHAREDKEY", v, &Secrets));
}

// The protected values live in a file of their own that only the
// administrators may read; the settings file, which every account may
// read, holds none. A key an earlier version kept in the settings file is
// still read, and moves out at the next write.
TEST_F(OptionsTest, SecretsLiveInTheirOwnFile) {
    EXPECT_EQ(SecretsPathFor("C:\\Corvantix\\001\\upssrv.cfg"), "C:\\Corvantix\\001\\upssrv.key");
    EXPECT_EQ(SecretsPathFor("C:\\a.b\\settings"), "C:\\a.b\\settings.key");
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::UpsSrv, "LISTENPORT", "6000", &Secrets));
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::UpsSrv, "SHAREDKEY", "k1", &Secrets));
    const std::string stored = "X" + BytesToHex("k1", 2);
    EXPECT_EQ(Text().find(stored), std::string::npos);
    EXPECT_EQ(Text().find("SHAREDKEY"), std::string::npos);
    EXPECT_NE(Text(SecretsPathFor(Path)).find("SHAREDKEY = " + stored), std::string::npos);
    std::string v;
    ASSERT_TRUE(ReadSuiteOption(Path, OptionFile::UpsSrv, "SHAREDKEY", v, &Secrets));
    EXPECT_EQ(v, "k1");
    // The NUT listener's users and their passwords, likewise.
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::UpsSrv, "NUTUSERS", "u:admin:pw", &Secrets));
    EXPECT_EQ(Text().find("NUTUSERS"), std::string::npos);
    EXPECT_NE(Text(SecretsPathFor(Path)).find("NUTUSERS = X" + BytesToHex("u:admin:pw", 10)),
              std::string::npos);
    ASSERT_TRUE(ReadSuiteOption(Path, OptionFile::UpsSrv, "NUTUSERS", v, &Secrets));
    EXPECT_EQ(v, "u:admin:pw");

    // As an earlier version stored it.
    std::remove(SecretsPathFor(Path).c_str());
    ASSERT_TRUE(
        WriteFileAtomic(Path, std::string("[OPTIONS]\r\nLISTENPORT = 6000\r\nSHAREDKEY = ") + "X" +
                                  BytesToHex("old", 3) + "\r\n"));
    ASSERT_TRUE(ReadSuiteOption(Path, OptionFile::UpsSrv, "SHAREDKEY", v, &Secrets));
    EXPECT_EQ(v, "old");
    ASSERT_TRUE(WriteSuiteOption(Path, OptionFile::UpsSrv, "SHAREDKEY", "new", &Secrets));
    EXPECT_EQ(Text().find("SHAREDKEY"), std::string::npos);
    EXPECT_NE(Text().find("LISTENPORT = 6000"), std::string::npos);
    ASSERT_TRUE(ReadSuiteOption(Path, OptionFile::UpsSrv, "SHAREDKEY", v, &Secrets));
    EXPECT_EQ(v, "new");

    // The record's password likewise.
    TShutSrvConfig rec = DefaultShutSrv();
    strcpy(rec.SmtpPassword, "pw");
    ASSERT_TRUE(WriteSettingsFile(Path, ShutSrvLayout, &rec, &Secrets));
    EXPECT_EQ(Text().find("SMTP_PASSWORD"), std::string::npos);
    EXPECT_NE(Text(SecretsPathFor(Path)).find("SMTP_PASSWORD = X"), std::string::npos);
    EXPECT_NE(Text(SecretsPathFor(Path)).find("SHAREDKEY = "), std::string::npos);
    TShutSrvConfig back = DefaultShutSrv();
    ASSERT_TRUE(ReadSettingsFile(Path, ShutSrvLayout, &back, &Secrets));
    EXPECT_STREQ(back.SmtpPassword, "pw");
    // Without the secrets file (an account that may not read it) the rest of
    // the record still reads, with no password.
    std::remove(SecretsPathFor(Path).c_str());
    back = DefaultShutSrv();
    rec.SmtpPort = 2525;
    ASSERT_TRUE(WriteFileAtomic(Path, Text() + "\r\n"));
    ASSERT_TRUE(WriteSettingsFile(Path, ShutSrvLayout, &rec, &Secrets));
    std::remove(SecretsPathFor(Path).c_str());
    ASSERT_TRUE(ReadSettingsFile(Path, ShutSrvLayout, &back, &Secrets));
    EXPECT_EQ(back.SmtpPort, 2525);
    EXPECT_STREQ(back.SmtpPassword, "");
    // A file that cannot be restricted takes no secret.
    struct Unrestricted : FakeSecrets {
        bool RestrictFile(const std::string&) override { return false; }
    } unrestricted;
    const std::string before = Text();
    EXPECT_FALSE(WriteSuiteOption(Path, OptionFile::UpsSrv, "SHAREDKEY", "k", &unrestricted));
    EXPECT_FALSE(WriteSettingsFile(Path, ShutSrvLayout, &rec, &unrestricted));
    EXPECT_EQ(Text(), before);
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
