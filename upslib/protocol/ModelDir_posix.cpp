// Without an installed suite (the platform-free build), model files named
// without a directory are looked for in the current directory.
#include "upslib/protocol/ModelDescription.h"

std::string ModelDescription::DefaultDir() {
    return std::string();
}
