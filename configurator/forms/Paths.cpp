//===- configurator/forms/Paths.cpp - Directories of one start ------------===//
#include "configurator/forms/Paths.h"

std::string DirectoryPart(const std::string &path) {
  size_t at = path.find_last_of('\\');
  return at == std::string::npos ? std::string() : path.substr(0, at + 1);
}
