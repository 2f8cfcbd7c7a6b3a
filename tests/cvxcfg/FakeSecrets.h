// FakeSecrets: a reversible stand-in for the system's data protection in the
// configuration library's tests. A protected value is "X" and the hex digits
// of the clear text; Fail makes every Protect refuse, as a system that
// cannot protect would.
#pragma once

#include "cvxcfg/core/RecordCodec.h"
#include "cvxcfg/core/ValueText.h"

#include <string>

class FakeSecrets : public cvxcfg::SecretCodec {
public:
    bool Protect(const std::string& plain, std::string& stored) override {
        if (Fail) return false;
        stored = "X" + cvxcfg::BytesToHex(plain.data(), plain.size());
        return true;
    }
    bool Unprotect(const std::string& stored, std::string& plain) override {
        if (stored.empty() || stored[0] != 'X' || stored.size() % 2 == 0) return false;
        plain.assign((stored.size() - 1) / 2, '\0');
        return plain.empty() || cvxcfg::HexToBytes(stored.substr(1), &plain[0], plain.size());
    }
    bool Fail = false;
};
