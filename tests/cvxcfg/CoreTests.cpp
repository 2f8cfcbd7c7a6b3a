// The library's platform-free core: value texts, the record codec, the
// schedule list format, date-times, language files and settings sections.
#include "records/SettingsRecords.h"
#include "cvxcfg/core/DamagedCopy.h"
#include "cvxcfg/core/FactoryDefaults.h"
#include "cvxcfg/core/LangFile.h"
#include "cvxcfg/core/ProgListFile.h"
#include "cvxcfg/core/RecordCodec.h"
#include "tests/cvxcfg/FakeSecrets.h"
#include "cvxcfg/core/SecretsFile.h"
#include "cvxcfg/core/SettingsFile.h"
#include "cvxcfg/core/ValueText.h"
#include "support/config/AtomicFile.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

using namespace cvxcfg;

namespace {

// The same seed always yields the same bytes, so a failing seed can be run again as it was.
void FillRandom(void* p, size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    unsigned char* b = static_cast<unsigned char*>(p);
    for (size_t i = 0; i < n; ++i)
        b[i] = static_cast<unsigned char>(rng());
}

// Makes every text field of a random record a valid NUL-padded text, the
// only shape a text field comes back in.
void TidyTexts(const RecordLayout& layout, void* record, unsigned seed) {
    std::mt19937 rng(seed);
    unsigned char* base = static_cast<unsigned char*>(record);
    for (size_t i = 0; i < layout.Count; ++i) {
        const FieldDesc& f = layout.Fields[i];
        if (f.Kind != FieldKind::Text) continue;
        // The length is at most Size - 1 characters, so at least one NUL always follows the text.
        // The characters are drawn from 1 to 255, so no NUL falls inside the text and cuts it
        // short.
        size_t len = rng() % f.Size; // 0 .. Size-1 characters
        for (size_t k = 0; k < f.Size; ++k)
            base[f.Offset + k] = k < len ? static_cast<unsigned char>(1 + rng() % 255) : 0;
    }
}

// The three record layouts are covered by the codec tests below.
const RecordLayout* const Layouts[] = {&UpsSrvLayout, &ShutSrvLayout, &ClientLayout};

} // namespace

TEST(ValueText, EscapedTextsSurviveTheFileSyntax) {
    const std::string cases[] = {
        "",          "plain text", "  lead and trail  ",       "a[b]c",        "back\\slash",
        "tab\there", "\xe7\xe3o",  std::string("\x01\x7f", 2), "%c: x = y ; z"};
    for (const std::string& text : cases) {
        std::string value = EscapeText(text), back;
        // A stored value may hold no bracket and may neither begin nor end with a space. Every
        // other byte, including control and high bytes, must still come back unchanged.
        EXPECT_EQ(value.find_first_of("[]"), std::string::npos) << text;
        EXPECT_TRUE(value.empty() || (value.front() != ' ' && value.back() != ' ')) << text;
        ASSERT_TRUE(UnescapeText(value, back)) << text;
        EXPECT_EQ(back, text);
    }
    // Only the space at the end is escaped, as a backslash and two hex digits. The inner text
    // stays readable.
    EXPECT_EQ(EscapeText("Exibir "), "Exibir\\20");
    std::string out;
    // A lone backslash, a single digit, non-hex characters and a short escape after text are all
    // refused.
    for (const char* bad : {"\\", "\\4", "\\zz", "a\\1"})
        EXPECT_FALSE(UnescapeText(bad, out)) << bad;
}

TEST(ValueText, NumbersAreStrict) {
    int32_t i;
    uint32_t u;
    EXPECT_TRUE(ParseInt32("-2147483648", i));
    EXPECT_EQ(i, INT32_MIN);
    EXPECT_TRUE(ParseUInt32("4294967295", u));
    EXPECT_EQ(u, UINT32_MAX);
    // Refused here: empty text, a bare sign, trailing characters, a leading space, one past
    // INT32_MAX, hex notation and fractions.
    for (const char* bad : {"", "-", "12a", " 1", "2147483648", "0x10", "1.5"})
        EXPECT_FALSE(ParseInt32(bad, i)) << bad;
    // An unsigned value takes no sign at all, not even a plus. One past UINT32_MAX is refused.
    for (const char* bad : {"-1", "4294967296", "+1", ""})
        EXPECT_FALSE(ParseUInt32(bad, u)) << bad;
}

