// MailSecurity: how the shutdown client protects its e-mail
#include "client/MailSecurity.h"

#include <cctype>

namespace {

std::string Upper(std::string s) {
    for (char& c : s)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return s;
}

// Strips only blanks and tabs at both ends; a value of blanks alone gives empty, so it counts as
// unset and is not reported.
std::string Trimmed(const std::string& s) {
    const size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return std::string();
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

// Joins the reports with "; ", so problems stays one line however many options are not understood.
void Note(std::string& problems, const std::string& line) {
    problems += (problems.empty() ? "" : "; ") + line;
}

} // namespace

// Spaces and colons are skipped wherever they stand, and any other non-hex character rejects the
// whole text; e.g. "ab:cd:…" with 40 hex digits gives "ABCD…", while 39 or 41 digits give empty.
std::string NormalThumbprint(const std::string& text) {
    std::string hex;
    for (char c : text) {
        if (c == ' ' || c == ':') continue;
        if (!isxdigit(static_cast<unsigned char>(c))) return std::string();
        hex += static_cast<char>(toupper(static_cast<unsigned char>(c)));
    }
    return hex.size() == 40 ? hex : std::string();
}

MailSecurity MailSecurityFromOptions(const std::function<std::string(const char*)>& option,
                                     std::string& problems) {
    MailSecurity m;
    problems.clear();
    // The comparison ignores case, so "implicit" selects IMPLICIT; an empty value and STARTTLS
    // both leave Implicit false without a report.
    const std::string tls = Upper(Trimmed(option("SMTPTLS")));
    if (tls == "IMPLICIT")
        m.Tls.Implicit = true;
    else if (!tls.empty() && tls != "STARTTLS")
        Note(problems, "SMTPTLS \"" + tls + "\" is neither STARTTLS nor IMPLICIT: STARTTLS used");
    const std::string cert = Trimmed(option("SMTPCERT"));
    m.Tls.Thumbprint = NormalThumbprint(cert);
    // A value that is not a thumbprint leaves Thumbprint empty, which means the chain check, and
    // is reported.
    if (!cert.empty() && m.Tls.Thumbprint.empty())
        Note(problems, "SMTPCERT \"" + cert +
                           "\" is no SHA-1 thumbprint: the certificate must pass the chain check");
    const std::string plain = Trimmed(option("SMTPPLAINAUTH"));
    // Only the exact text "1" allows it; "yes" or "2" keep it off and are reported.
    m.PlainPassword = plain == "1";
    if (!plain.empty() && plain != "0" && plain != "1")
        Note(problems, "SMTPPLAINAUTH \"" + plain + "\" is neither 0 nor 1: 0 used");
    return m;
}
