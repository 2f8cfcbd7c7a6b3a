// InstalledModules: installed modules
#include "configurator/library/InstalledModules.h"

#include "records/SettingsRecords.h"

// Each module's boolean is set from its own bit of flags. When ok is false the struct is returned
// untouched, keeping its all-true defaults.
TInstalledModules DecodeInstalledModules(bool ok, uint16_t flags) {
    TInstalledModules m;
    if (!ok) return m;
    m.UpsService = (flags & MODULE_UPS_SERVICE) != 0;
    m.ShutdownClient = (flags & MODULE_SHUTDOWN_CLIENT) != 0;
    m.Client = (flags & MODULE_CLIENT) != 0;
    m.Extra1 = (flags & MODULE_EXTRA1) != 0;
    m.Extra2 = (flags & MODULE_EXTRA2) != 0;
    return m;
}
