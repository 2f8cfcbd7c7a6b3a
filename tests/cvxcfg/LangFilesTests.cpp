// The shipped language files: every string id the configurator shows is in
// every language, in code page 1252.
#include "cvxcfg/core/LangFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace cvxcfg;

namespace {

// These are the three shipped files, found under CVX_SOURCE_DIR or else under the current
// directory.
const char* const Files[] = {"00-pt-BR.lng", "01-en.lng", "02-es.lng"};

// A file that is missing or cannot be opened yields an empty text, which the tests reject with a
// plain failure.
std::string ReadLangFile(const char* name) {
    const char* src = getenv("CVX_SOURCE_DIR");
    std::string path = std::string(src ? src : ".") + "/cvxcfg/lang/" + name;
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The ranges are 600 to 620, 900 to 1038 and 1200 to 1202, which gives 21 + 139 + 3 = 163 ids.
std::vector<int> ConfiguratorIds() {
    std::vector<int> ids;
    for (int i = 600; i <= 620; ++i)
        ids.push_back(i);
    for (int i = 900; i <= 1038; ++i)
        ids.push_back(i);
    for (int i = 1200; i <= 1202; ++i)
        ids.push_back(i);
    return ids;
}

} // namespace

TEST(LanguageFiles, HoldEveryIdInEveryLanguage) {
    for (const char* name : Files) {
        std::string text = ReadLangFile(name);
        ASSERT_FALSE(text.empty()) << name;
        LangFile f;
        ASSERT_TRUE(ParseLangFile(text, f)) << name;
        EXPECT_FALSE(f.Description.empty()) << name;
        // Each id must be present and also non-empty, since an empty value still parses.
        for (int id : ConfiguratorIds()) {
            auto it = f.Strings.find(id);
            ASSERT_NE(it, f.Strings.end()) << name << " id " << id;
            EXPECT_FALSE(it->second.empty()) << name << " id " << id;
        }
    }
}

TEST(LanguageFiles, AreCodePage1252NotUtf8) {
    for (const char* name : Files) {
        std::string text = ReadLangFile(name);
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char c = static_cast<unsigned char>(text[i]);
            // Bytes code page 1252 leaves undefined.
            EXPECT_TRUE(c != 0x81 && c != 0x8D && c != 0x8F && c != 0x90 && c != 0x9D)
                << name << " offset " << i;
            // A UTF-8 lead byte of Latin letters followed by a continuation byte.
            if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
                unsigned char n = static_cast<unsigned char>(text[i + 1]);
                // Such a pair is refused, so a file saved as UTF-8 fails here even when every byte
                // is defined in 1252.
                EXPECT_FALSE(n >= 0x80 && n <= 0xBF) << name << " offset " << i;
            }
        }
    }
}

TEST(LanguageFiles, PortugueseKeepsTheBuiltInCaptions) {
    LangFile f;
    // Files[0] is the Portuguese file.
    ASSERT_TRUE(ParseLangFile(ReadLangFile(Files[0]), f));
    EXPECT_EQ(f.Description, "Portugu\xeas (Brasil)");
    const std::pair<int, const char*> captions[] = {
        {900, "Configurador Corvantix"},
        {901, "Servi\xe7o de Monitoramento"},
        {912, "Informa\xe7\xf5"
              "es"},
        {922, "Tempo dispon\xedvel para Shutdown:"},
        {924, "Configura\xe7\xf5"
              "es Cr\xedticas"},
        {955, "M\xeas"},
        {984, "Conex\xe3o com o Servi\xe7o de Monitoramento"},
        {996, "Exibir Mensagens de Alerta "},
        {1007, "Destinat\xe1rio(s):"},
        {1009, "%c: Computador    %i: IP    %r: Tempo    %m: Motivo "},
        {1011, "Ativar Hiberna\xe7\xe3o se Poss\xedvel"},
        {1022, "Padr\xe3o"},
    };
    for (const auto& c : captions)
        EXPECT_EQ(f.Strings[c.first], c.second) << c.first;
}
