/*
 * Checks reading and writing of single values in INI files through ReadINI and WriteINI, on a file
 * in a temporary directory. The tests put raw bytes on disk or start with no file, call the two
 * functions, then compare the value read or the bytes of the whole file, so parsing and kept
 * layout are both pinned. Direct writes go through put(), which clears the cache afterwards; reads
 * that follow WriteINI need no such step. The last test uses no file and checks how SameText
 * compares two texts.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "IniFile.h"
#include "MGeneric.h"
#include "support/TestSupport.h"

using MGeneric::ReadINI;
using MGeneric::WriteINI;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// The file does not exist until put() or WriteINI creates it. dir must stay declared before file,
// whose initialiser uses it.
class Ini : public ::testing::Test {
protected:
    // Content written behind the program's back, as another program would.
    void put(const std::string& content)
    {
        WriteFile(file, content);
        // Drops what earlier reads may have cached; otherwise a read after the raw write could
        // answer with old content.
        IniFile::ClearCache();
    }
    // No test file holds "<default>" as a value, so getting it back proves the key was not found,
    // while "" proves it was found empty.
    std::string read(std::string_view section, std::string_view key, std::string_view def = "<default>")
    {
        return ReadINI(section, key, def, file);
    }
    TempDir dir;
    std::string file = dir / "page.ini";
};

TEST_F(Ini, ReadsAsTheOldReaderDid)
{
    put("top=ignored\r\n"
        "[Sec]\r\n"
        "  plain = value with spaces  \r\n"
        "empty=\r\n"
        "blank=    \r\n"
        "eq=a=b=c\r\n"
        "; comment=no\r\n"
        "quoted=\"yes\"\r\n"
        "noequals\r\n"
        "\r\n"
        "[ spaced section ] trailing text\r\n"
        "k=1\r\n"
        "[x.php?a[]=1]\r\n"
        "k=2\r\n"
        "[keys only]\r\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
        const char* why;
    };
    const Case cases[] = {
        {"Sec", "plain", "value with spaces", "value trimmed on both sides"},
        {"sec", "PLAIN", "value with spaces", "names match without regard to case"},
        {" Sec ", " plain ", "value with spaces", "names are trimmed"},
        {"Sec", "empty", "", "a present empty key gives empty text, not the default"},
        {"Sec", "blank", "", "a value of blanks gives empty text"},
        {"Sec", "eq", "a=b=c", "the first '=' splits name and value"},
        {"Sec", "; comment", "<default>", "comments never match"},
        {"Sec", "quoted", "\"yes\"", "quotes are the user's text and stay"},
        {"Sec", "noequals", "<default>", "a line without '=' is no key"},
        {"Sec", "missing", "<default>", "a missing key gives the default"},
        {"spaced section", "k", "1", "spaces inside the brackets and text after ']' are dropped"},
        {"x.php?a[]=1", "k", "2", "a section runs to the last ']'"},
        {"keys only", "k", "<default>", "a section without keys gives the default"},
        {"Nope", "k", "<default>", "a missing section gives the default"},
        {"", "top", "<default>", "lines before the first section belong to none"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(read(c.section, c.key), c.expected) << c.why << " [" << c.section << "] " << c.key;
    EXPECT_EQ(read("Nope", "k", "  padded  "), "padded") << "the default comes back trimmed";
}

TEST_F(Ini, MissingFileGivesDefaultAndFirstWriteCreatesIt)
{
    // The reads come before the write, because the check that no file exists means something only
    // until WriteINI has run.
    EXPECT_EQ(read("S", "k", "dflt"), "dflt");
    EXPECT_FALSE(std::filesystem::exists(file)) << "a read creates nothing";
    EXPECT_NE(WriteINI("S", "k", "v", file), 0);
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=v\r\n") << "a new file uses CRLF";
    EXPECT_EQ(read("S", "k"), "v");
}

TEST_F(Ini, WritesKeepTheFileStructure)
{
    put("; head\n[A]\nx = 1\n\ny=2\n[B]\nz=3\n");
    // Only the text after '=' is replaced: "x = 1" becomes "x =one", so the key's spelling and the
    // space before '=' stay.
    WriteINI("a", "X", "one", file);  // existing key, other case: updated in place
    WriteINI("A", "w", "new", file);  // new key: after the last key of its section
    WriteINI("C", "c", "", file);     // new section at the end, empty value leaves "c="
    EXPECT_EQ(ReadFile(file), "; head\n[A]\nx =one\n\ny=2\nw=new\n[B]\nz=3\n[C]\nc=\n")
        << "untouched lines keep their bytes and LF stays LF";
    EXPECT_EQ(read("C", "c", "dflt"), "");
}

TEST_F(Ini, LineEndingsOfEveryKindReadAndAreKept)
{
    // b=2 has no line ending, so the first added key must end that line with the file's own kind,
    // or c=3 would join onto it.
    for (const std::string eol : {"\r\n", "\n", "\r"}) {
        put("[S]" + eol + "a=1" + eol + "b=2");
        EXPECT_EQ(read("S", "b"), "2");
        WriteINI("S", "c", "3", file);
        WriteINI("T", "d", "4", file);
        EXPECT_EQ(ReadFile(file), "[S]" + eol + "a=1" + eol + "b=2" + eol + "c=3" + eol + "[T]" + eol + "d=4" + eol);
    }
}

TEST_F(Ini, DuplicatesUseTheFirstForReadsAndWrites)
{
    // [s] equals [S] without regard to case, but the search stops at the first header. Writing
    // "only" therefore adds a key to the first section and leaves the one in the second alone.
    put("[S]\r\nk=first\r\nk=second\r\n[s]\r\nk=third\r\nonly=in second\r\n");
    EXPECT_EQ(read("S", "k"), "first");
    EXPECT_EQ(read("S", "only"), "<default>") << "only the first matching section is used";
    WriteINI("S", "k", "new", file);
    WriteINI("S", "only", "x", file);
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=new\r\nk=second\r\nonly=x\r\n[s]\r\nk=third\r\nonly=in second\r\n");
}

TEST_F(Ini, ValuesAreCutTo255CharactersAfterLeadingBlanks)
{
    const std::string longValue(300, 'x');
    // The three blanks do not use up the limit: 255 x's remain, not 252.
    WriteINI("S", "k", "   " + longValue, file);
    EXPECT_EQ(read("S", "k"), std::string(255, 'x'));
    // 'é' takes two bytes: the limit counts characters and never splits one.
    std::string accents;
    // This makes 300 characters in 600 bytes. A limit of 255 bytes would end in the middle of the
    // 128th character.
    for (int i = 0; i < 300; ++i)
        accents += "\xC3\xA9";
    WriteINI("S", "e", accents, file);
    const std::string cut = read("S", "e");
    EXPECT_EQ(cut.size(), 510u) << "255 two-byte characters";
    // Blanks inside the first 255 characters are trimmed after the cut.
    WriteINI("S", "t", std::string(254, 'y') + "   z", file);
    // The cut leaves 254 y's and one blank, and the trim then takes that blank.
    EXPECT_EQ(read("S", "t"), std::string(254, 'y'));
}

TEST_F(Ini, LineBreaksInValuesAreStoredAsMarkers)
{
    // A raw line break would end the value's line early. Each CR and LF becomes a marker of its
    // own, so "\r\n" gives two and a lone "\n" gives one.
    WriteINI("S", "k", "a\r\nb\nc", file);
    WriteINI("S", "after", "1", file);
    EXPECT_EQ(read("S", "k"), "a<VBCR><VBLF>b<VBLF>c");
    EXPECT_EQ(read("S", "after"), "1");
}

TEST(SameText, IgnoresCaseAndSurroundingSpaces)
{
    EXPECT_TRUE(MGeneric::SameText("  Complete ", "COMPLETE"));
    EXPECT_TRUE(MGeneric::SameText("\xC3\xA9t\xC3\xA9", "\xC3\x89T\xC3\x89")) << "accented letters fold too";
    EXPECT_FALSE(MGeneric::SameText("a b", "ab")) << "inner spaces count";
    EXPECT_FALSE(MGeneric::SameText("abc", "abd"));
    EXPECT_TRUE(MGeneric::SameText("", "   "));
    EXPECT_FALSE(MGeneric::SameText("KAY\xC4\xB1T", "KAY\xC4\xB0T")) << "dotless i is no lower-case dotted I";
    EXPECT_TRUE(MGeneric::SameText("\xC4\xB1", "\xC4\xB1"));
}

}  // namespace
