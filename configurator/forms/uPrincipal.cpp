// uPrincipal: main window layout
#include "configurator/forms/uPrincipal.h"

#include "configurator/forms/uAddProg.h"

namespace {

// Sets the bounds, tag and caption, and hands back the same control, which allows "field =
// Put(Make<...>(...), ...)" in one statement. Controls given no caption get the empty default.
// Tags appear to follow the captions: equal captions share a tag, such as 931 on every "segundos"
// label and 997 on both "No Momento do Shutdown" radio buttons.
template <class T>
T* Put(T* c, int left, int top, int width, int height, int tag = 0, const char* caption = "") {
    c->SetBounds(left, top, width, height);
    c->Tag = tag;
    c->SetCaption(caption);
    return c;
}

} // namespace

// Bound handlers: each event calls the TMainFormClass operation of that name.
#define ON(ev, handler) [this](ui::Control* s) { handler(s); }

// Builds the whole window. Pages come first, then the bottom buttons and the open-file dialog, and
// BindEvents comes last, because it dereferences every control field; called earlier, it would
// meet fields that are still null.
TfrmPrincipal::TfrmPrincipal() {
    SetCaption("Configurador Corvantix");
    Tag = 900;
    BorderStyle = Border::Single;
    Position = Place::ScreenCenter;
    // The client area of 632x365 holds the page control (top 2, height 329, so down to 331) and
    // the button row (top 334, height 25, so down to 359).
    SetClientSize(632, 365);

    pgcPrincipal = Put(Make<ui::PageControl>(this, "pgcPrincipal"), 4, 2, 624, 329);
    tabPrincipal_SupSrv = Make<ui::TabSheet>(pgcPrincipal, "tabPrincipal_SupSrv");
    tabPrincipal_SupSrv->Tag = 901;
    tabPrincipal_SupSrv->SetCaption("Serviço de Monitoramento");
    // This order is required: CreateSchedulePage adds its tab to pgcSupSrv, which
    // CreateMonitoringPage creates.
    CreateMonitoringPage();
    CreateSchedulePage();
    tabPrincipal_ShutSrv = Make<ui::TabSheet>(pgcPrincipal, "tabPrincipal_ShutSrv");
    tabPrincipal_ShutSrv->Tag = 902;
    tabPrincipal_ShutSrv->SetCaption("Cliente de Shutdown");
    CreateShutdownPage();

    btnPadrao = Put(Make<ui::Button>(this, "btnPadrao"), 8, 334, 90, 25, 1022, "Padrão");
    btnSalvar = Put(Make<ui::Button>(this, "btnSalvar"), 436, 334, 90, 25, 929, "Salvar");
    // Makes Save the default button, so Enter saves.
    btnSalvar->Default = true;
    btnCancelar = Put(Make<ui::Button>(this, "btnCancelar"), 534, 334, 90, 25, 930, "Cancelar");
    // The form owns the dialog through openDialog_. dlgOpenFile is only a plain view of it, valid
    // as long as the form lives.
    openDialog_ = std::make_unique<ui::OpenDialog>();
    dlgOpenFile = openDialog_.get();
    BindEvents();
}

// Destroying the form releases the owned open-file dialog.
TfrmPrincipal::~TfrmPrincipal() = default;

