// DateTimePicker: date or time picker
#include "ui/DateTimePicker.h"

#include <cmath>

namespace ui {

void DateTimePicker::SetDateTime(TDateTime v) {
    if (Kind_ == Mode::Date) {
        // Only the date kind is clamped, and the time of day is kept: with MinDate 100, the value
        // 95.25 becomes 100.25. A limit of 0 counts as none.
        if (min_ != 0 && v < min_) v = min_ + (v - std::floor(v));
        if (max_ != 0 && std::floor(v) > max_) v = max_ + (v - std::floor(v));
    }
    value_ = v;
    Changed(Prop::DateTime);
}

void DateTimePicker::SetMinDate(TDateTime d) {
    min_ = std::floor(d);
    Changed(Prop::Range);
}

void DateTimePicker::SetMaxDate(TDateTime d) {
    max_ = std::floor(d);
    Changed(Prop::Range);
}

void DateTimePicker::UserPicked(TDateTime v) {
    // Stores first, so OnChange sees the clamped value.
    SetDateTime(v);
    Fire(OnChange, this);
}

} // namespace ui
