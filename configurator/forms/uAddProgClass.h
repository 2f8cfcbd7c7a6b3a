// uAddProgClass: add-schedule dialog logic
//
// TAddProgClass is the behaviour of the modal dialog in which the user
// states one new schedule: one date, or a weekday (or every day) in one
// month (or every month), with a power-on time, a power-off time or both.
// The designed dialog (TdlgAddAgendamento) creates its controls. A time on
// the chosen date must lie after now, read once per check.
#pragma once

#include "configurator/library/cvxcfgdl.h"
#include "ui/DateTimePicker.h"
#include "ui/Form.h"
#include "ui/StdControls.h"

class TAddProgClass : public ui::Form {
public:
    TAddProgClass();
    ~TAddProgClass() override;

    ui::GroupBox* grpAddAgendamento = nullptr;
    ui::RadioButton* rbData = nullptr;
    ui::RadioButton* rbDataCustom = nullptr;
    ui::DateTimePicker* dtpData = nullptr;
    ui::ComboBox* cbDiaSemana = nullptr;
    ui::Label* lblMes = nullptr;
    ui::ComboBox* cbMes = nullptr;
    ui::CheckBox* chkLigar = nullptr;
    ui::DateTimePicker* dtpLigar = nullptr;
    ui::CheckBox* chkDesligar = nullptr;
    ui::DateTimePicker* dtpDesligar = nullptr;
    ui::Button* btnOK = nullptr;
    ui::Button* btnCancelar = nullptr;
    TCvxHandle LangHandle = nullptr; ///< the main window's; not owned

    /// Shows the dialog; on OK fills the results and returns true, otherwise
    /// leaves them alone and returns false.
    bool AskSchedule(TCvxHandle lang, bool& byDate, ui::TDateTime& date, int& weekDay, int& month,
                     bool& powerOn, ui::TDateTime& onTime, bool& powerOff, ui::TDateTime& offTime);
    void ApplyLanguage();
    std::string LangStr(int id) const;

    void FormShow(ui::Control* Sender);
    void rbDataClick(ui::Control* Sender);
    void chkLigarClick(ui::Control* Sender);
    void chkDesligarClick(ui::Control* Sender);
    void btnOKClick(ui::Control* Sender);

private:
    /// The chosen day at the time of day of the picker lies after now.
    bool InFuture(const ui::DateTimePicker* time) const;
};