// Lays out the settings tab of the monitoring service: the logo and the information line, a group
// of four timing settings, and a group of critical settings with the battery test button.
void TfrmPrincipal::CreateMonitoringPage() {
    ui::TabSheet* page = tabPrincipal_SupSrv;
    pgcSupSrv = Put(Make<ui::PageControl>(page, "pgcSupSrv"), 4, 4, 604, 268);
    tabSupSrv_Config = Make<ui::TabSheet>(pgcSupSrv, "tabSupSrv_Config");
    tabSupSrv_Config->Tag = 910;
    tabSupSrv_Config->SetCaption("Configuração");
    ui::TabSheet* t = tabSupSrv_Config;

    imgLogo = Put(Make<ui::Image>(t, "imgLogo"), 6, 6, 150, 44, 0, "Corvantix");
    grpPrincipal_Monitoramento_Geral =
        Put(Make<ui::GroupBox>(t, "grpPrincipal_Monitoramento_Geral"), 162, 2, 426, 48, 912,
            "Informações");
    // The starting text of the information line, shown until something else replaces it.
    lblInfo = Put(Make<ui::Label>(grpPrincipal_Monitoramento_Geral, "lblInfo"), 10, 22, 408, 14, 0,
                  "Modelo:  Desconhecido   Conectado à Porta:  Serial (COM2)");

    auto* g = grpPrincipal_Monitoramento_Shutdown =
        Put(Make<ui::GroupBox>(t, "grpPrincipal_Monitoramento_Shutdown"), 6, 54, 582, 122, 917,
            "Opções de Shutdown");
    chkNobreakShutdown = Put(Make<ui::CheckBox>(g, "chkNobreakShutdown"), 10, 20, 180, 30, 918,
                             "Desligar Nobreak no Shutdown");
    chkNobreakStandBy = Put(Make<ui::CheckBox>(g, "chkNobreakStandBy"), 22, 54, 168, 30, 919,
                            "Desligamento parcial (stand-by)");
    // Both boxes are 30 pixels high, so wrapping lets their captions take two lines.
    chkNobreakShutdown->WordWrap = chkNobreakStandBy->WordWrap = true;
    // Two vertical bevels at x 196 and 404 split the group into three columns. The two horizontal
    // bevels at y 65 cut the right two columns in half, which leaves the four quarters the
    // settings below fill.
    bvlSupSrv_Config_Shutdown01 =
        Put(Make<ui::Bevel>(g, "bvlSupSrv_Config_Shutdown01"), 196, 16, 2, 98);
    bvlSupSrv_Config_Shutdown02 =
        Put(Make<ui::Bevel>(g, "bvlSupSrv_Config_Shutdown02"), 404, 16, 2, 98);
    bvlSupSrv_Config_Shutdown03 =
        Put(Make<ui::Bevel>(g, "bvlSupSrv_Config_Shutdown03"), 202, 65, 198, 2);
    bvlSupSrv_Config_Shutdown04 =
        Put(Make<ui::Bevel>(g, "bvlSupSrv_Config_Shutdown04"), 412, 65, 162, 2);

    // One setting per quarter: its label above the edit with its spinner and
    // unit. The label takes the width of its column.
    struct Setting {
        // The references bind straight to the form's fields, so the loop below assigns
        // TMainFormClass's own pointers.
        ui::Label*& label;
        ui::Edit*& edit;
        ui::UpDown*& ud;
        ui::Label*& unit;
        const char* name;
        int x, y, labelWidth, tag, unitTag, maxLen, min, max;
        const char *caption, *unitCaption, *initial;
    };
    // Each entry's maxLen fits its maximum: 254 and 999 need 3 digits, 99 and 90 need 2. The label
    // widths 198 and 160 match the horizontal bevels of their columns. The "%" unit has tag 0,
    // unlike the "segundos" units.
    Setting settings[] = {
        {lblNobreakShutdown, txtNobreakShutdown, udNobreakShutdown, lblNobreakShutdown2,
         "NobreakShutdown", 202, 14, 198, 922, 931, 3, 0, 254,
         "Tempo disponível para Shutdown:", "segundos", "120"},
        {lblAutonomia, txtAutonomia, udAutonomia, lblAutonomia2, "Autonomia", 412, 14, 160, 920,
         932, 3, 0, 999, "Tempo de Autonomia:", "minutos", "5"},
        {lblBatBaixa, txtBatBaixa, udBatBaixa, lblBatBaixa2, "BatBaixa", 202, 68, 198, 921, 931, 2,
         0, 99, "Tempo em Bateria Baixa:", "segundos", "20"},
        {lblCargaBat, txtCargaBat, udCargaBat, lblCargaBat2, "CargaBat", 412, 68, 160, 923, 0, 2, 0,
         90, "Nível de Bateria Baixa:", "%", "10"},
    };
    // The names are built from the entry: for example "NobreakShutdown" gives lblNobreakShutdown,
    // txtNobreakShutdown, udNobreakShutdown and lblNobreakShutdown2. The edit sits 17 below its
    // label, the 16-wide spinner just right of the 40-wide edit, and the unit at x + 62.
    for (Setting& s : settings) {
        std::string n = s.name;
        s.label = Put(Make<ui::Label>(g, "lbl" + n), s.x, s.y, s.labelWidth, 14, s.tag, s.caption);
        s.edit = Put(Make<ui::Edit>(g, "txt" + n), s.x, s.y + 17, 40, 21, 0, s.initial);
        s.edit->SetMaxLength(s.maxLen);
        s.ud = Put(Make<ui::UpDown>(g, "ud" + n), s.x + 40, s.y + 17, 16, 21);
        s.ud->Associate = s.edit;
        s.ud->SetRange(s.min, s.max);
        // The spinner's starting position is parsed from the same text the edit starts with, so
        // initial must be a plain number; "120" gives 120, within 0-254.
        s.ud->SetPosition(std::stoi(s.initial));
        s.unit = Put(Make<ui::Label>(g, "lbl" + n + "2"), s.x + 62, s.y + 21, 80, 14, s.unitTag,
                     s.unitCaption);
    }

    auto* sp = grpPrincipal_Monitoramento_Specific =
        Put(Make<ui::GroupBox>(t, "grpPrincipal_Monitoramento_Specific"), 6, 180, 582, 58, 924,
            "Configurações Críticas");
    lblSensRede =
        Put(Make<ui::Label>(sp, "lblSensRede"), 10, 16, 140, 14, 926, "Sensibilidade de Rede:");
    cbSensRede = Put(Make<ui::ComboBox>(sp, "cbSensRede"), 10, 32, 150, 21);
    lblICargaBat = Put(Make<ui::Label>(sp, "lblICargaBat"), 170, 16, 150, 14, 925,
                       "Corrente de Carga da Bateria:");
    cbICargaBat = Put(Make<ui::ComboBox>(sp, "cbICargaBat"), 170, 32, 120, 21);
    // The charge-current label and combo start hidden. They occupy x 170-290, the same space where
    // the full-discharge controls start at x 190.
    lblICargaBat->SetVisible(false);
    cbICargaBat->SetVisible(false);
    lblFullDischarge = Put(Make<ui::Label>(sp, "lblFullDischarge"), 190, 16, 250, 14, 927,
                           "Descarga Completa da Bateria a cada:");
    txtFullDischarge = Put(Make<ui::Edit>(sp, "txtFullDischarge"), 190, 32, 44, 21, 0, "120");
    // Four characters cover the spinner's range of 1 to 9999 days.
    txtFullDischarge->SetMaxLength(4);
    udFullDischarge = Put(Make<ui::UpDown>(sp, "udFullDischarge"), 234, 32, 16, 21);
    udFullDischarge->Associate = txtFullDischarge;
    udFullDischarge->SetRange(1, 9999);
    udFullDischarge->SetPosition(120);
    lblFullDischarge2 = Put(Make<ui::Label>(sp, "lblFullDischarge2"), 256, 36, 40, 14, 933, "dias");
    btnTestarBateria =
        Put(Make<ui::Button>(sp, "btnTestarBateria"), 456, 28, 112, 25, 928, "Testar Bateria");
}

