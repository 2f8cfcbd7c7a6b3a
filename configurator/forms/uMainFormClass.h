// uMainFormClass: main window logic
//
// TMainFormClass holds all behaviour of the configurator's main window and
// none of its layout: the controls are fields that the designed form
// (TfrmPrincipal) creates and places. It loads the monitoring service and
// shutdown client settings through cvxcfg.dll, shows them, keeps the
// controls consistent while the user edits, filters what is typed, tracks
// unsaved changes, keeps the schedule calendar, and saves or restores
// factory defaults.
//
// Everything it asks of a person goes through ui::Form::MessageBox and the
// open-file dialog object, and "now" comes from ui::Now(), so tests derive
// from the form and answer for the user.
#pragma once

#include "configurator/schedule/Calendar.h"
#include "configurator/library/InstalledModules.h"
#include "configurator/library/ShutSrvSettings.h"
#include "configurator/library/cvxcfgdl.h"
#include "ui/DateTime.h"
#include "ui/DateTimePicker.h"
#include "ui/Dialogs.h"
#include "ui/Form.h"
#include "ui/PageControl.h"
#include "ui/StdControls.h"
#include "ui/StringGrid.h"

#include <string>
#include <vector>

/// Where the settings of one start live (see ResolveSettingsDir).
struct TSettingsDirs {
    std::string UpsDir;      ///< monitoring service settings and schedule lists
    std::string ShutdownDir; ///< shutdown client settings
    int32_t Flag = 0;        ///< 1 = UpsDir given as such, 0 = from a UPS number
};

class TMainFormClass : public ui::Form {
public:
    TMainFormClass();
    ~TMainFormClass() override;

