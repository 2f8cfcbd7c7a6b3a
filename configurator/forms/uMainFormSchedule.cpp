// uMainFormSchedule: calendar of the window
//
// The schedule half of TMainFormClass: the window's side of the twelve-month
// calendar (configurator/schedule holds the calendar itself and the list
// reading and writing): the grid's painting, hints and marking, and the
// Add, Remove and Clear buttons with their questions.
#include "configurator/forms/uMainFormClass.h"

#include "configurator/schedule/CalendarEdit.h"
#include "configurator/schedule/ScheduleLists.h"

using ui::TDateTime;

namespace {
// Yes/No question with No as the default button, so pressing Enter declines the Remove or Clear;
// system-modal, so it stays in front until answered.
constexpr unsigned kQuestionBox =
    ui::MB_YESNO_ | ui::MB_ICONQUESTION_ | ui::MB_DEFBUTTON2_ | ui::MB_SYSTEMMODAL_;
// A message with only an OK button and a stop icon, used when an action cannot go ahead.
constexpr unsigned kStopBox = ui::MB_OK_ | ui::MB_ICONSTOP_ | ui::MB_SYSTEMMODAL_;
} // namespace

// Forwards to the free CellIndex of the schedule code and is virtual so a derived form can replace
// it. Callers here treat a negative result as a cell that holds no day, such as an empty place
// before the first of the month.
int TMainFormClass::CellIndex(int col, int row) {
    return ::CellIndex(col, row);
}

// The combo's index goes through ClampCalendarMonth, so the month used to index Calendar stays
// within 0-11 as the header promises.
int TMainFormClass::ShownMonth() const {
    return ClampCalendarMonth(cbMesAno_Agendamento->ItemIndex());
}

// When the monitoring half is not in use, cal is left exactly as it was. Otherwise the calendar is
// first rebuilt around today's date, and then the saved lists from the monitoring settings
// directory are laid over it.
void TMainFormClass::LoadSchedule(const std::string& arg, TCalendarAno& cal) {
    if (!UpsHalf()) return;
    BuildCalendar(cal, ui::Today());
    ReadScheduleLists(cal, CvxCfg, ResolveSettingsDir(arg).UpsDir);
}

// Without the monitoring half there is nothing to write, and the save counts as a success so the
// rest of saving can continue.
bool TMainFormClass::SaveSchedule(const std::string& arg, const TCalendarAno& cal) {
    if (!UpsHalf()) return true;
    return WriteScheduleLists(cal, CvxCfg, ResolveSettingsDir(arg).UpsDir);
}

void TMainFormClass::SetDaySchedule(bool powerOff, bool powerOn, TDateTime date, TDateTime offTime,
                                    TDateTime onTime) {
    // The calendar is only changed while the monitoring half is in use; otherwise the call does
    // nothing.
    if (UpsHalf()) ::SetDaySchedule(Calendar, CvxCfg, powerOff, powerOn, date, offTime, onTime);
}

bool TMainFormClass::CalendarModified() const {
    // Short-circuits, so without the monitoring half the calendar never counts as modified.
    return UpsHalf() && CalendarDiffers(Calendar, CalendarSaved);
}

// The base form never adds anything: it returns false, so the Add button does nothing. The
// designed form overrides this with its dialog, and tests can override it to give answers.
bool TMainFormClass::AskNewSchedule(bool&, TDateTime&, int&, int&, bool&, TDateTime&, bool&,
                                    TDateTime&) {
    return false;
}

void TMainFormClass::cbMesAno_AgendamentoChange(ui::Control*) {
    // Only a repaint is needed, because each cell is drawn from ShownMonth at paint time.
    grdCalendario->Invalidate();
}