// Lays out the schedule tab: a month combo, a 7x7 calendar grid and the Add, Remove and Clear
// buttons to its right.
void TfrmPrincipal::CreateSchedulePage() {
    tabSupSrv_Agendamento = Make<ui::TabSheet>(pgcSupSrv, "tabSupSrv_Agendamento");
    tabSupSrv_Agendamento->Tag = 911;
    tabSupSrv_Agendamento->SetCaption("Agendamento");
    auto* g = grpAgendamento = Put(Make<ui::GroupBox>(tabSupSrv_Agendamento, "grpAgendamento"), 6,
                                   2, 582, 234, 950, "Agendamento para Desligar / Ligar o nobreak");
    cbMesAno_Agendamento = Put(Make<ui::ComboBox>(g, "cbMesAno_Agendamento"), 150, 24, 267, 21);
    grdCalendario = Make<ui::StringGrid>(g, "grdCalendario");
    // Seven columns, one per weekday. Row 0 is a fixed header, which the draw handler fills with
    // weekday names, and rows 1-6 give six weeks of days.
    grdCalendario->ColCount = 7;
    grdCalendario->RowCount = 7;
    grdCalendario->FixedRows = 1;
    grdCalendario->DefaultColWidth = 35;
    grdCalendario->DefaultRowHeight = 18;
    grdCalendario->GridLineWidth = 2;
    grdCalendario->ShowHint = true;
    grdCalendario->SetBold(true);
    // Sized only after all column, row and line settings are in place, so that GridWidth and
    // GridHeight reflect them. The extra 4 pixels leave room for the border.
    Put(grdCalendario, 150, 52, grdCalendario->GridWidth() + 4, grdCalendario->GridHeight() + 4);
    btnAgendamentoAdd =
        Put(Make<ui::Button>(g, "btnAgendamentoAdd"), 432, 52, 100, 25, 908, "Adicionar");
    btnAgendamentoRemover =
        Put(Make<ui::Button>(g, "btnAgendamentoRemover"), 432, 84, 100, 25, 909, "Remover");
    btnAgendamentoLimpar =
        Put(Make<ui::Button>(g, "btnAgendamentoLimpar"), 432, 116, 100, 25, 951, "Limpar");
}

