// main_win: cvxcfg04 program entry
//
// Loads cvxcfg.dll (ending with exit code 1 when it cannot), starts the
// common controls, creates the main window and runs it until it closes.
#include "configurator/forms/uPrincipal.h"
#include "configurator/library/cvxcfgdl.h"

#include <windows.h>

#include <cstdlib>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    if (!LoadCvxCfg()) return CVXCFG_LOAD_EXIT_CODE;
    ui::Application::Initialize();
    ui::Application::SetTitle("Configurador Corvantix");

    std::vector<std::string> args;
    for (int i = 1; i < __argc; ++i)
        args.push_back(__argv[i]);

    int code = 0;
    {
        TfrmPrincipal frm;
        if (frm.FormCreate(args))
            ui::Application::Run(frm);
        else
            code = 1;
        frm.FormDestroy();
    }
    FreeCvxCfg();
    return code;
}
