// Names and bytes from outside: page addresses and field names chosen by any site, files of the
// earlier edition in Windows-1252, and files the program never wrote.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "IniFile.h"
#include "MGeneric.h"
#include "support/TestSupport.h"

using MGeneric::ReadINI;
using MGeneric::WriteINI;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

using namespace std::string_literals;

// The form section comes last on purpose: a key added to it lands after every line here, so the
// file must still begin with exactly these bytes.
const std::string kBase = "[URL]\r\nLastVisit=2026-12-18 15:07:00\r\nVisits=3\r\n"
                          "[http://site/form]\r\nname=Ann\r\n";

// How many lines of the text are exactly `line`.
std::size_t LinesEqualTo(const std::string& text, const std::string& line)
{
    // Breaks at CR as well as LF, so a header planted after a lone CR is counted too. A CRLF
    // yields an extra empty line, which does not matter for the non-empty lines sought. The loop
    // ends because begin moves past the end: for "a\r\nb" it goes 0, 2, 3, 5.
    std::size_t n = 0, begin = 0;
    while (begin <= text.size()) {
        std::size_t end = text.find_first_of("\r\n", begin);
        if (end == std::string::npos)
            end = text.size();
        n += text.compare(begin, end - begin, line) == 0;
        begin = end + 1;
    }
    return n;
}

void ExpectBaseIntact(const std::string& file, const std::string& context)
{
    EXPECT_EQ(ReadINI("URL", "Visits", "?", file), "3") << context;
    EXPECT_EQ(ReadINI("URL", "LastVisit", "?", file), "2026-12-18 15:07:00") << context;
    EXPECT_EQ(ReadINI("http://site/form", "name", "?", file), "Ann") << context;
    // Lookups alone could miss a second [URL] section placed after the real one, so the raw bytes
    // are checked as well.
    const std::string text = ReadFile(file);
    EXPECT_EQ(LinesEqualTo(text, "[URL]"), 1u) << context << ": no forged section";
    EXPECT_EQ(text.substr(0, kBase.size()), kBase) << context << ": the lines before stay byte for byte";
}

TEST(HostileNames, KeysRoundTripAndChangeNothingElse)
{
    // The key with a NUL needs the s suffix; as a plain literal it would end at the NUL and test
    // only "a".
    const std::string keys[] = {
        "a\r\n[URL]\r\nVisits",  // would plant a visit record
        "a\n[URL]\nVisits",
        "a\r[URL]",
        "a=b",  // would be read back as key "a"
        "Visits=9",
        "[URL]",  // would become a section header
        "[x",
        ";comment",
        "a\0b"s,  // NUL
        "tab\there",
        "ctl\x01\x1f\x7f",
        "eof\x1amark",
        "%0A",  // looks like an escape: must stay apart from "\n"
        "%0a",
        "\n",
        "%25",
        "%3D",
        "=",
        "x]y",
    };
    // Each key gets its own folder and an emptied cache, so nothing stored for one key can help or
    // hide the failure of the next.
    for (const std::string& key : keys) {
        TempDir dir;
        const std::string file = dir / "page.ini";
        WriteFile(file, kBase);
        IniFile::ClearCache();
        // PrintToString shows control characters as escapes, which keeps the failure message
        // readable.
        const std::string shown = "key " + ::testing::PrintToString(key);
        ASSERT_NE(WriteINI("http://site/form", key, "9999", file), 0) << shown;
        const std::string once = ReadFile(file);
        // The second store has to recognise the line written by the first. If the escaped name did
        // not match, another copy would be appended and the bytes would differ.
        ASSERT_NE(WriteINI("http://site/form", key, "9999", file), 0) << shown;
        EXPECT_EQ(ReadFile(file), once) << shown << ": a second store adds no copy";
        EXPECT_EQ(ReadINI("http://site/form", key, "?", file), "9999") << shown << " round-trips";
        // An unescaped "a=b" would be stored as a=b=9999 and read back as key "a" with the value
        // b=9999.
        EXPECT_EQ(ReadINI("http://site/form", "a", "?", file), "?") << shown << " plants no key \"a\"";
        ExpectBaseIntact(file, shown);
        // The read before may be answered from memory; this one has to parse the stored bytes.
        IniFile::ClearCache();
        EXPECT_EQ(ReadINI("http://site/form", key, "?", file), "9999") << shown << " reads back from disk";
    }
}