// Each field claims the bits it owns in each of its bytes: the whole byte (0xFF) for most kinds,
// only Mask for bit fields. A bit claimed twice fails the first check, and a bit no field claims
// fails the last. Together they show that every stored byte is written and read exactly once.
TEST(RecordCodec, LayoutsCoverEveryByteOnce) {
    for (const RecordLayout* layout : Layouts) {
        std::vector<unsigned> bitsOwned(layout->Size, 0);
        for (size_t i = 0; i < layout->Count; ++i) {
            const FieldDesc& f = layout->Fields[i];
            ASSERT_LE(f.Offset + f.Size, layout->Size) << f.Key;
            for (size_t k = 0; k < f.Size; ++k) {
                unsigned bits = f.Kind == FieldKind::Bit ? f.Mask : 0xFF;
                EXPECT_EQ(bitsOwned[f.Offset + k] & bits, 0u) << layout->Section << " " << f.Key;
                bitsOwned[f.Offset + k] |= bits;
            }
        }
        for (size_t b = 0; b < layout->Size; ++b)
            EXPECT_EQ(bitsOwned[b], 0xFFu) << layout->Section << " byte " << b;
    }
}

TEST(RecordCodec, ArbitraryRecordsComeBackByteForByte) {
    FakeSecrets secrets;
    for (const RecordLayout* layout : Layouts) {
        for (unsigned seed = 1; seed <= 20; ++seed) {
            // back starts as 0xEE in every byte, so any byte the read does not set shows up as a
            // mismatch.
            std::vector<unsigned char> rec(layout->Size), back(layout->Size, 0xEE);
            FillRandom(rec.data(), rec.size(), seed);
            // Random bytes are fine for numbers and flags, but text fields must hold a valid
            // NUL-padded text to survive, as TidyTexts ensures.
            TidyTexts(*layout, rec.data(), seed);
            // Through a real configuration file: what the library stores.
            const std::string path = std::string("cvxcfg_core_") + layout->Section + ".cfg";
            ASSERT_TRUE(WriteSettingsFile(path, *layout, rec.data(), &secrets));
            ASSERT_TRUE(ReadSettingsFile(path, *layout, back.data(), &secrets));
            std::remove(path.c_str());
            // With a secret codec, a write also leaves a secrets file beside the settings file.
            // SecretsPathFor gives its name.
            std::remove(SecretsPathFor(path).c_str());
            EXPECT_EQ(0, memcmp(rec.data(), back.data(), rec.size()))
                << layout->Section << " seed " << seed;
        }
    }
}

TEST(RecordCodec, TextFieldsAlwaysEndWithNul) {
    FakeSecrets secrets;
    TShutSrvConfig rec = DefaultShutSrv();
    // The field is filled to its last byte with no NUL. The stored key keeps only 20 characters,
    // which leaves the decoded field room for its terminator.
    memset(rec.SmtpUser, 'u', sizeof rec.SmtpUser); // no NUL at all
    MapStore store;
    ASSERT_TRUE(EncodeRecord(ShutSrvLayout, &rec, store, &secrets));
    EXPECT_EQ(store.Keys["SMTP_USER"], std::string(20, 'u'));
    // A value longer than the field is cut when decoded. For EmailFrom that means 40 characters,
    // with the NUL at index 40.
    store.Keys["EMAIL_FROM"] = std::string(300, 'f'); // hand-edited, too long
    TShutSrvConfig back = DefaultShutSrv();
    ASSERT_TRUE(DecodeRecord(ShutSrvLayout, store, &back, &secrets));
    EXPECT_EQ(std::string(back.SmtpUser), std::string(20, 'u'));
    EXPECT_EQ(back.EmailFrom[40], '\0');
    EXPECT_EQ(std::string(back.EmailFrom), std::string(40, 'f'));
}

