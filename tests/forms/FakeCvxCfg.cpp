// FakeCvxCfg: cvxcfg.dll stand-in
#include "tests/forms/FakeCvxCfg.h"

#include "ui/DateTime.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Points at Install's static instance. Every function reaches it through S(), so calling any of
// them before Install dereferences null.
FakeCvxCfg* state = nullptr;
FakeCvxCfg& S() {
    return *state;
}
// Keeps the strings GetLangStr hands out alive. Each id has its own map node, and map nodes do not
// move, so a returned pointer survives calls for other ids.
std::map<std::string, std::string> langTexts;
// Count, read, clear and add all ignore their handle and act on lists[openFile], the list named by
// the last successful open.
std::string openFile; // one list open at a time in the window's code

// Records the index asked for. When langOk is false it returns null.
TCvxHandle CVXCFG_CALL OpenLang(int32_t index) {
    S().langIndexAsked = index;
    return S().langOk ? reinterpret_cast<TCvxHandle>(0x10) : nullptr;
}
void CVXCFG_CALL CloseLang(TCvxHandle) {
    S().langClosed = true;
}
const char* CVXCFG_CALL GetLangStr(TCvxHandle, int32_t id) {
    std::string& t = langTexts[std::to_string(id)];
    t = "S" + std::to_string(id);
    return t.c_str();
}
int32_t CVXCFG_CALL GetLangCount(TCvxHandle) {
    return S().langCount;
}
// The index equal to langDescFails returns 0 and writes nothing. The default of -1 makes no index
// fail.
int32_t CVXCFG_CALL GetLangDesc(TCvxHandle, int32_t index, char* buffer, int32_t size) {
    if (index == S().langDescFails) return 0;
    std::snprintf(buffer, size_t(size), "Lang%d", index);
    return 1;
}
// The directory and flag are recorded even when the call then fails. A failure leaves rec
// untouched.
int32_t CVXCFG_CALL GetUpsSrvConfig(const char* dir, TUpsSrvConfig* rec, int32_t flag) {
    S().getUpsDir = dir;
    S().getUpsFlag = flag;
    if (!S().upsOk) return 0;
    *rec = S().ups;
    return 1;
}
// Appends to the log in call order and keeps the record. It returns setUpsOk as the result, so
// true gives 1.
int32_t CVXCFG_CALL SetUpsSrvConfig(const char* dir, const TUpsSrvConfig* rec, int32_t flag) {
    S().log.push_back("SetUpsSrvConfig " + std::string(dir) + " " + std::to_string(flag));
    S().savedUps = *rec;
    return S().setUpsOk;
}
int32_t CVXCFG_CALL GetUpsSrvDefConfig(TUpsSrvConfig* rec) {
    *rec = S().upsDefaults;
    return 1;
}
int32_t CVXCFG_CALL GetShutSrvConfig(const char* dir, TShutSrvConfig* rec) {
    S().getShutDir = dir;
    if (!S().shutOk) return 0;
    *rec = S().shut;
    return 1;
}
int32_t CVXCFG_CALL SetShutSrvConfig(const char* dir, const TShutSrvConfig* rec) {
    S().log.push_back("SetShutSrvConfig " + std::string(dir));
    S().savedShut = *rec;
    return S().setShutOk;
}
int32_t CVXCFG_CALL GetShutSrvDefConfig(TShutSrvConfig* rec) {
    *rec = S().shutDefaults;
    return 1;
}
int32_t CVXCFG_CALL GetClientConfig(TClientConfig* rec) {
    if (!S().clientOk) return 0;
    *rec = S().client;
    return 1;
}
int32_t CVXCFG_CALL SetClientConfig(const TClientConfig* rec) {
    S().log.push_back("SetClientConfig");
    S().savedClient = *rec;
    return S().setClientOk;
}
// The defaults are a zeroed record with Language set to 7.
int32_t CVXCFG_CALL GetClientDefConfig(TClientConfig* rec) {
    *rec = TClientConfig{};
    rec->Language = 7;
    return 1;
}
// The flags are written even when modulesOk makes the call report failure.
int32_t CVXCFG_CALL GetCorvantixInstalledModules(uint16_t* flags) {
    *flags = S().modules;
    return S().modulesOk;
}
// Logs before the failure check, so failed opens appear in the log too. A failed open leaves
// openFile unchanged.
TCvxHandle CVXCFG_CALL OpenProgList(const char* file) {
    S().log.push_back("OpenProgList " + std::string(file));
    if (S().listOpenFails.count(file)) return nullptr;
    openFile = file;
    return reinterpret_cast<TCvxHandle>(0x20);
}
int32_t CVXCFG_CALL GetProgListRegCount(TCvxHandle) {
    return int32_t(S().lists[openFile].size());
}
// An index outside 0..size-1 returns 0 and leaves v untouched.
int32_t CVXCFG_CALL GetProgListRegByIndex(TCvxHandle, int32_t i, TProgDateTime* v) {
    auto& l = S().lists[openFile];
    if (i < 0 || size_t(i) >= l.size()) return 0;
    *v = l[size_t(i)];
    return 1;
}
int32_t CVXCFG_CALL ClearProgList(TCvxHandle) {
    S().lists[openFile].clear();
    return 1;
}
int32_t CVXCFG_CALL AddProgListReg(TCvxHandle, const TProgDateTime* v) {
    if (S().listAddFails) return 0;
    S().lists[openFile].push_back(*v);
    return 1;
}
// Logs the current list's name but keeps openFile, so later calls still act on that list.
int32_t CVXCFG_CALL CloseProgList(TCvxHandle) {
    S().log.push_back("CloseProgList " + openFile);
    return 1;
}
int32_t CVXCFG_CALL GetProgListState(TCvxHandle) {
    return 1;
}
TProgDateTime CVXCFG_CALL EncodeProgDateTime(int32_t y, int32_t m, int32_t d, int32_t h, int32_t n,
                                             int32_t s) {
    return ProgValue(y, m, d, h, n, s);
}
void CVXCFG_CALL DecodeProgDateTime(TProgDateTime v, uint32_t* y, uint32_t* m, uint32_t* d,
                                    uint32_t* h, uint32_t* n, uint32_t* s) {
    // Floor sends negative values to the day before. For example, 2·86400 + 3661 decodes as
    // 1970-01-03 01:01:01.
    double days = std::floor(v / 86400.0);
    int yy, mm, dd;
    ui::DecodeDate(days + ui::EncodeDate(1970, 1, 1), yy, mm, dd);
    long rest = long(v - days * 86400);
    // High halves carry garbage: the window uses the low 16 bits only.
    *y = 0xABCD0000u | uint32_t(yy);
    *m = 0xABCD0000u | uint32_t(mm);
    *d = 0xABCD0000u | uint32_t(dd);
    *h = 0xABCD0000u | uint32_t(rest / 3600);
    *n = 0xABCD0000u | uint32_t(rest / 60 % 60);
    *s = 0xABCD0000u | uint32_t(rest % 60);
}
int32_t CVXCFG_CALL CreateNewProc(const char* cmd, int32_t) {
    S().started.push_back(cmd);
    return 1;
}

} // namespace

