// cvxcfg.dll through the configurator's binding: settings survive a write
// and a read byte for byte, damaged and missing files fail, schedule lists
// detect damage, every language holds every id, and the system queries work.
#include "configurator/library/cvxcfgdl.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>

namespace {

std::string ReadFile(const std::string& path) {
    // A missing file gives an empty string.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Binary mode writes the CRLF and NUL bytes exactly as given.
void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

bool Exists(const std::string& path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The directory of the test executable, with its trailing backslash. The tests expect client
// settings, numbered UPS directories and model files to live there.
std::string ExeDir() {
    char name[MAX_PATH];
    DWORD n = GetModuleFileNameA(nullptr, name, MAX_PATH);
    std::string s(name, n);
    return s.substr(0, s.find_last_of('\\') + 1);
}

// Read-only marks are cleared first so that DeleteFileA can remove each file in dir, after which
// the directory itself is removed.
void RemoveTree(const std::string& dir) {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((dir + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            std::string n = fd.cFileName;
            if (n == "." || n == "..") continue;
            SetFileAttributesA((dir + n).c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA((dir + n).c_str());
        } while (FindNextFileA(h, &fd));
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

// The field is zero-filled and then given at most N - 1 bytes, so it always ends with a NUL. For N
// = 5, the text hello becomes hell followed by a NUL.
template <size_t N> void SetText(char (&field)[N], const std::string& text) {
    memset(field, 0, N);
    memcpy(field, text.data(), text.size() < N - 1 ? text.size() : N - 1);
}

// The library is loaded once for the whole suite through LoadCvxCfg. Each test gets a fresh
// temporary directory named after the process id, and the directory is removed afterwards.
class LibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ASSERT_TRUE(LoadCvxCfg()); }
    static void TearDownTestSuite() { FreeCvxCfg(); }

    void SetUp() override {
        char tmp[MAX_PATH];
        GetTempPathA(MAX_PATH, tmp);
        // The directory name ends with a backslash, the form the library calls receive here.
        Dir = std::string(tmp) + "cvxcfg_test_" + std::to_string(GetCurrentProcessId()) + "\\";
        CreateDirectoryA(Dir.c_str(), nullptr);
    }
    void TearDown() override { RemoveTree(Dir); }

    std::string Dir;
};

TUpsSrvConfig SampleUpsSrv(unsigned seed) {
    TUpsSrvConfig r;
    std::mt19937 rng(seed);
    unsigned char* b = reinterpret_cast<unsigned char*>(&r);
    for (size_t i = 0; i < sizeof r; ++i)
        b[i] = static_cast<unsigned char>(rng());
    // Leading and trailing spaces, brackets, a backslash and a high byte must all survive the file
    // syntax. The bytes after the text are zero, as SetText leaves them.
    SetText(r.ModelName, "  Modelo [X] \\ \xe7 ");
    return r;
}

} // namespace

TEST_F(LibraryTest, UpsSettingsComeBackByteForByte) {
    const TUpsSrvConfig rec = SampleUpsSrv(7);
    // With the last argument 1, the first argument is taken as the directory itself; the test
    // below contrasts this with 0.
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig(Dir.c_str(), &rec, 1));
    TUpsSrvConfig back;
    // The 0xAA fill makes any byte the read does not set show up in the comparison.
    memset(&back, 0xAA, sizeof back);
    ASSERT_TRUE(CvxCfg.GetUpsSrvConfig(Dir.c_str(), &back, 1));
    EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec));
    // Readable: one key per field, the file replaced in one step.
    std::string text = ReadFile(Dir + "upssrv.cfg");
    EXPECT_NE(text.find("[UPSSRV]"), std::string::npos);
    EXPECT_NE(text.find("SHUTDOWN_TIME = " + std::to_string(rec.ShutdownTime)), std::string::npos);
    // No temporary file is left behind once the replacement is done.
    EXPECT_FALSE(Exists(Dir + "upssrv.cfg.tmp"));
    // Without the trailing backslash the same directory is meant.
    std::string noSlash = Dir.substr(0, Dir.size() - 1);
    ASSERT_TRUE(CvxCfg.GetUpsSrvConfig(noSlash.c_str(), &back, 1));
    EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec));
}