// Three keys of an encoded record are spoiled: one removed, one not a number and one of the wrong
// length. Each keeps the value that was already in the target, while the untouched SHUTDOWN_TIME
// still comes back as 60.
TEST(RecordCodec, MissingOrUnreadableKeysKeepTheDefaults) {
    FakeSecrets secrets;
    TUpsSrvConfig rec = DefaultUpsSrv();
    rec.ShutdownTime = 60;
    rec.Autonomy = 7 * 60000;
    rec.MainsSensitivity = 4;
    MapStore store;
    ASSERT_TRUE(EncodeRecord(UpsSrvLayout, &rec, store, &secrets));
    store.Keys.erase("AUTONOMY_MS");
    store.Keys["MAINS_SENSITIVITY"] = "high";
    store.Keys["RESERVED_0"] = "12"; // wrong length
    TUpsSrvConfig back = DefaultUpsSrv();
    ASSERT_TRUE(DecodeRecord(UpsSrvLayout, store, &back, &secrets));
    EXPECT_EQ(back.ShutdownTime, 60);
    EXPECT_EQ(back.Autonomy, DefaultUpsSrv().Autonomy);
    EXPECT_EQ(back.MainsSensitivity, DefaultUpsSrv().MainsSensitivity);

    // A store that holds only one plain key, and not what EncodeRecord writes, is refused as a
    // whole.
    MapStore foreign;
    foreign.Write("SHUTDOWN_TIME", "30");
    EXPECT_FALSE(DecodeRecord(UpsSrvLayout, foreign, &back, &secrets));
}

TEST(RecordCodec, PasswordIsNeverStoredInClear) {
    FakeSecrets secrets;
    TShutSrvConfig rec = DefaultShutSrv();
    strcpy(rec.SmtpPassword, "s3cret");
    MapStore store;
    ASSERT_TRUE(EncodeRecord(ShutSrvLayout, &rec, store, &secrets));
    // FakeSecrets stores the password as X followed by its hex digits, so the clear text must
    // appear in no value at all.
    for (const auto& kv : store.Keys)
        EXPECT_EQ(kv.second.find("s3cret"), std::string::npos) << kv.first;
    // When protection fails, the whole encode fails rather than storing the password in clear.
    secrets.Fail = true;
    MapStore refused;
    EXPECT_FALSE(EncodeRecord(ShutSrvLayout, &rec, refused, &secrets));
}

TEST(RecordCodec, FlagBitsAreKeysOfTheirOwn) {
    FakeSecrets secrets;
    TShutSrvConfig rec = DefaultShutSrv();
    // 0x80 is the higher of the two spare bits. FLAGS_SPARE holds both spare bits shifted down by
    // six, so 0x80 >> 6 gives 2.
    rec.Flags = SHUT_FLAG_RESERVED | SHUT_FLAG_EMAIL | 0x80;
    MapStore store;
    ASSERT_TRUE(EncodeRecord(ShutSrvLayout, &rec, store, &secrets));
    EXPECT_EQ(store.Keys["SHUTDOWN_OS"], "0");
    EXPECT_EQ(store.Keys["RESERVED_OPTION"], "1");
    EXPECT_EQ(store.Keys["EMAIL"], "1");
    EXPECT_EQ(store.Keys["FLAGS_SPARE"], "2");
    // A bit key accepts only 0 or 1. For any other value the bit keeps what the target held, which
    // here is the default's POPUP bit.
    store.Keys["POPUP"] = "2"; // not a bit value: the default bit stays
    TShutSrvConfig back = DefaultShutSrv();
    ASSERT_TRUE(DecodeRecord(ShutSrvLayout, store, &back, &secrets));
    EXPECT_EQ(back.Flags, SHUT_FLAG_RESERVED | SHUT_FLAG_EMAIL | SHUT_FLAG_POPUP | 0x80);
}

TEST(RecordCodec, FlagValuesBeyondTheirBitsKeepTheDefault) {
    // Numbers whose shifted value wraps around 32 bits into the flag's
    // bits must not be taken for a small value.
    const struct {
        // key and value are written over one key of an encoded default record. flags holds the
        // bits expected on top of the default flags.
        const char* key;
        const char* value;
        uint8_t flags; // expected, from the defaults
    } cases[] = {
        {"RESERVED_OPTION", "2147483649", 0}, // 2^31 + 1: << 1 wraps to 2
        {"FLAGS_SPARE", "67108865", 0},       // 2^26 + 1: << 6 wraps to 0x40
        {"FLAGS_SPARE", "4", 0},              // beyond two bits
        {"FLAGS_SPARE", "3", 0xC0},           // both spare bits
        {"RESERVED_OPTION", "1", SHUT_FLAG_RESERVED},
    };
    for (const auto& c : cases) {
        FakeSecrets secrets;
        MapStore store;
        TShutSrvConfig rec = DefaultShutSrv();
        ASSERT_TRUE(EncodeRecord(ShutSrvLayout, &rec, store, &secrets));
        store.Keys[c.key] = c.value;
        TShutSrvConfig back = DefaultShutSrv();
        ASSERT_TRUE(DecodeRecord(ShutSrvLayout, store, &back, &secrets));
        // The check goes through the whole byte, so a stray bit set by a wrapped shift would also
        // fail it.
        EXPECT_EQ(back.Flags, DefaultShutSrv().Flags | c.flags) << c.key << " = " << c.value;
    }
}

