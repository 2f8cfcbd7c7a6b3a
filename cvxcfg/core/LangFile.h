// LangFile: language files
//
// The language files live in the "lang" directory below the install
// directory, one "*.lng" file per language; the list of languages is those
// files in ascending order of their upper-cased names, so the files are named
// with a leading number ("00-pt-BR.lng", "01-en.lng", ...) and index 0 is
// the suite's first language. A file is 8-bit text in code page 1252:
//
//   ; comment
//   DESCRIPTION=Português (Brasil)
//   900=Configurador Corvantix
//
// The text after the first "=" is taken exactly as it stands (blanks
// included; a CR before the line feed is dropped). Lines that are blank,
// comments or neither of the two forms are ignored; the first line of an id
// wins. A file without DESCRIPTION is not a language file.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace cvxcfg {

struct LangFile {
    std::string Description;
    std::map<int, std::string> Strings;
};

bool ParseLangFile(const std::string& text, LangFile& out);

/// Orders the file names of the language list.
void SortLangFileNames(std::vector<std::string>& names);

} // namespace cvxcfg