// Lays out the shutdown client tab: the connection to the monitoring service, the language panel,
// and a page control holding the shutdown options and the notice pages.
void TfrmPrincipal::CreateShutdownPage() {
    ui::TabSheet* page = tabPrincipal_ShutSrv;
    auto* g = grpPrincipal_Shutdown_Conexao =
        Put(Make<ui::GroupBox>(page, "grpPrincipal_Shutdown_Conexao"), 6, 0, 464, 44, 984,
            "Conexão com o Serviço de Monitoramento");
    lblHostServer = Put(Make<ui::Label>(g, "lblHostServer"), 10, 21, 52, 14, 985, "Nome:");
    txtHostServer = Put(Make<ui::Edit>(g, "txtHostServer"), 64, 17, 96, 21);
    txtHostServer->SetMaxLength(20);
    lblIPServer = Put(Make<ui::Label>(g, "lblIPServer"), 166, 21, 74, 14, 986, "Endereço IP:");
    txtIPServer = Put(Make<ui::Edit>(g, "txtIPServer"), 242, 17, 92, 21);
    // 15 characters is exactly the length of the longest dotted IPv4 address, and the 5 of the
    // port edit below fits 65535.
    txtIPServer->SetMaxLength(15);
    lblTCPServer = Put(Make<ui::Label>(g, "lblTCPServer"), 340, 21, 70, 14, 915, "Porta TCP:");
    txtTCPPortServer = Put(Make<ui::Edit>(g, "txtTCPPortServer"), 412, 17, 44, 21);
    txtTCPPortServer->SetMaxLength(5);

    pnlIdioma = Put(Make<ui::Panel>(page, "pnlIdioma"), 478, 2, 130, 42);
    lblShutdownIdioma =
        Put(Make<ui::Label>(pnlIdioma, "lblShutdownIdioma"), 0, 2, 60, 14, 983, "Idioma:");
    cbShutdownIdioma = Put(Make<ui::ComboBox>(pnlIdioma, "cbShutdownIdioma"), 0, 18, 130, 21);

    pgcShutdown = Put(Make<ui::PageControl>(page, "pgcShutdown"), 4, 46, 608, 255);
    tabShutdown_Shutdown = Make<ui::TabSheet>(pgcShutdown, "tabShutdown_Shutdown");
    tabShutdown_Shutdown->Tag = 987;
    tabShutdown_Shutdown->SetCaption("Shutdown");
    auto* s = grpShutdown_Shutdown_Shutdown =
        Put(Make<ui::GroupBox>(tabShutdown_Shutdown, "grpShutdown_Shutdown_Shutdown"), 6, 4, 582,
            176, 988, "Shutdown do Sistema Operacional");
    chkShutdownOS = Put(Make<ui::CheckBox>(s, "chkShutdownOS"), 12, 22, 330, 17, 989,
                        "Realizar Shutdown do Sistema Operacional");
    chkHibernate = Put(Make<ui::CheckBox>(s, "chkHibernate"), 28, 46, 314, 17, 1011,
                       "Ativar Hibernação se Possível");
    chkRunCommand = Put(Make<ui::CheckBox>(s, "chkRunCommand"), 28, 70, 314, 17, 992,
                        "Executar programa externo antes do shutdown:");
    txtRunCommand_Cmd = Put(Make<ui::Edit>(s, "txtRunCommand_Cmd"), 44, 94, 480, 21, 0, "notepad");
    // The command edit starts with "notepad" and accepts up to 255 characters.
    txtRunCommand_Cmd->SetMaxLength(255);
    btnRunCommand_FindPath =
        Put(Make<ui::Button>(s, "btnRunCommand_FindPath"), 528, 94, 25, 21, 0, "...");
    lblRunCommand_Delay = Put(Make<ui::Label>(s, "lblRunCommand_Delay"), 44, 128, 136, 14, 993,
                              "Retardar shutdown em:");
    txtRunCommand_Delay = Put(Make<ui::Edit>(s, "txtRunCommand_Delay"), 184, 124, 34, 21, 0, "5");
    // Two characters match the delay spinner's range of 0-99 seconds.
    txtRunCommand_Delay->SetMaxLength(2);
    udRunCommand_Delay = Put(Make<ui::UpDown>(s, "udRunCommand_Delay"), 218, 124, 16, 21);
    udRunCommand_Delay->Associate = txtRunCommand_Delay;
    udRunCommand_Delay->SetRange(0, 99);
    udRunCommand_Delay->SetPosition(5);
    lblRunCommand_Delay2 =
        Put(Make<ui::Label>(s, "lblRunCommand_Delay2"), 240, 128, 60, 14, 931, "segundos");

    tabShutdown_Notificacoes = Make<ui::TabSheet>(pgcShutdown, "tabShutdown_Notificacoes");
    tabShutdown_Notificacoes->Tag = 994;
    tabShutdown_Notificacoes->SetCaption("Mensagens de Alerta");
    CreateNoticePages();
}

