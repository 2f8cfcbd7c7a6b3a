// NativeWindows_win: native side of the controls
//
// Shared by the Win32 files of the desktop layer: the peer of one control
// (its window handle, how it reacts to property changes and to the
// notifications its native parent passes on), the window classes of the
// containers, and the form's font.
#pragma once

#include "ui/Control.h"

#include <windows.h>

namespace ui {

class WinPeer : public Peer {
public:
    WinPeer(Control& c, HWND h) : control_(c), hwnd_(h) {}
    ~WinPeer() override;
    void* Handle() const override { return hwnd_; }
    HWND Hwnd() const { return hwnd_; }
    Control& Owner() const { return control_; }
    void Update(Prop what) override;
    /// WM_COMMAND notification code from this control.
    virtual void OnCommand(WORD) {}
    /// WM_NOTIFY from this control; the result goes back to the control.
    virtual LRESULT OnNotify(NMHDR*) { return 0; }

protected:
    virtual void UpdateKind(Prop) {}
    Control& control_;
    HWND hwnd_;
    bool updating_ = false; ///< a change we push is not the user's input
};

/// The peer of a native window, or null for a window not of this layer.
WinPeer* PeerOf(HWND h);

/// Registers the container and grid window classes (once).
void RegisterWindowClasses();
extern const char kContainerClass[];
extern const char kGridClass[];
extern const char kImageClass[];

/// The window procedure shared by forms, panels and tab sheets.
LRESULT CALLBACK ContainerProc(HWND h, UINT msg, WPARAM wp, LPARAM lp);

/// Creates the native windows of a control and its children.
void CreateNativeTree(Control& c, HWND container, HFONT font, HFONT bold);
/// Shows or hides the windows of a control and its children as their
/// Visible properties and the active tab sheets say.
void RefreshVisibility(Control& c);
/// Position of a control relative to the native window that contains it.
RECT NativeRect(const Control& c);

} // namespace ui
