// SettingsFallbacks: the settings values the service runs on without
// having read them
//
// A value of upssrv.cfg that cannot be read (a key missing, a line or value
// written by hand that the file syntax refuses) keeps its factory value
// without a word from the configuration library. This asks the library
// (GetSettingsFallbacks of cvxcfg.dll, loaded already by CfgLibrary) which
// keys fell back and why, as lines for the service's log.
#pragma once

#include <string>
#include <vector>

namespace upssrv {

/// "settings: upssrv.cfg KEY: why; the factory value is used", one per
/// value of upsDir's upssrv.cfg; none when the library cannot tell.
std::vector<std::string> SettingsFallbackLines(const std::string& upsDir);

} // namespace upssrv
