// Form: top-level windows
//
// A form is a top-level window that owns its controls. It has a fixed
// border with the system menu alone (no minimise or maximise box), a client
// size, a place on the screen and the font every control inherits. A form
// shown modally runs its own message loop until its ModalResult is set.
//
// Message boxes go through the form's MessageBox, which a test derives to
// answer without a person.
#pragma once

#include "ui/Control.h"

#include <memory>
#include <vector>

namespace ui {

class Button;

class Form : public Control {
public:
    explicit Form(std::string name);
    ~Form() override;
    const char* Kind() const override { return "Form"; }

    enum class Border { Single, Dialog };
    enum class Place { ScreenCenter, DesktopCenter };
    Border BorderStyle = Border::Single;
    Place Position = Place::ScreenCenter;
    bool StayOnTop = false;
    std::string FontName = "MS Sans Serif";
    int FontSize = 8;

    void SetClientSize(int width, int height);
    int ClientWidth() const { return clientW_; }
    int ClientHeight() const { return clientH_; }

    /// Every control the form owns, in creation order.
    const std::vector<std::unique_ptr<Control>>& Components() const { return components_; }
    Control* FindComponent(const std::string& name) const;

    /// Makes a control owned by this form.
    template <class T, class P, class... Args>
    T* Make(P* parent, const std::string& name, Args&&... args) {
        auto c = std::make_unique<T>(this, parent, name, std::forward<Args>(args)...);
        T* raw = c.get();
        components_.push_back(std::move(c));
        return raw;
    }

    /// Creates the native windows of the form and all its controls (hidden).
    void CreateHandle();
    bool HandleAllocated() const { return GetPeer() != nullptr; }
    void DestroyHandle();

    void Show();
    /// Shows the form modally and returns its ModalResult.
    virtual int ShowModal();
    int ModalResultValue() const { return modalResult_; }
    void SetModalResult(int r) { modalResult_ = r; }

    /// Asks OnCloseQuery, then hides the form (and ends the program's loop
    /// when it is the main form).
    void Close();
    bool Closed() const { return closed_; }

    /// Returns a message-box answer (ID_YES, ID_NO, ID_OK).
    virtual int MessageBox(const std::string& text, const std::string& caption, unsigned flags);

    NotifyEvent OnShow;
    std::function<void(Control* Sender, bool& canClose)> OnCloseQuery;

    /// The user's close request (system menu, Alt+F4, Escape).
    void UserClose() { Close(); }
    /// Enter or Escape in the form: presses the enabled default or cancel
    /// button, if there is one.
    void PressDefault(bool cancel);

private:
    std::vector<std::unique_ptr<Control>> components_;
    int clientW_ = 0, clientH_ = 0;
    int modalResult_ = mrNone;
    bool closed_ = false;
    bool modal_ = false;
};

/// The program: title, common-control start-up and the message loop.
class Application {
public:
    /// Loads the common controls; call before any form is made.
    static void Initialize();
    static void SetTitle(const std::string& title);
    static const std::string& Title();
    /// Runs the loop until the main form closes.
    static void Run(Form& mainForm);
    /// Handles whatever input is waiting and returns.
    static void ProcessMessages();
};

} // namespace ui
