// The model description files of an installed suite lie in its install
// directory.
#include "upslib/protocol/ModelDescription.h"

#include "support/config/BaseDir.h"

std::string ModelDescription::DefaultDir() {
    return GetBaseDir();
}
