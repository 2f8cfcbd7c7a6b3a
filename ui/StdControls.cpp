// StdControls: standard controls
#include "ui/StdControls.h"

#include "ui/Form.h"

#include <algorithm>
#include <cstdlib>

namespace ui {

// Only the button's own Enabled and Visible are checked. A ModalResult other than mrNone is given
// to the owning form before OnClick runs.
void Button::Click() {
    if (!Enabled() || !Visible()) return;
    if (ModalResult != mrNone && Owner()) Owner()->SetModalResult(ModalResult);
    Fire(OnClick, this);
}

// The native window receives the new state before OnClick runs. Setting the same state runs
// nothing.
void CheckBox::SetChecked(bool on) {
    if (on == checked_) return;
    checked_ = on;
    Changed(Prop::Checked);
    Fire(OnClick, this);
}

void RadioButton::SetChecked(bool on) {
    if (on == checked_) return;
    checked_ = on;
    Changed(Prop::Checked);
    // Clearing a radio button runs no handler and leaves its siblings alone.
    if (!on) return;
    // Selecting one clears the others of the same parent.
    if (Parent()) {
        for (Control* c : Parent()->Children()) {
            auto* rb = dynamic_cast<RadioButton*>(c);
            if (rb && rb != this && rb->checked_) {
                // Siblings are cleared directly, so their OnClick does not run.
                rb->checked_ = false;
                rb->Changed(Prop::Checked);
            }
        }
    }
    Fire(OnClick, this);
}

void Edit::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    selStart_ = 0;
    Changed(Prop::Text);
    Fire(OnChange, this);
}

void Edit::SetMaxLength(int n) {
    maxLength_ = n;
    Changed(Prop::MaxLength);
}

void Edit::SetSelStart(int pos) {
    // With text "abc", a pos of 10 becomes 3.
    selStart_ = std::clamp(pos, 0, int(text_.size()));
    Changed(Prop::Selection);
}

// Nothing is announced, because the native control already shows this text. When only the caret
// moved, it is stored without clamping.
void Edit::UserEdited(const std::string& text, int caret) {
    if (text == text_) {
        selStart_ = caret;
        return;
    }
    text_ = text;
    selStart_ = std::clamp(caret, 0, int(text_.size()));
    Fire(OnChange, this);
}

void Edit::Type(char c) {
    // A MaxLength of 0 means no limit; a full edit drops the character.
    if (maxLength_ > 0 && int(text_.size()) >= maxLength_) return;
    std::string t = text_;
    int at = std::clamp(selStart_, 0, int(t.size()));
    t.insert(t.begin() + at, c);
    // With "ac" and the caret at 1, typing 'b' gives "abc" with the caret at 2.
    UserEdited(t, at + 1);
    // The native control shows what the handlers left.
    Changed(Prop::Text);
    Changed(Prop::Selection);
}

void UpDown::SetRange(int min, int max) {
    min_ = min;
    max_ = max;
    position_ = std::clamp(position_, min_, max_);
    Changed(Prop::Range);
}

void UpDown::SetPosition(int pos) {
    position_ = std::clamp(pos, min_, max_);
    Changed(Prop::Position);
    if (Associate) Associate->SetText(std::to_string(position_));
}

void UpDown::Step(int delta) {
    int current = position_;
    // The edit's text is used only when it parses completely as a number, which is then clamped to
    // the range. With range 0..10, "15" and delta 1 give 10 + 1, clamped to 10. Text such as "12a"
    // falls back to the stored position.
    if (Associate && !Associate->Text().empty()) {
        char* end = nullptr;
        long v = std::strtol(Associate->Text().c_str(), &end, 10);
        if (end && *end == 0) current = int(std::clamp<long>(v, min_, max_));
    }
    SetPosition(current + delta);
}

void ComboBox::ClearItems() {
    items_.clear();
    itemIndex_ = -1;
    Changed(Prop::Items);
}

void ComboBox::AddItem(const std::string& item) {
    items_.push_back(item);
    Changed(Prop::Items);
}

void ComboBox::SetItemIndex(int index) {
    // Any index out of range becomes -1, meaning no selection.
    if (index < -1 || index >= int(items_.size())) index = -1;
    itemIndex_ = index;
    Changed(Prop::ItemIndex);
}

void ComboBox::UserSelect(int index) {
    SetItemIndex(index);
    Fire(OnChange, this);
}

} // namespace ui