TEST_F(LibraryTest, UpsNumberNamesASubdirectoryOfTheInstallDirectory) {
    const std::string upsDir = ExeDir() + "097\\";
    RemoveTree(upsDir);
    const TUpsSrvConfig rec = SampleUpsSrv(11);
    // With 0, the text 97 names a UPS number, which becomes the three-digit subdirectory 097 of
    // the install directory.
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig("97", &rec, 0));
    EXPECT_TRUE(Exists(upsDir + "upssrv.cfg"));
    TUpsSrvConfig back;
    ASSERT_TRUE(CvxCfg.GetUpsSrvConfig(upsDir.c_str(), &back, 1));
    EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec));
    // The configurator's form: the directory built from the number, flag 0.
    ASSERT_TRUE(CvxCfg.GetUpsSrvConfig(upsDir.c_str(), &back, 0));
    EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec));
    // Listed among the UPS directories.
    bool listed = false;
    for (int i = 0; i < CvxCfg.GetUpsCount(); ++i) {
        char name[16];
        ASSERT_TRUE(CvxCfg.GetUpsName(i, name, sizeof name));
        listed = listed || std::string(name) == "097";
    }
    EXPECT_TRUE(listed);
    RemoveTree(upsDir);
}

TEST_F(LibraryTest, MissingDamagedAndForeignFiles) {
    TUpsSrvConfig rec = SampleUpsSrv(3), untouched = rec;
    // A missing file, an empty directory and a null directory must all fail without touching rec.
    EXPECT_FALSE(CvxCfg.GetUpsSrvConfig(Dir.c_str(), &rec, 1));
    EXPECT_FALSE(CvxCfg.GetUpsSrvConfig("", &rec, 1));
    EXPECT_FALSE(CvxCfg.GetUpsSrvConfig(nullptr, &rec, 1));
    EXPECT_EQ(0, memcmp(&rec, &untouched, sizeof rec)) << "a failed read changes nothing";

    // The explicit length keeps the embedded NUL, so all 10 bytes are written.
    WriteFile(Dir + "upssrv.cfg", std::string("\x00\xff garbage", 10));
    EXPECT_FALSE(CvxCfg.GetUpsSrvConfig(Dir.c_str(), &rec, 1));
    WriteFile(Dir + "upsshut.cfg", "[SHUTSRV]\r\nSERVER_PORT = 99\r\n");
    TShutSrvConfig shut;
    // Only the result is checked, so shut needs no starting value.
    EXPECT_FALSE(CvxCfg.GetShutSrvConfig(Dir.c_str(), &shut)) << "no format key";

    // A hand-made file: the keys it has, the defaults for the rest.
    WriteFile(Dir + "upssrv.cfg", "; by hand\r\n[upssrv]\r\nformat=1\r\nshutdown_time = 60\r\n"
                                  "AUTONOMY_MS = lots\r\n");
    TUpsSrvConfig def;
    ASSERT_TRUE(CvxCfg.GetUpsSrvDefConfig(&def));
    ASSERT_TRUE(CvxCfg.GetUpsSrvConfig(Dir.c_str(), &rec, 1));
    EXPECT_EQ(rec.ShutdownTime, 60);
    EXPECT_EQ(rec.Autonomy, def.Autonomy);
    EXPECT_EQ(rec.LowBatteryLevel, def.LowBatteryLevel);
}

// A settings file cut short loads partly; the write that replaces it keeps
// the cut file aside first.
TEST_F(LibraryTest, DamagedSettingsFileIsKeptAside) {
    const TUpsSrvConfig rec = SampleUpsSrv(13);
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig(Dir.c_str(), &rec, 1));
    // The first 300 bytes cut the record part way through.
    const std::string cut = ReadFile(Dir + "upssrv.cfg").substr(0, 300);
    WriteFile(Dir + "upssrv.cfg", cut);
    TUpsSrvConfig back;
    ASSERT_TRUE(CvxCfg.GetUpsSrvConfig(Dir.c_str(), &back, 1));
    // A read only loads what it can; copying the damaged file is left to the next write.
    EXPECT_FALSE(Exists(Dir + "upssrv.cfg.damaged")) << "reading changes nothing";
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig(Dir.c_str(), &rec, 1));
    EXPECT_EQ(ReadFile(Dir + "upssrv.cfg.damaged"), cut);
    ASSERT_TRUE(CvxCfg.GetUpsSrvConfig(Dir.c_str(), &back, 1));
    EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec));
}

