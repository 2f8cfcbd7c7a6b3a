// ShutdownClient: the client's run loop
//
// Reads the settings (again every two seconds: a changed record or key is
// applied at once, a changed server address or key by reconnecting), keeps
// one authenticated connection to the monitoring service, reconnecting with
// a growing pause, feeds SHUTDOWN and CANCEL to the shutdown sequence and
// carries out its actions. Every line it logs goes to upsshut.log in the
// settings directory and, in console mode, to standard output.
#pragma once

#include "client/ClientOptions.h"

/// Runs until stopEvent (a Windows event handle) is set or the console
/// mode's time is over; the exit code.
int RunShutdownClient(const ClientOptions& options, void* stopEvent);
