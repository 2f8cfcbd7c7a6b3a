// DateTimePicker: date or time picker
//
// Picks a date (short format, drop-down calendar) or a time of day, kept as
// a day number; the date kind stays within MinDate..MaxDate when those are
// set (0 = no limit).
#pragma once

#include "ui/Control.h"
#include "ui/DateTime.h"

namespace ui {

class DateTimePicker : public Control {
public:
    enum class Mode { Date, Time };
    DateTimePicker(Form* owner, Control* parent, std::string name, Mode kind)
        : Control(owner, parent, std::move(name)), Kind_(kind) {}
    const char* Kind() const override { return "DateTimePicker"; }
    Mode PickerKind() const { return Kind_; }
    /// Display format of the picker ("HH:mm"); empty = the system's.
    std::string Format;

    TDateTime DateTime() const { return value_; }
    /// Date kind: clamped to the limits.
    void SetDateTime(TDateTime v);
    TDateTime MinDate() const { return min_; }
    TDateTime MaxDate() const { return max_; }
    void SetMinDate(TDateTime d);
    void SetMaxDate(TDateTime d);
    NotifyEvent OnChange;
    /// The user's choice.
    void UserPicked(TDateTime v);

private:
    Mode Kind_;
    TDateTime value_ = 0, min_ = 0, max_ = 0;
};

} // namespace ui
