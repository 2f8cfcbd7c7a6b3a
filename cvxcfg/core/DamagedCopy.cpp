// DamagedCopy: what could not be read is kept before it is replaced
#include "cvxcfg/core/DamagedCopy.h"

#include "support/config/AtomicFile.h"

namespace cvxcfg {

const char* const DamagedSuffix = ".damaged";

bool KeepDamagedCopy(const std::string& path, const std::string& bytes) {
    if (bytes.empty()) return true;
    const std::string aside = path + DamagedSuffix;
    unsigned long long size = 0;
    if (FileLength(aside, size)) return true; // the first copy stays
    return WriteFileAtomic(aside, bytes);
}

} // namespace cvxcfg