// Takes the day difference of the two date serials, rounded to a whole number to drop floating
// error, then adds the time. For example, 1970-01-02 00:00:05 gives 86405.
TProgDateTime ProgValue(int y, int m, int d, int h, int n, int s) {
    double days = ui::EncodeDate(y, m, d) - ui::EncodeDate(1970, 1, 1);
    return TProgDateTime(std::llround(days) * 86400 + h * 3600 + n * 60 + s);
}

FakeCvxCfg& FakeCvxCfg::Get() {
    return *state;
}

FakeCvxCfg& FakeCvxCfg::Install() {
    static FakeCvxCfg instance;
    // Assigning a fresh value resets every field, so each test starts from the defaults.
    instance = FakeCvxCfg{};
    state = &instance;
    // Zeroing the table first leaves any entry not set below empty.
    CvxCfg = TCvxCfgApi{};
    CvxCfg.OpenLang = OpenLang;
    CvxCfg.CloseLang = CloseLang;
    CvxCfg.GetLangStr = GetLangStr;
    CvxCfg.GetLangCount = GetLangCount;
    CvxCfg.GetLangDesc = GetLangDesc;
    CvxCfg.GetUpsSrvConfig = GetUpsSrvConfig;
    CvxCfg.SetUpsSrvConfig = SetUpsSrvConfig;
    CvxCfg.GetUpsSrvDefConfig = GetUpsSrvDefConfig;
    CvxCfg.GetShutSrvConfig = GetShutSrvConfig;
    CvxCfg.SetShutSrvConfig = SetShutSrvConfig;
    CvxCfg.GetShutSrvDefConfig = GetShutSrvDefConfig;
    CvxCfg.GetClientConfig = GetClientConfig;
    CvxCfg.SetClientConfig = SetClientConfig;
    CvxCfg.GetClientDefConfig = GetClientDefConfig;
    CvxCfg.GetCorvantixInstalledModules = GetCorvantixInstalledModules;
    CvxCfg.OpenProgList = OpenProgList;
    CvxCfg.GetProgListRegCount = GetProgListRegCount;
    CvxCfg.GetProgListRegByIndex = GetProgListRegByIndex;
    CvxCfg.ClearProgList = ClearProgList;
    CvxCfg.AddProgListReg = AddProgListReg;
    CvxCfg.CloseProgList = CloseProgList;
    CvxCfg.GetProgListState = GetProgListState;
    CvxCfg.EncodeProgDateTime = EncodeProgDateTime;
    CvxCfg.DecodeProgDateTime = DecodeProgDateTime;
    CvxCfg.CreateNewProc = CreateNewProc;
    return instance;
}
