// PortLibName: which port-access library names the service will load
//
// The service runs as LocalSystem and loads the library PORTLIB names into
// its own process, so that setting must never reach a library outside the
// install directory: only a bare file name ending in ".dll" is taken (no
// drive, no directory, no UNC path, no device name), and the service joins
// it to the install directory itself.
#pragma once

#include <string>

namespace upssrv {

/// true for a bare library name such as "serialport.dll": letters, digits,
/// '_' and '-' before one ".dll", at most 64 characters, not a device name.
bool IsPortLibraryName(const std::string& name);

} // namespace upssrv
