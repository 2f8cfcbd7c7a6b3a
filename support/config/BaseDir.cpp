/*
 * Turns a placeholder file name into a full path. upsDir is resolved first. Then each kFiles entry
 * is tried in order against the current result: a whole-name entry swaps the name for its fixed
 * file, and a prefix entry replaces only its leading text with the chosen directory.
 */
#include "support/config/BaseDir.h"

#include "support/system/FilePath.h"
#include "support/text/Convert.h"

#include <cstring>

namespace {
enum class Where { UpsDir, BaseDir };

struct WellKnownFile {
    const char* placeholder;
    const char* file; // null: the placeholder only begins the name
    Where where;
};

// Checked in this order, each on the name the previous ones left.
const WellKnownFile kFiles[] = {
    {"//LOGEVTFILE//", "logevt.qvl", Where::UpsDir},
    {"//LOGHISTHORA//", "loghora.qvl", Where::UpsDir},
    {"//LOGHISTDIA//", "logdia.qvl", Where::UpsDir},
    {"//LOGHISTMES//", "logmes.qvl", Where::UpsDir},
    {"//UPSPOWEROFFFILE//", "poweroff.qvl", Where::UpsDir},
    {"//UPSPOWERONFILE//", "poweron.qvl", Where::UpsDir},
    {"//LOGDOCSAVE//", "logsave.qvl", Where::BaseDir},
    {"//LOGDOCCLOSE//", "logclose.qvl", Where::BaseDir},
    {"//UPSSRVCFG//", "upssrv.cfg", Where::UpsDir},
    {"//UPSCLICFG//", "upscli.cfg", Where::BaseDir},
    {"//USBHIDCFG//", "usbhid.cfg", Where::BaseDir},
    {"//BASEDIR//", nullptr, Where::BaseDir},
    {"//UPSCONFIGDIR//", nullptr, Where::UpsDir},
};
} // namespace

std::string ResolveFileName(const char* name, const char* upsDir) {
    if (!name || !upsDir) return std::string();
    std::string dir = upsDir;
    // A upsDir that StrToInt reads as zero or more names a subdirectory: "3" becomes the install
    // directory plus "3" with a trailing backslash; any other text is used as given.
    if (StrToInt(upsDir, -1) >= 0) dir = IncludeTrailingBackslash(GetBaseDir() + upsDir);

    std::string result = name;
    // A match does not end the loop; "//BASEDIR//x" becomes the install directory followed by "x".
    for (const WellKnownFile& f : kFiles) {
        size_t length = std::strlen(f.placeholder);
        bool whole = f.file != nullptr;
        if (whole ? result != f.placeholder : result.compare(0, length, f.placeholder) != 0)
            continue;
        std::string directory = f.where == Where::BaseDir ? GetBaseDir() : dir;
        result = directory + (whole ? std::string(f.file) : result.substr(length));
    }
    return result;
}

std::string ResolveFileName(const std::string& name, const std::string& upsDir) {
    return ResolveFileName(name.c_str(), upsDir.c_str());
}
