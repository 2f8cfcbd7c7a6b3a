// StdControls: standard controls
//
// Labels, bevels, panels, group boxes, images, buttons, check boxes, radio
// buttons, edits, up-down spinners and drop-down lists. Setting a property
// runs the handler the user's action would run where the native control
// does so too: Checked of a check box (OnClick, when it changes), Checked of
// a radio button (OnClick, when it becomes selected; the other radio buttons
// of the same parent are cleared), Text of an edit (OnChange, when it
// changes), Position of an up-down (sets its edit's text). ItemIndex of a
// list runs no handler; only the user's choice runs OnChange.
#pragma once

#include "ui/Control.h"

namespace ui {

class Label : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "Label"; }
    /// The width follows the text (in the form's font); otherwise the text
    /// wraps within the bounds.
    bool AutoSize = true;
};

/// A sunken line or frame that separates groups of controls.
class Bevel : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "Bevel"; }
};

class Panel : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "Panel"; }
};

class GroupBox : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "GroupBox"; }
};

/// A picture drawn by the program: a colour band with its caption.
class Image : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "Image"; }
    Color From = clNavy, To = clWhite;
};

class Button : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "Button"; }
    bool Default = false;     ///< pressed by Enter
    bool Cancel = false;      ///< pressed by Escape
    int ModalResult = mrNone; ///< given to its form when pressed
    NotifyEvent OnClick;
    /// The user's press (or Enter/Escape on its form).
    void Click();
};

class CheckBox : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "CheckBox"; }
    bool Checked() const { return checked_; }
    void SetChecked(bool on);
    NotifyEvent OnClick;
    /// The user's click: toggles and runs OnClick.
    void Click() { SetChecked(!checked_); }
    /// The caption may take more than one line.
    bool WordWrap = false;

private:
    bool checked_ = false;
};

class RadioButton : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "RadioButton"; }
    bool Checked() const { return checked_; }
    void SetChecked(bool on);
    NotifyEvent OnClick;
    void Click() { SetChecked(true); }

private:
    bool checked_ = false;
};

class Edit : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "Edit"; }
    /// Runs OnChange when the text differs; the caret goes to the start.
    void SetText(const std::string& text) override;
    int MaxLength() const { return maxLength_; }
    void SetMaxLength(int n);
    char PasswordChar = 0;
    /// Caret position, in characters from the start.
    int SelStart() const { return selStart_; }
    void SetSelStart(int pos);
    NotifyEvent OnChange;

    /// What the native control reports after the user edited it.
    void UserEdited(const std::string& text, int caret);
    /// Types one character at the caret, as the user's key would.
    void Type(char c);

private:
    int maxLength_ = 0;
    int selStart_ = 0;
};

class UpDown : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "UpDown"; }
    Edit* Associate = nullptr; ///< the edit it steps; placed beside it
    int Min() const { return min_; }
    int Max() const { return max_; }
    void SetRange(int min, int max);
    int Position() const { return position_; }
    /// Clamps to the range and shows the number in the associated edit.
    void SetPosition(int pos);
    /// The user's arrow click: steps from the edit's current number.
    void Step(int delta);

private:
    int min_ = 0, max_ = 100, position_ = 0;
};

/// A drop-down list (no typing).
class ComboBox : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "ComboBox"; }
    const std::vector<std::string>& Items() const { return items_; }
    void ClearItems();
    void AddItem(const std::string& item);
    int ItemIndex() const { return itemIndex_; }
    void SetItemIndex(int index); ///< -1 or a valid index
    NotifyEvent OnChange;
    /// The user's choice: selects and runs OnChange.
    void UserSelect(int index);

private:
    std::vector<std::string> items_;
    int itemIndex_ = -1;
};

} // namespace ui
