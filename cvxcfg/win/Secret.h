// Secret: data protection of stored secrets
//
// The SMTP password is stored as "DPAPI:" followed by the hex digits of a
// blob of the Windows data protection in machine scope: any account of this
// computer can read it back, nobody can on another computer, and the file
// never holds the clear text.
#pragma once

#include "cvxcfg/core/SettingsStore.h"

namespace cvxcfg {

class DpapiSecrets : public SecretCodec {
public:
    bool Protect(const std::string& plain, std::string& stored) override;
    bool Unprotect(const std::string& stored, std::string& plain) override;
};

} // namespace cvxcfg
