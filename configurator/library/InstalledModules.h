// InstalledModules: installed modules
//
// The five installed-module booleans the window keeps, decoded from the
// 16-bit word of GetCorvantixInstalledModules. A failed query counts every
// module as installed, so a broken registry never hides a page.
#pragma once

#include <cstdint>

struct TInstalledModules {
    bool UpsService = true;     ///< bit 0, monitoring service
    bool ShutdownClient = true; ///< bit 1, shutdown client
    bool Client = true;         ///< bit 2
    bool Extra1 = true;         ///< bit 3, decoded only
    bool Extra2 = true;         ///< bit 4, decoded only
};

/// ok = the library call succeeded; flags = the word it delivered.
TInstalledModules DecodeInstalledModules(bool ok, uint16_t flags);
