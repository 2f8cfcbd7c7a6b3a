/*
 * Holds the page's texts for each language. Load takes (file name, bytes) pairs, parses them in
 * the order cvxcfg::SortLangFileNames gives, and keeps for each language its description and only
 * the strings whose ids lie between kFirstId and kLastId. LoadBuiltIn passes the embedded "lang/"
 * assets to Load. Json then serves one language together with the list of all, and a language's
 * index is its position after sorting.
 */
#include "service/web/WebLang.h"

#include "cvxcfg/core/LangFile.h"
#include "service/web/JsonText.h"
#include "service/web/WebAssets.h"

#include <algorithm>

int WebLang::Load(std::vector<std::pair<std::string, std::string>> files) {
    // A second load replaces the languages; it does not add to them.
    languages.clear();
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(f.first);
    cvxcfg::SortLangFileNames(names);
    for (const std::string& name : names) {
        // it is never end here, since every name came from files. With two pairs of the same name,
        // both find the first pair.
        auto it = std::find_if(
            files.begin(), files.end(),
            [&](const std::pair<std::string, std::string>& f) { return f.first == name; });
        cvxcfg::LangFile parsed;
        // A skipped file moves the later languages down one index.
        if (!cvxcfg::ParseLangFile(it->second, parsed)) continue;
        Language lang;
        lang.description = parsed.Description;
        for (const auto& s : parsed.Strings)
            if (s.first >= kFirstId && s.first <= kLastId) lang.strings.push_back(s);
        languages.push_back(lang);
    }
    return Count();
}

int WebLang::LoadBuiltIn() {
    std::vector<std::pair<std::string, std::string>> files;
    for (const WebAsset* a = WebAssets(); a->name; ++a) {
        std::string name = a->name;
        // Stripping "lang/" gives the built-in files the same bare names that ReadLangDir returns.
        if (name.compare(0, 5, "lang/") == 0)
            files.emplace_back(name.substr(5),
                               std::string(reinterpret_cast<const char*>(a->data), a->size));
    }
    return Load(files);
}

std::string WebLang::Json(int index) const {
    // With no languages, index becomes 0 and the guard below skips the strings, giving
    // {"lang":0,"languages":[],"strings":{}}.
    if (index < 0 || index >= Count()) index = 0;
    std::string j = "{\"lang\":" + std::to_string(index) + ",\"languages\":[";
    for (int i = 0; i < Count(); ++i)
        j += std::string(i ? "," : "") + "{\"index\":" + std::to_string(i) +
             ",\"name\":" + JsonString(languages[i].description) + "}";
    j += "],\"strings\":{";
    if (index < Count()) {
        const auto& strings = languages[index].strings;
        for (size_t i = 0; i < strings.size(); ++i)
            j += std::string(i ? "," : "") + "\"" + std::to_string(strings[i].first) +
                 "\":" + JsonString(strings[i].second);
    }
    return j + "}}";
}