// Lays out the two notice tabs: one for the pop-up window and one for e-mail. Each has an on/off
// box, an "at shutdown" or "periodically" choice with its interval, and the message texts.
void TfrmPrincipal::CreateNoticePages() {
    pgcNotificacoes =
        Put(Make<ui::PageControl>(tabShutdown_Notificacoes, "pgcNotificacoes"), 2, 0, 596, 227);
    tabShutdown_Notificacoes_Janela =
        Make<ui::TabSheet>(pgcNotificacoes, "tabShutdown_Notificacoes_Janela");
    tabShutdown_Notificacoes_Janela->Tag = 995;
    tabShutdown_Notificacoes_Janela->SetCaption("Alerta por Janela");
    // Both notice groups fill their page; captions sit in a column wide
    // enough for the longest of every language, the texts take the rest of
    // the row.
    auto* p = grpShutdown_Shutdown_Popup =
        Put(Make<ui::GroupBox>(tabShutdown_Notificacoes_Janela, "grpShutdown_Shutdown_Popup"), 2, 0,
            584, 197);
    chkPopup =
        Put(Make<ui::CheckBox>(p, "chkPopup"), 10, 12, 250, 17, 996, "Exibir Mensagens de Alerta ");
    rbPopupShutdown = Put(Make<ui::RadioButton>(p, "rbPopupShutdown"), 26, 34, 210, 17, 997,
                          "No Momento do Shutdown");
    // Checking one radio button of each pair gives the group a defined starting choice.
    rbPopupShutdown->SetChecked(true);
    rbPopupInterval = Put(Make<ui::RadioButton>(p, "rbPopupInterval"), 26, 56, 160, 17, 998,
                          "Periodicamente, a cada:");
    txtPopupInterval = Put(Make<ui::Edit>(p, "txtPopupInterval"), 190, 54, 44, 21, 0, "120");
    txtPopupInterval->SetMaxLength(4);
    udPopupInterval = Put(Make<ui::UpDown>(p, "udPopupInterval"), 234, 54, 16, 21);
    udPopupInterval->Associate = txtPopupInterval;
    // The interval range of 0-9999 matches the edit's four characters; the e-mail interval below
    // uses the same range.
    udPopupInterval->SetRange(0, 9999);
    udPopupInterval->SetPosition(120);
    lblPopupInterval =
        Put(Make<ui::Label>(p, "lblPopupInterval"), 256, 58, 60, 14, 931, "segundos");
    lblPopupMessage =
        Put(Make<ui::Label>(p, "lblPopupMessage"), 10, 88, 172, 14, 999, "Mensagem no Shutdown:");
    txtPopupMessage = Put(Make<ui::Edit>(p, "txtPopupMessage"), 184, 84, 390, 21);
    txtPopupMessage->SetMaxLength(100);
    lblPopupCancelMessage = Put(Make<ui::Label>(p, "lblPopupCancelMessage"), 10, 114, 172, 14, 1000,
                                "Mensagem no Cancelamento:");
    txtPopupCancelMessage = Put(Make<ui::Edit>(p, "txtPopupCancelMessage"), 184, 110, 390, 21);
    txtPopupCancelMessage->SetMaxLength(100);
    // Lists the placeholders the messages may contain. The e-mail page repeats it with the same
    // tag, 1009.
    lblSubstMsg = Put(Make<ui::Label>(p, "lblSubstMsg"), 10, 140, 550, 14, 1009,
                      "%c: Computador    %i: IP    %r: Tempo    %m: Motivo ");

    tabShutdown_Notificacoes_Email =
        Make<ui::TabSheet>(pgcNotificacoes, "tabShutdown_Notificacoes_Email");
    tabShutdown_Notificacoes_Email->Tag = 1001;
    tabShutdown_Notificacoes_Email->SetCaption("Alerta por e-mail");
    auto* e = grpShutdown_Shutdown_Email =
        Put(Make<ui::GroupBox>(tabShutdown_Notificacoes_Email, "grpShutdown_Shutdown_Email"), 2, 0,
            584, 197);
    chkEmail =
        Put(Make<ui::CheckBox>(e, "chkEmail"), 8, 12, 170, 17, 1002, "Enviar e-mails de Alerta");
    lblSubstMsg02 = Put(Make<ui::Label>(e, "lblSubstMsg02"), 250, 13, 320, 14, 1009,
                        "%c: Computador    %i: IP    %r: Tempo    %m: Motivo ");
    rbEmailShutdown = Put(Make<ui::RadioButton>(e, "rbEmailShutdown"), 24, 31, 204, 17, 997,
                          "No Momento do Shutdown");
    rbEmailShutdown->SetChecked(true);
    rbEmailInterval = Put(Make<ui::RadioButton>(e, "rbEmailInterval"), 232, 31, 160, 17, 998,
                          "Periodicamente, a cada:");
    txtEmailInterval = Put(Make<ui::Edit>(e, "txtEmailInterval"), 394, 30, 40, 19, 0, "120");
    txtEmailInterval->SetMaxLength(4);
    udEmailInterval = Put(Make<ui::UpDown>(e, "udEmailInterval"), 434, 30, 16, 19);
    udEmailInterval->Associate = txtEmailInterval;
    udEmailInterval->SetRange(0, 9999);
    udEmailInterval->SetPosition(120);
    lblEmailInterval =
        Put(Make<ui::Label>(e, "lblEmailInterval"), 454, 33, 60, 14, 931, "segundos");

    // A label and its edit; the label's width is its room in every language.
    struct Field {
        // As in the settings above, the references let the loop assign the form's own label and
        // edit fields.
        ui::Label*& label;
        ui::Edit*& edit;
        const char* name;
        int x, y, labelWidth, editWidth, tag, maxLen;
        const char* caption;
    };
    const int row = 20, top = 52, column = 172, right = 576;
    // The long texts start right after the 172-wide caption column: 8 + 172 + 2 = 182. They run to
    // the group's right limit, so wide = 576 - 182 = 394.
    const int wide = right - (8 + column + 2);
    // The first row ends at 576. The SMTP edit runs 98-214, the port edit 292-336 and the sender
    // edit 460-576. The credentials row also ends at 576 (the password edit runs 480-576) and
    // starts at 172, which leaves room on the left for the authentication box.
    Field fields[] = {
        // The server and the sender on one row.
        {lblEmail_SMTP, txtEmail_SMTP, "Email_SMTP", 8, top, 88, 116, 1003, 40, "Servidor SMTP:"},
        {lblTCPPortEmail, txtTCPPortEmail, "TCPPortEmail", 220, top, 70, 44, 915, 5, "Porta TCP:"},
        {lblEmail_From, txtEmail_From, "Email_From", 342, top, 116, 116, 1005, 40,
         "Remetente (e-mail):"},
        // The credentials after the authentication box, on the next.
        {lblEmail_UserName, txtEmail_UserName, "Email_UserName", 172, top + row, 116, 110, 1004, 20,
         "Nome de Usuário:"},
        {lblEmail_Password, txtEmail_Password, "Email_Password", 406, top + row, 72, 96, 1023, 20,
         "Senha:"},
        // The long texts, a row each, as wide as the group allows.
        {lblEmail_To, txtEmail_To, "Email_To", 8, top + 2 * row, column, wide, 1007, 255,
         "Destinatário(s):"},
        {lblEmail_Subject, txtEmail_Subject, "Email_Subject", 8, top + 3 * row, column, wide, 1006,
         70, "Assunto no Shutdown:"},
        {lblEmail_Message, txtEmail_Message, "Email_Message", 8, top + 4 * row, column, wide, 1008,
         255, "Mensagem no Shutdown:"},
        {lblEmail_Subject_Cancel, txtEmail_Subject_Cancel, "Email_Subject_Cancel", 8, top + 5 * row,
         column, wide, 1025, 70, "Assunto no Cancelamento:"},
        {lblEmail_Message_Cancel, txtEmail_Message_Cancel, "Email_Message_Cancel", 8, top + 6 * row,
         column, wide, 1026, 255, "Mensagem no Cancelamento:"},
    };
    // Each label sits 3 pixels lower to line up with its 19-high edit. The edit starts 2 pixels
    // after the label's width, and its name is "txt" plus the entry's name, matching the form's
    // field.
    for (Field& f : fields) {
        f.label = Put(Make<ui::Label>(e, std::string("lbl") + f.name), f.x, f.y + 3, f.labelWidth,
                      14, f.tag, f.caption);
        f.edit = Put(Make<ui::Edit>(e, std::string("txt") + f.name), f.x + f.labelWidth + 2, f.y,
                     f.editWidth, 19);
        f.edit->SetMaxLength(f.maxLen);
    }
    // Typed password characters are shown as asterisks.
    txtEmail_Password->PasswordChar = '*';
    // Placed at the start of the credentials row (y 74), 158 wide, so it ends before the user name
    // label at x 172.
    chkEmail_Autentic = Put(Make<ui::CheckBox>(e, "chkEmail_Autentic"), 8, top + row + 2, 158, 17,
                            1024, "Requer Autenticação");
}

