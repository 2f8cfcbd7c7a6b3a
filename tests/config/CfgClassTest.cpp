/*
 * Tests CfgClass, a sectioned key=value file reader and writer, against files in a scratch
 * directory. The tests cover parsing into sections and keys, typed reads and writes, edits that
 * rewrite single lines, opening and result codes, deferred writes, and behaviour under injected
 * file faults. Each test writes the file itself, opens it, and compares the file's exact bytes
 * with an expected text, so line ends, spacing and order all matter. As these tests use them,
 * LastError codes are: 0 success, 1 bad or missing argument, 2 missing file or failed I/O, 3
 * existing name, 4 refused SaveAs target, 5 not open, 6 read-only, and 7 malformed line.
 */
#include "support/config/AtomicFile.h"
#include "support/config/CfgClass.h"
#include "support/text/DateTime.h"

#include "tests/common/ScratchTest.h"

#include <memory>

namespace {

// Lines joined with the CR LF the class writes.
std::string Crlf(std::initializer_list<const char*> lines) {
    // Every line gets CR LF, including the last: {"[A]", "k=1"} gives "[A]\r\nk=1\r\n".
    std::string s;
    for (const char* l : lines)
        s += std::string(l) + "\r\n";
    return s;
}

class CfgTest : public ScratchTest {
protected:
    // Clears injected faults before the base teardown, so a test that stops on a failed assertion
    // leaves no faults for the next test.
    void TearDown() override {
        SetFileFaults(FileFaults());
        ScratchTest::TearDown();
    }
    // Writes text to cfg.ini and opens it read-write.
    std::unique_ptr<CfgClass> OpenWith(const std::string& text) {
        Write("cfg.ini", text);
        auto cfg = std::make_unique<CfgClass>();
        // EXPECT rather than ASSERT, because gtest's fatal assertions can only be used in
        // functions that return void.
        EXPECT_TRUE(cfg->Open(Path("cfg.ini")));
        return cfg;
    }
};

// ---------------------------------------------------------------------------
// Reading: line classification and the model

TEST_F(CfgTest, ClassifiesLinesAndBuildsTheModel) {
    auto cfg = OpenWith(Crlf({
        "top = before any header", // unnamed section
        "; comment = not a key",
        "# also [a] comment",
        "' and this",
        "",
        "  [ Main ]  ",
        "Speed=10",
        "  name =  a = b ; # \"q\"  ", // value keeps '=', ';', '#', quotes
        "empty=",
        "speed = 99", // later line of the same key: ignored
        "[ ]",        // blanks only: the unnamed section
        "second = unnamed too",
        "[Sub[x]", // a name may contain '['
        "k = v",
        "[main]", // repeated header joins the first one
        "more = yes",
    }));
    EXPECT_EQ(cfg->LastError(), 0);
    EXPECT_EQ(cfg->ErrorLine(), 0);
    // The "[ ]" header and the repeated "[main]" header join existing sections, so the file's five
    // header lines give only the unnamed section, MAIN and SUB[X.
    ASSERT_EQ(cfg->SectionCount(), 3u);
    EXPECT_EQ(cfg->SectionName(0), "");
    EXPECT_EQ(cfg->SectionName(1), "MAIN");
    EXPECT_EQ(cfg->SectionName(2), "SUB[X");
    // An index past the last section gives an empty name.
    EXPECT_EQ(cfg->SectionName(3), "");

    struct Case {
        const char* section;
        const char* key;
        const char* value;
    } cases[] = {
        {"", "top", "before any header"},
        {"", "SECOND", "unnamed too"},
        {"main", "speed", "10"},
        {"MAIN", "Name", "a = b ; # \"q\""},
        {"Main", "empty", ""},
        {"main", "more", "yes"},
        {"sub[x", "K", "v"},
    };
    // Lookups ignore case in both section and key names: "main", "MAIN" and "Main" all reach one
    // section.
    for (const Case& c : cases) {
        EXPECT_TRUE(cfg->KeyExists(c.section, c.key)) << c.section << "/" << c.key;
        EXPECT_EQ(cfg->ReadString(c.section, c.key, "absent"), c.value)
            << c.section << "/" << c.key;
    }
    // The four keys are SPEED, NAME, EMPTY and MORE; the second speed line adds no key.
    EXPECT_EQ(cfg->KeyCount("main"), 4u);
    EXPECT_FALSE(cfg->KeyExists("", "comment"));
}

TEST_F(CfgTest, MalformedLinesAreKeptButLeftOutOfTheModel) {
    struct Case {
        const char* text;
        int errorLine;
    } cases[] = {
        {"[A]\r\n[]\r\nk=v\r\n", 2},    // "[]" is too short
        {"[A]\r\n[B] x\r\nk=v\r\n", 2}, // text after the "]"
        {"[A]\r\nno equals sign\r\nk=v\r\n", 2},
        {"[A]\r\n=v\r\nk=v\r\n", 2},       // '=' at the start
        {"[A]\r\nx=[1]\r\nk=v\r\n", 2},    // brackets in a value
        {"\xEF\xBB\xBF[A]\r\nk=v\r\n", 1}, // a byte-order mark is not skipped
    };
    // ErrorLine is the 1-based number of the malformed line, and the whole file is still read past
    // it.
    for (const Case& c : cases) {
        auto cfg = OpenWith(c.text);
        EXPECT_EQ(cfg->LastError(), 7) << c.text;
        EXPECT_EQ(cfg->ErrorLine(), c.errorLine) << c.text;
        // The rest of the file is still read; keys after a malformed header
        // stay in the section before it.
        EXPECT_EQ(cfg->ReadString(c.errorLine == 1 ? "" : "A", "k", "absent"), "v") << c.text;
        // Nothing was rewritten.
        cfg.reset();
        // Destroying the object before reading shows that neither opening nor destruction rewrote
        // the file.
        EXPECT_EQ(ReadBytes("cfg.ini"), c.text);
    }
}

TEST_F(CfgTest, NamesAreUpperCasedButNotTrimmed) {
    auto cfg = OpenWith("[A]\r\nkey=1\r\n");
    // The file's names were trimmed when parsed, but a lookup argument is only upper-cased, so a
    // leading space makes it miss.
    EXPECT_TRUE(cfg->SectionExists("a"));
    EXPECT_FALSE(cfg->SectionExists(" A"));
    EXPECT_FALSE(cfg->KeyExists("A", " key"));
    EXPECT_EQ(cfg->KeyName("a", 0), "KEY");
}

TEST_F(CfgTest, IndexAccessFollowsSortedUpperCaseNames) {
    // Index access sorts by upper-cased name, so B, a, C become A, B, C.
    auto cfg = OpenWith("[S]\r\nB=2\r\na=1\r\nC=3\r\n");
    cfg->SelectSection("s");
    // CurrentSection returns the name as it was passed, not upper-cased.
    EXPECT_EQ(cfg->CurrentSection(), "s");
    EXPECT_EQ(cfg->KeyCount(), 3u);
    EXPECT_EQ(cfg->KeyName(0u), "A");
    EXPECT_EQ(cfg->KeyName(1u), "B");
    EXPECT_EQ(cfg->KeyName(2u), "C");
    EXPECT_EQ(cfg->KeyName(3u), "");
    // The index overloads work on the selected section, or on a named one when a section is given.
    EXPECT_EQ(cfg->ReadString(0u, ""), "1");
    EXPECT_EQ(cfg->ReadInteger("S", 2u, 0), 3);
    EXPECT_DOUBLE_EQ(cfg->ReadFloat(1u, 0.0), 2.0);

    // An index past the end is an empty key name: the default, code 1.
    EXPECT_EQ(cfg->ReadString(3u, "dflt"), "dflt");
    EXPECT_EQ(cfg->LastError(), 1);
    // A write through an index past the end fails with code 1, just as an empty key name does.
    EXPECT_FALSE(cfg->WriteString(3u, "x"));
    EXPECT_EQ(cfg->LastError(), 1);
    EXPECT_EQ(cfg->ReadString(static_cast<const char*>(nullptr), 0u, "d"), "d");
    EXPECT_EQ(cfg->LastError(), 1);

    // Index 1 is B, so B's line becomes "B = 20" in the writer's own NAME = value form; index 0 is
    // A, whose line "a=1" goes; "C=3" is left exactly as it was.
    EXPECT_TRUE(cfg->WriteInteger(1u, 20));
    EXPECT_TRUE(cfg->DeleteKey(0u));
    EXPECT_EQ(ReadBytes("cfg.ini"), "[S]\r\nB = 20\r\nC=3\r\n");
}

TEST_F(CfgTest, TypedReadersConvertWithTheirDefault) {
    auto cfg =
        OpenWith(Crlf({"[T]", "yes=yes", "two=2", "minus=-1", "zero=0", "hex=0x10", "comma=1,5",
                       "big=4294967295", "date=15/07/2014 08:05:09", "day=15.07.2014"}));
    cfg->SelectSection("T");
    // A value that is not a number gives the default, so "yes" reads as whichever default is
    // passed.
    EXPECT_TRUE(cfg->ReadBool("yes", true));
    EXPECT_FALSE(cfg->ReadBool("yes", false));
    // Any nonzero number is true (2 and -1 here), and 0 is false.
    EXPECT_TRUE(cfg->ReadBool("two", false));
    EXPECT_TRUE(cfg->ReadBool("minus", false));
    EXPECT_FALSE(cfg->ReadBool("zero", true));
    EXPECT_TRUE(cfg->ReadBool("missing", true));
    // A hex prefix is not parsed, so the default 7 comes back.
    EXPECT_EQ(cfg->ReadInteger("hex", 7), 7);
    EXPECT_EQ(cfg->ReadInteger("minus", 7), -1);
    // 4294967295 does not fit a signed 32-bit int and reads as -1.
    EXPECT_EQ(cfg->ReadInteger("big", 7), -1);
    // A comma is accepted as the decimal separator: "1,5" reads as 1.5.
    EXPECT_DOUBLE_EQ(cfg->ReadFloat("comma", 0.0), 1.5);
    EXPECT_DOUBLE_EQ(cfg->ReadFloat("yes", 2.5), 2.5);
    EXPECT_EQ(cfg->ReadDateTime("date", "", -1), 1405411509);
    // An empty format and a null one give the same value.
    EXPECT_EQ(cfg->ReadDateTime("date", static_cast<const char*>(nullptr), -1), 1405411509);
    // With a date-only format, the time parts come out as zero.
    EXPECT_EQ(cfg->ReadDateTime("T", "day", "dd.mm.yyyy", -1),
              EncodeDateTime(2014, 7, 15, 0, 0, 0));
    EXPECT_EQ(cfg->ReadDateTime("yes", "", 42), 42);
    // Falling back to a default is not an error; the code stays 0.
    EXPECT_EQ(cfg->LastError(), 0);
}

TEST_F(CfgTest, TypedWritersFormatTheirValues) {
    auto cfg = OpenWith("[T]\r\n");
    cfg->SelectSection("T");
    EXPECT_TRUE(cfg->WriteInteger("i", -5));
    // The largest unsigned 32-bit value is written in full, and bools are written as 1 and 0.
    EXPECT_TRUE(cfg->WriteUnsigned("u", 4294967295u));
    EXPECT_TRUE(cfg->WriteBool("t", true));
    EXPECT_TRUE(cfg->WriteBool("f", false));
    // Precision counts significant digits and keeps trailing zeros: 1.0 at precision 3 becomes
    // 1.00, and 2.5 at width 6 and precision 2 becomes "   2.5".
    EXPECT_TRUE(cfg->WriteFloat("x", 1.0, 0, 3));
    EXPECT_TRUE(cfg->WriteFloat("T", "w", 2.5, 6, 2));
    EXPECT_TRUE(cfg->WriteDateTime("d", "", 1405411509));
    // The expected text shows that "yy" in the format still writes a four-digit year.
    EXPECT_TRUE(cfg->WriteDateTime("T", "e", "dd.mm.yy", 1405411509));
    // The index member on the current section ignores width and precision.
    EXPECT_TRUE(cfg->WriteString("y", "0"));
    unsigned y = 0;
    // Searches the sorted index for Y instead of fixing its position; among D, E, F, I, T, U, W, X
    // and Y it is at index 8.
    while (cfg->KeyName(y) != "Y")
        ++y;
    EXPECT_TRUE(cfg->WriteFloat(y, 2.5, 9, 9));
    // The file keeps new keys in the order they were written, while index access stays sorted.
    EXPECT_EQ(ReadBytes("cfg.ini"),
              Crlf({"[T]", "I = -5", "U = 4294967295", "T = 1", "F = 0", "X = 1.00", "W =    2.5",
                    "D = 15/07/2014 08:05:09", "E = 15.07.2014", "Y = 2.50"}));
}

// ---------------------------------------------------------------------------
// Writing: every change rewrites only its own line

TEST_F(CfgTest, ChangingAKeyRewritesOnlyItsLine) {
    // The section holds an indented key, a tab-indented malformed line and a second speed line,
    // all of which must survive the edit.
    const std::string body =
        "; settings\r\n\r\n[Port]\r\n  speed=2400\r\n\tjunk line\r\nparity = none\r\n"
        "speed = 9600\r\n[Other]\r\nx=[y]\r\n";
    // Runs once with a final CR LF and once without, to check that the edit neither adds nor
    // removes the file's last line end.
    for (bool finalLineEnd : {true, false}) {
        std::string text = finalLineEnd ? body : body.substr(0, body.size() - 2);
        auto cfg = OpenWith(text);
        EXPECT_TRUE(cfg->WriteString("port", "SPEED", "4800"));
        std::string expected = text;
        // Only the first speed line, the 12 characters "  speed=2400", is replaced; its
        // indentation is dropped and the later duplicate stays.
        expected.replace(expected.find("  speed=2400"), 12, "speed = 4800");
        EXPECT_EQ(ReadBytes("cfg.ini"), expected);
        EXPECT_EQ(cfg->ReadString("PORT", "speed", ""), "4800");
    }
}

TEST_F(CfgTest, NewKeysAndSectionsGoWhereAReaderExpectsThem) {
    struct Case {
        const char* text;
        const char* expected;
    } cases[] = {
        // A new key follows the section's last key line; a new section goes
        // to the end, with no blank line before it, keeping the final line end.
        {"[A]\r\nk=1\r\n; note\r\n[B]\r\n",
         "[A]\r\nk=1\r\nNEW = v\r\n; note\r\n[B]\r\n[ADDED]\r\nX = y\r\n"},
        {"[A]\r\nk=1\r\n; note\r\n[B]",
         "[A]\r\nk=1\r\nNEW = v\r\n; note\r\n[B]\r\n[ADDED]\r\nX = y"},
        // A section without keys gets the key right after its header.
        {"[B]\r\n; c\r\n[A]\r\n; c\r\n",
         "[B]\r\n; c\r\n[A]\r\nNEW = v\r\n; c\r\n[ADDED]\r\nX = y\r\n"},
        // A blank line the user wrote before the end stays.
        {"[A]\r\n\r\n", "[A]\r\nNEW = v\r\n\r\n[ADDED]\r\nX = y\r\n"},
    };
    for (const Case& c : cases) {
        auto cfg = OpenWith(c.text);
        EXPECT_TRUE(cfg->WriteString("a", "new", "v"));
        EXPECT_TRUE(cfg->WriteString("Added", "x", "y"));
        EXPECT_EQ(ReadBytes("cfg.ini"), c.expected) << c.text;
        cfg.reset();
        CfgClass again;
        // A read-only reopen confirms that the inserted lines parse back as the intended keys.
        ASSERT_TRUE(again.OpenReadOnly(Path("cfg.ini")));
        EXPECT_EQ(again.ReadString("A", "NEW", ""), "v");
        EXPECT_EQ(again.ReadString("ADDED", "X", ""), "y");
    }
}

TEST_F(CfgTest, DeletingRemovesOnlyKeyAndHeaderLines) {
    auto cfg = OpenWith(Crlf({"[A]", "a=1", "; about b", "b=2", "junk", "[B]", "c=3"}));
    EXPECT_TRUE(cfg->DeleteKey("A", "b"));
    // Only the key line goes; the comment above it and the malformed line stay.
    EXPECT_EQ(ReadBytes("cfg.ini"), Crlf({"[A]", "a=1", "; about b", "junk", "[B]", "c=3"}));
    EXPECT_TRUE(cfg->DeleteSection("a"));
    // Deleting a section removes its header and key lines but keeps its comments and malformed
    // lines.
    EXPECT_EQ(ReadBytes("cfg.ini"), Crlf({"; about b", "junk", "[B]", "c=3"}));
    EXPECT_FALSE(cfg->SectionExists("A"));
    EXPECT_EQ(cfg->SectionCount(), 1u);

    // After deleting the last key, a new key goes where it was.
    EXPECT_TRUE(cfg->DeleteKey("B", "c"));
    EXPECT_TRUE(cfg->WriteString("B", "d", "4"));
    EXPECT_EQ(ReadBytes("cfg.ini"), Crlf({"; about b", "junk", "[B]", "D = 4"}));
}

TEST_F(CfgTest, DeletingSomethingMissingSucceedsWithoutWriting) {
    auto cfg = OpenWith("[A]\nk=1"); // LF only: any write would change it
    // Deleting a missing key or section still succeeds with code 0, and the LF-only file keeps its
    // bytes.
    EXPECT_TRUE(cfg->DeleteKey("A", "missing"));
    EXPECT_EQ(cfg->LastError(), 0);
    EXPECT_TRUE(cfg->DeleteKey("missing", "k"));
    EXPECT_TRUE(cfg->DeleteSection("missing"));
    EXPECT_EQ(cfg->LastError(), 0);
    cfg.reset();
    EXPECT_EQ(ReadBytes("cfg.ini"), "[A]\nk=1");
}

TEST_F(CfgTest, DuplicateKeyLineTakesOverWhenTheFirstIsDeleted) {
    auto cfg = OpenWith("[A]\r\nk=first\r\nk=second\r\n");
    EXPECT_EQ(cfg->ReadString("A", "k", ""), "first");
    EXPECT_TRUE(cfg->DeleteKey("A", "k"));
    // Only the first k line is removed, and Open re-reads the file into the same object.
    EXPECT_EQ(ReadBytes("cfg.ini"), "[A]\r\nk=second\r\n");
    ASSERT_TRUE(cfg->Open(Path("cfg.ini")));
    EXPECT_EQ(cfg->ReadString("A", "k", ""), "second");
}

TEST_F(CfgTest, UnnamedSectionKeysStayBeforeTheFirstHeader) {
    {
        auto cfg = OpenWith("a=1\r\n[S]\r\nb=2\r\n");
        EXPECT_EQ(cfg->SectionName(0), "");
        EXPECT_EQ(cfg->ReadString("", "a", ""), "1");
        EXPECT_TRUE(cfg->DeleteKey("", "a"));
        EXPECT_TRUE(cfg->WriteString("", "c", "3"));
        // The new key C takes the place of the deleted a, before the first header.
        EXPECT_EQ(ReadBytes("cfg.ini"), "C = 3\r\n[S]\r\nb=2\r\n");
    }
    {
        // A file without unnamed section gets one at its start, not a "[]"
        // header that the next load would reject.
        auto cfg = OpenWith("[S]\r\nb=2\r\n");
        EXPECT_TRUE(cfg->WriteString("", "top", "t"));
        EXPECT_EQ(ReadBytes("cfg.ini"), "TOP = t\r\n[S]\r\nb=2\r\n");
        ASSERT_TRUE(cfg->Open(Path("cfg.ini")));
        EXPECT_EQ(cfg->LastError(), 0);
        EXPECT_EQ(cfg->ReadString("", "top", ""), "t");
        EXPECT_FALSE(cfg->KeyExists("S", "top"));
    }
}

TEST_F(CfgTest, ValueWithBracketsIsWrittenButReadBackAsMalformed) {
    auto cfg = OpenWith("[A]\r\n");
    EXPECT_TRUE(cfg->WriteString("A", "k", "[x]"));
    // The in-memory model returns the value, but the written line is malformed once the file is
    // loaded again.
    EXPECT_EQ(cfg->ReadString("A", "k", ""), "[x]");
    ASSERT_TRUE(cfg->Open(Path("cfg.ini")));
    EXPECT_EQ(cfg->LastError(), 7);
    EXPECT_EQ(cfg->ErrorLine(), 2);
    EXPECT_FALSE(cfg->KeyExists("A", "k"));
}

TEST_F(CfgTest, LineBreaksInNamesAndValuesAreRefused) {
    auto cfg = OpenWith("[A]\r\nk=1\r\n");
    // A value with CR LF would otherwise add lines that the next load reads as a header and a key;
    // it is refused with code 1 and the model keeps "1".
    EXPECT_FALSE(cfg->WriteString("A", "k", "x\r\n[B]\r\nevil=1"));
    EXPECT_EQ(cfg->LastError(), 1);
    EXPECT_FALSE(cfg->WriteString("A", "a\nb", "1"));
    EXPECT_FALSE(cfg->WriteString("A\n", "k", "1"));
    EXPECT_EQ(cfg->ReadString("A", "k", ""), "1");
    cfg.reset();
    EXPECT_EQ(ReadBytes("cfg.ini"), "[A]\r\nk=1\r\n");
}

// ---------------------------------------------------------------------------
// Opening, closing and result codes

TEST_F(CfgTest, MissingFileOpensEmptyReadWriteButNotReadOnly) {
    CfgClass cfg;
    EXPECT_FALSE(cfg.OpenReadOnly(Path("new.ini")));
    EXPECT_EQ(cfg.LastError(), 2);
    EXPECT_EQ(cfg.FileName(), "");

    EXPECT_TRUE(cfg.Open(Path("new.ini")));
    // A missing file opens read-write with code 2 and is not created until the first write.
    EXPECT_EQ(cfg.LastError(), 2);
    EXPECT_EQ(cfg.FileName(), Path("new.ini"));
    EXPECT_FALSE(Exists("new.ini"));
    EXPECT_TRUE(cfg.WriteString("S", "k", "v"));
    // A file that started missing gets no final line end after the first write.
    EXPECT_EQ(ReadBytes("new.ini"), "[S]\r\nK = v");
}

TEST_F(CfgTest, EmptyFileIsOneEmptyLine) {
    auto cfg = OpenWith("");
    EXPECT_EQ(cfg->LastError(), 0);
    EXPECT_EQ(cfg->SectionCount(), 0u);
    EXPECT_TRUE(cfg->WriteString("S", "k", "v"));
    // An empty file counts as one empty line, so the written text ends in CR LF, unlike a missing
    // file.
    EXPECT_EQ(ReadBytes("cfg.ini"), "[S]\r\nK = v\r\n");
}

TEST_F(CfgTest, ResultCodesOfTheClosedState) {
    CfgClass cfg;
    EXPECT_EQ(cfg.ReadString("S", "k", "d"), "d");
    EXPECT_EQ(cfg.LastError(), 5);
    EXPECT_EQ(cfg.ReadInteger("S", "k", 3), 3);
    EXPECT_EQ(cfg.LastError(), 5);
    EXPECT_FALSE(cfg.WriteString("S", "k", "v"));
    EXPECT_EQ(cfg.LastError(), 5);
    EXPECT_FALSE(cfg.DeleteKey("S", "k"));
    EXPECT_EQ(cfg.LastError(), 5);
    EXPECT_FALSE(cfg.DeleteSection("S"));
    EXPECT_EQ(cfg.LastError(), 5);
    EXPECT_FALSE(cfg.SectionExists("S"));
    EXPECT_EQ(cfg.LastError(), 5);
    EXPECT_FALSE(cfg.KeyExists("S", "k"));
    EXPECT_EQ(cfg.LastError(), 5);
    cfg.SelectSection("S");
    EXPECT_EQ(cfg.LastError(), 5);
    EXPECT_EQ(cfg.CurrentSection(), "");
    // Flush on a closed object reports success but still sets code 5.
    EXPECT_TRUE(cfg.Flush());
    EXPECT_EQ(cfg.LastError(), 5);
    EXPECT_TRUE(cfg.HasError());
    // SectionCount and KeyCount reset the code to 0 even on a closed object, which clears
    // HasError.
    EXPECT_EQ(cfg.SectionCount(), 0u);
    EXPECT_EQ(cfg.KeyCount("S"), 0u);
    EXPECT_EQ(cfg.LastError(), 0);
    EXPECT_FALSE(cfg.HasError());
}

TEST_F(CfgTest, ResultCodesOfMissingArguments) {
    auto cfg = OpenWith("[S]\r\nk=v\r\n");
    const char* null = nullptr;
    struct Case {
        const char* what;
        bool result;
    } cases[] = {
        {"Open null", cfg->Open(null)},
        {"Open empty", cfg->Open("")},
        {"OpenReadOnly empty", cfg->OpenReadOnly("")},
        {"SaveAs null", cfg->SaveAs(null)},
        {"SaveAs empty", cfg->SaveAs(std::string())},
        {"WriteString null section", cfg->WriteString(null, "k", "v")},
        {"WriteString empty key", cfg->WriteString("S", "", "v")},
        {"WriteString null value", cfg->WriteString("S", "k", null)},
        {"DeleteKey empty key", cfg->DeleteKey("S", "")},
        {"DeleteSection null", cfg->DeleteSection(null)},
        {"KeyExists null key", cfg->KeyExists("S", null)},
        {"SectionExists null", cfg->SectionExists(null)},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(c.result) << c.what;
    }
    // The failed opens did not close the file.
    EXPECT_EQ(cfg->FileName(), Path("cfg.ini"));
    EXPECT_EQ(cfg->ReadString("S", "", "d"), "d");
    EXPECT_EQ(cfg->LastError(), 1);
    // A null default gives the stored value when the key exists and an empty string when it does
    // not.
    EXPECT_EQ(cfg->ReadString("S", "k", null), "v");
    EXPECT_EQ(cfg->ReadString("S", "x", null), "");
    // Unlike on a closed object, a null section name here leaves code 1.
    EXPECT_EQ(cfg->KeyCount(null), 0u);
    EXPECT_EQ(cfg->LastError(), 1);
    cfg->SelectSection(null);
    EXPECT_EQ(cfg->LastError(), 1);
    EXPECT_EQ(ReadBytes("cfg.ini"), "[S]\r\nk=v\r\n");
}

TEST_F(CfgTest, ModelAdditionsReportExistingNames) {
    auto cfg = OpenWith("[S]\r\nk=v\r\n");
    CfgLinePos none;
    // An existing name compared without case gives code 3; a null line position gives code 1.
    EXPECT_FALSE(cfg->AddSection("s", &none, false));
    EXPECT_EQ(cfg->LastError(), 3);
    EXPECT_FALSE(cfg->AddSection("T", nullptr, false));
    EXPECT_EQ(cfg->LastError(), 1);
    CfgSectionPos sec;
    ASSERT_TRUE(cfg->FindSection("S", &sec));
    CfgKeyPos prev;
    // K clashes with the file's k and gives code 3; a null previous-key position gives code 1.
    EXPECT_FALSE(cfg->AddKey("K", "x", &sec, &prev, &none, false));
    EXPECT_EQ(cfg->LastError(), 3);
    EXPECT_FALSE(cfg->AddKey("J", "x", &sec, nullptr, &none, false));
    EXPECT_EQ(cfg->LastError(), 1);
    CfgSectionPos noSection;
    // A default-constructed section position is refused with code 1.
    EXPECT_FALSE(cfg->FindKey(&noSection, "K", nullptr));
    EXPECT_EQ(cfg->LastError(), 1);
    EXPECT_TRUE(cfg->FindKey(&sec, "k", nullptr));
}

TEST_F(CfgTest, ReadOnlyObjectReadsButRefusesChanges) {
    Write("ro.ini", "[S]\r\nk=v\r\nbad\r\n");
    CfgClass cfg;
    EXPECT_TRUE(cfg.Open(Path("ro.ini").c_str(), true));
    EXPECT_EQ(cfg.LastError(), 7);
    EXPECT_EQ(cfg.ErrorLine(), 3);
    EXPECT_EQ(cfg.ReadString("S", "k", ""), "v");
    EXPECT_FALSE(cfg.WriteString("S", "k", "w"));
    EXPECT_EQ(cfg.LastError(), 6);
    EXPECT_FALSE(cfg.DeleteKey("S", "k"));
    EXPECT_EQ(cfg.LastError(), 6);
    EXPECT_FALSE(cfg.DeleteSection("S"));
    EXPECT_EQ(cfg.LastError(), 6);
    // Flush on a read-only object reports success and leaves code 6.
    EXPECT_TRUE(cfg.Flush());
    EXPECT_EQ(cfg.LastError(), 6);
    EXPECT_TRUE(cfg.SaveAs(Path("copy.ini")));
    // SaveAs writes the model, not the file: the key is upper-cased, "bad" is dropped, and the
    // section ends with a blank line.
    EXPECT_EQ(ReadBytes("copy.ini"), "[S]\r\nK = v\r\n\r\n");
    EXPECT_TRUE(cfg.Close());
    // Close writes nothing back to a read-only file.
    EXPECT_EQ(ReadBytes("ro.ini"), "[S]\r\nk=v\r\nbad\r\n");
}

TEST_F(CfgTest, SaveAsWritesANormalisedCopy) {
    auto cfg = OpenWith("z=1\r\n; c\r\n[b]\r\ny = 2\r\nbad\r\nX=3\r\n[a]\r\n");
    // A target that differs from the open file only in case is refused with code 4.
    EXPECT_FALSE(cfg->SaveAs(Path("CFG.INI")));
    EXPECT_EQ(cfg->LastError(), 4);
    EXPECT_TRUE(cfg->SaveAs(Path("copy.ini")));
    EXPECT_EQ(cfg->LastError(), 0);
    // The copy puts the unnamed section first and sorts sections and keys by upper-cased name;
    // comments and malformed lines are dropped, and each section ends with a blank line.
    EXPECT_EQ(ReadBytes("copy.ini"), "Z = 1\r\n\r\n[A]\r\n\r\n[B]\r\nX = 3\r\nY = 2\r\n\r\n");
    // SaveAs leaves the object on the original file; SaveAsAndOpen switches it to the copy.
    EXPECT_EQ(cfg->FileName(), Path("cfg.ini"));

    EXPECT_TRUE(cfg->SaveAsAndOpen(Path("other.ini").c_str()));
    EXPECT_EQ(cfg->FileName(), Path("other.ini"));
    EXPECT_EQ(cfg->ReadString("b", "x", ""), "3");
    EXPECT_TRUE(cfg->WriteString("b", "x", "4"));
    EXPECT_EQ(ReadBytes("other.ini"), "Z = 1\r\n\r\n[A]\r\n\r\n[B]\r\nX = 4\r\nY = 2\r\n\r\n");
}

TEST_F(CfgTest, DeferredWritesWaitForAnExplicitWrite) {
    const std::string text = "[S]\r\nk=1\r\n";
    struct Case {
        const char* how;
        void (*write)(CfgClass&);
    } cases[] = {
        {"SetDeferredWrite(false)", [](CfgClass& c) { c.SetDeferredWrite(false); }},
        {"Update", [](CfgClass& c) { EXPECT_TRUE(c.Update()); }},
        {"FlushNow", [](CfgClass& c) { EXPECT_TRUE(c.FlushNow()); }},
        {"Close", [](CfgClass& c) { EXPECT_TRUE(c.Close()); }},
        {"Open of another file", [](CfgClass& c) { c.Open(c.FileName() + ".x"); }},
    };
    for (const Case& c : cases) {
        auto cfg = OpenWith(text);
        cfg->SetDeferredWrite(true);
        EXPECT_TRUE(cfg->WriteString("S", "k", "2"));
        EXPECT_TRUE(cfg->WriteString("S", "j", "3"));
        EXPECT_EQ(ReadBytes("cfg.ini"), text) << c.how;
        c.write(*cfg);
        // The pending changes go out together: k's line is rewritten and J is appended after it.
        EXPECT_EQ(ReadBytes("cfg.ini"), "[S]\r\nk = 2\r\nJ = 3\r\n") << c.how;
    }
    {
        auto cfg = OpenWith(text);
        cfg->SetDeferredWrite(true);
        EXPECT_TRUE(cfg->DeleteSection("S"));
    } // destruction writes
    // With deferred writes on, deleting the only section is written at destruction and leaves an
    // empty file.
    EXPECT_EQ(ReadBytes("cfg.ini"), "");
}

// ---------------------------------------------------------------------------
// Nothing lost when a write or a read fails

TEST_F(CfgTest, AFailedWriteLeavesTheOldFileAndKeepsTheChange) {
    const std::string text = "; keep me\r\n[S]\r\nk=1\r\n";
    struct Case {
        const char* step;
        FileFaults faults;
    } cases[] = {
        {"creating the temporary file",
         [] {
             FileFaults f;
             f.failCreateTemp = true;
             return f;
         }()},
        {"writing the temporary file",
         [] {
             FileFaults f;
             f.failWriteTemp = true;
             return f;
         }()},
        {"replacing the file",
         [] {
             FileFaults f;
             f.failReplace = true;
             return f;
         }()},
    };
    for (const Case& c : cases) {
        auto cfg = OpenWith(text);
        SetFileFaults(c.faults);
        // Each fault gives code 2, leaves the old bytes, and leaves no temporary file beside
        // cfg.ini.
        EXPECT_FALSE(cfg->WriteString("S", "k", "2")) << c.step;
        EXPECT_EQ(cfg->LastError(), 2) << c.step;
        EXPECT_EQ(ReadBytes("cfg.ini"), text) << c.step;
        EXPECT_EQ(Files(), std::vector<std::string>{"cfg.ini"}) << c.step;
        EXPECT_FALSE(cfg->SaveAs(Path("copy.ini"))) << c.step;
        EXPECT_FALSE(Exists("copy.ini")) << c.step;
        // The model keeps the change even though neither the write nor SaveAs could store it.
        EXPECT_EQ(cfg->ReadString("S", "k", ""), "2") << c.step;

        // The change is still pending; the next write carries it.
        SetFileFaults(FileFaults());
        EXPECT_TRUE(cfg->WriteString("S", "j", "3")) << c.step;
        // With the faults cleared, one write carries both the earlier k change and the new J line.
        EXPECT_EQ(ReadBytes("cfg.ini"), "; keep me\r\n[S]\r\nk = 2\r\nJ = 3\r\n") << c.step;
    }
}

TEST_F(CfgTest, AReadErrorPartWayProtectsTheFile) {
    const std::string text = "[S]\r\na=1\r\nb=2\r\nc=3\r\n";
    Write("cfg.ini", text);
    FileFaults faults;
    faults.failReadAfter = 12; // inside "b=2"
    SetFileFaults(faults);
    CfgClass cfg;
    EXPECT_TRUE(cfg.Open(Path("cfg.ini")));
    EXPECT_EQ(cfg.LastError(), 2);
    EXPECT_EQ(cfg.ErrorLine(), 3);
    // A read cut short keeps no sections at all, yet Open still returns true with code 2.
    EXPECT_EQ(cfg.SectionCount(), 0u);
    SetFileFaults(FileFaults());

    // Writing back the nearly empty model would destroy the file.
    EXPECT_FALSE(cfg.WriteString("S", "d", "4"));
    EXPECT_EQ(cfg.LastError(), 2);
    EXPECT_FALSE(cfg.DeleteSection("S"));
    // Deletions are refused as well, and Close leaves the file with its original bytes.
    EXPECT_FALSE(cfg.DeleteKey("S", "a"));
    EXPECT_TRUE(cfg.Close());
    EXPECT_EQ(ReadBytes("cfg.ini"), text);

    // Read-only opens fail outright.
    SetFileFaults(faults);
    EXPECT_FALSE(cfg.OpenReadOnly(Path("cfg.ini")));
    EXPECT_EQ(cfg.LastError(), 2);
    SetFileFaults(FileFaults());

    // Opened again, the file works as usual.
    EXPECT_TRUE(cfg.Open(Path("cfg.ini")));
    EXPECT_EQ(cfg.LastError(), 0);
    EXPECT_TRUE(cfg.WriteString("S", "d", "4"));
    EXPECT_EQ(ReadBytes("cfg.ini"), "[S]\r\na=1\r\nb=2\r\nc=3\r\nD = 4\r\n");
}

} // namespace
