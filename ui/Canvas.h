// Canvas: drawing surface handed to paint handlers
//
// What an owner-drawn control's paint handler draws with: a brush colour for
// filling, a font colour and weight for text. The native canvas draws into a
// device context; tests may hand in a canvas of their own that records.
#pragma once

#include "ui/Types.h"

#include <string>

namespace ui {

class Canvas {
public:
    virtual ~Canvas() = default;
    Color BrushColor = clWhite;
    Color FontColor = clBlack;
    bool FontBold = false;
    virtual void FillRect(const Rect& r) = 0;
    virtual void TextOut(int x, int y, const std::string& text) = 0;
};

} // namespace ui