// Connects every event to its TMainFormClass handler. Each ON lambda captures this, so the
// handlers run on this form; edits with no checks of their own all report through
// anyControlsChange.
void TfrmPrincipal::BindEvents() {
    chkNobreakShutdown->OnClick = ON(OnClick, chkNobreakShutdownClick);
    chkNobreakStandBy->OnClick = ON(OnClick, anyControlsChange);
    txtNobreakShutdown->OnChange = ON(OnChange, txtNobreakShutdownChange);
    // The numeric edits without a rule of their own share txtNumbersChange; this includes the run
    // delay, both intervals and the e-mail TCP port.
    txtAutonomia->OnChange = ON(OnChange, txtNumbersChange);
    txtBatBaixa->OnChange = ON(OnChange, txtNumbersChange);
    txtCargaBat->OnChange = ON(OnChange, txtCargaBatChange);
    cbICargaBat->OnChange = ON(OnChange, cbICargaBatChange);
    cbSensRede->OnChange = ON(OnChange, anyControlsChange);
    txtFullDischarge->OnChange = ON(OnChange, txtFullDischargeChange);
    btnTestarBateria->OnClick = ON(OnClick, btnTestarBateriaClick);

    txtHostServer->OnChange = ON(OnChange, anyControlsChange);
    txtIPServer->OnChange = ON(OnChange, txtIPChange);
    txtTCPPortServer->OnChange = ON(OnChange, txtTCPPortServerChange);
    chkShutdownOS->OnClick = ON(OnClick, chkShutdownOSClick);
    chkHibernate->OnClick = ON(OnClick, chkHibernateClick);
    chkRunCommand->OnClick = ON(OnClick, chkRunCommandClick);
    txtRunCommand_Cmd->OnChange = ON(OnChange, anyControlsChange);
    btnRunCommand_FindPath->OnClick = ON(OnClick, btnRunCommand_FindPathClick);
    txtRunCommand_Delay->OnChange = ON(OnChange, txtNumbersChange);
    chkPopup->OnClick = ON(OnClick, chkPopupClick);
    // Both radio buttons of a pair share one handler, so clicking either side runs the same
    // update; the e-mail pair below is wired the same way.
    rbPopupShutdown->OnClick = ON(OnClick, rbPopupShutdownClick);
    rbPopupInterval->OnClick = ON(OnClick, rbPopupShutdownClick);
    txtPopupInterval->OnChange = ON(OnChange, txtNumbersChange);
    txtPopupMessage->OnChange = ON(OnChange, anyControlsChange);
    txtPopupCancelMessage->OnChange = ON(OnChange, anyControlsChange);
    chkEmail->OnClick = ON(OnClick, chkEmailClick);
    rbEmailShutdown->OnClick = ON(OnClick, rbEmailShutdownClick);
    rbEmailInterval->OnClick = ON(OnClick, rbEmailShutdownClick);
    txtEmailInterval->OnChange = ON(OnChange, txtNumbersChange);
    txtEmail_SMTP->OnChange = ON(OnChange, anyControlsChange);
    txtTCPPortEmail->OnChange = ON(OnChange, txtNumbersChange);
    chkEmail_Autentic->OnClick = ON(OnClick, chkEmail_AutenticClick);
    // The remaining e-mail texts have no rules of their own and only report a change.
    for (ui::Edit* e :
         {txtEmail_UserName, txtEmail_Password, txtEmail_From, txtEmail_To, txtEmail_Subject,
          txtEmail_Message, txtEmail_Subject_Cancel, txtEmail_Message_Cancel})
        e->OnChange = ON(OnChange, anyControlsChange);
    cbShutdownIdioma->OnChange = ON(OnChange, anyControlsChange);

    cbMesAno_Agendamento->OnChange = ON(OnChange, cbMesAno_AgendamentoChange);
    // The grid events carry more arguments than ON passes, so they are bound with their own
    // lambdas.
    grdCalendario->OnDrawCell = [this](ui::Control* s, int c, int r, ui::Rect rc) {
        grdCalendarioDrawCell(s, c, r, rc);
    };
    grdCalendario->OnMouseMove = [this](ui::Control* s, int x, int y) {
        grdCalendarioMouseMove(s, x, y);
    };
    grdCalendario->OnSelectCell = [this](ui::Control* s, int c, int r, bool& can) {
        grdCalendarioSelectCell(s, c, r, can);
    };
    btnAgendamentoAdd->OnClick = ON(OnClick, btnAgendamentoAddClick);
    btnAgendamentoRemover->OnClick = ON(OnClick, btnAgendamentoRemoverClick);
    btnAgendamentoLimpar->OnClick = ON(OnClick, btnAgendamentoLimparClick);

    btnSalvar->OnClick = ON(OnClick, btnSalvarClick);
    btnCancelar->OnClick = ON(OnClick, btnCancelarClick);
    btnPadrao->OnClick = ON(OnClick, btnPadraoClick);
    // Closing the window goes through FormCloseQuery, which can set can to false and keep the
    // window open.
    OnCloseQuery = [this](ui::Control* s, bool& can) { FormCloseQuery(s, can); };
}

// Opens the scheduling dialog in the current language, as a local object that lives only for this
// call. It returns the dialog's answer, and the Add handler acts only when that answer is true.
bool TfrmPrincipal::AskNewSchedule(bool& byDate, ui::TDateTime& date, int& weekDay, int& month,
                                   bool& powerOn, ui::TDateTime& onTime, bool& powerOff,
                                   ui::TDateTime& offTime) {
    TdlgAddAgendamento dlg;
    return dlg.AskSchedule(LangHandle, byDate, date, weekDay, month, powerOn, onTime, powerOff,
                           offTime);
}
