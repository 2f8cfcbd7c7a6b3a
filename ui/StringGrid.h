// StringGrid: owner-drawn grid of cells
//
// A grid of equal cells whose first rows may be fixed (not selectable).
// The program paints every cell in OnDrawCell, learns the mouse position in
// OnMouseMove and is asked in OnSelectCell when the user clicks a cell.
// Cell (col, row) starts at col * (width + line) + line, likewise down, so
// lines of GridLineWidth pixels run between and around the cells.
#pragma once

#include "ui/Canvas.h"
#include "ui/Control.h"

namespace ui {

class StringGrid : public Control {
public:
    using Control::Control;
    const char* Kind() const override { return "StringGrid"; }

    int ColCount = 5, RowCount = 5, FixedRows = 1;
    int DefaultColWidth = 64, DefaultRowHeight = 24, GridLineWidth = 1;

    using DrawCellEvent = std::function<void(Control* Sender, int col, int row, Rect r)>;
    using MouseMoveEvent = std::function<void(Control* Sender, int x, int y)>;
    using SelectCellEvent = std::function<void(Control* Sender, int col, int row, bool& canSelect)>;
    DrawCellEvent OnDrawCell;
    MouseMoveEvent OnMouseMove;
    SelectCellEvent OnSelectCell;

    /// The canvas of the paint in progress; null outside a paint.
    ui::Canvas* Canvas() const { return canvas_; }

    Rect CellRect(int col, int row) const;
    /// The cell under a point of the grid, or -1/-1.
    void MouseToCell(int x, int y, int& col, int& row) const;
    /// Size the grid needs for all its cells and lines.
    int GridWidth() const { return ColCount * (DefaultColWidth + GridLineWidth); }
    int GridHeight() const { return RowCount * (DefaultRowHeight + GridLineWidth); }

    /// Paints every cell through OnDrawCell onto the given canvas.
    void Paint(ui::Canvas& canvas);
    /// Asks for a new paint of the native window.
    void Invalidate() { Changed(Prop::Repaint); }
    /// Shows the current hint at once at a point of the grid.
    void ActivateHint(int x, int y);
    int HintX() const { return hintX_; }
    int HintY() const { return hintY_; }

    /// The user's click on a point of the grid.
    void UserClick(int x, int y);
    void UserMouseMove(int x, int y) {
        if (OnMouseMove) OnMouseMove(this, x, y);
    }

private:
    ui::Canvas* canvas_ = nullptr;
    int hintX_ = 0, hintY_ = 0;
};

} // namespace ui