TEST_F(LibraryTest, WritingKeepsTheFilesOtherSections) {
    WriteFile(Dir + "upssrv.cfg", "; service\r\n[SERVICE]\r\nPOLL = 500\r\n");
    const TUpsSrvConfig rec = SampleUpsSrv(5);
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig(Dir.c_str(), &rec, 1));
    // The second write must rewrite the UPSSRV section rather than append another one.
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig(Dir.c_str(), &rec, 1));
    std::string text = ReadFile(Dir + "upssrv.cfg");
    EXPECT_EQ(text.find("; service\r\n[SERVICE]\r\nPOLL = 500\r\n"), 0u);
    EXPECT_EQ(text.find("[UPSSRV]"), text.rfind("[UPSSRV]"));
}

TEST_F(LibraryTest, ShutdownSettingsKeepReservedOptionAndHideThePassword) {
    TShutSrvConfig rec;
    ASSERT_TRUE(CvxCfg.GetShutSrvDefConfig(&rec));
    // Setting these two flags leaves POPUP and the other bits clear, which tests that cleared bits
    // also round-trip.
    rec.Flags = SHUT_FLAG_RESERVED | SHUT_FLAG_EMAIL;
    SetText(rec.ReservedText, "reserved text");
    rec.ReservedNumber = -17;
    SetText(rec.SmtpUser, std::string(20, 'u'));
    SetText(rec.SmtpPassword, "Pa55-word");
    SetText(rec.EmailTo, "a@example.com; b@example.com");
    ASSERT_TRUE(CvxCfg.SetShutSrvConfig(Dir.c_str(), &rec));
    TShutSrvConfig back;
    ASSERT_TRUE(CvxCfg.GetShutSrvConfig(Dir.c_str(), &back));
    EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec));
    // Twenty characters plus the NUL fit in the field and come back whole.
    EXPECT_EQ(back.SmtpUser[20], '\0');
    std::string text = ReadFile(Dir + "upsshut.cfg");
    EXPECT_EQ(text.find("Pa55-word"), std::string::npos);
    // The password key is left out of the settings file entirely.
    EXPECT_EQ(text.find("SMTP_PASSWORD"), std::string::npos);
    // The secrets file holds the password under the system's data protection, marked DPAPI:.
    EXPECT_NE(ReadFile(Dir + "upsshut.key").find("SMTP_PASSWORD = DPAPI:"), std::string::npos);
}

TEST_F(LibraryTest, ClientSettingsLiveInTheInstallDirectory) {
    const std::string path = ExeDir() + "upscli.cfg";
    const bool had = Exists(path);
    // The client file in the install directory is shared with the installed suite, so any existing
    // copy is saved and put back at the end.
    const std::string saved = had ? ReadFile(path) : std::string();
    TClientConfig def, rec, back;
    ASSERT_TRUE(CvxCfg.GetClientDefConfig(&def));
    rec = def;
    SetText(rec.HostServer, "server-01");
    rec.Language = 2;
    // Reserved bytes get a pattern so that the test shows they round-trip as well.
    memset(rec.Reserved48, 0x5A, sizeof rec.Reserved48);
    ASSERT_TRUE(CvxCfg.SetClientConfig(&rec));
    ASSERT_TRUE(CvxCfg.GetClientConfig(&back));
    EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec));
    if (had)
        WriteFile(path, saved);
    else
        DeleteFileA(path.c_str());
}

