// StringGrid: owner-drawn grid of cells
#include "ui/StringGrid.h"

namespace ui {

Rect StringGrid::CellRect(int col, int row) const {
    // Cell 0 starts at the grid's corner; each cell's line follows it, as
    // MouseToCell counts them.
    int x = col * (DefaultColWidth + GridLineWidth);
    int y = row * (DefaultRowHeight + GridLineWidth);
    return Rect{x, y, x + DefaultColWidth, y + DefaultRowHeight};
}

void StringGrid::MouseToCell(int x, int y, int& col, int& row) const {
    col = row = -1;
    if (x < 0 || y < 0) return;
    int c = x / (DefaultColWidth + GridLineWidth);
    int r = y / (DefaultRowHeight + GridLineWidth);
    if (c < ColCount && r < RowCount) {
        col = c;
        row = r;
    }
}

void StringGrid::Paint(ui::Canvas& canvas) {
    canvas_ = &canvas;
    for (int r = 0; r < RowCount; ++r) {
        for (int c = 0; c < ColCount; ++c) {
            Rect rc = CellRect(c, r);
            if (OnDrawCell) {
                OnDrawCell(this, c, r, rc);
            } else {
                canvas.FillRect(rc);
            }
        }
    }
    canvas_ = nullptr;
}

void StringGrid::ActivateHint(int x, int y) {
    hintX_ = x;
    hintY_ = y;
    Changed(Prop::ShowHintNow);
}

void StringGrid::UserClick(int x, int y) {
    int col, row;
    MouseToCell(x, y, col, row);
    if (row < FixedRows || col < 0) return;
    bool can = true;
    if (OnSelectCell) OnSelectCell(this, col, row, can);
    if (can) Invalidate();
}

} // namespace ui