TEST(FactoryDefaults, HoldTheDocumentedValues) {
    TUpsSrvConfig u = DefaultUpsSrv();
    EXPECT_EQ(u.ShutdownTime, 120);
    // Autonomy is kept in milliseconds, so five minutes is 5 * 60000.
    EXPECT_EQ(u.Autonomy, 5u * 60000);
    EXPECT_EQ(u.LowBatteryTime, 20000u);
    EXPECT_EQ(u.LowBatteryLevel, 10u);
    EXPECT_EQ(u.DischargeInterval, 120u);
    TShutSrvConfig s = DefaultShutSrv();
    EXPECT_STREQ(s.RunCommandLine, "notepad");
    EXPECT_EQ(s.RunCommandDelay, 5);
    EXPECT_EQ(s.PopupInterval, 120);
    // The factory flags may use only the bits that SHUT_FLAG_ALL names.
    EXPECT_EQ(s.Flags & ~SHUT_FLAG_ALL, 0);
    // The client and the shutdown client default to the same server port.
    EXPECT_EQ(DefaultClient().TCPPortServer, s.TCPPortServer);
}

TEST(ProgListFile, RoundTripsAndKeepsOrder) {
    // The values repeat and include 0, so the list must keep duplicates and order rather than sort
    // or drop them.
    const std::vector<int32_t> values = {1830297599, 1709209815, 0, 1709209815};
    std::vector<int32_t> back;
    ASSERT_TRUE(ParseProgList(FormatProgList(values), back));
    EXPECT_EQ(back, values);
    // An empty list still formats to a text that parses, unlike an empty file.
    ASSERT_TRUE(ParseProgList(FormatProgList({}), back));
    EXPECT_TRUE(back.empty());
}

TEST(ProgListFile, DetectsDamage) {
    const std::string good = FormatProgList({1709209815, 1709296215});
    // Only the first occurrence is replaced, and every case's text is present in good.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::string cases[] = {
        good.substr(0, good.size() - 3),            // cut off in the END line
        good.substr(0, good.find("END")),           // END line lost
        replaced("1709209815 ", "1709209816 "),     // value no longer matches its text
        replaced("29/02/2024", "28/02/2024"),       // text no longer matches its value
        replaced("CVXPROG 1", "CVXPROG 2"),         // unknown format
        replaced("END 2", "END 3"),                 // wrong count
        replaced("\r\n1709296215", "\n1709296215"), // line end changed
        "",
        "garbage\r\n",
    };
    for (const std::string& text : cases) {
        // values starts non-empty, so the check below shows that a failed parse also clears the
        // output.
        std::vector<int32_t> values = {7};
        EXPECT_FALSE(ParseProgList(text, values)) << text;
        EXPECT_TRUE(values.empty());
    }
    // A changed digit of the checksum itself.
    std::string t = good;
    // The END line ends with the checksum and CRLF, so t.size() - 3 is the checksum's last digit.
    char& last = t[t.size() - 3];
    // Any digit other than 0 becomes 0 and 0 becomes 1, so the digit always changes.
    last = last == '0' ? '1' : '0';
    std::vector<int32_t> values;
    EXPECT_FALSE(ParseProgList(t, values));
}