TEST_F(LibraryTest, ScheduleListsPersistAndDetectDamage) {
    const std::string file = Dir + "poweroff.qvl";
    TCvxHandle h = CvxCfg.OpenProgList(file.c_str());
    ASSERT_NE(h, nullptr);
    // A list whose file does not exist reads as state 1 with no entries; 0 is a list read whole
    // and 2 a damaged one.
    EXPECT_EQ(CvxCfg.GetProgListState(h), 1);
    EXPECT_EQ(CvxCfg.GetProgListRegCount(h), 0);
    ASSERT_TRUE(CvxCfg.CloseProgList(h));
    EXPECT_FALSE(Exists(file)) << "a list only read creates nothing";
    const std::string deeper = Dir + "sub\\poweron.qvl";
    h = CvxCfg.OpenProgList(deeper.c_str());
    ASSERT_TRUE(CvxCfg.CloseProgList(h));
    EXPECT_FALSE(Exists(Dir + "sub")) << "nor its directory";
    h = CvxCfg.OpenProgList(deeper.c_str());
    // Clearing marks the list as changed, so the close writes it and creates its directory.
    ASSERT_TRUE(CvxCfg.ClearProgList(h));
    ASSERT_TRUE(CvxCfg.CloseProgList(h));
    EXPECT_TRUE(Exists(deeper)) << "an emptied list is written, its directory made";
    DeleteFileA(deeper.c_str());
    RemoveDirectoryA((Dir + "sub").c_str());

    // 2028 is a leap year, so 29 February is a valid date.
    const TProgDateTime values[] = {CvxCfg.EncodeProgDateTime(2028, 2, 29, 22, 0, 0),
                                    CvxCfg.EncodeProgDateTime(2028, 3, 1, 7, 30, 0)};
    h = CvxCfg.OpenProgList(file.c_str());
    ASSERT_TRUE(CvxCfg.ClearProgList(h));
    for (const TProgDateTime& v : values)
        ASSERT_TRUE(CvxCfg.AddProgListReg(h, &v));
    const TProgDateTime negative = -1;
    // A negative value is refused and not added.
    EXPECT_FALSE(CvxCfg.AddProgListReg(h, &negative));
    ASSERT_TRUE(CvxCfg.CloseProgList(h));
    EXPECT_FALSE(Exists(file + ".tmp"));

    h = CvxCfg.OpenProgList(file.c_str());
    EXPECT_EQ(CvxCfg.GetProgListState(h), 0);
    ASSERT_EQ(CvxCfg.GetProgListRegCount(h), 2);
    for (int i = 0; i < 2; ++i) {
        TProgDateTime v = 0;
        ASSERT_TRUE(CvxCfg.GetProgListRegByIndex(h, i, &v));
        EXPECT_EQ(v, values[i]);
    }
    TProgDateTime v;
    EXPECT_FALSE(CvxCfg.GetProgListRegByIndex(h, 2, &v));
    ASSERT_TRUE(CvxCfg.CloseProgList(h));
    // Once closed, the handle is refused: the count reads -1 and a second close fails.
    EXPECT_EQ(CvxCfg.GetProgListRegCount(h), -1) << "a closed handle is refused";
    EXPECT_FALSE(CvxCfg.CloseProgList(h));

    // One changed digit: the list reads as empty and damaged, and the file is
    // left alone until the list is written again.
    std::string text = ReadFile(file);
    size_t at = text.find("22:00:00");
    // 22:00:00 becomes 23:00:00, so the text no longer matches its stored value.
    text[at + 1] = '3';
    WriteFile(file, text);
    h = CvxCfg.OpenProgList(file.c_str());
    EXPECT_EQ(CvxCfg.GetProgListState(h), 2);
    EXPECT_EQ(CvxCfg.GetProgListRegCount(h), 0);
    ASSERT_TRUE(CvxCfg.CloseProgList(h));
    // Reading a damaged list leaves the file as it is; only the write below keeps it aside.
    EXPECT_EQ(ReadFile(file), text);
    EXPECT_FALSE(Exists(file + ".damaged"));
    h = CvxCfg.OpenProgList(file.c_str());
    ASSERT_TRUE(CvxCfg.ClearProgList(h));
    ASSERT_TRUE(CvxCfg.AddProgListReg(h, &values[1]));
    ASSERT_TRUE(CvxCfg.CloseProgList(h));
    EXPECT_EQ(ReadFile(file + ".damaged"), text) << "what could not be read is kept aside";
    h = CvxCfg.OpenProgList(file.c_str());
    EXPECT_EQ(CvxCfg.GetProgListState(h), 0);
    EXPECT_EQ(CvxCfg.GetProgListRegCount(h), 1);
    CvxCfg.CloseProgList(h);

    // A discarded list leaves its file alone.
    const std::string written = ReadFile(file);
    h = CvxCfg.OpenProgList(file.c_str());
    ASSERT_TRUE(CvxCfg.ClearProgList(h));
    // Discarding drops the cleared list without writing it. The handle is then gone, so a second
    // discard fails.
    ASSERT_TRUE(CvxCfg.DiscardProgList(h));
    EXPECT_EQ(ReadFile(file), written);
    EXPECT_FALSE(CvxCfg.DiscardProgList(h));

    EXPECT_EQ(CvxCfg.OpenProgList(""), nullptr);
    EXPECT_EQ(CvxCfg.OpenProgList(nullptr), nullptr);
}

