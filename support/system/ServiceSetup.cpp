// The suite's services as the service manager knows them.
#include "support/system/ServiceSetup.h"

#include <cctype>

const ServiceSpec kMonitorService = {
    "CvxUpsSrv", "Corvantix UPS monitoring service",
    "Watches the UPS, tells the shutdown clients and switches the UPS off and on.",
    15000}; // the UPS gets its countdown before the computer goes down
const ServiceSpec kShutdownClientService = {
    "upsshut", "Corvantix shutdown client",
    "Shuts this computer down when the monitoring service says so.", 0};

const ServiceSpec* FindServiceSpec(const std::string& name) {
    for (const ServiceSpec* s : {&kMonitorService, &kShutdownClientService}) {
        const std::string n = s->Name;
        if (n.size() != name.size()) continue;
        bool same = true;
        for (size_t i = 0; i < n.size() && same; ++i)
            same = std::tolower(static_cast<unsigned char>(n[i])) ==
                   std::tolower(static_cast<unsigned char>(name[i]));
        if (same) return s;
    }
    return nullptr;
}
