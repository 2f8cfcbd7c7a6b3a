// DamagedCopy: what could not be read is kept before it is replaced
//
// A settings file or schedule list that cannot be read whole (cut short,
// garbage in it, a failed check) is read partly or as empty, and the next
// write would replace what could not be read. Before that write the library
// keeps the file's bytes as they were beside it, under the file's name
// followed by ".damaged" ("poweroff.qvl.damaged", "upssrv.cfg.damaged").
// The copy is made once: an existing copy is never written over, so it
// keeps the first damaged content until someone looks at it and removes it.
// When the copy cannot be made the write does not happen either.
#pragma once

#include <string>

namespace cvxcfg {

extern const char* const DamagedSuffix; ///< ".damaged"

/// Keeps bytes (the file's content as read) as path + DamagedSuffix unless
/// such a copy exists already; empty bytes hold nothing to keep. false when
/// the copy could not be written.
bool KeepDamagedCopy(const std::string& path, const std::string& bytes);

} // namespace cvxcfg