    // --- Controls (created and placed by the designed form) ---
    ui::PageControl* pgcPrincipal = nullptr;
    ui::TabSheet* tabPrincipal_SupSrv = nullptr;
    ui::PageControl* pgcSupSrv = nullptr;
    ui::TabSheet* tabSupSrv_Config = nullptr;
    ui::Image* imgLogo = nullptr;
    ui::GroupBox* grpPrincipal_Monitoramento_Geral = nullptr;
    ui::Label* lblInfo = nullptr;
    ui::GroupBox* grpPrincipal_Monitoramento_Shutdown = nullptr;
    ui::CheckBox* chkNobreakShutdown = nullptr;
    ui::CheckBox* chkNobreakStandBy = nullptr;
    ui::Bevel* bvlSupSrv_Config_Shutdown01 = nullptr;
    ui::Bevel* bvlSupSrv_Config_Shutdown02 = nullptr;
    ui::Bevel* bvlSupSrv_Config_Shutdown03 = nullptr;
    ui::Bevel* bvlSupSrv_Config_Shutdown04 = nullptr;
    ui::Label* lblNobreakShutdown = nullptr;
    ui::Edit* txtNobreakShutdown = nullptr;
    ui::UpDown* udNobreakShutdown = nullptr;
    ui::Label* lblNobreakShutdown2 = nullptr;
    ui::Label* lblAutonomia = nullptr;
    ui::Edit* txtAutonomia = nullptr;
    ui::UpDown* udAutonomia = nullptr;
    ui::Label* lblAutonomia2 = nullptr;
    ui::Label* lblBatBaixa = nullptr;
    ui::Edit* txtBatBaixa = nullptr;
    ui::UpDown* udBatBaixa = nullptr;
    ui::Label* lblBatBaixa2 = nullptr;
    ui::Label* lblCargaBat = nullptr;
    ui::Edit* txtCargaBat = nullptr;
    ui::UpDown* udCargaBat = nullptr;
    ui::Label* lblCargaBat2 = nullptr;
    ui::GroupBox* grpPrincipal_Monitoramento_Specific = nullptr;
    ui::Label* lblICargaBat = nullptr;
    ui::ComboBox* cbICargaBat = nullptr;
    ui::Label* lblSensRede = nullptr;
    ui::ComboBox* cbSensRede = nullptr;
    ui::Label* lblFullDischarge = nullptr;
    ui::Edit* txtFullDischarge = nullptr;
    ui::UpDown* udFullDischarge = nullptr;
    ui::Label* lblFullDischarge2 = nullptr;
    ui::Button* btnTestarBateria = nullptr;
    ui::TabSheet* tabSupSrv_Agendamento = nullptr;
    ui::GroupBox* grpAgendamento = nullptr;
    ui::ComboBox* cbMesAno_Agendamento = nullptr;
    ui::StringGrid* grdCalendario = nullptr;
    ui::Button* btnAgendamentoAdd = nullptr;
    ui::Button* btnAgendamentoRemover = nullptr;
    ui::Button* btnAgendamentoLimpar = nullptr;
    ui::TabSheet* tabPrincipal_ShutSrv = nullptr;
    ui::GroupBox* grpPrincipal_Shutdown_Conexao = nullptr;
    ui::Label* lblHostServer = nullptr;
    ui::Edit* txtHostServer = nullptr;
    ui::Label* lblIPServer = nullptr;
    ui::Edit* txtIPServer = nullptr;
    ui::Label* lblTCPServer = nullptr;
    ui::Edit* txtTCPPortServer = nullptr;
    ui::PageControl* pgcShutdown = nullptr;
    ui::TabSheet* tabShutdown_Shutdown = nullptr;
    ui::GroupBox* grpShutdown_Shutdown_Shutdown = nullptr;
    ui::CheckBox* chkShutdownOS = nullptr;
    ui::CheckBox* chkHibernate = nullptr;
    ui::CheckBox* chkRunCommand = nullptr;
    ui::Edit* txtRunCommand_Cmd = nullptr;
    ui::Button* btnRunCommand_FindPath = nullptr;
    ui::Label* lblRunCommand_Delay = nullptr;
    ui::Edit* txtRunCommand_Delay = nullptr;
    ui::UpDown* udRunCommand_Delay = nullptr;
    ui::Label* lblRunCommand_Delay2 = nullptr;
    ui::TabSheet* tabShutdown_Notificacoes = nullptr;
    ui::PageControl* pgcNotificacoes = nullptr;
    ui::TabSheet* tabShutdown_Notificacoes_Janela = nullptr;
    ui::GroupBox* grpShutdown_Shutdown_Popup = nullptr;
    ui::CheckBox* chkPopup = nullptr;
    ui::RadioButton* rbPopupShutdown = nullptr;
    ui::RadioButton* rbPopupInterval = nullptr;
    ui::Edit* txtPopupInterval = nullptr;
    ui::UpDown* udPopupInterval = nullptr;
    ui::Label* lblPopupInterval = nullptr;
    ui::Label* lblPopupMessage = nullptr;
    ui::Edit* txtPopupMessage = nullptr;
    ui::Label* lblPopupCancelMessage = nullptr;
    ui::Edit* txtPopupCancelMessage = nullptr;
    ui::Label* lblSubstMsg = nullptr;
    ui::TabSheet* tabShutdown_Notificacoes_Email = nullptr;
    ui::GroupBox* grpShutdown_Shutdown_Email = nullptr;
    ui::CheckBox* chkEmail = nullptr;
    ui::RadioButton* rbEmailShutdown = nullptr;
    ui::RadioButton* rbEmailInterval = nullptr;
    ui::Edit* txtEmailInterval = nullptr;
    ui::UpDown* udEmailInterval = nullptr;
    ui::Label* lblEmailInterval = nullptr;
    ui::Label* lblEmail_SMTP = nullptr;
    ui::Edit* txtEmail_SMTP = nullptr;
    ui::Label* lblTCPPortEmail = nullptr;
    ui::Edit* txtTCPPortEmail = nullptr;
    ui::CheckBox* chkEmail_Autentic = nullptr;
    ui::Label* lblEmail_UserName = nullptr;
    ui::Edit* txtEmail_UserName = nullptr;
    ui::Label* lblEmail_Password = nullptr;
    ui::Edit* txtEmail_Password = nullptr;
    ui::Label* lblEmail_From = nullptr;
    ui::Edit* txtEmail_From = nullptr;
    ui::Label* lblEmail_To = nullptr;
    ui::Edit* txtEmail_To = nullptr;
    ui::Label* lblEmail_Subject = nullptr;
    ui::Edit* txtEmail_Subject = nullptr;
    ui::Label* lblEmail_Message = nullptr;
    ui::Edit* txtEmail_Message = nullptr;
    ui::Label* lblEmail_Subject_Cancel = nullptr;
    ui::Edit* txtEmail_Subject_Cancel = nullptr;
    ui::Label* lblEmail_Message_Cancel = nullptr;
    ui::Edit* txtEmail_Message_Cancel = nullptr;
    ui::Label* lblSubstMsg02 = nullptr;
    ui::Panel* pnlIdioma = nullptr;
    ui::Label* lblShutdownIdioma = nullptr;
    ui::ComboBox* cbShutdownIdioma = nullptr;
    ui::Button* btnSalvar = nullptr;
    ui::Button* btnCancelar = nullptr;
    ui::Button* btnPadrao = nullptr;
    ui::OpenDialog* dlgOpenFile = nullptr;