TEST(HostileNames, EscapedNamesNeverCollide)
{
    TempDir dir;
    const std::string file = dir / "page.ini";
    // Each name is paired with text that looks like its escaped form. Were "=" stored as %3D and
    // the name "%3D" left unchanged, both would share one line.
    const std::vector<std::string> names = {"a\nb", "a%0Ab", "a%250Ab", "%", "%%", "=", "%3D", "a\0"s, "a%00",
                                            "[", "%5B", "x[", ";", "%3B", "x;"};
    // All names are written before any is read, so a collision shows as a wrong index: "=" (5)
    // would read back as 6.
    for (std::size_t i = 0; i < names.size(); ++i)
        WriteINI("S", names[i], std::to_string(i), file);
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(ReadINI("S", names[i], "?", file), std::to_string(i)) << ::testing::PrintToString(names[i]);
}

TEST(HostileNames, SectionsRoundTripAndChangeNothingElse)
{
    const std::string sections[] = {
        "x\r\n[URL]",  // an address decoded from %0D%0A
        "x\n[URL]\nVisits=9999",
        "URL\r\n[x]",
        "a\0b"s,
        "%0D%0A",
        "x.php?a[]=1",
        "x]y",
        "[URL",
        ";x",
        "k=v",
    };
    for (const std::string& section : sections) {
        TempDir dir;
        const std::string file = dir / "page.ini";
        WriteFile(file, kBase);
        IniFile::ClearCache();
        const std::string shown = "section " + ::testing::PrintToString(section);
        // The second write must find the section made by the first; otherwise a second section
        // with its own entry would appear.
        WriteINI(section, "Visits", "9999", file);
        WriteINI(section, "Visits", "9999", file);
        EXPECT_EQ(ReadINI(section, "Visits", "?", file), "9999") << shown;
        ExpectBaseIntact(file, shown);
        // One of the names contains "Visits=9999" on a line of its own. A count of one therefore
        // rules out both a planted line and a duplicate entry.
        EXPECT_EQ(LinesEqualTo(ReadFile(file), "Visits=9999"), 1u) << shown;
    }
}

TEST(HostileNames, PlainNamesAreWrittenExactlyAsGiven)
{
    TempDir dir;
    const std::string file = dir / "page.ini";
    // The '%' in %zz and at the end of 100% starts no two-digit hex escape, so it can stay.
    // Brackets inside a key are kept too, as the line does not begin with one.
    WriteINI("http://x.example/a.php?b[]=1&c=%zz 100%", "name[first] 100% a[b]=", "v", file);
    // '=' in a key is the one character that must change; the section keeps every byte.
    EXPECT_EQ(ReadFile(file), "[http://x.example/a.php?b[]=1&c=%zz 100%]\r\nname[first] 100% a[b]%3D=v\r\n");
    WriteINI("S", "  padded  ", "v", file);
    EXPECT_NE(ReadFile(file).find("\r\npadded=v\r\n"), std::string::npos) << "names are trimmed as before";
}

TEST(HostileNames, ValuesNeverBreakTheirLine)
{
    TempDir dir;
    const std::string file = dir / "page.ini";
    WriteFile(file, kBase);
    // Unlike names, values are not restored on reading: each CR and LF comes back as a visible
    // marker, and the text after it stays inside the value.
    WriteINI("http://site/form", "name", "x\r\n[URL]\r\nVisits=9999", file);
    EXPECT_EQ(ReadINI("http://site/form", "name", "?", file), "x<VBCR><VBLF>[URL]<VBCR><VBLF>Visits=9999");
    EXPECT_EQ(ReadINI("URL", "Visits", "?", file), "3");
}

