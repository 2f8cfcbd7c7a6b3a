// PageControl: page control and tab sheets
//
// A page control shows one of its tab sheets at a time. A tab sheet's
// Visible property is whether its tab is offered at all: a hidden sheet
// leaves the tab row, and the first visible sheet becomes active when the
// active one is hidden.
#pragma once

#include "ui/Control.h"

namespace ui {

class PageControl;

class TabSheet : public Control {
public:
    TabSheet(Form* owner, PageControl* pages, std::string name);
    const char* Kind() const override { return "TabSheet"; }
    PageControl* Pages() const { return pages_; }
    void SetVisible(bool on) override;

private:
    PageControl* pages_;
};

class PageControl : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "PageControl"; }
    const std::vector<TabSheet*>& Sheets() const { return sheets_; }
    TabSheet* ActivePage() const { return active_; }
    void SetActivePage(TabSheet* sheet);
    /// The sheets whose tab shows, in order.
    std::vector<TabSheet*> VisibleSheets() const;
    /// The area the sheets fill, relative to the page control.
    Rect DisplayRect() const;
    NotifyEvent OnChange;
    /// The user's click on the tab at this position among the visible ones.
    void UserSelect(int visibleIndex);

private:
    friend class TabSheet;
    void SheetVisibilityChanged(TabSheet* sheet);
    std::vector<TabSheet*> sheets_;
    TabSheet* active_ = nullptr;
};

} // namespace ui
