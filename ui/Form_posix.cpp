// Form_posix: forms without a window system
//
// Outside Windows the controls exist as plain objects: forms have no native
// window, message boxes give the default answer, the open-file dialog is
// cancelled. The window logic runs and is tested the same way.
#include "ui/DateTime.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"

#include <ctime>

namespace ui {

namespace {
std::string& TitleText() {
    static std::string t;
    return t;
}
} // namespace

void Form::CreateHandle() {}
void Form::DestroyHandle() {
    DetachPeer();
}

void Form::Show() {
    closed_ = false;
    Fire(OnShow, this);
    SetVisible(true);
}

int Form::ShowModal() {
    modalResult_ = mrNone;
    closed_ = false;
    modal_ = true;
    Fire(OnShow, this);
    modal_ = false;
    return modalResult_ == mrNone ? mrCancel : modalResult_;
}

void Application::Initialize() {}
void Application::SetTitle(const std::string& title) {
    TitleText() = title;
}
const std::string& Application::Title() {
    return TitleText();
}
void Application::Run(Form&) {}
void Application::ProcessMessages() {}

int ShowMessageBox(Form*, const std::string&, const std::string&, unsigned flags) {
    return (flags & 0xF) == MB_YESNO_ ? ID_NO : ID_OK;
}

bool OpenDialog::Execute(Form*) {
    return false;
}

TDateTime SystemNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    return EncodeDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           EncodeTime(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

} // namespace ui
