//===- configurator/forms/uAddProg.h - Add-schedule dialog layout -*- C++ -*-===//
//
// TdlgAddAgendamento is the designed add-schedule dialog: it creates and
// places the controls of TAddProgClass with their tags and built-in
// captions and binds their events to the handlers of the same name.
//
//===----------------------------------------------------------------------===//
#ifndef CONFIGURATOR_FORMS_UADDPROG_H
#define CONFIGURATOR_FORMS_UADDPROG_H

#include "configurator/forms/uAddProgClass.h"

class TdlgAddAgendamento : public TAddProgClass {
public:
  TdlgAddAgendamento();
};

#endif