TEST(LangFile, TextsAreTakenAsTheyStand) {
    LangFile f;
    // The text covers a comment, a trailing space, a value with '=' and brackets, a repeated id, a
    // line with no '=', an empty key, a negative id, and a last line with no CRLF and an empty
    // value.
    ASSERT_TRUE(ParseLangFile("; comment\r\nDESCRIPTION=Portugu\xeas\r\n996=Exibir \r\n"
                              "1009=a=b [x]\r\n1009=second\r\nbad line\r\n=x\r\n-1=neg\r\n"
                              "620=",
                              f));
    EXPECT_EQ(f.Description, "Portugu\xeas");
    // The trailing space is kept: values are not trimmed.
    EXPECT_EQ(f.Strings.at(996), "Exibir ");
    // The line is split at the first '=', and the first entry for an id wins over a later one.
    EXPECT_EQ(f.Strings.at(1009), "a=b [x]");
    EXPECT_EQ(f.Strings.at(620), "");
    EXPECT_EQ(f.Strings.count(-1), 0u);
    // Only 996, 1009 and 620 survive; every malformed line is skipped rather than failing the
    // parse.
    EXPECT_EQ(f.Strings.size(), 3u);
    // A file without a DESCRIPTION line is refused.
    EXPECT_FALSE(ParseLangFile("900=no description\r\n", f));
}

TEST(LangFile, ListFollowsFileNames) {
    std::vector<std::string> names = {"02-es.lng", "00-pt-BR.lng", "01-EN.lng", "01-de.lng"};
    // Names sort by their text regardless of case: in plain byte order 'E' (0x45) comes before 'd'
    // (0x64), yet 01-de comes first.
    SortLangFileNames(names);
    EXPECT_EQ(names,
              (std::vector<std::string>{"00-pt-BR.lng", "01-de.lng", "01-EN.lng", "02-es.lng"}));
}

TEST(SettingsFile, WritingKeepsTheRestOfTheFile) {
    FakeSecrets secrets;
    const std::string path = "cvxcfg_core_keep.cfg";
    // The file holds a section before the record's, the record's section in lower case with an
    // unknown key, and one after it.
    ASSERT_TRUE(WriteFileAtomic(path, "; service file\r\n[OTHER]\r\nA = 1\r\n\r\n"
                                      "[client]\r\nOLD_KEY = x\r\n[TAIL]\r\nB = 2\r\n"));
    TClientConfig rec = DefaultClient();
    rec.Language = 2;
    ASSERT_TRUE(WriteSettingsFile(path, ClientLayout, &rec, &secrets));
    rec.Language = 1;
    // A second write must replace the lines the first one wrote, not add more.
    ASSERT_TRUE(WriteSettingsFile(path, ClientLayout, &rec, &secrets));
    std::string text;
    ASSERT_EQ(ReadWholeFile(path, text), FileReadStatus::Ok);
    // The head and the lower-case header are kept as they were, so the section is matched without
    // regard to case and rewritten in place.
    EXPECT_EQ(text.find("; service file\r\n[OTHER]\r\nA = 1\r\n\r\n[client]\r\n"), 0u);
    EXPECT_NE(text.find("[TAIL]\r\nB = 2"), std::string::npos);
    EXPECT_EQ(text.find("LANGUAGE"), text.rfind("LANGUAGE")) << "one line per key";
    TClientConfig back = DefaultClient();
    ASSERT_TRUE(ReadSettingsFile(path, ClientLayout, &back, &secrets));
    EXPECT_EQ(back.Language, 1);
    std::remove(path.c_str());
}

TEST(SettingsFile, ReadNeedsTheFileTheSectionAndTheFormat) {
    FakeSecrets secrets;
    const std::string path = "cvxcfg_core_read.cfg";
    std::remove(path.c_str());
    const TClientConfig def = DefaultClient();
    TClientConfig rec = def;
    rec.Language = 9;
    const TClientConfig before = rec;
    // Three reads are refused: a missing file, a file without the section, and a section without a
    // FORMAT key.
    const char* const files[] = {nullptr, "[OTHER]\r\nFORMAT = 1\r\n",
                                 "[CLIENT]\r\nLANGUAGE = 2\r\n"};
    for (const char* content : files) {
        if (content) {
            ASSERT_TRUE(WriteFileAtomic(path, content));
        }
        EXPECT_FALSE(ReadSettingsFile(path, ClientLayout, &rec, &secrets))
            << (content ? content : "missing");
        // Each failed read leaves every byte of rec as it was, Language 9 included.
        EXPECT_EQ(0, memcmp(&rec, &before, sizeof rec)) << "a failed read changes nothing";
    }
    // The header and keys are matched without regard to case, and the broken line is skipped.
    ASSERT_TRUE(WriteFileAtomic(path, "[Client]\r\nformat = 1\r\nlanguage = 2\r\n"
                                      "SERVER_PORT = 70000x\r\nbroken line\r\n"));
    rec = def;
    ASSERT_TRUE(ReadSettingsFile(path, ClientLayout, &rec, &secrets));
    EXPECT_EQ(rec.Language, 2);
    // 70000x is not a number, so the port keeps its default while the rest of the read succeeds.
    EXPECT_EQ(rec.TCPPortServer, def.TCPPortServer);
    std::remove(path.c_str());
}

