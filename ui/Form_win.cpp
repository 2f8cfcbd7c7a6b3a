// Form_win: forms, message loop and dialogs on Windows
//
// The window procedures here only dispatch: each message goes to one small
// handler, and the notifications of child controls go to their peers.
#include "ui/DateTime.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/NativeWindows_win.h"
#include "ui/StdControls.h"
#include "ui/StringGrid.h"

#include <commctrl.h>
#include <commdlg.h>

#include <vector>

namespace ui {

// Names of the window classes RegisterWindowClasses registers; forms are made from the container
// class, while grids and images get their own window procedures.
const char kContainerClass[] = "CvxContainer";
const char kGridClass[] = "CvxGrid";
const char kImageClass[] = "CvxImage";

namespace {

std::string& TitleText() {
    static std::string t;
    return t;
}

// --- Fonts ------------------------------------------------------------------

HFONT MakeFont(const Form& f, bool bold) {
    // The point size becomes a pixel height from the screen's vertical DPI; the negative value
    // asks for character height, so 8 points at 96 DPI give -11.
    HDC dc = GetDC(nullptr);
    int h = -MulDiv(f.FontSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
    ReleaseDC(nullptr, dc);
    return CreateFontA(h, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET,
                       OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, f.FontName.c_str());
}

// --- Canvas over a device context ----------------------------------------

class DcCanvas : public Canvas {
public:
    DcCanvas(HDC dc, HFONT normal, HFONT bold) : dc_(dc), normal_(normal), bold_(bold) {
        // A transparent background lets text drawn by TextOut keep the filled colour under it.
        SetBkMode(dc_, TRANSPARENT);
    }
    void FillRect(const Rect& r) override {
        HBRUSH b = CreateSolidBrush(BrushColor);
        RECT rc{r.Left, r.Top, r.Right, r.Bottom};
        ::FillRect(dc_, &rc, b);
        DeleteObject(b);
    }
    void TextOut(int x, int y, const std::string& text) override {
        // The font is picked per call from FontBold and not restored afterwards; both fonts belong
        // to the form's peer, not to the canvas.
        SelectObject(dc_, FontBold ? bold_ : normal_);
        SetTextColor(dc_, FontColor);
        ::TextOutA(dc_, x, y, text.c_str(), int(text.size()));
    }

private:
    HDC dc_;
    HFONT normal_, bold_;
};

// --- The form's own peer ----------------------------------------------------

class FormPeer : public WinPeer {
public:
    FormPeer(Form& f, HWND h, HFONT font, HFONT bold) : WinPeer(f, h), font_(font), bold_(bold) {}
    ~FormPeer() override {
        // Children go first; the fonts outlive every window that uses them.
        for (auto& c : static_cast<Form&>(control_).Components())
            c->DetachPeer();
        // The user data is cleared before DestroyWindow, so the messages sent during destruction
        // no longer lead to this peer, which is being destroyed.
        if (hwnd_ && IsWindow(hwnd_)) {
            SetWindowLongPtrA(hwnd_, GWLP_USERDATA, 0);
            DestroyWindow(hwnd_);
        }
        hwnd_ = nullptr;
        DeleteObject(font_);
        DeleteObject(bold_);
    }
    HFONT Font(bool bold) const { return bold ? bold_ : font_; }

protected:
    void UpdateKind(Prop what) override {
        auto& f = static_cast<Form&>(control_);
        if (what == Prop::Visible) {
            ShowWindow(hwnd_, f.Visible() ? SW_SHOW : SW_HIDE);
        } else if (what == Prop::Bounds) {
            DWORD style = DWORD(GetWindowLongPtrA(hwnd_, GWL_STYLE));
            DWORD ex = DWORD(GetWindowLongPtrA(hwnd_, GWL_EXSTYLE));
            // The client size is grown by the frame of the window's current style, so the client
            // area comes out exactly ClientWidth by ClientHeight.
            RECT r{0, 0, f.ClientWidth(), f.ClientHeight()};
            AdjustWindowRectEx(&r, style, FALSE, ex);
            int w = r.right - r.left, h = r.bottom - r.top;
            // The form is always centred, on the whole screen or on the work area for
            // DesktopCenter; Left and Top are not used. A 500-wide window on a 1920-wide screen
            // gets x = 710.
            RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
            if (f.Position == Form::Place::DesktopCenter)
                SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
            int x = area.left + (area.right - area.left - w) / 2;
            int y = area.top + (area.bottom - area.top - h) / 2;
            SetWindowPos(hwnd_, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
        }
    }

private:
    HFONT font_, bold_;
};

HFONT FormFont(const Control& c, bool bold) {
    Form* f = c.Owner();
    auto* p = f ? dynamic_cast<FormPeer*>(f->GetPeer()) : nullptr;
    // Controls of a form that has no native window yet get the stock GUI font.
    return p ? p->Font(bold) : (HFONT)GetStockObject(DEFAULT_GUI_FONT);
}

// --- Container messages -----------------------------------------------------

LRESULT OnCommand(HWND h, WPARAM wp, LPARAM lp) {
    // The child window is in lParam and its notification code in the high word of wParam; the
    // message still goes on to the default procedure.
    if (WinPeer* p = PeerOf((HWND)lp)) p->OnCommand(HIWORD(wp));
    return DefWindowProcA(h, WM_COMMAND, wp, lp);
}

LRESULT OnNotify(LPARAM lp) {
    auto* n = reinterpret_cast<NMHDR*>(lp);
    if (WinPeer* p = PeerOf(n->hwndFrom)) return p->OnNotify(n);
    return 0;
}

LRESULT OnClose(HWND h) {
    if (WinPeer* p = PeerOf(h))
        if (auto* f = dynamic_cast<Form*>(&p->Owner())) f->UserClose();
    return 0;
}

LRESULT OnEraseBackground(HWND h, WPARAM wp) {
    RECT r;
    GetClientRect(h, &r);
    // Returning 1 reports the background as erased, here with the button-face colour.
    FillRect((HDC)wp, &r, GetSysColorBrush(COLOR_BTNFACE));
    return 1;
}

// --- Grid messages --------------------------------------------------------

StringGrid* GridOf(HWND h) {
    WinPeer* p = PeerOf(h);
    return p ? dynamic_cast<StringGrid*>(&p->Owner()) : nullptr;
}

LRESULT OnGridPaint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    // Drawn off screen first, so the cells do not flicker.
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP bmp = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ old = SelectObject(mem, bmp);
    // The whole bitmap is first filled with the window colour, so any area the grid leaves
    // unpainted shows as background.
    FillRect(mem, &r, GetSysColorBrush(COLOR_WINDOW));
    if (StringGrid* g = GridOf(h)) {
        DcCanvas canvas(mem, FormFont(*g, false), FormFont(*g, true));
        g->Paint(canvas);
    }
    BitBlt(dc, 0, 0, r.right, r.bottom, mem, 0, 0, SRCCOPY);
    // The old bitmap goes back into the memory DC before the new one is deleted, because a bitmap
    // still selected into a DC cannot be deleted.
    SelectObject(mem, old);
    DeleteObject(bmp);
    DeleteDC(mem);
    EndPaint(h, &ps);
    return 0;
}

LRESULT OnGridMouseMove(HWND h, LPARAM lp) {
    // Leave tracking ends after each WM_MOUSELEAVE, so it is asked for again on every move;
    // without it the leave message, and with it the hint clearing, would not come.
    TRACKMOUSEEVENT t{sizeof t, TME_LEAVE, h, 0};
    TrackMouseEvent(&t);
    // The coordinates in lParam are signed 16-bit values; the short casts keep positions left of
    // or above the window negative.
    if (StringGrid* g = GridOf(h)) g->UserMouseMove(short(LOWORD(lp)), short(HIWORD(lp)));
    return 0;
}

LRESULT OnGridMouseLeave(HWND h) {
    if (StringGrid* g = GridOf(h)) g->SetHint("");
    return 0;
}

LRESULT OnGridClick(HWND h, LPARAM lp) {
    // Clicking moves keyboard focus to the grid, which this window class does not do by itself.
    SetFocus(h);
    if (StringGrid* g = GridOf(h)) g->UserClick(short(LOWORD(lp)), short(HIWORD(lp)));
    return 0;
}

LRESULT CALLBACK GridProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT:
        return OnGridPaint(h);
    case WM_ERASEBKGND:
        // Erasing is skipped because OnGridPaint covers the whole client area from its off-screen
        // bitmap.
        return 1;
    case WM_MOUSEMOVE:
        return OnGridMouseMove(h, lp);
    case WM_MOUSELEAVE:
        return OnGridMouseLeave(h);
    case WM_LBUTTONDOWN:
        return OnGridClick(h, lp);
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

// --- Image messages -------------------------------------------------------

LRESULT OnImagePaint(HWND h) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(h, &ps);
    RECT r;
    GetClientRect(h, &r);
    WinPeer* p = PeerOf(h);
    auto* img = p ? dynamic_cast<Image*>(&p->Owner()) : nullptr;
    // A window without an Image owner is painted from navy to white.
    Color a = img ? img->From : clNavy, b = img ? img->To : clWhite;
    for (int y = 0; y < r.bottom; ++y) {
        auto mix = [&](int shift) {
            // Each colour byte moves from From at the top to To at the bottom: in a 100-pixel
            // window, row 50 with bytes 0 and 200 gets 100.
            int ca = (a >> shift) & 0xFF, cb = (b >> shift) & 0xFF;
            return ca + (cb - ca) * y / (r.bottom ? r.bottom : 1);
        };
        HBRUSH br = CreateSolidBrush(RGB(mix(0), mix(8), mix(16)));
        RECT line{0, y, r.right, y + 1};
        FillRect(dc, &line, br);
        DeleteObject(br);
    }
    if (img) {
        // Bold italic caption whose height is a third of the client height.
        HFONT f = CreateFontA(-r.bottom / 3, 0, 0, 0, FW_BOLD, TRUE, 0, 0, DEFAULT_CHARSET, 0, 0,
                              ANTIALIASED_QUALITY, FF_SWISS, "Arial");
        HGDIOBJ old = SelectObject(dc, f);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
        DrawTextA(dc, img->Text().c_str(), -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, old);
        DeleteObject(f);
    }
    EndPaint(h, &ps);
    return 0;
}

LRESULT CALLBACK ImageProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_PAINT:
        return OnImagePaint(h);
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

void RegisterClass(const char* name, WNDPROC proc, HCURSOR cursor) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = proc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.hCursor = cursor;
    wc.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    wc.lpszClassName = name;
    wc.hIcon = LoadIconA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(1));
    RegisterClassA(&wc);
}

