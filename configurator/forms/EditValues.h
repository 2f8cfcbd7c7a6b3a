// EditValues: numbers and list choices of the window's controls
//
// How the main window reads a number from an edit (the whole text as a
// decimal integer, else the previous value), brings a wide number into a
// record field's range, and shows or reads a list's selection (a stored
// index beyond the list leaves the selection alone; an empty list, as
// without a language, keeps the stored value).
#pragma once

#include "ui/StdControls.h"

#include <cstdint>
#include <string>

/// The whole text as a decimal integer; false when empty or not a number.
bool ParseInt(const std::string& s, long long& out);
/// The edit's number, or previous when it holds none.
long long NumberOr(const ui::Edit* e, long long previous);

/// v clamped to the field's range.
int32_t ToInt32(long long v);
uint32_t ToUInt32(long long v);

/// The list's selection (-1 for none); previous when the list is empty.
int32_t ListIndexOr(const ui::ComboBox* cb, int32_t previous);
/// Selects index when the list has it; otherwise the selection stays.
void ShowListIndex(ui::ComboBox* cb, int32_t index);