namespace {

std::string FileText(const std::string& path) {
    std::string text;
    // Every status other than Ok gives <missing>, a text no file here holds, so an empty file and
    // an absent one can be told apart.
    return ReadWholeFile(path, text) == FileReadStatus::Ok ? text : "<missing>";
}

// The settings file, its secrets file and any kept-aside copy are all removed, so each case starts
// from nothing.
void RemoveWithCopy(const std::string& path) {
    std::remove(path.c_str());
    std::remove(SecretsPathFor(path).c_str());
    std::remove((path + DamagedSuffix).c_str());
}

} // namespace

// A settings file that cannot be read whole is kept aside, once, before a
// write replaces it; a sound file is replaced without a copy.
TEST(SettingsFile, DamagedFileIsKeptAsideBeforeItIsReplaced) {
    FakeSecrets secrets;
    const std::string path = "cvxcfg_core_damaged.cfg";
    RemoveWithCopy(path);
    TShutSrvConfig rec = DefaultShutSrv();
    ASSERT_TRUE(WriteSettingsFile(path, ShutSrvLayout, &rec, &secrets));
    const std::string good = FileText(path);
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string t = good;
        size_t at = t.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        // If from is not found, the failure is recorded and the text comes back unchanged.
        return at == std::string::npos ? t : t.replace(at, from.size(), to);
    };
    struct Case {
        const char* what;
        std::string text;
        bool damaged;
        // When set, the damage is in the secrets file and the settings text stays sound.
        bool badPassword = false; ///< in the secrets file
    };
    // An empty file, or one without the record's section, is replaced without a copy. A cut file,
    // appended junk, an unreadable number, a foreign format or a password that fails its check
    // each counts as damaged and is copied first.
    const Case cases[] = {
        {"sound", good, false},
        {"other sections only", "; by hand\r\n[OTHER]\r\nA = 1\r\n", false},
        {"empty", "", false},
        {"cut in the last key", good.substr(0, good.size() - 3), true},
        {"cut before the last keys", good.substr(0, good.find("EMAIL_SUBJECT_CANCEL")), true},
        {"cut after the header", good.substr(0, good.find("FORMAT")), true},
        {"garbage appended", good + std::string("\r\n\x00\xff\x13 junk", 10), true},
        {"unreadable number", replaced("SMTP_PORT = 25", "SMTP_PORT = 2x5"), true},
        {"foreign format", replaced("FORMAT = 1", "FORMAT = 2"), true},
        {"password fails its check", good, true, true},
    };
    const std::string keys = FileText(SecretsPathFor(path));
    // FakeSecrets writes every protected value starting with X.
    ASSERT_NE(keys.find("SMTP_PASSWORD = X"), std::string::npos);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveWithCopy(path);
        ASSERT_TRUE(WriteFileAtomic(path, c.text));
        std::string k = keys;
        // 17 is the length of the text being replaced. Y in place of X makes FakeSecrets refuse to
        // unprotect the password.
        if (c.badPassword) k.replace(k.find("SMTP_PASSWORD = X"), 17, "SMTP_PASSWORD = Y");
        ASSERT_TRUE(WriteFileAtomic(SecretsPathFor(path), k));
        // A changed port makes the read below prove that the write took effect.
        rec.SmtpPort = 587;
        ASSERT_TRUE(WriteSettingsFile(path, ShutSrvLayout, &rec, &secrets));
        // The copy must hold exactly the text found before the write, or be absent when that text
        // was sound.
        EXPECT_EQ(FileText(path + DamagedSuffix), c.damaged ? c.text : "<missing>");
        TShutSrvConfig back = DefaultShutSrv();
        ASSERT_TRUE(ReadSettingsFile(path, ShutSrvLayout, &back, &secrets));
        EXPECT_EQ(back.SmtpPort, 587);
    }

    // Once: a later damaged file does not write over the first copy.
    const std::string first = FileText(path + DamagedSuffix);
    // The first 40 characters form a cut file, while the copy from the last case is still present.
    ASSERT_TRUE(WriteFileAtomic(path, good.substr(0, 40)));
    ASSERT_TRUE(WriteSettingsFile(path, ShutSrvLayout, &rec, &secrets));
    EXPECT_EQ(FileText(path + DamagedSuffix), first);

    // No copy, no replace: the damaged file stays as it was.
    RemoveWithCopy(path);
    const std::string cut = good.substr(0, good.size() / 2);
    ASSERT_TRUE(WriteFileAtomic(path, cut));
    FileFaults faults;
    // With a failed temporary file, neither the copy nor the replacement can be made, so the write
    // is refused and the cut file stays as it was.
    faults.failCreateTemp = true;
    SetFileFaults(faults);
    EXPECT_FALSE(WriteSettingsFile(path, ShutSrvLayout, &rec, &secrets));
    SetFileFaults(FileFaults());
    EXPECT_EQ(FileText(path), cut);
    EXPECT_EQ(FileText(path + DamagedSuffix), "<missing>");
    RemoveWithCopy(path);
}

