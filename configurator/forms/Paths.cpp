// Paths: directories of one start
#include "configurator/forms/Paths.h"

#include "support/system/FilePath.h"

std::string DirectoryPart(const std::string& path) {
    return ExtractFilePath(path);
}
