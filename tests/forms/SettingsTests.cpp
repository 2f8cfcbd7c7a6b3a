// SettingsTests: settings pages, save and defaults
#include "tests/forms/FormFixture.h"

#include <cstring>

namespace {

// One typing case: the edit to type into, its starting text and caret, the keys typed, and the
// text and caret position the edit's filter must leave.
struct TypingCase {
    const char* edit;
    std::string start; ///< text before typing; the caret at its end...
    int caret;         ///< ...or here
    std::string typed;
    std::string text;
    int selStart;
};

// The cases test each field's filter from both sides. In txtNobreakShutdown, "300" loses its last
// 0 while "254" stays whole. In txtTCPPortServer, "70000" loses its last 0 while "65535" stays. In
// txtCargaBat, "95" keeps only the 9 while "90" is kept. In txtFullDischarge, a lone "0" is
// refused but "10" is kept. Letters, spaces and minus signs are dropped.
TEST_F(FormTest, TypingFilters) {
    const TypingCase cases[] = {
        {"txtAutonomia", "", 0, "1a2", "12", 2},
        {"txtAutonomia", "15", 1, "x", "15", 1},
        {"txtAutonomia", "15", 1, "3", "135", 2},
        {"txtBatBaixa", "", 0, "-9", "9", 1},
        {"txtNobreakShutdown", "", 0, "300", "30", 2},
        {"txtNobreakShutdown", "", 0, "254", "254", 3},
        {"txtCargaBat", "", 0, "95", "9", 1},
        {"txtCargaBat", "", 0, "90", "90", 2},
        {"txtFullDischarge", "", 0, "0", "", 0},
        {"txtFullDischarge", "", 0, "10", "10", 2},
        {"txtTCPPortServer", "", 0, "70000", "7000", 4},
        {"txtTCPPortServer", "", 0, "65535", "65535", 5},
        {"txtIPServer", "", 0, "10.0.a.1", "10.0..1", 7},
        {"txtTCPPortEmail", "", 0, "2x5", "25", 2},
        {"txtPopupInterval", "", 0, "1 2", "12", 2},
    };
    for (const TypingCase& c : cases) {
        // All cases share one test, so the trace names the edit and the typed keys of the case
        // that failed.
        SCOPED_TRACE(std::string(c.edit) + " <- " + c.typed);
        // Each case loads a new form from the fake's stored records, so typing in one case cannot
        // affect the next.
        TestForm& f = Start();
        auto* e = dynamic_cast<ui::Edit*>(f.FindComponent(c.edit));
        ASSERT_NE(e, nullptr);
        e->SetText(c.start);
        // With an empty start the caret goes to 0. Otherwise it goes to c.caret, so {"15", 1, "3"}
        // inserts between 1 and 5, giving "135" with the caret at 2.
        e->SetSelStart(c.start.empty() ? 0 : c.caret);
        Type(e, c.typed);
        EXPECT_EQ(e->Text(), c.text);
        // The caret moves only for accepted characters: typing "x" into "15" at position 1 leaves
        // it at 1.
        EXPECT_EQ(e->SelStart(), c.selStart);
    }
}

// The fixture's records start with OS shutdown ticked. Unticking it clears and disables
// run-command and hibernate along with their controls. Ticking it again brings hibernate back
// ticked, but run-command comes back enabled and unticked.
TEST_F(FormTest, ShutdownOptionsChain) {
    TestForm& f = Start();
    ASSERT_TRUE(f.chkShutdownOS->Checked());
    // Run-command is ticked first, so its command field and delay spinner are seen enabled before
    // the chain turns them off.
    f.chkRunCommand->SetChecked(true);
    EXPECT_TRUE(f.txtRunCommand_Cmd->Enabled());
    EXPECT_TRUE(f.udRunCommand_Delay->Enabled());

    f.chkShutdownOS->Click(); // untick
    EXPECT_FALSE(f.chkRunCommand->Checked());
    EXPECT_FALSE(f.chkRunCommand->Enabled());
    EXPECT_FALSE(f.chkHibernate->Checked());
    EXPECT_FALSE(f.chkHibernate->Enabled());
    EXPECT_FALSE(f.txtRunCommand_Cmd->Enabled());
    EXPECT_FALSE(f.btnRunCommand_FindPath->Enabled());

    f.chkShutdownOS->Click(); // tick again
    EXPECT_TRUE(f.chkHibernate->Checked());
    EXPECT_TRUE(f.chkHibernate->Enabled());
    EXPECT_FALSE(f.chkRunCommand->Checked());
    EXPECT_TRUE(f.chkRunCommand->Enabled());

    // This unticks the UPS shutdown option, which the fixture stores as on. Every control that
    // depends on it must then be disabled.
    f.chkNobreakShutdown->Click();
    // Each control is cast to ui::Control so that one list can hold a check box, an edit, a
    // spinner and a label. Streaming Name() makes a failure say which control stayed enabled.
    for (ui::Control* c : {(ui::Control*)f.chkNobreakStandBy, (ui::Control*)f.txtNobreakShutdown,
                           (ui::Control*)f.udNobreakShutdown, (ui::Control*)f.lblNobreakShutdown2})
        EXPECT_FALSE(c->Enabled()) << c->Name();
}

TEST_F(FormTest, NoticeChains) {
    TestForm& f = Start();
    // Stored popup interval 60: the interval choice is active.
    EXPECT_TRUE(f.rbPopupInterval->Checked());
    EXPECT_TRUE(f.txtPopupInterval->Enabled());
    // Unticking the popup moves the radio choice from interval to shutdown-only and disables the
    // interval and message fields.
    f.chkPopup->Click(); // untick
    EXPECT_TRUE(f.rbPopupShutdown->Checked());
    EXPECT_FALSE(f.rbPopupInterval->Checked());
    EXPECT_FALSE(f.txtPopupInterval->Enabled());
    EXPECT_FALSE(f.txtPopupMessage->Enabled());

    // E-mail with a user name: authentication ticked, user and password on.
    EXPECT_TRUE(f.chkEmail_Autentic->Checked());
    EXPECT_TRUE(f.txtEmail_UserName->Enabled());
    // Unticking authentication disables both the user name and the password.
    f.chkEmail_Autentic->Click();
    EXPECT_FALSE(f.txtEmail_UserName->Enabled());
    EXPECT_FALSE(f.txtEmail_Password->Enabled());
    // Authentication is ticked again first, so the e-mail untick below is seen to disable it from
    // the ticked state.
    f.chkEmail_Autentic->Click();
    f.chkEmail->Click(); // untick e-mail: everything off, authentication too
    EXPECT_FALSE(f.txtEmail_SMTP->Enabled());
    EXPECT_FALSE(f.chkEmail_Autentic->Enabled());
    EXPECT_FALSE(f.txtEmail_UserName->Enabled());
    // Like the popup, the e-mail radio choice falls back to shutdown-only when its option is
    // unticked.
    EXPECT_TRUE(f.rbEmailShutdown->Checked());
    EXPECT_FALSE(f.txtEmailInterval->Enabled());
}

TEST_F(FormTest, ShowDisplaysStoredValues) {
    // Autonomy is stored in milliseconds: 300000 + 30000 = 330000 ms is shown as "5", dropping the
    // half minute. Saving then writes back 5 * 60000 = 300000.
    fake->ups.Autonomy = 5 * 60000 + 30000; // not whole minutes
    fake->ups.MainsSensitivity = 7;         // beyond the list
    fake->ups.PortKind = 0;
    // A stored popup interval of 0 with the popup flag set shows as the shutdown-only choice, with
    // "0" in a disabled interval field.
    fake->shut.PopupInterval = 0;
    // SHUT_FLAG_SHUTDOWN_OS is left out, so the run-command and hibernate bits are set but must
    // not show as ticked.
    fake->shut.Flags = SHUT_FLAG_POPUP | SHUT_FLAG_RUN_COMMAND | SHUT_FLAG_HIBERNATE;
    TestForm& f = Start();
    // With PortKind 0 the caption ends in a bracketed port name. The later Start() calls show
    // PortKind 1 with no bracket, and PortKind 5 with PortNumber in brackets.
    EXPECT_EQ(f.lblInfo->Caption(), "S913  Modelo X    S914  S1201 (COM2)");
    EXPECT_EQ(f.txtAutonomia->Text(), "5");
    EXPECT_EQ(f.cbSensRede->ItemIndex(), -1); // kept what it had
    EXPECT_TRUE(f.rbPopupShutdown->Checked());
    EXPECT_EQ(f.txtPopupInterval->Text(), "0");
    EXPECT_FALSE(f.txtPopupInterval->Enabled());
    // Without the shutdown, run-command and hibernate show unticked.
    EXPECT_FALSE(f.chkRunCommand->Checked());
    EXPECT_FALSE(f.chkHibernate->Checked());

    // Saving collects from the controls. The sensitivity list was left with no item selected, so
    // -1 is written.
    f.btnSalvarClick(nullptr);
    EXPECT_EQ(fake->savedUps.Autonomy, 5u * 60000);
    EXPECT_EQ(fake->savedUps.MainsSensitivity, -1); // nothing selected

    // Start() loads the fake's records again, so changing PortKind before each call changes only
    // the caption.
    fake->ups.PortKind = 1;
    EXPECT_EQ(Start().lblInfo->Caption(), "S913  Modelo X    S914  S1202");
    fake->ups.PortKind = 5;
    fake->ups.PortNumber = 3;
    EXPECT_EQ(Start().lblInfo->Caption(), "S913  Modelo X    S914  S1200 (3)");
}

TEST_F(FormTest, SaveKeepsBytesTheWindowDoesNotInterpret) {
    // A 4-byte pattern goes at each offset, each byte distinct (0xA0 + r + i), so a byte that is
    // lost, shifted or overwritten on save shows up as a mismatch.
    auto* raw = reinterpret_cast<unsigned char*>(&fake->ups);
    for (int r : {0, 47, 120, 132, 144, 164, 200})
        for (int i = 0; i < 4; ++i)
            raw[r + i] = (unsigned char)(0xA0 + r + i);
    // These shutdown-record fields have no control, but they must come through the save unchanged.
    fake->shut.Flags |= SHUT_FLAG_RESERVED;
    std::strcpy(fake->shut.ReservedText, "reserved");
    fake->shut.ReservedNumber = 4242;
    TestForm& f = Start();
    // One real change, so the save goes through the full collect-and-write path.
    f.txtAutonomia->SetText("9");
    f.btnSalvarClick(nullptr);
    // A successful save closes the window. This is an ASSERT because the saved records read below
    // exist only after a successful save.
    ASSERT_TRUE(f.Closed());
    auto* saved = reinterpret_cast<unsigned char*>(&fake->savedUps);
    // Every marked byte of the written UPS record must equal the marked byte as loaded. The
    // failure message gives the byte offset.
    for (int r : {0, 47, 120, 132, 144, 164, 200})
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(saved[r + i], raw[r + i]) << r + i;
    EXPECT_STREQ(fake->savedUps.ModelName, "Modelo X");
    EXPECT_EQ(fake->savedUps.Autonomy, 9u * 60000);
    EXPECT_TRUE(fake->savedShut.Flags & SHUT_FLAG_RESERVED);
    EXPECT_STREQ(fake->savedShut.ReservedText, "reserved");
    EXPECT_EQ(fake->savedShut.ReservedNumber, 4242);
}

TEST_F(FormTest, CollectRules) {
    TestForm& f = Start();
    // The previous value the empty field falls back to is the fixture's 5 minutes.
    f.txtAutonomia->SetText(""); // emptied: the previous value stays
    // The password is typed while authentication is off, and the 20-character user name while it
    // is on. Authentication is then switched off again before collecting.
    f.chkEmail_Autentic->SetChecked(false);
    f.txtEmail_Password->SetText("pw");
    f.chkEmail_Autentic->SetChecked(true);
    f.txtEmail_UserName->SetText(std::string(20, 'u'));
    f.chkEmail_Autentic->SetChecked(false);
    // CollectSettings writes into copies of the loaded records, so the form's own reference
    // records stay as they were.
    TUpsSrvConfig ups = f.UpsSrv;
    TShutSrvSettings shut = f.ShutSrv;
    f.CollectSettings(ups, shut);
    EXPECT_EQ(ups.Autonomy, 5u * 60000);
    // With authentication off, the user name is collected as empty but the password keeps "pw".
    EXPECT_STREQ(shut.SmtpUser, "");
    EXPECT_STREQ(shut.SmtpPassword, "pw");
    // Once authentication is ticked again, all 20 characters of the user name are copied and a NUL
    // terminator sits at index 20.
    f.chkEmail_Autentic->SetChecked(true);
    f.CollectSettings(ups, shut);
    EXPECT_EQ(std::string(shut.SmtpUser), std::string(20, 'u'));
    EXPECT_EQ(shut.SmtpUser[20], 0);
}

TEST_F(FormTest, NextDischargeFromLastOneOrNow) {
    // Date values count seconds, so each day of interval adds 86400.
    const TProgDateTime nowValue = ProgValue(2024, 3, 15, 10, 0, 0);
    struct Case {
        int32_t previousNext;
        uint32_t previousInterval;
        const char* typed;
        long long expected;
    } cases[] = {
        // Already past: now + interval.
        {ProgValue(2024, 1, 1), 120, "120", nowValue + 120LL * 86400},
        // Never set: now + interval.
        {0, 120, "30", nowValue + 30LL * 86400},
        // Last discharge in the future keeps its distance.
        {nowValue + 200 * 86400, 120, "120", nowValue + 200LL * 86400},
        // The longest interval does not wrap the 32-bit value.
        {nowValue, 9999, "9999", 0x7FFFFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The previous schedule is set in the fake before Start(), so the form loads it as its
        // reference.
        fake->ups.NextDischarge = c.previousNext;
        fake->ups.DischargeInterval = c.previousInterval;
        TestForm& f = Start();
        f.txtFullDischarge->SetText(c.typed);
        TUpsSrvConfig ups = f.UpsSrv;
        TShutSrvSettings shut = f.ShutSrv;
        f.CollectSettings(ups, shut);
        EXPECT_EQ(ups.NextDischarge, c.expected);
    }
}

// Only differences in settings that are in effect count. Text is compared case-sensitively, so
// "SERVER" differs from the stored "server". A change to NextDischarge alone does not count.
TEST_F(FormTest, IsModifiedComparesWhatMatters) {
    struct Case {
        const char* what;
        std::function<void(TestForm&)> edit;
        bool modified;
    } cases[] = {
        {"autonomy", [](TestForm& f) { f.txtAutonomia->SetText("6"); }, true},
        {"sensitivity", [](TestForm& f) { f.cbSensRede->UserSelect(3); }, true},
        {"stand-by while shutdown on", [](TestForm& f) { f.chkNobreakStandBy->Click(); }, true},
        {"command text without run-command",
         [](TestForm& f) { f.txtRunCommand_Cmd->SetText("other.exe"); }, false},
        {"command text with run-command",
         [](TestForm& f) {
             // Run-command is ticked first so the command text is in effect. Without it the same
             // text change does not count.
             f.chkRunCommand->SetChecked(true);
             f.txtRunCommand_Cmd->SetText("other.exe");
         },
         true},
        {"popup text while popup on", [](TestForm& f) { f.txtPopupMessage->SetText("hi"); }, true},
        {"server name case", [](TestForm& f) { f.txtHostServer->SetText("SERVER"); }, true},
        {"language", [](TestForm& f) { f.cbShutdownIdioma->UserSelect(2); }, true},
        {"next discharge only", [](TestForm& f) { f.UpsSrv.NextDischarge += 5; }, false},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestForm& f = Start();
        // A freshly loaded form must not be modified, otherwise the expectation after the edit
        // would prove nothing.
        ASSERT_FALSE(f.IsModified());
        c.edit(f);
        EXPECT_EQ(f.IsModified(), c.modified);
    }
}

TEST_F(FormTest, ChangesUnderSwitchedOffOptionsDoNotCount) {
    // With only OS shutdown in the flags, the popup and e-mail options are off. With ShutdownUps
    // at 0, stand-by and the shutdown time are under a switched-off option. None of the four edits
    // below may count.
    fake->shut.Flags = SHUT_FLAG_SHUTDOWN_OS;
    fake->ups.ShutdownUps = 0;
    TestForm& f = Start();
    f.txtEmail_Subject->SetText("s");
    f.txtPopupMessage->SetText("m");
    f.chkNobreakStandBy->Click();
    f.txtNobreakShutdown->SetText("9");
    EXPECT_FALSE(f.IsModified());
}

// Every setting with a control: a change counts while the option it
// belongs to is on, and does not while that option is off.
TEST_F(FormTest, EverySettingCountsWhileItsOptionIsOn) {
    using Setup = std::function<void(FakeCvxCfg&)>;
    // An empty std::function: as on it keeps the base records, and as off it means the case has no
    // off run.
    const Setup none; ///< the stored records as the fixture has them
    const Setup shutdownUpsOff = [](FakeCvxCfg& k) { k.ups.ShutdownUps = 0; };
    const Setup shutdownOSOff = [](FakeCvxCfg& k) { k.shut.Flags &= ~SHUT_FLAG_SHUTDOWN_OS; };
    const Setup runCommandOn = [](FakeCvxCfg& k) { k.shut.Flags |= SHUT_FLAG_RUN_COMMAND; };
    const Setup runCommandOff = [](FakeCvxCfg& k) { k.shut.Flags &= ~SHUT_FLAG_RUN_COMMAND; };
    const Setup popupOff = [](FakeCvxCfg& k) { k.shut.Flags &= ~SHUT_FLAG_POPUP; };
    const Setup emailOff = [](FakeCvxCfg& k) { k.shut.Flags &= ~SHUT_FLAG_EMAIL; };
    struct Case {
        const char* what;
        std::function<void(TestForm&)> edit;
        Setup on, off; ///< stored records with the option on / off (off none: always counts)
    };
    // This builds an edit action from a TestForm member pointer, so each row of the table can name
    // its control directly.
    auto text = [](ui::Edit* TestForm::*e, const char* t) {
        return [e, t](TestForm& f) { (f.*e)->SetText(t); };
    };
    auto click = [](ui::CheckBox* TestForm::*c) { return [c](TestForm& f) { (f.*c)->Click(); }; };
    const Case cases[] = {
        {"shutdown UPS", click(&TestForm::chkNobreakShutdown), none, none},
        {"stand-by", click(&TestForm::chkNobreakStandBy), none, shutdownUpsOff},
        {"shutdown time", text(&TestForm::txtNobreakShutdown, "9"), none, shutdownUpsOff},
        {"autonomy", text(&TestForm::txtAutonomia, "7"), none, none},
        {"low battery time", text(&TestForm::txtBatBaixa, "7"), none, none},
        {"low battery level", text(&TestForm::txtCargaBat, "7"), none, none},
        {"discharge interval", text(&TestForm::txtFullDischarge, "7"), none, none},
        {"sensitivity", [](TestForm& f) { f.cbSensRede->UserSelect(4); }, none, none},
        {"server name", text(&TestForm::txtHostServer, "x"), none, none},
        {"server address", text(&TestForm::txtIPServer, "1.2.3.4"), none, none},
        {"server port", text(&TestForm::txtTCPPortServer, "7"), none, none},
        {"language", [](TestForm& f) { f.cbShutdownIdioma->UserSelect(2); }, none, none},
        {"shutdown OS", click(&TestForm::chkShutdownOS), none, none},
        {"hibernate", click(&TestForm::chkHibernate), none, shutdownOSOff},
        {"run command", click(&TestForm::chkRunCommand), none, shutdownOSOff},
        {"command line", text(&TestForm::txtRunCommand_Cmd, "x.exe"), runCommandOn, runCommandOff},
        {"command delay", text(&TestForm::txtRunCommand_Delay, "9"), runCommandOn, runCommandOff},
        {"popup", click(&TestForm::chkPopup), none, none},
        {"popup interval", text(&TestForm::txtPopupInterval, "9"), none, popupOff},
        {"popup at shutdown only", [](TestForm& f) { f.rbPopupShutdown->SetChecked(true); }, none,
         popupOff},
        {"popup message", text(&TestForm::txtPopupMessage, "m"), none, popupOff},
        {"popup cancel message", text(&TestForm::txtPopupCancelMessage, "m"), none, popupOff},
        {"e-mail", click(&TestForm::chkEmail), none, none},
        {"e-mail interval",
         [](TestForm& f) {
             f.rbEmailInterval->SetChecked(true);
             f.txtEmailInterval->SetText("9");
         },
         none, emailOff},
        {"SMTP server", text(&TestForm::txtEmail_SMTP, "s"), none, emailOff},
        {"SMTP port", text(&TestForm::txtTCPPortEmail, "9"), none, emailOff},
        {"user name", text(&TestForm::txtEmail_UserName, "u"), none, emailOff},
        {"no authentication", click(&TestForm::chkEmail_Autentic), none, emailOff},
        {"password", text(&TestForm::txtEmail_Password, "p"), none, emailOff},
        {"sender", text(&TestForm::txtEmail_From, "a@b"), none, emailOff},
        {"recipients", text(&TestForm::txtEmail_To, "a@b"), none, emailOff},
        {"subject", text(&TestForm::txtEmail_Subject, "s"), none, emailOff},
        {"message", text(&TestForm::txtEmail_Message, "m"), none, emailOff},
        {"cancel subject", text(&TestForm::txtEmail_Subject_Cancel, "s"), none, emailOff},
        {"cancel message", text(&TestForm::txtEmail_Message_Cancel, "m"), none, emailOff},
    };
    // A snapshot of the fixture's records, restored before each run so that setups never add up
    // across cases.
    const FakeCvxCfg base = *fake;
    for (const Case& c : cases) {
        // Each case runs with its option on and then off. The expected IsModified() result is
        // optionOn itself: the change counts only while the option is on.
        for (bool optionOn : {true, false}) {
            const Setup& setup = optionOn ? c.on : c.off;
            // A case with no off setup belongs to an option that is always in effect, so only its
            // on run is made.
            if (!optionOn && !c.off) continue;
            SCOPED_TRACE(std::string(c.what) + (optionOn ? " (option on)" : " (option off)"));
            *fake = base;
            if (setup) setup(*fake);
            TestForm& f = Start();
            ASSERT_FALSE(f.IsModified());
            c.edit(f);
            EXPECT_EQ(f.IsModified(), optionOn);
        }
    }
}

TEST_F(FormTest, SaveWritesInOrderAndCloses) {
    // These client-record values and the bytes past each string's NUL have no control. The saved
    // client record must still carry them, so the save has to write over the loaded record.
    fake->client.Language = 2;
    std::strcpy(fake->client.IPServer, "1.1.1.1");
    fake->client.Reserved48[0] = 0x5A;
    fake->client.IPServer[14] = 'Z'; // past the NUL of the new address
    fake->client.HostServer[19] = 'Y';
    // The config argument "1" selects the settings folders. ResolveSettingsDir("1") gives the same
    // folders, which the expected log lines are built from.
    TestForm& f = Start({"1"});
    f.txtAutonomia->SetText("8");
    f.btnSalvarClick(nullptr);
    EXPECT_TRUE(f.Closed());
    EXPECT_TRUE(f.boxes.empty());
    std::string dir = f.ResolveSettingsDir("1").UpsDir;
    // The expected save order: the off list and then the on list are each opened and closed, then
    // the UPS, shutdown and client records are written.
    std::vector<std::string> expected = {"OpenProgList " + dir + "poweroff.qvl",
                                         "CloseProgList " + dir + "poweroff.qvl",
                                         "OpenProgList " + dir + "poweron.qvl",
                                         "CloseProgList " + dir + "poweron.qvl",
                                         "SetUpsSrvConfig " + dir + " 0",
                                         "SetShutSrvConfig " +
                                             f.ResolveSettingsDir("1").ShutdownDir,
                                         "SetClientConfig"};
    // Loading read the lists first.
    std::vector<std::string> tail(fake->log.end() - long(expected.size()), fake->log.end());
    // Only the log's tail is compared, because the calls made while loading come before it.
    EXPECT_EQ(tail, expected);
    EXPECT_STREQ(fake->savedClient.IPServer, "10.0.0.1");
    EXPECT_STREQ(fake->savedClient.HostServer, "server");
    // The saved client port, address and host come from the form's fields, not from the values set
    // in the fake above.
    EXPECT_EQ(fake->savedClient.TCPPortServer, 4000);
    EXPECT_EQ(fake->savedClient.Language, 2);
    EXPECT_EQ(fake->savedClient.Reserved48[0], 0x5A);
    EXPECT_EQ(fake->savedClient.IPServer[14], 'Z');
    EXPECT_EQ(fake->savedClient.HostServer[19], 'Y');
}

struct SaveCase {
    const char* what;
    uint16_t modules;
    std::vector<std::string> args;
    // scheduleFails makes opening poweroff.qvl fail during the save. upsFails makes
    // SetUpsSrvConfig report failure.
    bool scheduleFails, upsFails;
    std::vector<std::string> writes; ///< Set* calls, in order
    std::string box;                 ///< first line of the failure box
};

// The shutdown-client-only case writes no UPS record. A schedule failure stops before any write,
// and a UPS failure stops right after that write. Three arguments (remote mode) or no client
// module leave out the client write.
TEST_F(FormTest, SaveStepsAndFailures) {
    const SaveCase cases[] = {
        {"only the shutdown client",
         MODULE_SHUTDOWN_CLIENT | MODULE_CLIENT,
         {},
         false,
         false,
         {"SetShutSrvConfig", "SetClientConfig"},
         ""},
        {"schedule fails", MODULE_ALL, {}, true, false, {}, "S1032"},
        {"monitoring settings fail", MODULE_ALL, {}, false, true, {"SetUpsSrvConfig"}, "S1034"},
        {"remote mode",
         MODULE_ALL,
         {"a", "b", "c"},
         false,
         false,
         {"SetUpsSrvConfig", "SetShutSrvConfig"},
         ""},
        {"no client module",
         MODULE_UPS_SERVICE | MODULE_SHUTDOWN_CLIENT,
         {},
         false,
         false,
         {"SetUpsSrvConfig", "SetShutSrvConfig"},
         ""},
    };
    for (const SaveCase& c : cases) {
        SCOPED_TRACE(c.what);
        // SetUp() resets the fixture for each case, since cases change the modules, setUpsOk and
        // the failing lists.
        SetUp();
        fake->modules = c.modules;
        fake->setUpsOk = !c.upsFails;
        TestForm& f = Start(c.args);
        if (c.scheduleFails)
            fake->listOpenFails.insert(f.ResolveSettingsDir(f.ConfigArg).UpsDir + "poweroff.qvl");
        f.txtAutonomia->SetText("8");
        // Both records get a change, so each write the case expects has something to save.
        f.txtPopupMessage->SetText("changed");
        // The log is cleared so that only the calls made by the save are counted.
        fake->log.clear();
        f.btnSalvarClick(nullptr);
        std::vector<std::string> writes;
        bool listTouched = false;
        for (auto& l : fake->log) {
            // A Set call is kept by its name alone, cut at the first space: "SetUpsSrvConfig dir
            // 0" becomes "SetUpsSrvConfig".
            if (l.rfind("Set", 0) == 0) writes.push_back(l.substr(0, l.find(' ')));
            listTouched = listTouched || l.rfind("OpenProgList", 0) == 0;
        }
        EXPECT_EQ(writes, c.writes);
        // The schedule lists are opened during the save only when the UPS service module is
        // present or arguments were given.
        EXPECT_EQ(listTouched, (c.modules & MODULE_UPS_SERVICE) != 0 || !c.args.empty());
        if (c.box.empty()) {
            EXPECT_TRUE(f.boxes.empty());
            EXPECT_TRUE(f.Closed());
        } else {
            ASSERT_EQ(f.boxes.size(), 1u);
            // The box text is the case's own first line followed by "\nS1033". The caption and
            // flags are the same for both failures.
            EXPECT_EQ(f.boxes[0].text, c.box + "\nS1033");
            EXPECT_EQ(f.boxes[0].caption, "S1031");
            EXPECT_EQ(f.boxes[0].flags, unsigned(ui::MB_ICONSTOP_ | ui::MB_SYSTEMMODAL_));
            // On failure the window stays open so that the settings are not lost.
            EXPECT_FALSE(f.Closed());
            // What was to be saved is now the reference: no change left.
            EXPECT_FALSE(f.IsModified());
        }
    }
}

TEST_F(FormTest, DefaultsKeepIdentityAndPort) {
    auto* raw = reinterpret_cast<unsigned char*>(&fake->ups);
    // Bytes 160 to 191 each hold their own offset, and byte 3 is marked. The defaults must leave
    // all of these as loaded.
    for (int i = 160; i < 192; ++i)
        raw[i] = (unsigned char)i;
    raw[3] = 0x33;
    TestForm& f = Start();
    std::string info = f.lblInfo->Caption();
    TUpsSrvConfig before = f.UpsSrv;

    // Answering No to the confirmation box leaves the loaded values ("120") in place, with one box
    // shown.
    f.answers = {ui::ID_NO};
    f.btnPadraoClick(nullptr);
    EXPECT_EQ(f.txtNobreakShutdown->Text(), "120");
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, "S1036");

    // Yes leads to three boxes in all. The defaults (90, 10) appear in the controls, while the
    // caption and the UpsSrv reference record stay byte for byte as loaded.
    f.answers = {ui::ID_YES};
    f.btnPadraoClick(nullptr);
    ASSERT_EQ(f.boxes.size(), 3u);
    EXPECT_EQ(f.boxes[2].text, "S1037");
    EXPECT_EQ(f.boxes[2].flags, unsigned(ui::MB_ICONINFORMATION_ | ui::MB_SYSTEMMODAL_));
    EXPECT_EQ(f.txtNobreakShutdown->Text(), "90");
    EXPECT_EQ(f.txtAutonomia->Text(), "10");
    EXPECT_EQ(f.lblInfo->Caption(), info);
    EXPECT_EQ(std::memcmp(&f.UpsSrv, &before, sizeof before), 0);
    // Defaults that differ from the loaded record make the form modified, so Save is enabled.
    EXPECT_TRUE(f.btnSalvar->Enabled());

    // Cancel and No keeps the window with the defaults shown.
    f.answers = {ui::ID_NO};
    f.btnCancelarClick(nullptr);
    EXPECT_FALSE(f.Closed());
    EXPECT_EQ(f.txtAutonomia->Text(), "10");

    // Save writes them, identity and port bytes as loaded.
    f.btnSalvarClick(nullptr);
    EXPECT_TRUE(f.Closed());
    EXPECT_EQ(fake->savedUps.Autonomy, 10u * 60000);
    EXPECT_EQ(fake->savedUps.ShutdownTime, 90);
    // The first 112 bytes, marked byte 3 included, match the record as loaded. Bytes 156 to 191
    // also match the loaded pattern, while autonomy and shutdown time take the defaults.
    EXPECT_EQ(std::memcmp(&fake->savedUps, &before, 112), 0);
    EXPECT_EQ(std::memcmp(reinterpret_cast<unsigned char*>(&fake->savedUps) + 156, raw + 156, 36),
              0);
}

} // namespace
