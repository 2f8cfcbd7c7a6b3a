// cvxbat: the battery test, started by the configurator's "Testar Bateria"
//
//   cvxbat [--console] [--own-account] [UPS]
//                              UPS: a UPS number ("1", the default) or a
//                              UPS directory
// Asks the running monitoring service of that UPS (over its control pipe)
// to test the battery, waits for the end of the test and shows the result
// in a message box, or prints it with --console. Exit codes: 0 passed,
// 1 failed, 2 the service could not be asked. Only a pipe whose server runs
// as the system account is asked; --own-account also accepts a server
// running as this program's own account (the service run by hand with
// `upssrv --console`).
#include "service/CfgLibrary.h"
#include "service/Control.h"
#include "service/ControlPipe.h"

#include <windows.h>

#include <cstdio>
#include <string>

using namespace upssrv;

int main(int argc, char** argv) {
    bool console = false;
    PipeServer trust = PipeServer::System;
    std::string ups = "1";
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--console")
            console = true;
        else if (a == "--own-account")
            trust = PipeServer::SystemOrSelf;
        else
            ups = a;
    }
    const std::string pipe = PipeNameFor(UpsDirFromArgument(ups, InstallDirectory()));
    std::string answer, error, text;
    int code = 2;
    bool passed = false;
    if (!AskPipe(pipe, "TEST", answer, error, trust)) {
        text = "The battery test could not be started: " + error + ".";
    } else if (!ParseTestResult(answer, passed, error)) {
        text = "The monitoring service answered: " + answer;
    } else {
        code = passed ? 0 : 1;
        text = std::string(passed ? "Battery test passed" : "Battery test failed") +
               (error.empty() ? "." : ": " + error + ".");
    }
    if (console) {
        printf("%s\n", text.c_str());
    } else {
        MessageBoxA(nullptr, text.c_str(), "Corvantix",
                    MB_OK | (code == 0 ? MB_ICONINFORMATION : MB_ICONWARNING));
    }
    return code;
}
