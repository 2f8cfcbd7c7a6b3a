// uPrincipal: main window layout
//
// TfrmPrincipal is the designed main window: it creates and places every
// control of TMainFormClass with its tag and built-in caption (what shows
// when no language can be opened), binds each control event to the handler
// of the same name, and shows the add-schedule dialog for AskNewSchedule.
#pragma once

#include "configurator/forms/uMainFormClass.h"

#include <memory>

class TfrmPrincipal : public TMainFormClass {
public:
    TfrmPrincipal();
    ~TfrmPrincipal() override;

    bool AskNewSchedule(bool& byDate, ui::TDateTime& date, int& weekDay, int& month, bool& powerOn,
                        ui::TDateTime& onTime, bool& powerOff, ui::TDateTime& offTime) override;

private:
    void CreateMonitoringPage();
    void CreateSchedulePage();
    void CreateShutdownPage();
    void CreateNoticePages();
    void BindEvents();
    std::unique_ptr<ui::OpenDialog> openDialog_;
};