// --- Message loop ---------------------------------------------------------

// Enter and Escape press the form's default and cancel buttons, unless a
// drop-down list is open.
bool HandleDialogKey(Form& f, MSG& m) {
    // Only key-down of Enter or Escape is taken; every other message goes to normal dispatch.
    if (m.message != WM_KEYDOWN || (m.wParam != VK_RETURN && m.wParam != VK_ESCAPE)) return false;
    char cls[32] = {};
    GetClassNameA(m.hwnd, cls, sizeof cls);
    // An open drop-down list keeps Enter and Escape for itself; the edit box inside a combo box is
    // a child window, so its parent is checked as well.
    if (lstrcmpiA(cls, "ComboBox") == 0 && SendMessageA(m.hwnd, CB_GETDROPPEDSTATE, 0, 0))
        return false;
    HWND parent = GetParent(m.hwnd);
    if (parent && GetClassNameA(parent, cls, sizeof cls) && lstrcmpiA(cls, "ComboBox") == 0 &&
        SendMessageA(parent, CB_GETDROPPEDSTATE, 0, 0))
        return false;
    // The key is consumed even when no enabled default or cancel button exists.
    f.PressDefault(m.wParam == VK_ESCAPE);
    return true;
}

void Dispatch(Form& f, MSG& m) {
    HWND top = f.GetPeer() ? (HWND)f.GetPeer()->Handle() : nullptr;
    // Only messages for the form's window or its descendants get dialog-key and IsDialogMessage
    // handling; a message that IsDialogMessage handles is not dispatched again.
    if (top && (m.hwnd == top || IsChild(top, m.hwnd))) {
        if (HandleDialogKey(f, m)) return;
        if (IsDialogMessageA(top, &m)) return;
    }
    TranslateMessage(&m);
    DispatchMessageA(&m);
}

