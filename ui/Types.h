// Types: small value types of the desktop layer
//
// Colours as 0x00BBGGRR, rectangles, message-box flags and answers, modal
// results. The values are those of the Windows API, so the window logic can
// name them without including windows.h.
#pragma once

#include <cstdint>

namespace ui {

using Color = uint32_t;
constexpr Color RGBColor(int r, int g, int b) {
    return Color(r & 0xFF) | Color(g & 0xFF) << 8 | Color(b & 0xFF) << 16;
}
constexpr Color clBlack = RGBColor(0, 0, 0);
constexpr Color clWhite = RGBColor(255, 255, 255);
constexpr Color clGray = RGBColor(128, 128, 128);
constexpr Color clSilver = RGBColor(192, 192, 192);
constexpr Color clNavy = RGBColor(0, 0, 128);

struct Rect {
    int Left = 0, Top = 0, Right = 0, Bottom = 0;
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
};

// Message-box style flags and answers.
enum : unsigned {
    MB_OK_ = 0x0,
    MB_YESNO_ = 0x4,
    MB_ICONSTOP_ = 0x10,
    MB_ICONQUESTION_ = 0x20,
    MB_ICONWARNING_ = 0x30,
    MB_ICONINFORMATION_ = 0x40,
    MB_DEFBUTTON2_ = 0x100,
    MB_SYSTEMMODAL_ = 0x1000
};
enum : int { ID_OK = 1, ID_CANCEL = 2, ID_YES = 6, ID_NO = 7 };

/// Result of a modal form: 0 while it runs.
enum ModalResult : int { mrNone = 0, mrOk = 1, mrCancel = 2 };

} // namespace ui
