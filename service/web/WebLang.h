// WebLang: the status page's texts in the suite's languages.
//
// The texts are numbered strings of the suite's language files (ids
// kFirstId to kLastId, the range that belongs to the page); the languages
// are the files in the order the configuration library lists them. The
// service hands over the files of its install directory's "lang" folder;
// when it finds none, the copies built into the program are used.
#pragma once

#include <string>
#include <utility>
#include <vector>

class WebLang {
public:
    static constexpr int kFirstId = 1500;
    static constexpr int kLastId = 1599;

    // (file name, file bytes) of each language file; files that do not parse
    // are skipped. Returns the number of languages kept.
    int Load(std::vector<std::pair<std::string, std::string>> files);
    // The language files built into the program.
    int LoadBuiltIn();

    int Count() const { return static_cast<int>(languages.size()); }
    // {"lang":i,"languages":[{"index":0,"name":"..."}...],"strings":{"1500":"..."}}
    // for language i (0 when out of range), UTF-8.
    std::string Json(int index) const;

private:
    struct Language {
        std::string description;
        std::vector<std::pair<int, std::string>> strings;
    };
    std::vector<Language> languages;
};

// The *.lng files of a directory as Load takes them (Windows only; empty
// elsewhere or when the directory holds none).
std::vector<std::pair<std::string, std::string>> ReadLangDir(const std::string& dir);
