// Secret: data protection of stored secrets
//
// The SMTP password and the shared key are stored as "DPAPI:" followed by
// the hex digits of a blob of the Windows data protection in machine scope:
// nobody can read it back on another computer, and the file never holds the
// clear text. On this computer any account could unprotect the blob, so the
// blobs are kept in a secrets file (core/SecretsFile.h) whose access list
// admits the system account and the administrators only, set here whenever
// the file is written: the list is protected (nothing inherited from the
// folder) and the file's owner becomes the administrators' group.
#pragma once

#include "cvxcfg/core/SettingsStore.h"

namespace cvxcfg {

class DpapiSecrets : public SecretCodec {
public:
    bool Protect(const std::string& plain, std::string& stored) override;
    bool Unprotect(const std::string& stored, std::string& plain) override;
    bool RestrictFile(const std::string& path) override;
};

/// The access list of the secrets files (SDDL).
extern const char* const SecretsFileAcl;

} // namespace cvxcfg