    // --- State ---
    bool RemoteMode = false;
    int32_t LastHintRow = -1, LastHintCol = -1;
    TCvxHandle LangHandle = nullptr;
    std::string ConfigArg;
    TUpsSrvConfig UpsSrv{};
    TShutSrvSettings ShutSrv{};
    TCalendarAno Calendar;
    TCalendarAno CalendarSaved;
    TInstalledModules InstalledModules;

    // --- Virtual operations, in slot order ---
    virtual bool OpenLanguage();
    virtual void CloseLanguage();
    virtual void ApplyLanguage();
    virtual void LoadSettings(const std::string& arg);
    virtual void LoadDefaultSettings();
    virtual void ShowSettings(const TUpsSrvConfig& ups, const TShutSrvSettings& shut);
    virtual void CollectSettings(TUpsSrvConfig& ups, TShutSrvSettings& shut);
    virtual bool SaveSettings(const std::string& arg);
    virtual void LoadSchedule(const std::string& arg, TCalendarAno& cal);
    virtual bool SaveSchedule(const std::string& arg, const TCalendarAno& cal);
    virtual void SetDaySchedule(bool powerOff, bool powerOn, ui::TDateTime date,
                                ui::TDateTime offTime, ui::TDateTime onTime);
    virtual int CellIndex(int col, int row);
    virtual bool IsModified();
    virtual bool AskNewSchedule(bool& byDate, ui::TDateTime& date, int& weekDay, int& month,
                                bool& powerOn, ui::TDateTime& onTime, bool& powerOff,
                                ui::TDateTime& offTime);
    virtual void ShowModifiedState(bool modified);

    /// Window creation with the program's arguments (argument 1 first).
    /// False: the process ends at once with exit code 1.
    bool FormCreate(const std::vector<std::string>& args);
    /// Window destruction: closes the language.
    void FormDestroy();
    void FormCloseQuery(ui::Control* Sender, bool& canClose);

    /// Directories and flag of the settings and schedule operations.
    TSettingsDirs ResolveSettingsDir(const std::string& arg) const;
    /// The language string of the open language; empty without one.
    std::string LangStr(int id) const;
    /// Whether the monitoring service half (records, calendar) is in use.
    bool UpsHalf() const { return RemoteMode || InstalledModules.UpsService; }
    bool ShutHalf() const { return RemoteMode || InstalledModules.ShutdownClient; }
    /// The calendar month shown, 0-11.
    int ShownMonth() const;

    // --- Event handlers ---
    void anyControlsChange(ui::Control* Sender);
    void chkNobreakShutdownClick(ui::Control* Sender);
    void txtNobreakShutdownChange(ui::Control* Sender);
    void txtNumbersChange(ui::Control* Sender);
    void txtCargaBatChange(ui::Control* Sender);
    void cbICargaBatChange(ui::Control* Sender);
    void txtFullDischargeChange(ui::Control* Sender);
    void btnTestarBateriaClick(ui::Control* Sender);
    void txtIPChange(ui::Control* Sender);
    void txtTCPPortServerChange(ui::Control* Sender);
    void chkShutdownOSClick(ui::Control* Sender);
    void chkHibernateClick(ui::Control* Sender);
    void chkRunCommandClick(ui::Control* Sender);
    void btnRunCommand_FindPathClick(ui::Control* Sender);
    void chkPopupClick(ui::Control* Sender);
    void rbPopupShutdownClick(ui::Control* Sender);
    void chkEmailClick(ui::Control* Sender);
    void rbEmailShutdownClick(ui::Control* Sender);
    void chkEmail_AutenticClick(ui::Control* Sender);
    void cbMesAno_AgendamentoChange(ui::Control* Sender);
    void grdCalendarioDrawCell(ui::Control* Sender, int col, int row, ui::Rect rect);
    void grdCalendarioMouseMove(ui::Control* Sender, int x, int y);
    void grdCalendarioSelectCell(ui::Control* Sender, int col, int row, bool& canSelect);
    void btnAgendamentoAddClick(ui::Control* Sender);
    void btnAgendamentoRemoverClick(ui::Control* Sender);
    void btnAgendamentoLimparClick(ui::Control* Sender);
    void btnSalvarClick(ui::Control* Sender);
    void btnCancelarClick(ui::Control* Sender);
    void btnPadraoClick(ui::Control* Sender);

protected:
    /// The command line the battery test starts with.
    std::string BatteryTestCommand() const;
    /// Removes what a filter does not keep; the caret moves back one place
    /// per removed character. An empty text is left alone.
    void FilterTyped(ui::Edit* edit, bool keepDots);
    /// After filtering: a value above limit cuts the text to keep characters.
    void LimitTyped(ui::Edit* edit, long limit, size_t keep);
    void RefreshModified() { ShowModifiedState(IsModified()); }
    bool SettingsModified();
    bool CalendarModified() const;
};
