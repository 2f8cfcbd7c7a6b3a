// Dialogs: open-file dialog and message boxes
//
// The system's open-file dialog with title, filter ("Text|pattern|..."),
// and the options the program uses, and the plain message box.
#pragma once

#include <string>

namespace ui {

class Form;

class OpenDialog {
public:
    virtual ~OpenDialog() = default;
    std::string Title;
    std::string Filter;
    std::string FileName;
    bool HideReadOnly = false;
    bool FileMustExist = false;
    bool NoNetworkButton = false;
    bool EnableSizing = false;
    /// Shows the dialog; true and FileName set when the user chose a file.
    virtual bool Execute(Form* owner);
};

/// The system's message box over a form (or none); returns the answer.
int ShowMessageBox(Form* owner, const std::string& text, const std::string& caption,
                   unsigned flags);

} // namespace ui
