// MainWindowTests: main window: start, language, close
#include "configurator/forms/Paths.h"
#include "tests/forms/FormFixture.h"

namespace {

// One command-line start and what the window should show for it; captionEnd is compared only with
// the tail of the caption, since the head is the built-in title in every case.
struct ModeCase {
    std::vector<std::string> args;
    bool remote;
    std::string configArg; ///< "<temp>" = the temporary directory
    std::string captionEnd;
    bool batteryTest;
};

// Built-in captions make the caption tail fixed text. Reading the cases: no arguments or two fall
// back to the temporary directory in local mode; one argument is a UPS number that becomes
// ConfigArg and enables the battery test; three or more switch to remote mode with the first three
// joined by " : " in the caption, a fourth replaces ConfigArg and a fifth is ignored.
TEST_F(FormTest, CommandLineModes) {
    const ModeCase cases[] = {
        {{}, false, "<temp>", "Corvantix", false},
        {{"1"}, false, "1", "Corvantix", true},
        {{"a", "b"}, false, "<temp>", "Corvantix", false},
        {{"a", "b", "c"}, true, "<temp>", " (a : b : c)", false},
        {{"a", "b", "c", "D:\\ups\\", "ignored"}, true, "D:\\ups\\", " (a : b : c)", false},
    };
    for (const ModeCase& c : cases) {
        // The argument counts 0, 1, 2, 3 and 5 differ, so the count alone names the failing case.
        SCOPED_TRACE(c.args.size());
        fake->langOk = false; // built-in caption
        TestForm& f = Start(c.args);
        ASSERT_TRUE(created);
        EXPECT_EQ(f.RemoteMode, c.remote);
        // "<temp>" is resolved at run time because the temporary directory differs from machine to
        // machine.
        EXPECT_EQ(f.ConfigArg, c.configArg == "<temp>" ? TempDirectory() : c.configArg);
        const std::string& cap = f.Caption();
        EXPECT_EQ(cap.substr(cap.size() - c.captionEnd.size()), c.captionEnd) << cap;
        // Among these cases only the single-argument start enables the battery test.
        EXPECT_EQ(f.btnTestarBateria->Enabled(), c.batteryTest);
        // The monitoring server of the shutdown client is edited here.
        EXPECT_TRUE(f.txtHostServer->Enabled());
        EXPECT_TRUE(f.txtIPServer->Enabled());
        EXPECT_TRUE(f.txtTCPPortServer->Enabled());
    }
}

// A UPS number names a subdirectory of the program directory padded to three digits ("1" gives
// "001\\") with flag 0, and the shutdown directory is the program directory itself. "1234" stays
// unpadded. A path ending in a backslash serves as both directories with flag 1.
TEST_F(FormTest, UpsNumberNamesSubdirectoryOfProgram) {
    Start({"1"});
    EXPECT_EQ(fake->getUpsDir, ProgramDirectory() + "001\\");
    EXPECT_EQ(fake->getUpsFlag, 0);
    EXPECT_EQ(fake->getShutDir, ProgramDirectory());
    TSettingsDirs d = form->ResolveSettingsDir("1234");
    EXPECT_EQ(d.UpsDir, ProgramDirectory() + "1234\\");
    d = form->ResolveSettingsDir("C:\\x\\");
    EXPECT_EQ(d.UpsDir, "C:\\x\\");
    EXPECT_EQ(d.ShutdownDir, "C:\\x\\");
    EXPECT_EQ(d.Flag, 1);
}

// callOk is whether the module query succeeds and modules is the bit mask it returns. The last
// three fields are the expected outcome: whether the form is created and which of the two main
// pages are visible.
struct ModuleCase {
    bool callOk;
    uint16_t modules;
    std::vector<std::string> args;
    bool created, supVisible, shutVisible;
};

// Each installed module shows its own page. A client alone started with a UPS number refuses to
// create the window. Remote mode (three arguments) shows both pages even with no modules, and so
// does a failed module query.
TEST_F(FormTest, PagesFollowInstalledModules) {
    const ModuleCase cases[] = {
        {true, MODULE_ALL, {}, true, true, true},
        {true, MODULE_UPS_SERVICE, {}, true, true, false},
        {true, MODULE_SHUTDOWN_CLIENT | MODULE_CLIENT, {}, true, false, true},
        {true, MODULE_CLIENT, {"1"}, false, false, false},
        {true, 0, {"a", "b", "c"}, true, true, true},
        {false, 0, {}, true, true, true},
    };
    for (const ModuleCase& c : cases) {
        SCOPED_TRACE(c.modules);
        fake->modulesOk = c.callOk;
        fake->modules = c.modules;
        TestForm& f = Start(c.args);
        EXPECT_EQ(created, c.created);
        if (!c.created) {
            // The window is refused without showing any message box.
            EXPECT_TRUE(f.boxes.empty());
            continue;
        }
        EXPECT_EQ(f.tabPrincipal_SupSrv->Visible(), c.supVisible);
        EXPECT_EQ(f.tabPrincipal_ShutSrv->Visible(), c.shutVisible);
        // Whichever page is hidden, the active page must be one the user can see.
        EXPECT_TRUE(f.pgcPrincipal->ActivePage()->Visible());
    }
}

// Captions and list items come from the language opened at index 2, not from the built-in text.
// The charge-current list reuses two of the five sensitivity strings (941 and 943).
TEST_F(FormTest, LanguageComesFromClientSettings) {
    fake->client.Language = 2;
    TestForm& f = Start();
    EXPECT_EQ(fake->langIndexAsked, 2);
    EXPECT_EQ(f.Caption(), "S900");
    EXPECT_EQ(f.btnSalvar->Caption(), "S929");
    EXPECT_EQ(f.tabShutdown_Notificacoes_Email->Caption(), "S1001");
    EXPECT_EQ(f.cbSensRede->Items(),
              (std::vector<std::string>{"S940", "S941", "S942", "S943", "S944"}));
    EXPECT_EQ(f.cbICargaBat->Items(), (std::vector<std::string>{"S941", "S943"}));
    // FormDestroy is what closes the language.
    f.FormDestroy();
    EXPECT_TRUE(fake->langClosed);

    // Unreadable client settings: the defaults name the language.
    fake->clientOk = false;
    Start();
    // Index 7 comes from the default client settings.
    EXPECT_EQ(fake->langIndexAsked, 7);
}

// Without a language, the Cancel caption stays "Cancelar" even after a change; with a language it
// switches from S934 to S930.
TEST_F(FormTest, NoLanguageKeepsBuiltInCaptionsAndEmptyLists) {
    fake->langOk = false;
    TestForm& f = Start();
    EXPECT_EQ(f.Caption(), "Configurador Corvantix");
    EXPECT_EQ(f.chkShutdownOS->Caption(), "Realizar Shutdown do Sistema Operacional");
    EXPECT_TRUE(f.cbSensRede->Items().empty());
    EXPECT_EQ(f.btnCancelar->Caption(), "Cancelar");
    f.txtAutonomia->SetText("9");
    EXPECT_TRUE(f.btnSalvar->Enabled());
    EXPECT_EQ(f.btnCancelar->Caption(), "Cancelar");
    // Lists without items keep the stored values.
    f.btnSalvarClick(nullptr);
    // 2 and 1 are the stored values, kept because the lists have no item to read from; the month
    // list is empty too, so ShownMonth is 0.
    EXPECT_EQ(fake->savedUps.MainsSensitivity, 2);
    EXPECT_EQ(fake->savedShut.Language, 1);
    EXPECT_EQ(f.ShownMonth(), 0);
}

// Of four languages, index 1 fails to describe itself and is left out. The others keep their own
// index in their names, so nothing is shifted.
TEST_F(FormTest, LanguageListSkipsFailingDescriptions) {
    fake->langCount = 4;
    fake->langDescFails = 1;
    TestForm& f = Start();
    EXPECT_EQ(f.cbShutdownIdioma->Items(), (std::vector<std::string>{"Lang0", "Lang2", "Lang3"}));
}

// From 30 November 2024 the list runs November 2024 to October 2025. The year turns between items
// 1 and 2, and the current month is selected.
TEST_F(FormTest, MonthListStartsThisMonthAndWrapsTheYear) {
    SetNow(2024, 11, 30, 12, 0, 0);
    TestForm& f = Start();
    const auto& items = f.cbMesAno_Agendamento->Items();
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[0], "S611/2024");
    EXPECT_EQ(items[1], "S612/2024");
    EXPECT_EQ(items[2], "S601/2025");
    EXPECT_EQ(items[11], "S610/2025");
    EXPECT_EQ(f.cbMesAno_Agendamento->ItemIndex(), 0);
}