// The form whose message loop currently runs; new forms are owned by it, and Run and
// ProcessMessages dispatch for it.
Form*& ActiveForm() {
    static Form* f = nullptr;
    return f;
}

} // namespace

LRESULT CALLBACK ContainerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    case WM_COMMAND:
        return OnCommand(h, wp, lp);
    case WM_NOTIFY:
        return OnNotify(lp);
    case WM_CLOSE:
        return OnClose(h);
    case WM_ERASEBKGND:
        return OnEraseBackground(h, wp);
    default:
        return DefWindowProcA(h, msg, wp, lp);
    }
}

void RegisterWindowClasses() {
    // Registration happens once per process, whether Initialize or the first CreateHandle reaches
    // it.
    static bool done = false;
    if (done) return;
    done = true;
    HCURSOR arrow = LoadCursorA(nullptr, (LPCSTR)IDC_ARROW);
    RegisterClass(kContainerClass, ContainerProc, arrow);
    RegisterClass(kGridClass, GridProc, arrow);
    RegisterClass(kImageClass, ImageProc, arrow);
}

void Form::CreateHandle() {
    if (GetPeer()) return;
    RegisterWindowClasses();
    // Caption and system menu only, with no sizing border or minimise and maximise boxes;
    // WS_CLIPCHILDREN keeps the form's painting off its children.
    DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
    DWORD ex = WS_EX_CONTROLPARENT;
    if (BorderStyle == Border::Dialog) ex |= WS_EX_DLGMODALFRAME;
    if (StayOnTop) ex |= WS_EX_TOPMOST;
    Form* owner = ActiveForm();
    // Another active form that has a window becomes the native owner, so the new window stays
    // above it.
    HWND ownerWnd =
        owner && owner != this && owner->GetPeer() ? (HWND)owner->GetPeer()->Handle() : nullptr;
    // The real place and size come from Update(Prop::Bounds) once the peer is attached.
    HWND h = CreateWindowExA(ex, kContainerClass, Text().c_str(), style, 0, 0, 100, 100, ownerWnd,
                             nullptr, GetModuleHandleA(nullptr), nullptr);
    // A failed window leaves the form without a peer, so HandleAllocated stays false and a later
    // CreateHandle tries again.
    if (!h) return;
    auto peer = std::make_unique<FormPeer>(*this, h, MakeFont(*this, false), MakeFont(*this, true));
    SetWindowLongPtrA(h, GWLP_USERDATA, (LONG_PTR)peer.get());
    // The raw pointer is taken before AttachPeer moves the unique_ptr, which is empty afterwards;
    // the window's user data already points at the peer.
    FormPeer* raw = peer.get();
    AttachPeer(std::move(peer));
    raw->Update(Prop::Bounds);
    CreateNativeTree(*this, h, raw->Font(false), raw->Font(true));
    for (Control* c : Children())
        RefreshVisibility(*c);
}

