/*
 * Finds no language files on this platform: it returns an empty list whatever the directory.
 */
#include "service/web/WebLang.h"

std::vector<std::pair<std::string, std::string>> ReadLangDir(const std::string&) {
    return {};
}