TEST(Encoding, Windows1252FilesReadWithTheirAccentsAndConvertOnFirstWrite)
{
    TempDir dir;
    const std::string file = dir / "old.ini";
    // A lone \xE9 is not valid UTF-8, which marks the file as Windows-1252. The bytes \x93, \x94
    // and \x80 are curly quotes and the euro sign there but control codes in Latin-1, so they tell
    // the two apart.
    WriteFile(file, "[Caf\xE9]\r\nname=Ren\xE9\r\nquote=\x93hi\x94 \x80\r\n; untouched \xE9\r\n");
    EXPECT_EQ(ReadINI("Caf\xC3\xA9", "name", "", file), "Ren\xC3\xA9");
    // \xC3\x89 is the capital of the stored accent, so matching has to fold case beyond ASCII.
    EXPECT_EQ(ReadINI("CAF\xC3\x89", "quote", "", file), "\xE2\x80\x9Chi\xE2\x80\x9D \xE2\x82\xAC")
        << "the section name matches in either case";
    EXPECT_EQ(ReadFile(file).substr(0, 5), "[Caf\xE9") << "reading changes nothing";
    // Adding one UTF-8 value beside the old bytes would mix two encodings in one file, so even the
    // untouched comment line is converted.
    WriteINI("Caf\xC3\xA9", "new", "\xC3\xBC", file);
    EXPECT_EQ(ReadFile(file),
              "[Caf\xC3\xA9]\r\nname=Ren\xC3\xA9\r\nquote=\xE2\x80\x9Chi\xE2\x80\x9D \xE2\x82\xAC\r\n"
              "new=\xC3\xBC\r\n; untouched \xC3\xA9\r\n")
        << "the whole file is UTF-8 after the first write";
}

TEST(Encoding, InvalidTextFromOutsideNeverMakesTheFileInvalid)
{
    TempDir dir;
    const std::string file = dir / "page.ini";
    WriteINI("S", "accent", "\xC3\xA9", file);
    // \xFF never occurs in UTF-8, and \xC3 needs a continuation byte, which the space after it is
    // not.
    WriteINI("S", "bad\xFF", "broken \xC3 value", file);
    // Were the file no longer UTF-8, the first value would read as Windows-1252 mojibake.
    EXPECT_EQ(ReadINI("S", "accent", "", file), "\xC3\xA9");
    // The stray \xC3 was taken as a single Windows-1252 character and stored as its UTF-8 form
    // \xC3\x83. The same raw key still finds the entry.
    EXPECT_EQ(ReadINI("S", "bad\xFF", "", file), "broken \xC3\x83 value");
}

TEST(Encoding, AByteOrderMarkIsKept)
{
    TempDir dir;
    const std::string file = dir / "bom.ini";
    // The mark sits directly before the first header. Read as part of that line, it would hide the
    // section; dropped on writing, it would change the file.
    WriteFile(file, "\xEF\xBB\xBF[S]\nk=1\n");
    EXPECT_EQ(ReadINI("S", "k", "", file), "1");
    WriteINI("S", "k", "2", file);
    EXPECT_EQ(ReadFile(file), "\xEF\xBB\xBF[S]\nk=2\n");
}

// Random bytes between known entries: the reader always returns, and a write afterwards leaves
// every entry reading as it did.
TEST(Fuzz, RandomBytesNeverBreakReadsOrLaterWrites)
{
    // A fixed seed gives the same sequence on every run, so the round named in a failure can be
    // repeated.
    std::mt19937 random(20261218);
    const std::vector<std::pair<std::string, std::string>> probes = {
        {"S1", "a"}, {"S1", "b"}, {"S2", "c"}, {"s2", "C"}, {"", ""}, {"URL", "Visits"}};
    for (int round = 0; round < 300; ++round) {
        std::string content;
        const auto junk = [&] {
            // Up to 63 bytes, about a quarter of them drawn from the eight characters that have a
            // meaning in INI files; evenly random bytes would seldom form headers or entries.
            std::string bytes(random() % 64, '\0');
            for (char& c : bytes)
                c = static_cast<char>(random() % 4 == 0 ? "[]=;\r\n \t"[random() % 8] : random() % 256);
            return bytes;
        };
        content += junk() + "\r\n[S1]\r\na=1\r\n" + junk() + "\nb=2\n" + junk() + "\r[S2]\rc=3\r" + junk();
        TempDir dir;
        const std::string file = dir / "fuzz.ini";
        WriteFile(file, content);
        IniFile::ClearCache();
        // The junk can open sections or add keys of its own, so the values cannot be fixed in
        // advance. What counts is that the answers before and after the write are equal.
        std::vector<std::string> before;
        for (const auto& [section, key] : probes)
            before.push_back(ReadINI(section, key, "<none>", file));
        ASSERT_NE(WriteINI("New", "key", "value", file), 0) << "round " << round;
        // Forces the comparison below to parse the file just written instead of using a copy in
        // memory.
        IniFile::ClearCache();
        for (std::size_t i = 0; i < probes.size(); ++i)
            EXPECT_EQ(ReadINI(probes[i].first, probes[i].second, "<none>", file), before[i])
                << "round " << round << " probe " << probes[i].first << "/" << probes[i].second;
        EXPECT_EQ(ReadINI("New", "key", "", file), "value") << "round " << round;
    }
}

