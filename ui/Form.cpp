// Form: top-level windows, the parts without windows
#include "ui/Form.h"

#include "ui/Dialogs.h"
#include "ui/StdControls.h"

namespace ui {

// The form is its own owner, so Owner() of a form is the form; it stays hidden until Show or
// ShowModal.
Form::Form(std::string name) : Control(this, nullptr, std::move(name)) {
    SetVisible(false);
}

Form::~Form() {
    // Native windows go before the controls they show.
    DestroyHandle();
}

void Form::SetClientSize(int width, int height) {
    clientW_ = width;
    clientH_ = height;
    Changed(Prop::Bounds);
}

Control* Form::FindComponent(const std::string& name) const {
    for (auto& c : components_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

void Form::Close() {
    bool canClose = true;
    if (OnCloseQuery) OnCloseQuery(this, canClose);
    if (!canClose) {
        // A refused close also clears a result already set, so ShowModal's loop does not call
        // Close again straight away for the same result.
        if (modalResult_ != mrNone) modalResult_ = mrNone;
        return;
    }
    // A close with no result set, such as the user's close request, ends as mrCancel.
    if (modalResult_ == mrNone) modalResult_ = mrCancel;
    closed_ = true;
    SetVisible(false);
}

int Form::MessageBox(const std::string& text, const std::string& caption, unsigned flags) {
    return ShowMessageBox(this, text, caption, flags);
}

void Form::PressDefault(bool cancel) {
    for (auto& c : components_) {
        auto* b = dynamic_cast<Button*>(c.get());
        // Only the first matching enabled button in creation order is pressed.
        if (b && (cancel ? b->Cancel : b->Default) && b->Enabled()) {
            b->Click();
            return;
        }
    }
}

} // namespace ui
