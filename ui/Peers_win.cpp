// Peers_win: native windows of the controls
//
// One peer class per kind of native control. A peer pushes property changes
// to its window and turns the window's notifications into the control's
// user operations (Click, UserEdited, UserSelect...), which run the handlers.
// Group boxes and page controls are not containers here: their children
// live in the nearest form, panel or tab sheet, placed by offset, so every
// notification reaches a window procedure of this layer.
#include "ui/NativeWindows_win.h"

#include "ui/DateTimePicker.h"
#include "ui/Form.h"
#include "ui/PageControl.h"
#include "ui/StdControls.h"
#include "ui/StringGrid.h"

#include <commctrl.h>

#include <cstring>

namespace ui {

namespace {

// Only these kinds own a native window that holds children; the children of any other control are
// created in the window of its nearest such ancestor.
bool IsContainer(const Control& c) {
    return dynamic_cast<const Form*>(&c) || dynamic_cast<const Panel*>(&c) ||
           dynamic_cast<const TabSheet*>(&c);
}

// The buffer is one byte longer than the length, to hold the terminator, and is then cut back to
// that length. An empty text gives n = 0 and an empty string.
std::string WindowText(HWND h) {
    int n = GetWindowTextLengthA(h);
    std::string s(size_t(n) + 1, '\0');
    GetWindowTextA(h, &s[0], n + 1);
    s.resize(size_t(n));
    return s;
}

// While updating is set, OnCommand and OnNotify ignore notifications that the window sends during
// the call, such as an edit's EN_CHANGE, so they are not reported as the user's input.
void SetTextQuietly(HWND h, const std::string& t, bool& updating) {
    updating = true;
    SetWindowTextA(h, t.c_str());
    updating = false;
}

// Fills the date, time and weekday fields from the decoded parts; milliseconds stay zero.
SYSTEMTIME ToSystemTime(TDateTime v) {
    SYSTEMTIME st{};
    int y, m, d, hh, nn, ss;
    DecodeDate(v, y, m, d);
    DecodeTime(v, hh, nn, ss);
    st.wYear = WORD(y);
    st.wMonth = WORD(m);
    st.wDay = WORD(d);
    st.wHour = WORD(hh);
    st.wMinute = WORD(nn);
    st.wSecond = WORD(ss);
    st.wDayOfWeek = WORD(WeekDay(v));
    return st;
}

// Milliseconds of the native time are dropped.
TDateTime FromSystemTime(const SYSTEMTIME& st) {
    return EncodeDate(st.wYear, st.wMonth, st.wDay) + EncodeTime(st.wHour, st.wMinute, st.wSecond);
}

// --- Peers ----------------------------------------------------------------

class StaticPeer : public WinPeer {
public:
    using WinPeer::WinPeer;

protected:
    // For an auto-sized label, measures the text in the font the window holds and resizes it to
    // that width plus one pixel. The position and height come from NativeRect. The old object is
    // selected back before the DC is released.
    void UpdateKind(Prop what) override {
        auto* l = dynamic_cast<Label*>(&control_);
        if (l && l->AutoSize && (what == Prop::Text || what == Prop::Font)) {
            HDC dc = GetDC(hwnd_);
            HGDIOBJ old = SelectObject(dc, (HFONT)SendMessageA(hwnd_, WM_GETFONT, 0, 0));
            SIZE sz{};
            const std::string& t = control_.Text();
            GetTextExtentPoint32A(dc, t.c_str(), int(t.size()), &sz);
            SelectObject(dc, old);
            ReleaseDC(hwnd_, dc);
            RECT r = NativeRect(control_);
            SetWindowPos(hwnd_, nullptr, r.left, r.top, sz.cx + 1, r.bottom - r.top,
                         SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }
};

class ButtonPeer : public WinPeer {
public:
    using WinPeer::WinPeer;
    // BS_CHECKBOX and BS_RADIOBUTTON are not the automatic styles, so the window does not toggle
    // itself. The control's Click decides the state, and the state comes back through
    // UpdateKind(Prop::Checked).
    void OnCommand(WORD code) override {
        if (code != BN_CLICKED) return;
        if (auto* b = dynamic_cast<Button*>(&control_))
            b->Click();
        else if (auto* cb = dynamic_cast<CheckBox*>(&control_))
            cb->Click();
        else if (auto* rb = dynamic_cast<RadioButton*>(&control_))
            rb->Click();
    }

protected:
    // For a push button, on stays false.
    void UpdateKind(Prop what) override {
        if (what != Prop::Checked) return;
        bool on = false;
        if (auto* cb = dynamic_cast<CheckBox*>(&control_))
            on = cb->Checked();
        else if (auto* rb = dynamic_cast<RadioButton*>(&control_))
            on = rb->Checked();
        SendMessageA(hwnd_, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
    }
};

class EditPeer : public WinPeer {
public:
    using WinPeer::WinPeer;
    // EM_GETSEL reports the end of the selection, which is used as the caret. After typing "ab"
    // into an empty edit, end is 2.
    void OnCommand(WORD code) override {
        if (code != EN_CHANGE || updating_) return;
        DWORD start = 0, end = 0;
        SendMessageA(hwnd_, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
        static_cast<Edit&>(control_).UserEdited(WindowText(hwnd_), int(end));
    }

protected:
    // The selection collapses to a caret at SelStart. A MaxLength of 0 makes EM_LIMITTEXT use the
    // control's default limit.
    void UpdateKind(Prop what) override {
        auto& e = static_cast<Edit&>(control_);
        if (what == Prop::Selection)
            SendMessageA(hwnd_, EM_SETSEL, e.SelStart(), e.SelStart());
        else if (what == Prop::MaxLength)
            SendMessageA(hwnd_, EM_LIMITTEXT, e.MaxLength(), 0);
    }
};

class UpDownPeer : public WinPeer {
public:
    using WinPeer::WinPeer;
    // The nonzero return cancels the native position change. The model steps from the edit's
    // number and pushes the resulting Position back through UpdateKind.
    LRESULT OnNotify(NMHDR* n) override {
        if (n->code != UDN_DELTAPOS) return 0;
        static_cast<UpDown&>(control_).Step(reinterpret_cast<NMUPDOWN*>(n)->iDelta);
        return 1; // the control itself changes nothing: the edit shows it
    }

protected:
    void UpdateKind(Prop what) override {
        auto& u = static_cast<UpDown&>(control_);
        if (what == Prop::Range)
            SendMessageA(hwnd_, UDM_SETRANGE32, u.Min(), u.Max());
        else if (what == Prop::Position)
            SendMessageA(hwnd_, UDM_SETPOS32, 0, u.Position());
    }
};

class ComboPeer : public WinPeer {
public:
    using WinPeer::WinPeer;
    // CB_GETCURSEL gives -1 when nothing is selected, and UserSelect passes that on as no
    // selection.
    void OnCommand(WORD code) override {
        if (code != CBN_SELCHANGE || updating_) return;
        static_cast<ComboBox&>(control_).UserSelect(int(SendMessageA(hwnd_, CB_GETCURSEL, 0, 0)));
    }

protected:
    void UpdateKind(Prop what) override {
        auto& cb = static_cast<ComboBox&>(control_);
        // The style has no CBS_SORT, so the strings are added in the model's order and positions
        // match ItemIndex. The reset also clears the selection, so it is pushed again below.
        if (what == Prop::Items) {
            SendMessageA(hwnd_, CB_RESETCONTENT, 0, 0);
            for (auto& s : cb.Items())
                SendMessageA(hwnd_, CB_ADDSTRING, 0, (LPARAM)s.c_str());
        }
        if (what == Prop::Items || what == Prop::ItemIndex)
            SendMessageA(hwnd_, CB_SETCURSEL, cb.ItemIndex(), 0);
    }
};

class PagesPeer : public WinPeer {
public:
    using WinPeer::WinPeer;
    // The tabs are exactly the visible sheets in order, so the native tab index is the visible
    // index that UserSelect expects.
    LRESULT OnNotify(NMHDR* n) override {
        if (n->code == TCN_SELCHANGE)
            static_cast<PageControl&>(control_).UserSelect(TabCtrl_GetCurSel(hwnd_));
        return 0;
    }

protected:
    // Rebuilds the tab row from scratch, one tab per visible sheet, and selects the active sheet's
    // tab; with no active page no tab is selected. Every sheet is then shown or hidden, so only
    // the active sheet's window shows.
    void UpdateKind(Prop what) override {
        if (what != Prop::Items && what != Prop::ActivePage && what != Prop::Text) return;
        auto& pc = static_cast<PageControl&>(control_);
        TabCtrl_DeleteAllItems(hwnd_);
        auto vis = pc.VisibleSheets();
        for (size_t i = 0; i < vis.size(); ++i) {
            TCITEMA item{};
            item.mask = TCIF_TEXT;
            item.pszText = const_cast<char*>(vis[i]->Text().c_str());
            SendMessageA(hwnd_, TCM_INSERTITEMA, i, (LPARAM)&item);
            if (vis[i] == pc.ActivePage()) TabCtrl_SetCurSel(hwnd_, int(i));
        }
        for (TabSheet* s : pc.Sheets())
            RefreshVisibility(*s);
    }
};

class PickerPeer : public WinPeer {
public:
    using WinPeer::WinPeer;
    LRESULT OnNotify(NMHDR* n) override {
        // A cleared date (a flag other than GDT_VALID) is not reported to the control.
        if (n->code != DTN_DATETIMECHANGE || updating_) return 0;
        auto* ch = reinterpret_cast<NMDATETIMECHANGE*>(n);
        if (ch->dwFlags == GDT_VALID)
            static_cast<DateTimePicker&>(control_).UserPicked(FromSystemTime(ch->st));
        return 0;
    }

protected:
    void UpdateKind(Prop what) override {
        auto& p = static_cast<DateTimePicker&>(control_);
        // An empty Format keeps the format that the window style chose.
        if (what == Prop::Font && !p.Format.empty())
            SendMessageA(hwnd_, DTM_SETFORMATA, 0, (LPARAM)p.Format.c_str());
        if (what == Prop::Range) {
            // The upper bound is moved to 23:59:59 of MaxDate, so every time on the last day stays
            // selectable. The array holds the minimum first and the maximum second.
            SYSTEMTIME r[2] = {ToSystemTime(p.MinDate()),
                               ToSystemTime(p.MaxDate() + EncodeTime(23, 59, 59))};
            // A MinDate or MaxDate of 0 means there is no bound on that side.
            DWORD flags = (p.MinDate() != 0 ? GDTR_MIN : 0) | (p.MaxDate() != 0 ? GDTR_MAX : 0);
            SendMessageA(hwnd_, DTM_SETRANGE, flags, (LPARAM)r);
        } else if (what == Prop::DateTime) {
            SYSTEMTIME st = ToSystemTime(p.DateTime());
            if (p.PickerKind() == DateTimePicker::Mode::Time) {
                // A time picker keeps today's date beside the time of day.
                SYSTEMTIME now;
                GetLocalTime(&now);
                st.wYear = now.wYear;
                st.wMonth = now.wMonth;
                st.wDay = now.wDay;
            }
            // A DTN_DATETIMECHANGE that arrives during the push is not taken as the user's pick.
            updating_ = true;
            SendMessageA(hwnd_, DTM_SETSYSTEMTIME, GDT_VALID, (LPARAM)&st);
            updating_ = false;
        }
    }
};

class GridPeer : public WinPeer {
public:
    // Creates one tracking tooltip owned by the grid, with a single tool keyed by the grid's
    // handle. It shows only while tracking is active and sits at the given screen point. Hints
    // wider than 400 pixels wrap.
    GridPeer(Control& c, HWND h) : WinPeer(c, h) {
        tip_ = CreateWindowExA(WS_EX_TOPMOST, TOOLTIPS_CLASSA, nullptr, WS_POPUP | TTS_NOPREFIX, 0,
                               0, 0, 0, h, nullptr, GetModuleHandleA(nullptr), nullptr);
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.uFlags = TTF_TRACK | TTF_ABSOLUTE | TTF_IDISHWND;
        ti.hwnd = h;
        ti.uId = (UINT_PTR)h;
        ti.lpszText = const_cast<char*>("");
        SendMessageA(tip_, TTM_ADDTOOLA, 0, (LPARAM)&ti);
        SendMessageA(tip_, TTM_SETMAXTIPWIDTH, 0, 400);
    }
    ~GridPeer() override {
        if (tip_) DestroyWindow(tip_);
    }
    void HideTip() { Track(false); }

protected:
    void UpdateKind(Prop what) override {
        auto& g = static_cast<StringGrid&>(control_);
        // The grid is repainted without erasing its background.
        if (what == Prop::Repaint) {
            InvalidateRect(hwnd_, nullptr, FALSE);
        } else if (what == Prop::Hint && g.Hint().empty()) {
            Track(false);
        } else if (what == Prop::ShowHintNow) {
            if (g.Hint().empty() || !g.ShowHint) {
                Track(false);
                return;
            }
            TOOLINFOA ti{};
            ti.cbSize = sizeof ti;
            ti.hwnd = hwnd_;
            ti.uId = (UINT_PTR)hwnd_;
            ti.lpszText = const_cast<char*>(g.Hint().c_str());
            SendMessageA(tip_, TTM_UPDATETIPTEXTA, 0, (LPARAM)&ti);
            // The tip goes 20 pixels below the hint point in grid client coordinates, which are
            // then turned into screen coordinates. HintX 10 and HintY 30 give client point (10,
            // 50).
            POINT pt{g.HintX(), g.HintY() + 20};
            ClientToScreen(hwnd_, &pt);
            SendMessageA(tip_, TTM_TRACKPOSITION, 0, MAKELPARAM(pt.x, pt.y));
            Track(true);
        }
    }

private:
    // Turns tracking of the grid's single tool on or off. The tool is found by hwnd and uId alone.
    void Track(bool on) {
        TOOLINFOA ti{};
        ti.cbSize = sizeof ti;
        ti.hwnd = hwnd_;
        ti.uId = (UINT_PTR)hwnd_;
        SendMessageA(tip_, TTM_TRACKACTIVATE, on, (LPARAM)&ti);
    }
    HWND tip_ = nullptr;
};

// The peer of panels, tab sheets and any other control that MakePeer does not match.
class ContainerPeer : public WinPeer {
public:
    using WinPeer::WinPeer;
};

// The class, style and extended style passed to CreateWindowExA.
struct NativeKind {
    const char* cls;
    DWORD style;
    DWORD exStyle;
};

// Types are tested in order and the first match wins. A bevel 3 or fewer pixels wide is a vertical
// line; otherwise one 3 or fewer high is a horizontal line; otherwise it is a frame. So 2x100 is
// vertical and 100x2 horizontal. No style includes WS_VISIBLE, so every window starts hidden.
NativeKind KindOf(const Control& c) {
    const DWORD child = WS_CHILD | WS_CLIPSIBLINGS;
    if (dynamic_cast<const Label*>(&c)) return {"STATIC", child | SS_LEFT | SS_NOPREFIX, 0};
    if (dynamic_cast<const Bevel*>(&c)) {
        DWORD s = c.Width() <= 3 ? SS_ETCHEDVERT : c.Height() <= 3 ? SS_ETCHEDHORZ : SS_ETCHEDFRAME;
        return {"STATIC", child | s, 0};
    }
    // The group box's controls are its siblings in the container window, not its children.
    if (dynamic_cast<const GroupBox*>(&c))
        return {"BUTTON", child | BS_GROUPBOX, WS_EX_TRANSPARENT};
    if (dynamic_cast<const Image*>(&c)) return {kImageClass, child, 0};
    if (auto* b = dynamic_cast<const Button*>(&c))
        return {"BUTTON", child | WS_TABSTOP | (b->Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), 0};
    if (auto* cb = dynamic_cast<const CheckBox*>(&c))
        return {"BUTTON", child | WS_TABSTOP | BS_CHECKBOX | (cb->WordWrap ? BS_MULTILINE : 0), 0};
    if (dynamic_cast<const RadioButton*>(&c))
        return {"BUTTON", child | WS_TABSTOP | BS_RADIOBUTTON, 0};
    if (auto* e = dynamic_cast<const Edit*>(&c))
        return {"EDIT", child | WS_TABSTOP | ES_AUTOHSCROLL | (e->PasswordChar ? ES_PASSWORD : 0),
                WS_EX_CLIENTEDGE};
    if (dynamic_cast<const UpDown*>(&c))
        return {UPDOWN_CLASSA, child | UDS_ARROWKEYS | UDS_NOTHOUSANDS, 0};
    if (dynamic_cast<const ComboBox*>(&c))
        return {"COMBOBOX", child | WS_TABSTOP | WS_VSCROLL | CBS_DROPDOWNLIST, 0};
    if (dynamic_cast<const PageControl*>(&c))
        return {WC_TABCONTROLA, child | WS_TABSTOP | WS_CLIPCHILDREN, 0};
    if (dynamic_cast<const StringGrid*>(&c))
        return {kGridClass, child | WS_TABSTOP, WS_EX_CLIENTEDGE};
    if (auto* p = dynamic_cast<const DateTimePicker*>(&c))
        return {DATETIMEPICK_CLASSA,
                child | WS_TABSTOP |
                    (p->PickerKind() == DateTimePicker::Mode::Time ? DTS_TIMEFORMAT | DTS_UPDOWN
                                                                   : DTS_SHORTDATEFORMAT),
                0};
    // Panels and tab sheets.
    return {kContainerClass, child | WS_CLIPCHILDREN, WS_EX_CONTROLPARENT};
}

// Uses the same type tests as KindOf. Bevels, group boxes and images share StaticPeer, whose own
// updates act only on labels.
std::unique_ptr<WinPeer> MakePeer(Control& c, HWND h) {
    if (dynamic_cast<Label*>(&c) || dynamic_cast<Bevel*>(&c) || dynamic_cast<GroupBox*>(&c) ||
        dynamic_cast<Image*>(&c))
        return std::make_unique<StaticPeer>(c, h);
    if (dynamic_cast<Button*>(&c) || dynamic_cast<CheckBox*>(&c) || dynamic_cast<RadioButton*>(&c))
        return std::make_unique<ButtonPeer>(c, h);
    if (dynamic_cast<Edit*>(&c)) return std::make_unique<EditPeer>(c, h);
    if (dynamic_cast<UpDown*>(&c)) return std::make_unique<UpDownPeer>(c, h);
    if (dynamic_cast<ComboBox*>(&c)) return std::make_unique<ComboPeer>(c, h);
    if (dynamic_cast<PageControl*>(&c)) return std::make_unique<PagesPeer>(c, h);
    if (dynamic_cast<StringGrid*>(&c)) return std::make_unique<GridPeer>(c, h);
    if (dynamic_cast<DateTimePicker*>(&c)) return std::make_unique<PickerPeer>(c, h);
    return std::make_unique<ContainerPeer>(c, h);
}

// Pushes every property once, after the window exists.
void PushAll(WinPeer& p) {
    // Items comes before ItemIndex, so the selection refers to strings that already exist. Range
    // comes before Position and DateTime, so the values are pushed within their bounds. Visible is
    // not pushed; RefreshVisibility shows the windows.
    for (Prop what :
         {Prop::MaxLength, Prop::Items, Prop::ItemIndex, Prop::Range, Prop::Position, Prop::Checked,
          Prop::DateTime, Prop::Text, Prop::Enabled, Prop::Font, Prop::ActivePage})
        p.Update(what);
}

} // namespace

// The window may already be gone, for example with its parent. Clearing GWLP_USERDATA first means
// messages sent during destruction find no peer through PeerOf.
WinPeer::~WinPeer() {
    if (hwnd_ && IsWindow(hwnd_)) {
        SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
        DestroyWindow(hwnd_);
    }
}

// Does the part that all kinds share, then gives the kind-specific part to UpdateKind.
void WinPeer::Update(Prop what) {
    switch (what) {
    case Prop::Text:
        // These kinds do not show the control's caption as their window text. The text is compared
        // first, so unchanged text is not set again.
        if (!dynamic_cast<PageControl*>(&control_) && !dynamic_cast<ComboBox*>(&control_) &&
            !dynamic_cast<DateTimePicker*>(&control_) && !dynamic_cast<UpDown*>(&control_))
            if (WindowText(hwnd_) != control_.Text())
                SetTextQuietly(hwnd_, control_.Text(), updating_);
        // A sheet's caption is the text of its tab, so the page control rebuilds its tab row.
        if (auto* s = dynamic_cast<TabSheet*>(&control_))
            if (s->Pages()->GetPeer()) s->Pages()->GetPeer()->Update(Prop::Items);
        break;
    case Prop::Enabled:
        EnableWindow(hwnd_, control_.Enabled());
        break;
    case Prop::Visible:
        RefreshVisibility(control_);
        break;
    case Prop::Bounds: {
        // A form's own window is not moved here.
        if (dynamic_cast<Form*>(&control_)) break;
        RECT r = NativeRect(control_);
        int h = r.bottom - r.top;
        if (dynamic_cast<ComboBox*>(&control_))
            h += 200; // the height of a drop-down list includes its list
        SetWindowPos(hwnd_, nullptr, r.left, r.top, r.right - r.left, h,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        break;
    }
    default:
        break;
    }
    UpdateKind(what);
}

// Returns the pointer that CreateNativeTree stored. Windows not made here, and windows whose peer
// has been destroyed, hold 0 and give null.
WinPeer* PeerOf(HWND h) {
    if (!h) return nullptr;
    return reinterpret_cast<WinPeer*>(GetWindowLongPtrA(h, GWLP_USERDATA));
}

// Moves b by the origins of p and of its parents up to the first container:
// a control placed on a non-container sits in the container's window.
static void OffsetToContainer(Rect& b, const Control* p) {
    // An edit at (8,16) in a group box at (100,50) on a panel ends up at (108,66) in the panel's
    // window.
    while (p && !IsContainer(*p)) {
        b.Left += p->Left();
        b.Right += p->Left();
        b.Top += p->Top();
        b.Bottom += p->Top();
        p = p->Parent();
    }
}

// A tab sheet ignores its own bounds and fills its page control's display area. Once the tab
// window exists, TabCtrl_AdjustRect measures that area; before then, DisplayRect's fixed margins
// are used. A 200x150 page control at (10,10) then gives (14,34)-(206,156).
RECT NativeRect(const Control& c) {
    Rect b = c.Bounds();
    if (auto* s = dynamic_cast<const TabSheet*>(&c)) {
        Rect d = s->Pages()->DisplayRect();
        b = Rect{d.Left, d.Top, d.Right, d.Bottom};
        if (HWND ph = s->Pages()->GetPeer() ? (HWND)s->Pages()->GetPeer()->Handle() : nullptr) {
            RECT rc{0, 0, s->Pages()->Width(), s->Pages()->Height()};
            TabCtrl_AdjustRect(ph, FALSE, &rc);
            b = Rect{int(rc.left), int(rc.top), int(rc.right), int(rc.bottom)};
        }
        const Control* pc = s->Pages();
        b.Left += pc->Left();
        b.Right += pc->Left();
        b.Top += pc->Top();
        b.Bottom += pc->Top();
        // The page control is not a container, so its parents' offsets are added from its parent
        // upward.
        OffsetToContainer(b, pc->Parent());
        return RECT{b.Left, b.Top, b.Right, b.Bottom};
    }
    OffsetToContainer(b, c.Parent());
    return RECT{b.Left, b.Top, b.Right, b.Bottom};
}

// Walks up to the form but does not include it. Any hidden control on the way, or any sheet that
// is not its page control's active page, hides c.
static bool ShownInTree(const Control& c) {
    for (const Control* p = &c; p && !dynamic_cast<const Form*>(p); p = p->Parent()) {
        if (!p->Visible()) return false;
        if (auto* s = dynamic_cast<const TabSheet*>(p))
            if (s->Pages()->ActivePage() != s) return false;
    }
    return true;
}

// Called on a form it does nothing, not even for the form's children. Controls without a WinPeer
// are skipped, but their children are still visited. SW_SHOWNA shows without activating.
void RefreshVisibility(Control& c) {
    if (dynamic_cast<Form*>(&c)) return;
    if (auto* p = dynamic_cast<WinPeer*>(c.GetPeer())) {
        bool show = ShownInTree(c);
        ShowWindow(p->Hwnd(), show ? SW_SHOWNA : SW_HIDE);
        // A shown sheet is raised to the top, above its page control and the other sheets in the
        // same container window.
        if (show && dynamic_cast<TabSheet*>(&c))
            SetWindowPos(p->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    }
    for (Control* ch : c.Children())
        RefreshVisibility(*ch);
}

// The form gets no window here; its children go into container. A control whose window cannot be
// created is skipped together with its whole subtree.
void CreateNativeTree(Control& c, HWND container, HFONT font, HFONT bold) {
    HWND childContainer = container;
    if (!dynamic_cast<Form*>(&c)) {
        NativeKind k = KindOf(c);
        RECT r = NativeRect(c);
        int h = r.bottom - r.top;
        if (dynamic_cast<ComboBox*>(&c)) h += 200;
        // Children of a non-container are created in the same container window, offset by
        // NativeRect.
        HWND hwnd = CreateWindowExA(k.exStyle, k.cls, "", k.style, r.left, r.top, r.right - r.left,
                                    h, container, nullptr, GetModuleHandleA(nullptr), nullptr);
        if (!hwnd) return;
        auto peer = MakePeer(c, hwnd);
        // The peer is stored before the font is set and properties are pushed, so messages sent
        // during those steps find it.
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, (LONG_PTR)peer.get());
        SendMessageA(hwnd, WM_SETFONT, (WPARAM)(c.Bold() ? bold : font), FALSE);
        WinPeer* raw = peer.get();
        // The control now owns the peer; raw stays valid for the pushes below.
        c.AttachPeer(std::move(peer));
        PushAll(*raw);
        if (IsContainer(c)) childContainer = hwnd;
    }
    for (Control* ch : c.Children())
        CreateNativeTree(*ch, childContainer, font, bold);
    // A sheet is laid over its page control once the tabs exist.
    if (auto* pc = dynamic_cast<PageControl*>(&c)) {
        for (TabSheet* s : pc->Sheets())
            if (s->GetPeer()) s->GetPeer()->Update(Prop::Bounds);
        // The sheets' windows now exist, so rebuilding the tabs also shows the active sheet and
        // hides the others, which the page control's own PushAll could not do.
        c.GetPeer()->Update(Prop::Items);
    }
}

} // namespace ui