TEST(ProgListFile, DamagedListIsKeptAsideOnce) {
    const std::string path = "cvxcfg_core_damaged.qvl";
    RemoveWithCopy(path);
    // A missing file counts as nothing to keep, not as a failure.
    EXPECT_TRUE(KeepDamagedProgList(path)) << "a missing file has nothing to keep";
    const std::string good = FormatProgList({1709209815, 1709296215});
    // A sound list and an empty file both leave no copy, even though ParseProgList refuses an
    // empty text.
    for (const std::string& sound : {good, std::string()}) {
        ASSERT_TRUE(WriteFileAtomic(path, sound));
        EXPECT_TRUE(KeepDamagedProgList(path));
        EXPECT_EQ(FileText(path + DamagedSuffix), "<missing>");
    }
    const std::string cut = good.substr(0, good.size() - 5);
    ASSERT_TRUE(WriteFileAtomic(path, cut));
    EXPECT_TRUE(KeepDamagedProgList(path));
    EXPECT_EQ(FileText(path + DamagedSuffix), cut);
    // A second damaged file leaves the first copy in place.
    ASSERT_TRUE(WriteFileAtomic(path, good + "garbage"));
    EXPECT_TRUE(KeepDamagedProgList(path));
    EXPECT_EQ(FileText(path + DamagedSuffix), cut) << "the first copy stays";

    // A file that cannot be read, or a copy that cannot be made, stops the
    // replace.
    RemoveWithCopy(path);
    ASSERT_TRUE(WriteFileAtomic(path, cut));
    FileFaults faults;
    faults.failCreateTemp = true;
    SetFileFaults(faults);
    EXPECT_FALSE(KeepDamagedProgList(path));
    faults = FileFaults();
    // With a read fault set, the damage check cannot read the file and the call is refused.
    faults.failReadAfter = 4;
    SetFileFaults(faults);
    EXPECT_FALSE(KeepDamagedProgList(path));
    SetFileFaults(FileFaults());
    EXPECT_EQ(FileText(path + DamagedSuffix), "<missing>");
    RemoveWithCopy(path);
}