// A second click undoes the first and disables Save again, so the modified state follows the
// values, not a one-way flag.
TEST_F(FormTest, ModifiedStateDrivesSaveAndCancelCaption) {
    TestForm& f = Start();
    EXPECT_FALSE(f.btnSalvar->Enabled());
    EXPECT_EQ(f.btnCancelar->Caption(), "S934");
    f.chkNobreakShutdown->Click();
    EXPECT_TRUE(f.btnSalvar->Enabled());
    EXPECT_EQ(f.btnCancelar->Caption(), "S930");
    EXPECT_TRUE(f.btnCancelar->Enabled());
    f.chkNobreakShutdown->Click();
    EXPECT_FALSE(f.btnSalvar->Enabled());
}

// With no changes Cancel closes at once without asking. With changes it asks: No keeps the window
// and the typed text, and Yes closes without saving anything.
TEST_F(FormTest, CloseAsksOnlyWithUnsavedChanges) {
    TestForm& f = Start();
    f.btnCancelarClick(nullptr);
    EXPECT_TRUE(f.boxes.empty());
    EXPECT_TRUE(f.Closed());

    TestForm& g = Start();
    // The log is cleared after the start, so the later checks see only what the close question
    // does.
    fake->log.clear();
    g.txtAutonomia->SetText("7");
    g.answers = {ui::ID_NO};
    g.btnCancelarClick(nullptr);
    ASSERT_EQ(g.boxes.size(), 1u);
    EXPECT_EQ(g.boxes[0].text, "S967");
    EXPECT_EQ(g.boxes[0].caption, "S966");
    // A Yes/No warning with the second button, No, as the default, system modal.
    EXPECT_EQ(g.boxes[0].flags, unsigned(ui::MB_YESNO_ | ui::MB_ICONWARNING_ | ui::MB_DEFBUTTON2_ |
                                         ui::MB_SYSTEMMODAL_));
    EXPECT_FALSE(g.Closed());
    EXPECT_EQ(g.txtAutonomia->Text(), "7");
    EXPECT_TRUE(fake->log.empty());

    g.answers = {ui::ID_YES};
    // UserClose goes through the same question as the Cancel button and takes its answer from the
    // same queue.
    g.UserClose();
    EXPECT_TRUE(g.Closed());
    EXPECT_TRUE(fake->log.empty()); // closed without saving
}