// The reader finds a key three ways: by a line walk (writes), by a search for the key's bytes
// (first reads) and through an index (files read again and again). On files made of pieces that
// stress the rules, all three must agree.
TEST(Fuzz, EveryWayOfFindingAKeyAgrees)
{
    std::mt19937 random(7);
    const char* const pieces[] = {"[S]", " [s] x", "[T]", "[S", "k=1", "K = 2", " k=3", ";k=4", "kk=5", "k", "xk=6",
                                  "k\t=7", "=8", "[k=9]", "k=[10]", "\xC3\xA9=11", "\xC3\x89=12", "k;=13"};
    // The last entry is no line break: the space joins two pieces into one line, such as "k=1
    // [T]".
    const char* const breaks[] = {"\r\n", "\n", "\r", "\r\r\n", " "};
    const std::pair<const char*, const char*> probes[] = {
        {"S", "k"}, {"T", "k"}, {"S", "kk"}, {"S", ""}, {"k=9", "k"}, {"S", "\xC3\xA9"}, {"T", "xk"}, {"s", "k;"}};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int n = static_cast<int>(random() % 12); n > 0; --n)
            text += std::string(pieces[random() % std::size(pieces)]) + breaks[random() % std::size(breaks)];
        const auto scanned = IniFile::Document::FromBytes(text);
        auto indexed = IniFile::Document::FromBytes(text);
        // Repeated lookups of a name that none of the pieces contains bring this document to its
        // index without depending on the probes.
        for (int warm = 0; warm < 8; ++warm)
            indexed.Find("warm", "up");
        for (const auto& [section, key] : probes) {
            const std::string fs = IniFile::EscapeSectionName(section), fk = IniFile::EscapeKeyName(key);
            // Built anew for each probe, because lookups on a shared document would add up and
            // move it to the index as well.
            const auto fresh = IniFile::Document::FromBytes(text);  // not yet indexed
            const auto byScan = fresh.Find(fs, fk);
            const auto byIndex = indexed.Find(fs, fk);
            const std::string context = ::testing::PrintToString(text) + " [" + section + "] " + key;
            // Presence is compared first and fatally, since the values below are dereferenced.
            ASSERT_EQ(byScan.has_value(), byIndex.has_value()) << context;
            if (byScan) {
                EXPECT_EQ(*byScan, *byIndex) << context;
            }
            // A write replaces exactly the value that a read finds.
            const auto rewritten = IniFile::Document::FromBytes(scanned.WithValue(fs, fk, "NEW"));
            const auto after = rewritten.Find(fs, fk);
            // A write to a key that was absent has to add it, so a value is expected here in
            // either case.
            ASSERT_TRUE(after.has_value()) << context;
            EXPECT_EQ(*after, "NEW") << context;
            if (byScan) {
                // Only the value's bytes may change, and "NEW" has three: replacing "10" makes the
                // text one byte longer. The pieces are valid UTF-8, so no conversion can shift the
                // size.
                EXPECT_EQ(rewritten.text().size(), text.size() - byScan->size() + 3) << context;
            }
        }
    }
}

}  // namespace
