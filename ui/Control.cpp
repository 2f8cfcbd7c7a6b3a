// Control: controls of the desktop layer
#include "ui/Control.h"

namespace ui {

Control::Control(Form* owner, Control* parent, std::string name)
    : owner_(owner), parent_(parent), name_(std::move(name)) {
    // Construction adds the control to its parent's list, so Children() follows creation order;
    // the list holds plain pointers and nothing here removes them.
    if (parent_) parent_->children_.push_back(this);
}

Control::~Control() = default;

void Control::SetText(const std::string& text) {
    if (text == text_) return;
    text_ = text;
    Changed(Prop::Text);
}

void Control::SetEnabled(bool on) {
    if (on == enabled_) return;
    enabled_ = on;
    Changed(Prop::Enabled);
}

void Control::SetVisible(bool on) {
    if (on == visible_) return;
    visible_ = on;
    Changed(Prop::Visible);
}

void Control::SetBounds(int left, int top, int width, int height) {
    // Width and height become right and bottom edges: SetBounds(10, 20, 100, 30) stores Rect{10,
    // 20, 110, 50}; the peer is told even when nothing changed.
    bounds_ = Rect{left, top, left + width, top + height};
    Changed(Prop::Bounds);
}

void Control::SetBold(bool on) {
    bold_ = on;
    Changed(Prop::Font);
}

void Control::SetHint(const std::string& hint) {
    if (hint == hint_) return;
    hint_ = hint;
    Changed(Prop::Hint);
}

} // namespace ui
