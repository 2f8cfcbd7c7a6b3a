// The suite's services as the service manager knows them.
#include "support/system/ServiceSetup.h"

const ServiceSpec kMonitorService = {
    "CvxUpsSrv", "Corvantix UPS monitoring service",
    "Watches the UPS, tells the shutdown clients and switches the UPS off and on.",
    15000}; // the UPS gets its countdown before the computer goes down
const ServiceSpec kShutdownClientService = {
    "upsshut", "Corvantix shutdown client",
    "Shuts this computer down when the monitoring service says so.", 0};
