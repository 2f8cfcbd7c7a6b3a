//===- cvxcfg/win/Lang_win.cpp - Language exports -------------------------===//
#include "cvxcfg/cvxcfg.h"

#include "cvxcfg/core/HandleTable.h"
#include "cvxcfg/core/LangFile.h"
#include "cvxcfg/win/Files.h"

#include <cstring>

using namespace cvxcfg;

namespace {

struct Language {
  LangFile File;
  std::vector<std::string> Descriptions; ///< of the whole language list
};

HandleTable<Language> &Languages() {
  static HandleTable<Language> table;
  return table;
}

// The language files in list order, each with its parsed content.
std::vector<LangFile> ReadLanguageList() {
  std::string dir = BaseDir() + "lang\\";
  std::vector<std::string> names = ListDir(dir, "*.lng", false);
  SortLangFileNames(names);
  std::vector<LangFile> list;
  for (const std::string &name : names) {
    std::string text;
    LangFile file;
    if (ReadWholeFile(dir + name, text) && ParseLangFile(text, file))
      list.push_back(std::move(file));
  }
  return list;
}

bool CopyOut(const std::string &text, char *buffer, int32_t size) {
  if (!buffer || size < 1)
    return false;
  size_t n = text.size() < size_t(size - 1) ? text.size() : size_t(size - 1);
  memcpy(buffer, text.data(), n);
  buffer[n] = '\0';
  return true;
}

} // namespace

extern "C" {

TCvxHandle CVXAPI OpenLang(int32_t index) {
  std::vector<LangFile> list = ReadLanguageList();
  if (index < 0 || size_t(index) >= list.size())
    return nullptr;
  std::unique_ptr<Language> lang(new Language);
  for (const LangFile &f : list)
    lang->Descriptions.push_back(f.Description);
  lang->File = std::move(list[index]);
  return Languages().Add(std::move(lang));
}

void CVXAPI CloseLang(TCvxHandle lang) { Languages().Remove(lang); }

const char *CVXAPI GetLangStr(TCvxHandle lang, int32_t id) {
  Language *l = Languages().Find(lang);
  if (!l)
    return "";
  auto it = l->File.Strings.find(id);
  return it == l->File.Strings.end() ? "" : it->second.c_str();
}

int32_t CVXAPI GetLangCount(TCvxHandle lang) {
  Language *l = Languages().Find(lang);
  return l ? int32_t(l->Descriptions.size()) : 0;
}

int32_t CVXAPI GetLangDesc(TCvxHandle lang, int32_t index, char *buffer, int32_t size) {
  Language *l = Languages().Find(lang);
  if (!l || index < 0 || size_t(index) >= l->Descriptions.size())
    return 0;
  return CopyOut(l->Descriptions[index], buffer, size);
}

} // extern "C"