// A file marked read-only (by the user or an administrator) is never
// replaced: the write fails and the file keeps its bytes and its mark.
TEST_F(LibraryTest, ProtectedFilesStayAsTheyWere) {
    struct Case {
        const char* file;
        // write performs one kind of save into the given directory and reports whether it
        // succeeded.
        std::function<bool(const std::string& dir)> write;
    };
    const TUpsSrvConfig ups = SampleUpsSrv(9);
    TShutSrvConfig shut;
    ASSERT_TRUE(CvxCfg.GetShutSrvDefConfig(&shut));
    const Case cases[] = {
        {"upssrv.cfg",
         [&](const std::string& d) { return CvxCfg.SetUpsSrvConfig(d.c_str(), &ups, 1) != 0; }},
        {"upsshut.cfg",
         [&](const std::string& d) { return CvxCfg.SetShutSrvConfig(d.c_str(), &shut) != 0; }},
        {"poweroff.qvl",
         [&](const std::string& d) {
             TCvxHandle h = CvxCfg.OpenProgList((d + "poweroff.qvl").c_str());
             const TProgDateTime v = CvxCfg.EncodeProgDateTime(2030, 1, 2, 3, 4, 5);
             // Any failing step ends the chain with false, and a null handle skips the other
             // calls.
             return h && CvxCfg.ClearProgList(h) && CvxCfg.AddProgListReg(h, &v) &&
                    CvxCfg.CloseProgList(h);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = Dir + c.file;
        ASSERT_TRUE(c.write(Dir)) << "a plain file is written";
        const std::string before = ReadFile(path);
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
        EXPECT_FALSE(c.write(Dir));
        EXPECT_EQ(ReadFile(path), before);
        EXPECT_EQ(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_READONLY,
                  DWORD(FILE_ATTRIBUTE_READONLY));
        // The mark is cleared so the write can succeed again and TearDown can delete the file.
        SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
        EXPECT_TRUE(c.write(Dir)) << "writable again once the mark is gone";
    }
}

TEST_F(LibraryTest, ProgDateTimeCells) {
    TProgDateTime v = CvxCfg.EncodeProgDateTime(2028, 2, 29, 23, 59, 58);
    ASSERT_GT(v, 0);
    // 2027 is not a leap year, so 29 February encodes to -1.
    EXPECT_EQ(CvxCfg.EncodeProgDateTime(2027, 2, 29, 0, 0, 0), -1);
    uint32_t cells[6];
    // Cells start as 0xFF bytes and are compared on their low 16 bits only, so the check holds
    // whether the decoder fills 16 or 32 bits of each cell.
    memset(cells, 0xFF, sizeof cells);
    CvxCfg.DecodeProgDateTime(v, &cells[0], &cells[1], &cells[2], &cells[3], &cells[4], &cells[5]);
    const uint32_t expected[6] = {2028, 2, 29, 23, 59, 58};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(cells[i] & 0xFFFF, expected[i]) << i;
    // From 23:59:58 to midnight the next day is 2 seconds, so the value counts seconds across both
    // the day and the month boundary.
    EXPECT_EQ(CvxCfg.EncodeProgDateTime(2028, 3, 1, 0, 0, 0) - v, 2);
}

TEST_F(LibraryTest, EveryLanguageHoldsEveryId) {
    TCvxHandle first = CvxCfg.OpenLang(0);
    ASSERT_NE(first, nullptr);
    // The first language's handle also answers for the whole list, with its count and
    // descriptions.
    const int count = CvxCfg.GetLangCount(first);
    ASSERT_EQ(count, 3);
    const char* descs[] = {"Portugu\xeas (Brasil)", "English", "Espa\xf1ol"};
    for (int lang = 0; lang < count; ++lang) {
        char desc[256];
        ASSERT_TRUE(CvxCfg.GetLangDesc(first, lang, desc, sizeof desc));
        EXPECT_STREQ(desc, descs[lang]);
        TCvxHandle h = CvxCfg.OpenLang(lang);
        ASSERT_NE(h, nullptr);
        for (int id = 600; id <= 1202; ++id) {
            // The checked ids are 600 to 620, 900 to 1037 and 1200 to 1202.
            if ((id > 620 && id < 900) || (id > 1037 && id < 1200)) continue;
            EXPECT_STRNE(CvxCfg.GetLangStr(h, id), "") << "language " << lang << " id " << id;
        }
        CvxCfg.CloseLang(h);
    }
    EXPECT_STREQ(CvxCfg.GetLangStr(first, 900), "Configurador Corvantix");
    // An unknown id gives an empty string, not null.
    EXPECT_STREQ(CvxCfg.GetLangStr(first, 5), "");
    char small[5];
    ASSERT_TRUE(CvxCfg.GetLangDesc(first, 1, small, sizeof small));
    // A five-byte buffer takes four characters and the NUL, and the call still succeeds.
    EXPECT_STREQ(small, "Engl");
    // Indexes past the last language or below zero fail.
    EXPECT_FALSE(CvxCfg.GetLangDesc(first, 3, small, sizeof small));
    EXPECT_FALSE(CvxCfg.GetLangDesc(first, -1, small, sizeof small));
    EXPECT_EQ(CvxCfg.OpenLang(3), nullptr);
    EXPECT_EQ(CvxCfg.OpenLang(-1), nullptr);
    CvxCfg.CloseLang(first);
    // A closed handle reports no languages and only empty strings.
    EXPECT_EQ(CvxCfg.GetLangCount(first), 0);
    EXPECT_STREQ(CvxCfg.GetLangStr(first, 900), "");
}

TEST_F(LibraryTest, InstalledModulesFromTheRegistry) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Quorvel\\Corvantix", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    DWORD old = 0, size = sizeof old, type = 0;
    bool had = RegQueryValueExA(key, "MODULES", nullptr, &type, reinterpret_cast<BYTE*>(&old),
                                &size) == ERROR_SUCCESS;
    DWORD v = MODULE_SHUTDOWN_CLIENT | MODULE_CLIENT;
    RegSetValueExA(key, "MODULES", 0, REG_DWORD, reinterpret_cast<BYTE*>(&v), sizeof v);
    uint16_t flags = 0;
    ASSERT_TRUE(CvxCfg.GetCorvantixInstalledModules(&flags));
    EXPECT_EQ(flags, MODULE_SHUTDOWN_CLIENT | MODULE_CLIENT);
    RegDeleteValueA(key, "MODULES");
    ASSERT_TRUE(CvxCfg.GetCorvantixInstalledModules(&flags));
    // Without the value, every module is reported as installed.
    EXPECT_EQ(flags, MODULE_ALL);
    if (had) RegSetValueExA(key, "MODULES", 0, type, reinterpret_cast<BYTE*>(&old), size);
    RegCloseKey(key);
    // A null output pointer fails.
    EXPECT_FALSE(CvxCfg.GetCorvantixInstalledModules(nullptr));
}

TEST_F(LibraryTest, StartsProgramsWithoutWaiting) {
    const std::string marker = Dir + "started.txt";
    std::string cmd = "cmd.exe /c echo x> \"" + marker + "\"";
    ASSERT_NE(CvxCfg.CreateNewProc(cmd.c_str(), -1), 0);
    // The program runs without being waited for, so the test polls for up to 300 * 100 ms = 30
    // seconds.
    for (int i = 0; i < 300 && !Exists(marker); ++i)
        Sleep(100);
    EXPECT_TRUE(Exists(marker));
    Sleep(200); // let the child close the file before the directory goes
    EXPECT_EQ(CvxCfg.CreateNewProc("", -1), 0);
    // An empty command and a program that does not exist both return 0.
    EXPECT_EQ(CvxCfg.CreateNewProc("no-such-program-here.exe", -1), 0);
}

TEST_F(LibraryTest, SystemQueries) {
    EXPECT_EQ(CvxCfg.GetCvxCfgVersion(), 0x10000);
    int admin = CvxCfg.IsUserAdmin();
    EXPECT_TRUE(admin == 0 || admin == 1);
    char buf[256];
    EXPECT_TRUE(CvxCfg.GetSysLangText(buf, sizeof buf));
    EXPECT_GE(CvxCfg.GetSerialPortCount(), 0);
    EXPECT_EQ(CvxCfg.SrvGetState("no such service"), 0);

    // The three lines mix CRLF, a bare LF and no ending. All three are counted, and a line comes
    // back without its ending.
    WriteFile(Dir + "log.txt", "first\r\nsecond\nthird");
    TCvxHandle log = CvxCfg.OpenLogReader((Dir + "log.txt").c_str());
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(CvxCfg.GetLogLineCount(log), 3);
    ASSERT_TRUE(CvxCfg.GetLogLine(log, 1, buf, sizeof buf));
    EXPECT_STREQ(buf, "second");
    EXPECT_TRUE(CvxCfg.CloseLogReader(log));
    EXPECT_EQ(CvxCfg.OpenLogReader((Dir + "missing.txt").c_str()), nullptr);

    // A model description file of a family nobody uses.
    const std::string model = ExeDir() + "upscfg97.cfg";
    WriteFile(model, "[UPSCFG]\r\nVERSION = 2,0\r\n[MODELO]\r\n1 = Modelo Teste 1200\r\n"
                     "[INIT]\r\nX = Y;0\r\n");
    EXPECT_TRUE(CvxCfg.GetUpsModelName(97, 1, buf, sizeof buf));
    EXPECT_STREQ(buf, "Modelo Teste 1200");
    EXPECT_FALSE(CvxCfg.GetUpsModelName(97, 2, buf, sizeof buf));
    uint32_t caps = 0;
    ASSERT_TRUE(CvxCfg.GetUpsModelCaps(97, &caps));
    EXPECT_EQ(caps, 1u | 2u | 4u);
    bool listed = false;
    for (int i = 0; i < CvxCfg.GetUpsTypeCount(); ++i)
        listed = listed || CvxCfg.GetUpsType(i) == 97;
    EXPECT_TRUE(listed);
    DeleteFileA(model.c_str());
    // Once the file is gone, the family's capabilities cannot be read.
    EXPECT_FALSE(CvxCfg.GetUpsModelCaps(97, &caps));
}

TEST_F(LibraryTest, SuiteOptionsBesideTheRecords) {
    // The exports the service and its clients use; resolved by name as they do.
    typedef int32_t(WINAPI * GetOpt)(int32_t, const char*, const char*, char*, int32_t);
    typedef int32_t(WINAPI * SetOpt)(int32_t, const char*, const char*, const char*);
    // The suite already loaded the library, so its handle is found without loading it again.
    HMODULE lib = GetModuleHandleA("cvxcfg.dll");
    ASSERT_NE(lib, nullptr);
    auto get =
        reinterpret_cast<GetOpt>(reinterpret_cast<void*>(GetProcAddress(lib, "GetSuiteOption")));
    auto set =
        reinterpret_cast<SetOpt>(reinterpret_cast<void*>(GetProcAddress(lib, "SetSuiteOption")));
    ASSERT_TRUE(get && set);
    char buf[128];
    // With no file, LISTENPORT gives its default. The first argument picks the file: 0 for the
    // service's, 1 for the client's, and 2 is refused.
    ASSERT_TRUE(get(0, Dir.c_str(), "LISTENPORT", buf, sizeof buf)) << "default without a file";
    EXPECT_STREQ(buf, "5210");
    EXPECT_FALSE(get(1, Dir.c_str(), "LISTENPORT", buf, sizeof buf)) << "not a client key";
    EXPECT_FALSE(get(2, Dir.c_str(), "LISTENPORT", buf, sizeof buf));
    EXPECT_FALSE(get(0, "", "LISTENPORT", buf, sizeof buf));

    // The record and the options share the file; neither loses the other.
    const TUpsSrvConfig rec = SampleUpsSrv(9);
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig(Dir.c_str(), &rec, 1));
    // The options are set between two record writes, to show that neither kind of write drops the
    // other's keys.
    ASSERT_TRUE(set(0, Dir.c_str(), "LISTENPORT", "6123"));
    ASSERT_TRUE(set(0, Dir.c_str(), "SHAREDKEY", "the shared key"));
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig(Dir.c_str(), &rec, 1));
    TUpsSrvConfig back;
    ASSERT_TRUE(CvxCfg.GetUpsSrvConfig(Dir.c_str(), &back, 1));
    EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec));
    ASSERT_TRUE(get(0, Dir.c_str(), "LISTENPORT", buf, sizeof buf));
    EXPECT_STREQ(buf, "6123");
    ASSERT_TRUE(get(0, Dir.c_str(), "SHAREDKEY", buf, sizeof buf));
    EXPECT_STREQ(buf, "the shared key");
    const std::string text = ReadFile(Dir + "upssrv.cfg");
    // The shared key is kept only in the secrets file, under the system's data protection.
    EXPECT_EQ(text.find("the shared key"), std::string::npos);
    EXPECT_EQ(text.find("SHAREDKEY"), std::string::npos);
    EXPECT_NE(ReadFile(Dir + "upssrv.key").find("SHAREDKEY = DPAPI:"), std::string::npos);
    // A buffer too small for the whole key gives nothing rather than a
    // shorter, different key.
    char small[8] = "xxxxxxx";
    // The buffer is filled with x characters beforehand; the call fails rather than return a
    // truncated key.
    EXPECT_FALSE(get(0, Dir.c_str(), "SHAREDKEY", small, sizeof small));
    // Setting LISTENPORT to 99999 is refused.
    EXPECT_FALSE(set(0, Dir.c_str(), "LISTENPORT", "99999"));
    // The client's file.
    ASSERT_TRUE(set(1, Dir.c_str(), "SHAREDKEY", "k"));
    ASSERT_TRUE(get(1, Dir.c_str(), "SHAREDKEY", buf, sizeof buf));
    EXPECT_STREQ(buf, "k");
}

