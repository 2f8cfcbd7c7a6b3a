// FormFixture: main window under test
//
// The designed main window over the fake library, with a fixed clock and a
// message box that records what it was asked and answers from a queue
// (the default button when the queue is empty).
#pragma once

#include "configurator/forms/uPrincipal.h"
#include "tests/forms/FakeCvxCfg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <memory>

struct Box {
    std::string text, caption;
    unsigned flags;
};

class TestForm : public TfrmPrincipal {
public:
    std::vector<Box> boxes;
    std::deque<int> answers;
    // Queued answers are used first-in first-out. Once the queue is empty, a box whose low four
    // flag bits equal MB_YESNO_ gets ID_NO, and any other box gets ID_OK.
    int MessageBox(const std::string& text, const std::string& caption, unsigned flags) override {
        boxes.push_back({text, caption, flags});
        if (!answers.empty()) {
            int a = answers.front();
            answers.pop_front();
            return a;
        }
        return (flags & 0xF) == ui::MB_YESNO_ ? ui::ID_NO : ui::ID_OK;
    }
    // A script for AskNewSchedule. While it is empty, the override returns false and leaves every
    // argument untouched.
    std::function<bool(bool&, ui::TDateTime&, int&, int&, bool&, ui::TDateTime&, bool&,
                       ui::TDateTime&)>
        ask;
    bool AskNewSchedule(bool& byDate, ui::TDateTime& date, int& weekDay, int& month, bool& powerOn,
                        ui::TDateTime& onTime, bool& powerOff, ui::TDateTime& offTime) override {
        return ask && ask(byDate, date, weekDay, month, powerOn, onTime, powerOff, offTime);
    }
};

class FormTest : public ::testing::Test {
protected:
    // Installs a reset library state and fixes the clock at 2024-03-15 10:00. It fills the UPS and
    // shutdown records the form reads, plus UPS defaults that differ from them.
    void SetUp() override {
        fake = &FakeCvxCfg::Install();
        SetNow(2024, 3, 15, 10, 0, 0);
        TUpsSrvConfig& u = fake->ups;
        std::strcpy(u.ModelName, "Modelo X");
        u.ShutdownUps = 1;
        u.ShutdownTime = 120;
        u.NextDischarge = ProgValue(2024, 5, 1);
        u.DischargeInterval = 120;
        u.Autonomy = 5 * 60000;
        u.LowBatteryTime = 20000;
        u.LowBatteryLevel = 10;
        u.PortKind = 0;
        u.PortNumber = 2;
        u.ChargeCurrent = 0;
        u.MainsSensitivity = 2;
        TShutSrvConfig& s = fake->shut;
        s.Language = 1;
        std::strcpy(s.IPServer, "10.0.0.1");
        std::strcpy(s.HostServer, "server");
        s.TCPPortServer = 4000;
        s.Flags = SHUT_FLAG_SHUTDOWN_OS | SHUT_FLAG_POPUP | SHUT_FLAG_EMAIL;
        s.PopupInterval = 60;
        std::strcpy(s.RunCommandLine, "notepad");
        s.RunCommandDelay = 5;
        s.EmailInterval = 0;
        std::strcpy(s.SmtpServer, "smtp.example.com");
        s.SmtpPort = 25;
        std::strcpy(s.SmtpUser, "user");
        std::strcpy(s.SmtpPassword, "secret");
        // Values such as ShutdownTime 90 against 120, and the model name, let a test tell loaded
        // values from defaults.
        fake->upsDefaults = TUpsSrvConfig{};
        fake->upsDefaults.ShutdownTime = 90;
        fake->upsDefaults.Autonomy = 10 * 60000;
        fake->upsDefaults.DischargeInterval = 30;
        std::strcpy(fake->upsDefaults.ModelName, "DEFAULT");
        fake->upsDefaults.PortKind = 1;
    }
    void TearDown() override {
        // The form is destroyed while the clock still returns now.
        form.reset();
        ui::SetClock(nullptr);
    }
    // The clock reads now through this, so assigning now later moves the clock too.
    void SetNow(int y, int m, int d, int h, int n, int s) {
        now = ui::EncodeDate(y, m, d) + ui::EncodeTime(h, n, s);
        ui::SetClock([this] { return now; });
    }
    // Replaces any earlier form. FormCreate's result is kept in created, and the default arguments
    // are {"1"}.
    TestForm& Start(std::vector<std::string> args = {"1"}) {
        form = std::make_unique<TestForm>();
        created = form->FormCreate(args);
        return *form;
    }
    /// Types a text into an edit, character by character, at its caret.
    static void Type(ui::Edit* e, const std::string& text) {
        for (char c : text)
            e->Type(c);
    }

    FakeCvxCfg* fake = nullptr;
    ui::TDateTime now = 0;
    std::unique_ptr<TestForm> form;
    bool created = false;
};
