// uAddProgClass: add-schedule dialog logic
#include "configurator/forms/uAddProgClass.h"

#include <cmath>

namespace {
// A stop icon with a single OK button, system-modal; btnOKClick uses it for each refusal.
constexpr unsigned kStopBox = ui::MB_OK_ | ui::MB_ICONSTOP_ | ui::MB_SYSTEMMODAL_;
}

TAddProgClass::TAddProgClass() : ui::Form("dlgAddAgendamento") {}
TAddProgClass::~TAddProgClass() = default;

// Returns an empty string when no language is open, when the library has no lookup, or when the id
// has no text.
std::string TAddProgClass::LangStr(int id) const {
    if (!LangHandle || !CvxCfg.GetLangStr) return std::string();
    const char* s = CvxCfg.GetLangStr(LangHandle, id);
    return s ? s : std::string();
}

// Both lists are rebuilt from language strings in the same shape as the built-in ones. Id 620
// comes first in each, then ids 613 to 619 fill seven weekday entries and ids 601 to 612 fill
// twelve month entries, so the returned indexes match either way.
void TAddProgClass::ApplyLanguage() {
    SetCaption(LangStr(952));
    for (auto& c : Components())
        if (c->Tag > 0) c->SetCaption(LangStr(c->Tag));
    cbDiaSemana->ClearItems();
    cbDiaSemana->AddItem(LangStr(620));
    for (int id = 613; id <= 619; ++id)
        cbDiaSemana->AddItem(LangStr(id));
    cbDiaSemana->SetItemIndex(0);
    cbMes->ClearItems();
    cbMes->AddItem(LangStr(620));
    for (int id = 601; id <= 612; ++id)
        cbMes->AddItem(LangStr(id));
    cbMes->SetItemIndex(0);
}

bool TAddProgClass::AskSchedule(TCvxHandle lang, bool& byDate, ui::TDateTime& date, int& weekDay,
                                int& month, bool& powerOn, ui::TDateTime& onTime, bool& powerOff,
                                ui::TDateTime& offTime) {
    LangHandle = lang;
    if (LangHandle) ApplyLanguage();
    // The results are read only after OK. Any other modal result leaves every output argument
    // untouched.
    if (ShowModal() != ui::mrOk) return false;
    byDate = rbData->Checked();
    date = dtpData->DateTime();
    weekDay = cbDiaSemana->ItemIndex();
    month = cbMes->ItemIndex();
    powerOn = chkLigar->Checked();
    onTime = dtpLigar->DateTime();
    powerOff = chkDesligar->Checked();
    offTime = dtpDesligar->DateTime();
    return true;
}

// Each show resets the dialog: date mode is on, the date is today and limited to the next 365
// days, and both actions are off with their times set to 0.
void TAddProgClass::FormShow(ui::Control*) {
    rbData->SetChecked(true);
    // The click handlers are called directly with a null sender, because setting a check by code
    // here is followed by this explicit call to bring the enabled states in line.
    rbDataClick(nullptr);
    ui::TDateTime today = ui::Today();
    dtpData->SetMinDate(today);
    dtpData->SetMaxDate(today + 365);
    dtpData->SetDateTime(today);
    chkLigar->SetChecked(false);
    chkLigarClick(nullptr);
    dtpLigar->SetDateTime(0);
    chkDesligar->SetChecked(false);
    chkDesligarClick(nullptr);
    dtpDesligar->SetDateTime(0);
}

void TAddProgClass::rbDataClick(ui::Control*) {
    cbDiaSemana->SetEnabled(rbDataCustom->Checked());
    cbMes->SetEnabled(rbDataCustom->Checked());
    dtpData->SetEnabled(rbData->Checked());
}

void TAddProgClass::chkLigarClick(ui::Control*) {
    dtpLigar->SetEnabled(chkLigar->Checked());
}

void TAddProgClass::chkDesligarClick(ui::Control*) {
    dtpDesligar->SetEnabled(chkDesligar->Checked());
}

bool TAddProgClass::InFuture(const ui::DateTimePicker* time) const {
    ui::TDateTime t = time->DateTime();
    // The whole-day part of dtpData is joined with the time-of-day fraction of the picker. For
    // example, a date of 10.0 and a time of 0.5 give 10.5, noon of that day.
    ui::TDateTime at = std::floor(dtpData->DateTime()) + (t - std::floor(t));
    // Compared in whole seconds: the pickers carry no milliseconds.
    ui::TDateTime now = ui::Now();
    // The scheduled time is rounded to whole seconds, while now is truncated to whole seconds. The
    // schedule must be strictly later, so a time equal to the current second is refused.
    return std::llround(at * 86400.0) > std::llround(std::floor(now * 86400.0));
}

void TAddProgClass::btnOKClick(ui::Control*) {
    // At least one of the two actions must be chosen before anything else is checked.
    if (!chkLigar->Checked() && !chkDesligar->Checked()) {
        MessageBox(LangStr(1028), LangStr(1027), kStopBox);
        return;
    }
    // Only a fixed date is checked against now; a weekday schedule repeats, so its time is not
    // compared.
    if (rbData->Checked()) {
        if ((chkLigar->Checked() && !InFuture(dtpLigar)) ||
            (chkDesligar->Checked() && !InFuture(dtpDesligar))) {
            MessageBox(LangStr(1029), LangStr(1027), kStopBox);
            return;
        }
    }
    // Closing with mrOk is what makes AskSchedule read the results.
    SetModalResult(ui::mrOk);
}
