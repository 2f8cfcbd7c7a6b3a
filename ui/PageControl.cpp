// PageControl: page control and tab sheets
#include "ui/PageControl.h"

namespace ui {

// The first sheet constructed for a page control becomes its active page; later sheets only join
// the list, whose construction order is also the tab order.
TabSheet::TabSheet(Form* owner, PageControl* pages, std::string name)
    : Control(owner, pages, std::move(name)), pages_(pages) {
    pages_->sheets_.push_back(this);
    if (!pages_->active_) pages_->active_ = this;
}

// Returns before anything is announced when the state does not change; otherwise the page control
// may pick a new active page and rebuild its tabs.
void TabSheet::SetVisible(bool on) {
    if (on == Visible()) return;
    Control::SetVisible(on);
    pages_->SheetVisibilityChanged(this);
}

void PageControl::SetActivePage(TabSheet* sheet) {
    if (sheet == active_) return;
    active_ = sheet;
    Changed(Prop::ActivePage);
}

std::vector<TabSheet*> PageControl::VisibleSheets() const {
    std::vector<TabSheet*> out;
    for (TabSheet* s : sheets_)
        if (s->Visible()) out.push_back(s);
    return out;
}

Rect PageControl::DisplayRect() const {
    // The tab row takes 24 pixels at the top; a 4-pixel frame goes around.
    return Rect{4, 24, Width() - 4, Height() - 4};
}

// visibleIndex counts only visible sheets: with A, hidden B and C, index 1 selects C. An index out
// of range, such as -1, is ignored. OnChange runs even when the chosen sheet was already active.
void PageControl::UserSelect(int visibleIndex) {
    auto vis = VisibleSheets();
    if (visibleIndex < 0 || visibleIndex >= int(vis.size())) return;
    SetActivePage(vis[visibleIndex]);
    Fire(OnChange, this);
}

void PageControl::SheetVisibilityChanged(TabSheet* sheet) {
    // A hidden active sheet hands over to the first visible sheet, or to none. A sheet that
    // becomes visible while nothing is active takes over.
    if (sheet == active_ && !sheet->Visible()) {
        auto vis = VisibleSheets();
        active_ = vis.empty() ? nullptr : vis.front();
    } else if (!active_ && sheet->Visible()) {
        active_ = sheet;
    }
    Changed(Prop::Items);
    Changed(Prop::ActivePage);
}

} // namespace ui