// A hand-written value the file syntax cannot read (an unescaped bracket)
// leaves its key at the factory value: each such key is named with the
// reason, and a rewrite keeps the line as a comment beside one new key line.
TEST(SettingsFile, FallbacksAreNamedAndARewriteWritesEachKeyOnce) {
    FakeSecrets secrets;
    const std::string path = "cvxcfg_core_fallbacks.cfg";
    RemoveWithCopy(path);
    TShutSrvConfig rec = DefaultShutSrv();
    ASSERT_TRUE(WriteSettingsFile(path, ShutSrvLayout, &rec, &secrets));
    std::vector<Fallback> found;
    // A file just written by WriteSettingsFile has no fallbacks.
    ASSERT_TRUE(SettingsFallbacks(path, ShutSrvLayout, &secrets, found));
    EXPECT_TRUE(found.empty()) << found[0].Key;

    std::string text = FileText(path);
    // Returns the whole KEY = ... line up to, but not including, its CRLF.
    auto line = [&](const std::string& key) {
        size_t at = text.find(key + " = ");
        return text.substr(at, text.find("\r\n", at) - at);
    };
    auto swap = [&](const std::string& key, const std::string& by) {
        std::string old = line(key);
        text.replace(text.find(old), old.size(), by);
    };
    // The bracketed subject cannot be read, the port is unreadable, and two key lines become
    // comments, one of them an alignment key.
    swap("EMAIL_SUBJECT", "EMAIL_SUBJECT = Power [urgent] on %c");
    swap("SMTP_PORT", "SMTP_PORT = 2x5");
    swap("POPUP_INTERVAL", "; no interval");
    swap("ALIGN_41", "; alignment bytes left out by hand");
    // Brackets in another section are not the record's business.
    text += "\r\n[OTHER]\r\nEMAIL_TO = in another section [x]\r\n";
    ASSERT_TRUE(WriteFileAtomic(path, text));
    ASSERT_TRUE(SettingsFallbacks(path, ShutSrvLayout, &secrets, found));
    std::string named;
    for (const Fallback& f : found)
        named += f.Key + ": " + f.Why + "\n";
    // The line number is one plus the count of '\n' before the key, so it starts at 1.
    int subjectLine = 1;
    for (size_t i = 0; i < text.find("EMAIL_SUBJECT ="); ++i)
        subjectLine += text[i] == '\n';
    int portLine = 1;
    for (size_t i = 0; i < text.find("SMTP_PORT ="); ++i)
        portLine += text[i] == '\n';
    // ALIGN_41 is missing but not named, so alignment keys are not reported. The other three
    // appear in this order, each with its own reason.
    EXPECT_EQ(named, "POPUP_INTERVAL: missing\nSMTP_PORT: unreadable value (line " +
                         std::to_string(portLine) + ")\nEMAIL_SUBJECT: line " +
                         std::to_string(subjectLine) + " cannot be read\n");

    TShutSrvConfig back = DefaultShutSrv();
    ASSERT_TRUE(ReadSettingsFile(path, ShutSrvLayout, &back, &secrets));
    EXPECT_STREQ(back.EmailSubject, DefaultShutSrv().EmailSubject);

    // The same text now goes through the record, which escapes its brackets.
    strcpy(rec.EmailSubject, "Power [urgent] on %c");
    ASSERT_TRUE(WriteSettingsFile(path, ShutSrvLayout, &rec, &secrets));
    // The file had fallbacks, so the write counts it as damaged and keeps it aside first.
    EXPECT_EQ(FileText(path + DamagedSuffix), text);
    const std::string after = FileText(path);
    // The unreadable line is kept as a comment.
    EXPECT_NE(after.find("; EMAIL_SUBJECT = Power [urgent] on %c\r\n"), std::string::npos) << after;
    size_t keyLines = 0;
    // The search needs a line that begins with the key. The commented line begins with "; ", so
    // only the new key line counts.
    for (size_t at = after.find("\nEMAIL_SUBJECT ="); at != std::string::npos;
         at = after.find("\nEMAIL_SUBJECT =", at + 1))
        ++keyLines;
    EXPECT_EQ(keyLines, 1u) << after;
    // Brackets are written as backslash escapes, so the value no longer reads as a section header.
    EXPECT_NE(after.find("EMAIL_SUBJECT = Power \\5Burgent\\5D on %c"), std::string::npos) << after;
    EXPECT_NE(after.find("[OTHER]\r\nEMAIL_TO = in another section [x]"), std::string::npos)
        << "other sections stay as they were";
    ASSERT_TRUE(ReadSettingsFile(path, ShutSrvLayout, &back, &secrets));
    EXPECT_STREQ(back.EmailSubject, "Power [urgent] on %c");
    ASSERT_TRUE(SettingsFallbacks(path, ShutSrvLayout, &secrets, found));
    EXPECT_TRUE(found.empty());

    // No record to speak of: the whole record is the factory one.
    ASSERT_TRUE(WriteFileAtomic(path, "[SHUTSRV]\r\nEMAIL_SUBJECT = x\r\n"));
    // A section with one key and no FORMAT key is no record at all, so the call fails rather than
    // naming every key.
    EXPECT_FALSE(SettingsFallbacks(path, ShutSrvLayout, &secrets, found));
    RemoveWithCopy(path);
    // A missing file fails too.
    EXPECT_FALSE(SettingsFallbacks(path, ShutSrvLayout, &secrets, found));
}
