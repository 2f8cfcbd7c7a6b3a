// Lang_win: language exports
#include "cvxcfg/cvxcfg.h"

#include "cvxcfg/core/HandleTable.h"
#include "cvxcfg/core/ValueText.h"
#include "cvxcfg/core/LangFile.h"
#include "cvxcfg/win/Files.h"
#include "support/config/AtomicFile.h"
#include "support/config/BaseDir.h"

#include <cstring>

using namespace cvxcfg;

namespace {

// One opened language: the chosen file's parsed content, plus the description of every file in the
// list, so that GetLangCount and GetLangDesc can answer through any handle.
struct Language {
    LangFile File;
    std::vector<std::string> Descriptions; ///< of the whole language list
};

// A function-local static, so it is built on first use and shared by every handle this file hands
// out.
HandleTable<Language>& Languages() {
    static HandleTable<Language> table;
    return table;
}

// The language files in list order, each with its parsed content.
std::vector<LangFile> ReadLanguageList() {
    std::string dir = GetBaseDir() + "lang\\";
    std::vector<std::string> names = ListDir(dir, "*.lng", false);
    SortLangFileNames(names);
    std::vector<LangFile> list;
    for (const std::string& name : names) {
        std::string text;
        LangFile file;
        // A file that cannot be read or parsed is left out, so an index counts only the readable
        // files, in the order SortLangFileNames gives.
        if (ReadWholeFile(dir + name, text) == FileReadStatus::Ok && ParseLangFile(text, file))
            list.push_back(std::move(file));
    }
    return list;
}

} // namespace

extern "C" {

TCvxHandle CVXAPI OpenLang(int32_t index) {
    // The list is read again on each open, and index is checked against that fresh list.
    std::vector<LangFile> list = ReadLanguageList();
    if (index < 0 || size_t(index) >= list.size()) return nullptr;
    std::unique_ptr<Language> lang(new Language);
    for (const LangFile& f : list)
        lang->Descriptions.push_back(f.Description);
    lang->File = std::move(list[index]);
    return Languages().Add(std::move(lang));
}

void CVXAPI CloseLang(TCvxHandle lang) {
    Languages().Remove(lang);
}

const char* CVXAPI GetLangStr(TCvxHandle lang, int32_t id) {
    Language* l = Languages().Find(lang);
    // An unknown handle and an unknown id both give an empty string; otherwise the pointer points
    // into the handle's own data.
    if (!l) return "";
    auto it = l->File.Strings.find(id);
    return it == l->File.Strings.end() ? "" : it->second.c_str();
}

int32_t CVXAPI GetLangCount(TCvxHandle lang) {
    Language* l = Languages().Find(lang);
    // The count is the length of the whole language list, not the number of strings in the open
    // file.
    return l ? int32_t(l->Descriptions.size()) : 0;
}

int32_t CVXAPI GetLangDesc(TCvxHandle lang, int32_t index, char* buffer, int32_t size) {
    Language* l = Languages().Find(lang);
    // A bad handle or an index outside the list gives 0.
    if (!l || index < 0 || size_t(index) >= l->Descriptions.size()) return 0;
    return CopyToBuffer(l->Descriptions[index], buffer, size);
}

} // extern "C"
