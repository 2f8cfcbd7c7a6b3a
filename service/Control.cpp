// Control: the local control pipe's names and lines
#include "service/Control.h"

#include "netproto/Message.h"

#include <cctype>
#include <vector>

namespace upssrv {

std::string PipeNameFor(const std::string& upsDir) {
    std::string d = upsDir;
    while (!d.empty() && (d.back() == '\\' || d.back() == '/'))
        d.pop_back();
    const size_t slash = d.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? d : d.substr(slash + 1);
    // An empty or all-separator argument falls back to "ups".
    if (name.empty()) name = d.empty() ? "ups" : d; // a drive's root: "D:" gives "d_"
    for (char& c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The cast to unsigned char keeps isalnum and tolower defined for bytes above 127.
        c = isalnum(u) || c == '-' || c == '_' ? char(tolower(u)) : '_';
    }
    return "\\\\.\\pipe\\cvxupssrv." + name;
}

std::string UpsDirFromArgument(const std::string& arg, const std::string& installDir) {
    std::string dir = arg;
    if (!arg.empty() && arg.size() <= 3 &&
        arg.find_first_not_of("0123456789") == std::string::npos) {
        dir = std::string(3 - arg.size(), '0') + arg;
        std::string base = installDir;
        if (!base.empty() && base.back() != '\\' && base.back() != '/') base += '\\';
        dir = base + dir;
    }
    if (!dir.empty() && dir.back() != '\\' && dir.back() != '/') dir += '\\';
    return dir;
}

bool ParseTestResult(const std::string& line, bool& passed, std::string& why) {
    std::vector<std::string> w;
    // Two or three words are accepted, the first "RESULT"; a missing third word leaves why empty.
    if (!netproto::SplitWords(line, w) || w.size() < 2 || w.size() > 3 || w[0] != "RESULT")
        return false;
    if (w[1] != "passed" && w[1] != "failed") return false;
    std::string text;
    if (w.size() == 3 && !netproto::PercentDecode(w[2], text)) return false;
    passed = w[1] == "passed";
    why = text;
    return true;
}

} // namespace upssrv
