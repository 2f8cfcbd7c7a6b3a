// FactoryDefaults: factory settings
//
// The settings a fresh installation starts with, returned by the
// Get...DefConfig exports and used for every field a settings file lacks.
//
// Monitoring service: switch the UPS off at shutdown (full switch-off),
// 120 s for the shutdown, autonomy 5 min, low-battery time 20 s and level
// 10 %, full discharge every 120 days (next date not yet set: 0), serial
// port COM1, normal charge current, mains sensitivity 2 (medium), empty
// model name, not-interpreted bytes zero.
// Shutdown client: notices in language 0, server "localhost" at 127.0.0.1
// port 5210, shut the system down and hibernate where possible, pop-up
// notices every 120 s, e-mail notices off (every 120 s when switched on,
// SMTP port 25), program "notepad" with a 5 s delay, messages with the
// placeholders %c %i %r %m.
// Client: server "localhost" at 127.0.0.1 port 5210, language 0.
#pragma once

#include "records/SettingsRecords.h"

namespace cvxcfg {

constexpr int32_t DefaultServerPort = 5210;

TUpsSrvConfig DefaultUpsSrv();
TShutSrvConfig DefaultShutSrv();
TClientConfig DefaultClient();

} // namespace cvxcfg