void Form::DestroyHandle() {
    // A form that goes away is no longer the owner of new windows.
    if (ActiveForm() == this) ActiveForm() = nullptr;
    DetachPeer();
}

void Form::Show() {
    CreateHandle();
    closed_ = false;
    // The first form shown becomes the active one; later Show calls do not take it over.
    if (!ActiveForm()) ActiveForm() = this;
    Fire(OnShow, this);
    SetVisible(true);
}

int Form::ShowModal() {
    CreateHandle();
    Form* previous = ActiveForm();
    HWND prevWnd = previous && previous->GetPeer() ? (HWND)previous->GetPeer()->Handle() : nullptr;
    // The previously active form is disabled while this one is modal, so input reaches only the
    // modal form.
    if (prevWnd) EnableWindow(prevWnd, FALSE);
    ActiveForm() = this;
    modalResult_ = mrNone;
    closed_ = false;
    modal_ = true;
    Fire(OnShow, this);
    SetVisible(true);
    MSG m;
    // Before each message the loop checks ModalResult: a handler that sets it leads to Close, and
    // if OnCloseQuery refuses, the result is cleared and the loop waits again.
    while (!closed_) {
        if (modalResult_ != mrNone) {
            Close();
            continue;
        }
        // GetMessage gives 0 on WM_QUIT and -1 on error; the quit is posted again so the outer
        // loop ends too, and the dialog ends as cancelled.
        if (GetMessageA(&m, nullptr, 0, 0) <= 0) {
            PostQuitMessage(int(m.wParam));
            modalResult_ = mrCancel;
            break;
        }
        Dispatch(*this, m);
    }
    modal_ = false;
    // The owner is enabled again before this form hides, so Windows has an enabled window to
    // activate.
    if (prevWnd) EnableWindow(prevWnd, TRUE);
    SetVisible(false);
    ActiveForm() = previous;
    if (prevWnd) SetForegroundWindow(prevWnd);
    return modalResult_;
}