// The program path is always quoted; the argument is quoted only when it contains a space.
TEST_F(FormTest, BatteryTestQuotesProgramAndSpacedArgument) {
    TestForm& f = Start({"1"});
    f.btnTestarBateriaClick(nullptr);
    ASSERT_EQ(fake->started.size(), 1u);
    EXPECT_EQ(fake->started[0], "\"" + InstallDirectory() + "cvxbat.exe\" 1");
    f.ConfigArg = "my ups";
    f.btnTestarBateriaClick(nullptr);
    EXPECT_EQ(fake->started[1], "\"" + InstallDirectory() + "cvxbat.exe\" \"my ups\"");
}

// An empty answer stands for the user cancelling (Execute returns false); otherwise the answer
// becomes the chosen FileName.
class ScriptedOpenDialog : public ui::OpenDialog {
public:
    std::string answer;
    bool Execute(ui::Form*) override {
        if (answer.empty()) return false;
        FileName = answer;
        return true;
    }
};

// The picked path is quoted. Quoted, it may reach 255 characters; one more is refused with a stop
// box, and the field keeps its previous text.
TEST_F(FormTest, ProgramPickerQuotesAndRefusesNamesThatDoNotFit) {
    TestForm& f = Start();
    ScriptedOpenDialog dlg;
    f.dlgOpenFile = &dlg;
    dlg.answer = "C:\\Program Files\\tool.exe";
    f.btnRunCommand_FindPathClick(nullptr);
    EXPECT_EQ(f.txtRunCommand_Cmd->Text(), "\"C:\\Program Files\\tool.exe\"");
    EXPECT_EQ(dlg.Title, "Abrir Arquivo");
    EXPECT_TRUE(dlg.FileMustExist && dlg.HideReadOnly && dlg.NoNetworkButton && dlg.EnableSizing);

    // 3 + 246 + 4 = 253 characters; with two quotes, 255.
    std::string fits = "C:\\" + std::string(253 - 3 - 4, 'a') + ".exe"; // 253 + 2 quotes = 255
    dlg.answer = fits;
    f.btnRunCommand_FindPathClick(nullptr);
    EXPECT_EQ(f.txtRunCommand_Cmd->Text(), "\"" + fits + "\"");
    EXPECT_TRUE(f.boxes.empty());

    // 3 + 247 + 4 = 254 characters; with quotes, 256, one over the limit.
    dlg.answer = "C:\\" + std::string(247, 'b') + ".exe"; // 256 quoted
    f.btnRunCommand_FindPathClick(nullptr);
    EXPECT_EQ(f.txtRunCommand_Cmd->Text(), "\"" + fits + "\"");
    ASSERT_EQ(f.boxes.size(), 1u);
    // 0xF0 masks the icon bits of the box flags.
    EXPECT_EQ(f.boxes[0].flags & 0xF0u, unsigned(ui::MB_ICONSTOP_));
    EXPECT_EQ(f.boxes[0].text, "S1038");

    dlg.answer.clear(); // cancelled
    f.btnRunCommand_FindPathClick(nullptr);
    EXPECT_EQ(f.txtRunCommand_Cmd->Text(), "\"" + fits + "\"");
    // dlg is local to the test, so the form must not keep a pointer to it after the test ends.
    f.dlgOpenFile = nullptr;
}

// Selecting charge current 1 asks first. No puts the selection back to 0; Yes keeps 1 and marks
// the form modified. A stored 1 loads without asking.
TEST_F(FormTest, HighChargeCurrentNeedsConfirmation) {
    TestForm& f = Start();
    f.answers = {ui::ID_NO};
    f.cbICargaBat->UserSelect(1);
    ASSERT_EQ(f.boxes.size(), 1u);
    EXPECT_EQ(f.boxes[0].text, "S974\nS975\nS976");
    EXPECT_EQ(f.boxes[0].caption, "S973");
    EXPECT_EQ(f.cbICargaBat->ItemIndex(), 0);
    f.answers = {ui::ID_YES};
    f.cbICargaBat->UserSelect(1);
    EXPECT_EQ(f.cbICargaBat->ItemIndex(), 1);
    EXPECT_TRUE(f.btnSalvar->Enabled());
    // A stored high current shows without asking.
    fake->ups.ChargeCurrent = 1;
    TestForm& g = Start();
    EXPECT_EQ(g.cbICargaBat->ItemIndex(), 1);
    EXPECT_TRUE(g.boxes.empty());
}

} // namespace
