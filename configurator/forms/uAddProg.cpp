// uAddProg: add-schedule dialog layout
#include "configurator/forms/uAddProg.h"

namespace {

// Places a control, sets its tag and caption, and returns the control, so the result can be stored
// straight into the member. A tag above zero lets ApplyLanguage later replace the caption with
// language string number Tag; tag 0 keeps the built-in caption.
template <class T>
T* Put(T* c, int left, int top, int width, int height, int tag = 0, const char* caption = "") {
    c->SetBounds(left, top, width, height);
    c->Tag = tag;
    c->SetCaption(caption);
    return c;
}

} // namespace

// Every member that TAddProgClass uses is created here. Its handlers can therefore rely on all
// controls existing once this constructor has run.
TdlgAddAgendamento::TdlgAddAgendamento() {
    using Mode = ui::DateTimePicker::Mode;
    SetCaption("Adicionar Agendamento");
    BorderStyle = Border::Dialog;
    Position = Place::DesktopCenter;
    StayOnTop = true;
    SetClientSize(413, 189);

    // The radio buttons, pickers, lists and check boxes are children of the group box g, while the
    // two buttons sit on the form itself.
    auto* g = grpAddAgendamento =
        Put(Make<ui::GroupBox>(this, "grpAddAgendamento"), 8, 4, 397, 144);
    rbData = Put(Make<ui::RadioButton>(g, "rbData"), 12, 22, 124, 17, 953, "Data");
    rbData->SetChecked(true);
    rbDataCustom =
        Put(Make<ui::RadioButton>(g, "rbDataCustom"), 12, 52, 124, 17, 954, "Dia da Semana");
    dtpData = Put(Make<ui::DateTimePicker>(g, "dtpData", Mode::Date), 140, 20, 104, 21);
    cbDiaSemana = Put(Make<ui::ComboBox>(g, "cbDiaSemana"), 140, 50, 104, 21);
    lblMes = Put(Make<ui::Label>(g, "lblMes"), 248, 54, 36, 14, 955, "Mês");
    cbMes = Put(Make<ui::ComboBox>(g, "cbMes"), 286, 50, 100, 21);
    chkLigar = Put(Make<ui::CheckBox>(g, "chkLigar"), 12, 86, 124, 17, 956, "Ligar Nobreak");
    dtpLigar = Put(Make<ui::DateTimePicker>(g, "dtpLigar", Mode::Time), 140, 84, 70, 21);
    chkDesligar =
        Put(Make<ui::CheckBox>(g, "chkDesligar"), 12, 114, 124, 17, 957, "Desligar Nobreak");
    dtpDesligar = Put(Make<ui::DateTimePicker>(g, "dtpDesligar", Mode::Time), 140, 112, 70, 21);
    // Both time pickers show only hours and minutes, so any seconds and milliseconds stay out of
    // what the user sees.
    dtpLigar->Format = dtpDesligar->Format = "HH:mm";
    btnOK = Put(Make<ui::Button>(this, "btnOK"), 236, 156, 80, 25, 958, "OK");
    btnOK->Default = true;
    btnCancelar = Put(Make<ui::Button>(this, "btnCancelar"), 324, 156, 80, 25, 930, "Cancelar");
    btnCancelar->Cancel = true;
    // Cancel closes the dialog with mrCancel directly. OK has no modal result here, because
    // btnOKClick sets mrOk only after its checks pass.
    btnCancelar->ModalResult = ui::mrCancel;

    // Without a language the lists still offer their choices.
    const char* days[] = {"Todos",  "Domingo", "Segunda", "Terça",
                          "Quarta", "Quinta",  "Sexta",   "Sábado"};
    for (const char* d : days)
        cbDiaSemana->AddItem(d);
    // Index 0 is the "every" entry in both lists; ApplyLanguage rebuilds the lists with the same
    // order, so the indexes keep their meaning.
    cbDiaSemana->SetItemIndex(0);
    const char* months[] = {"Todos",   "Janeiro",  "Fevereiro", "Março",  "Abril",
                            "Maio",    "Junho",    "Julho",     "Agosto", "Setembro",
                            "Outubro", "Novembro", "Dezembro"};
    for (const char* m : months)
        cbMes->AddItem(m);
    cbMes->SetItemIndex(0);

    // Events are bound last, after every control has been created.
    OnShow = [this](ui::Control* s) { FormShow(s); };
    rbData->OnClick = [this](ui::Control* s) { rbDataClick(s); };
    rbDataCustom->OnClick = [this](ui::Control* s) { rbDataClick(s); };
    chkLigar->OnClick = [this](ui::Control* s) { chkLigarClick(s); };
    chkDesligar->OnClick = [this](ui::Control* s) { chkDesligarClick(s); };
    btnOK->OnClick = [this](ui::Control* s) { btnOKClick(s); };
}