TEST_F(LibraryTest, SettingsFallbacksNameEachKey) {
    typedef int32_t(WINAPI * GetFallbacks)(int32_t, const char*, char*, int32_t);
    HMODULE lib = GetModuleHandleA("cvxcfg.dll");
    ASSERT_NE(lib, nullptr);
    auto get = reinterpret_cast<GetFallbacks>(
        reinterpret_cast<void*>(GetProcAddress(lib, "GetSettingsFallbacks")));
    ASSERT_TRUE(get);
    // The buffer starts as "x", so the empty results below show that the call wrote them.
    char buf[1024] = "x";
    EXPECT_FALSE(get(0, Dir.c_str(), buf, sizeof buf)) << "no file";
    const TUpsSrvConfig rec = SampleUpsSrv(3);
    ASSERT_TRUE(CvxCfg.SetUpsSrvConfig(Dir.c_str(), &rec, 1));
    ASSERT_TRUE(get(0, Dir.c_str(), buf, sizeof buf));
    EXPECT_STREQ(buf, "");
    // The client's record, with its protected password, reads whole too.
    TShutSrvConfig shut;
    ASSERT_TRUE(CvxCfg.GetShutSrvDefConfig(&shut));
    strcpy(shut.SmtpPassword, "pw");
    ASSERT_TRUE(CvxCfg.SetShutSrvConfig(Dir.c_str(), &shut));
    // With 1, the call reads the shutdown client's record, including its protected password.
    ASSERT_TRUE(get(1, Dir.c_str(), buf, sizeof buf));
    EXPECT_STREQ(buf, "");

    std::string text = ReadFile(Dir + "upssrv.cfg");
    const size_t at = text.find("AUTONOMY_MS = ");
    ASSERT_NE(at, std::string::npos);
    // An unescaped bracket makes the line unreadable, so AUTONOMY_MS is named with its one-based
    // line number.
    text.replace(at, text.find("\r\n", at) - at, "AUTONOMY_MS = [300000]");
    WriteFile(Dir + "upssrv.cfg", text);
    int line = 1;
    for (size_t i = 0; i < at; ++i)
        line += text[i] == '\n';
    ASSERT_TRUE(get(0, Dir.c_str(), buf, sizeof buf));
    EXPECT_EQ(std::string(buf), "AUTONOMY_MS: line " + std::to_string(line) + " cannot be read\n");
    char small[8];
    // A buffer too small for the whole list fails rather than return part of it.
    EXPECT_FALSE(get(0, Dir.c_str(), small, sizeof small)) << "a buffer too small";
}
