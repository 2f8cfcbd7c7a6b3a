// Control: controls of the desktop layer
//
// The base of every window element of the configurator. A control keeps its
// properties (text, tag, bounds, enabled, visible, font, hint) in plain
// members, so the window logic reads and writes them whether or not a native
// window exists; once the form has created its windows, a Peer mirrors every
// change to the native control and reports the user's input back through the
// control's own operations (which run the event handlers).
//
// Ownership: a Form owns all its controls, in creation order; every control
// also knows its visual parent (form, group box, panel or tab sheet).
#pragma once

#include "ui/Types.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ui {

class Control;
class Form;

/// An event handler; the argument is the control that raised it.
using NotifyEvent = std::function<void(Control* Sender)>;

/// What changed on a control, so its native peer refreshes just that.
enum class Prop {
    Text,
    Enabled,
    Visible,
    Bounds,
    Font,
    Hint,
    Checked,
    Items,
    ItemIndex,
    Position,
    Range,
    Selection,
    MaxLength,
    DateTime,
    Repaint,
    ActivePage,
    ShowHintNow
};

/// The native side of a control; made by the form when it creates windows.
class Peer {
public:
    virtual ~Peer() = default;
    virtual void Update(Prop what) = 0;
    virtual void* Handle() const = 0;
};

class Control {
public:
    Control(Form* owner, Control* parent, std::string name);
    virtual ~Control();
    Control(const Control&) = delete;
    Control& operator=(const Control&) = delete;

    const std::string& Name() const { return name_; }
    Control* Parent() const { return parent_; }
    Form* Owner() const { return owner_; }

    /// The number of the control's language string; 0 = none.
    int Tag = 0;

    /// Caption or text (one property for both, as windows have one text).
    const std::string& Text() const { return text_; }
    virtual void SetText(const std::string& text);
    void SetCaption(const std::string& text) { SetText(text); }
    const std::string& Caption() const { return text_; }

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool on);
    bool Visible() const { return visible_; }
    virtual void SetVisible(bool on);

    Rect Bounds() const { return bounds_; }
    void SetBounds(int left, int top, int width, int height);
    int Left() const { return bounds_.Left; }
    int Top() const { return bounds_.Top; }
    int Width() const { return bounds_.Width(); }
    int Height() const { return bounds_.Height(); }

    bool Bold() const { return bold_; }
    void SetBold(bool on);

    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint);
    bool ShowHint = false;

    /// Children in creation order (visual containment).
    const std::vector<Control*>& Children() const { return children_; }

    /// The kind of native control that shows it ("Edit", "Button", ...).
    virtual const char* Kind() const = 0;

    Peer* GetPeer() const { return peer_.get(); }
    void AttachPeer(std::unique_ptr<Peer> peer) { peer_ = std::move(peer); }
    void DetachPeer() { peer_.reset(); }

protected:
    void Changed(Prop what) {
        if (peer_) peer_->Update(what);
    }
    static void Fire(const NotifyEvent& e, Control* sender) {
        if (e) e(sender);
    }

    std::string text_;

private:
    Form* owner_;
    Control* parent_;
    std::string name_;
    bool enabled_ = true;
    bool visible_ = true;
    bool bold_ = false;
    std::string hint_;
    Rect bounds_;
    std::vector<Control*> children_;
    std::unique_ptr<Peer> peer_;
};

} // namespace ui
