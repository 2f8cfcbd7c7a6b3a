// The configurator's view of the records: the unpacked shutdown record and
// its packing, and the installed-module booleans.
#include "configurator/library/InstalledModules.h"
#include "configurator/library/ShutSrvSettings.h"
#include "cvxcfg/core/FactoryDefaults.h"

#include <gtest/gtest.h>

#include <cstring>

// For every flag combination from zero to SHUT_FLAG_ALL, unpacking then packing must give the
// record back byte for byte, reserved text and number included.
TEST(ShutSrvSettings, PackingGivesBackWhatWasUnpacked) {
    for (unsigned flags = 0; flags <= SHUT_FLAG_ALL; ++flags) {
        TShutSrvConfig rec = cvxcfg::DefaultShutSrv();
        rec.Flags = uint8_t(flags);
        strcpy(rec.ReservedText, "kept as read");
        rec.ReservedNumber = 42;
        // memcmp compares the whole record, so the bytes after the 20 characters must already be
        // zero for the round trip to match.
        memset(rec.SmtpUser, 0, sizeof rec.SmtpUser);
        memset(rec.SmtpUser, 'u', 20); // fills the field exactly
        TShutSrvConfig back = PackShutSrv(UnpackShutSrv(rec));
        EXPECT_EQ(0, memcmp(&rec, &back, sizeof rec)) << "flags " << flags;
    }
    // Booleans map onto bits: with only the reserved option and hibernate turned on, Flags must
    // hold exactly those two bits.
    TShutSrvSettings s = UnpackShutSrv(cvxcfg::DefaultShutSrv());
    s.ReservedOption = true;
    s.Hibernate = true;
    s.ShutdownOS = false;
    s.Popup = false;
    EXPECT_EQ(PackShutSrv(s).Flags, SHUT_FLAG_RESERVED | SHUT_FLAG_HIBERNATE);
}

// A record with no terminators and spare bits set must still pack into terminated texts, zeroed
// alignment bytes and known flags.
TEST(ShutSrvSettings, PackedRecordIsAlwaysWellFormed) {
    TShutSrvConfig rec;
    memset(&rec, 0x41, sizeof rec); // no NUL anywhere, spare bits set
    TShutSrvSettings s = UnpackShutSrv(rec);
    // Unpacking cuts an unterminated text to its field size minus one, leaving room for the NUL.
    EXPECT_EQ(strlen(s.HostServer), sizeof s.HostServer - 1);
    EXPECT_TRUE(s.ShutdownOS); // 0x41: bits 0 and 6
    // The reserved option reads false here, so packing keeps only the shutdown bit out of 0x41.
    EXPECT_FALSE(s.ReservedOption);
    TShutSrvConfig back = PackShutSrv(s);
    EXPECT_EQ(back.Flags, SHUT_FLAG_SHUTDOWN_OS);
    EXPECT_EQ(back.HostServer[20], '\0');
    EXPECT_EQ(back.EmailMessageCancel[255], '\0');
    for (uint8_t b : back.Align41)
        EXPECT_EQ(b, 0);
    for (uint8_t b : back.Align1825)
        EXPECT_EQ(b, 0);
    // Every field comes through: numbers whole, texts up to their last byte.
    for (int32_t v : {back.Language, back.TCPPortServer, back.ReservedNumber, back.PopupInterval,
                      back.RunCommandDelay, back.EmailInterval, back.SmtpPort})
        EXPECT_EQ(v, 0x41414141);
    // Checks that a text fills its field up to the last byte; for example, a 21-byte field holds
    // 20 characters and then the NUL.
    auto full = [](const auto& text) { return strnlen(text, sizeof text) == sizeof text - 1; };
    EXPECT_TRUE(full(back.IPServer) && full(back.HostServer) && full(back.ReservedText) &&
                full(back.PopupMessage) && full(back.PopupCancelMessage) &&
                full(back.RunCommandLine) && full(back.SmtpServer) && full(back.SmtpUser) &&
                full(back.SmtpPassword) && full(back.EmailFrom) && full(back.EmailSubject) &&
                full(back.EmailTo) && full(back.EmailMessage) && full(back.EmailSubjectCancel) &&
                full(back.EmailMessageCancel));
}

// With the first argument false, every module reads as installed whatever the word; with true,
// each bit of the word turns one module on.
TEST(InstalledModules, DecodedFromTheWord) {
    TInstalledModules all = DecodeInstalledModules(false, 0);
    EXPECT_TRUE(all.UpsService && all.ShutdownClient && all.Client && all.Extra1 && all.Extra2);
    TInstalledModules m = DecodeInstalledModules(true, MODULE_SHUTDOWN_CLIENT | MODULE_EXTRA2);
    EXPECT_FALSE(m.UpsService);
    EXPECT_TRUE(m.ShutdownClient);
    EXPECT_FALSE(m.Client);
    EXPECT_FALSE(m.Extra1);
    EXPECT_TRUE(m.Extra2);
    // 0xFFE0 sets only bits five and up, so none of these three modules turns on.
    TInstalledModules none = DecodeInstalledModules(true, 0xFFE0);
    EXPECT_FALSE(none.UpsService || none.ShutdownClient || none.Client);
}