void TMainFormClass::grdCalendarioDrawCell(ui::Control*, int col, int row, ui::Rect r) {
    ui::Canvas* cv = grdCalendario->Canvas();
    if (!cv) return;
    cv->FontBold = true;
    if (row == 0) {
        cv->BrushColor = ui::clGray;
        cv->FontColor = ui::clWhite;
        cv->FillRect(r);
        // Row 0 is the weekday header. Its text is language string 613 plus the column, so columns
        // 0-6 take strings 613-619.
        cv->TextOut(r.Left + 2, r.Top + 2, LangStr(613 + col));
        return;
    }
    // A month's cells are stored one after another. For example, month 2 with cell 5 reads
    // Calendar[2 * CellsPerMonth + 5]. Cells without a day are painted plain and carry no text.
    int idx = CellIndex(col, row);
    const TCalendarStruct* cell =
        idx >= 0 ? &Calendar[size_t(ShownMonth() * CellsPerMonth + idx)] : nullptr;
    switch (cell ? LookOf(*cell) : CellLook::Plain) {
    case CellLook::MarkedScheduled:
        cv->BrushColor = ui::clNavy;
        cv->FontColor = ui::clWhite;
        break;
    case CellLook::Scheduled:
        cv->BrushColor = ui::clWhite;
        cv->FontColor = ui::clBlack;
        break;
    case CellLook::Plain:
        cv->BrushColor = ui::clSilver;
        cv->FontColor = ui::clBlack;
        break;
    }
    cv->FillRect(r);
    // The day text starts at the middle of the cell, not at its left edge.
    if (cell) cv->TextOut(r.Left + r.Width() / 2, r.Top, cell->DayText);
}

void TMainFormClass::grdCalendarioMouseMove(ui::Control*, int x, int y) {
    int col, row;
    grdCalendario->MouseToCell(x, y, col, row);
    int idx = CellIndex(col, row);
    // The hint is cleared over the header and over cells without a day, so no stale text is shown
    // there.
    if (idx < 0) {
        grdCalendario->SetHint("");
        return;
    }
    const TCalendarStruct& cell = Calendar[size_t(ShownMonth() * CellsPerMonth + idx)];
    grdCalendario->SetHint(CellHint(cell, LangStr(957), LangStr(956)));
    // The hint is re-activated only when the mouse enters a different cell. Moving within the same
    // cell keeps the hint that is already open instead of popping it up again.
    if (row != LastHintRow || col != LastHintCol) grdCalendario->ActivateHint(x, y);
    LastHintRow = row;
    LastHintCol = col;
}

void TMainFormClass::grdCalendarioSelectCell(ui::Control*, int col, int row, bool&) {
    // Each selection flips the mark of that day in the shown month. The repaint and the
    // modified-state refresh then show the change.
    ToggleMark(Calendar, ShownMonth(), CellIndex(col, row));
    grdCalendario->Invalidate();
    RefreshModified();
}

void TMainFormClass::btnAgendamentoAddClick(ui::Control*) {
    // Defaults for a dialog that fills only some of the outputs. byDate starts true, and no power
    // action is set.
    bool byDate = true, powerOn = false, powerOff = false;
    TDateTime date = 0, onTime = 0, offTime = 0;
    int weekDay = 0, month = 0;
    if (!AskNewSchedule(byDate, date, weekDay, month, powerOn, onTime, powerOff, offTime)) return;
    // A dated entry goes through SetDaySchedule, which checks the half itself. A weekday-and-month
    // entry is only added while the monitoring half is in use, with today's date as its starting
    // point.
    if (byDate)
        SetDaySchedule(powerOff, powerOn, date, offTime, onTime);
    else if (UpsHalf())
        AddWeekdaySchedule(Calendar, CvxCfg, ui::Today(), weekDay, month, powerOff, powerOn,
                           offTime, onTime);
    grdCalendario->Invalidate();
    RefreshModified();
}

void TMainFormClass::btnAgendamentoRemoverClick(ui::Control*) {
    // Remove acts only on days marked in the shown month. With none marked, the user gets the stop
    // message and nothing is changed.
    if (!AnyMarked(Calendar, ShownMonth())) {
        MessageBox(LangStr(962), LangStr(961), kStopBox);
        return;
    }
    // The repaint and the refresh run even when the user answers No; in that case they show no
    // change.
    if (MessageBox(LangStr(963), LangStr(961), kQuestionBox) == ui::ID_YES)
        RemoveMarked(Calendar, ShownMonth());
    grdCalendario->Invalidate();
    RefreshModified();
}

void TMainFormClass::btnAgendamentoLimparClick(ui::Control*) {
    // Clear takes the whole calendar, not just the shown month, and so asks first.
    if (MessageBox(LangStr(965), LangStr(964), kQuestionBox) == ui::ID_YES)
        ClearSchedules(Calendar);
    grdCalendario->Invalidate();
    RefreshModified();
}
