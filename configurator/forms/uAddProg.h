// uAddProg: add-schedule dialog layout
//
// TdlgAddAgendamento is the designed add-schedule dialog: it creates and
// places the controls of TAddProgClass with their tags and built-in
// captions and binds their events to the handlers of the same name.
#pragma once

#include "configurator/forms/uAddProgClass.h"

class TdlgAddAgendamento : public TAddProgClass {
public:
    TdlgAddAgendamento();
};