void Application::Initialize() {
    // The common-control classes must be loaded before any of those controls is made.
    INITCOMMONCONTROLSEX icc{sizeof icc, ICC_WIN95_CLASSES | ICC_DATE_CLASSES | ICC_TAB_CLASSES |
                                             ICC_UPDOWN_CLASS | ICC_STANDARD_CLASSES};
    InitCommonControlsEx(&icc);
    RegisterWindowClasses();
}

void Application::SetTitle(const std::string& title) {
    TitleText() = title;
}
const std::string& Application::Title() {
    return TitleText();
}

void Application::Run(Form& mainForm) {
    ActiveForm() = &mainForm;
    if (!mainForm.Visible()) mainForm.Show();
    MSG m;
    // Ends when the main form closes or WM_QUIT arrives; each message is dispatched for whatever
    // form is active at that moment.
    while (!mainForm.Closed() && GetMessageA(&m, nullptr, 0, 0) > 0)
        Dispatch(*ActiveForm(), m);
}

void Application::ProcessMessages() {
    MSG m;
    // Drains the queue without waiting; with no active form, messages get plain dispatch without
    // the Enter and Escape handling.
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (ActiveForm())
            Dispatch(*ActiveForm(), m);
        else {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
}

int ShowMessageBox(Form* owner, const std::string& text, const std::string& caption,
                   unsigned flags) {
    HWND h = owner && owner->GetPeer() ? (HWND)owner->GetPeer()->Handle() : nullptr;
    return MessageBoxA(h, text.c_str(), caption.c_str(), flags);
}

bool OpenDialog::Execute(Form* owner) {
    // The '|' separators become NULs, and the appended "||" supplies the double NUL that ends the
    // list: "Text|*.txt" becomes "Text\0*.txt\0\0".
    std::string filter = Filter + "||";
    for (char& c : filter)
        if (c == '|') c = '\0';
    std::vector<char> name(MAX_PATH * 4, '\0');
    // The buffer starts out holding the current FileName, so the dialog opens on it; copy leaves
    // the last byte NUL, and a longer name is cut.
    FileName.copy(name.data(), name.size() - 1);
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner && owner->GetPeer() ? (HWND)owner->GetPeer()->Handle() : nullptr;
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = DWORD(name.size());
    ofn.lpstrTitle = Title.empty() ? nullptr : Title.c_str();
    ofn.Flags = OFN_EXPLORER | (HideReadOnly ? OFN_HIDEREADONLY : 0) |
                (FileMustExist ? OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST : 0) |
                (NoNetworkButton ? OFN_NONETWORKBUTTON : 0) | (EnableSizing ? OFN_ENABLESIZING : 0);
    // Cancelling or an error leaves FileName unchanged.
    if (!GetOpenFileNameA(&ofn)) return false;
    FileName = name.data();
    return true;
}

TDateTime SystemNow() {
    SYSTEMTIME st;
    GetLocalTime(&st);
    return EncodeDate(st.wYear, st.wMonth, st.wDay) +
           EncodeTime(st.wHour, st.wMinute, st.wSecond, st.wMilliseconds);
}

} // namespace ui
