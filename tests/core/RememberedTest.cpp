// The per-site rules, the profile's settings and the edits of remembered values on real files.
#include <gtest/gtest.h>

#include <random>
#include <tuple>

#include "IniFile.h"
#include "MGeneric.h"
#include "MMain.h"
#include "PageAddress.h"
#include "Remembered.h"
#include "TextRules.h"
#include "support/TestSupport.h"

namespace {

using testsupport::ReadFile;
using testsupport::WriteFile;

// A site is a host with an optional path prefix, and the rows give SiteMatches near misses as well
// as hits. The host must match whole or after a dot, so example.com does not cover badexample.com,
// and its name in a query or in front of another domain does not count.
TEST(SiteRules, SitesCoverTheirHostSubdomainsAndPathPrefix)
{
    struct Case {
        const char* site;
        const char* address;
        bool covered;
    };
    // Scheme, user, port and letter case play no part: a site stored with https covers an http
    // address, and /Contest/ covers /contest/enter.html. An empty site covers nothing rather than
    // everything. One host literal is split in two because a hex escape takes in every hex digit
    // that follows it, and the C of CHER is such a digit.
    const Case cases[] = {
        {"example.com", "http://example.com/form.asp?id=5", true},
        {"example.com", "https://www.Example.COM:8443/x", true},
        {"example.com", "http://user:pw@example.com/", true},
        {"example.com", "http://badexample.com/", false},
        {"example.com", "http://example.com.evil.net/", false},
        {"example.com", "http://evil.net/?go=example.com", false},
        {"Example.com/Contest/", "http://example.com/contest/enter.html", true},
        {"example.com/contest/", "http://example.com/other/enter.html", false},
        {"example.com/contest/", "http://example.com/", false},
        {"https://example.com/", "http://example.com", true},
        {"127.0.0.1", "http://127.0.0.1:4000/a.html", true},
        {"127.0.0.1", "http://127.0.0.2:4000/a.html", false},
        {"", "http://example.com/", false},
        {"file", "file:///home/u/form.html", false},
        // One site however its host is written: case, a trailing dot, the forms of an
        // international name.
        {"example.com", "http://EXAMPLE.com./form", true},
        {"EXAMPLE.com.", "https://www.example.com/", true},
        {"example.com.", "http://badexample.com/", false},
        {"bücher.example", "http://xn--bcher-kva.example/", true},
        {"xn--bcher-kva.example", "http://www.B\xc3\x9c"
                                  "CHER.example./x",
         true},
        {"bücher.example", "http://bucher.example/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Remembered::SiteMatches(c.site, c.address), c.covered) << c.site << " / " << c.address;

    // The host alone is the default answer; with the flag, the path up to its last slash is added.
    // The slash in the query x=/y must not count, so the result ends at contest/ and form.asp is
    // dropped.
    EXPECT_EQ(Remembered::SiteOfAddress("https://Shop.Example:81/contest/form.asp?x=/y"), "shop.example");
    EXPECT_EQ(Remembered::SiteOfAddress("https://Shop.Example:81/contest/form.asp?x=/y", true), "shop.example/contest/");
    // An address without a path still gets the closing slash when the folder is asked for.
    EXPECT_EQ(Remembered::SiteOfAddress("http://shop.example", true), "shop.example/");
    EXPECT_EQ(Remembered::SiteOfAddress("http://Shop.Example./x"), "shop.example");
}

TEST(Hosts, OneFormForEveryWayOfWritingTheSameHost)
{
    // Unicode names turn into their ASCII xn-- form and names already in that form keep it, so two
    // spellings of one host can be compared as plain strings. The byte FF never occurs in UTF-8;
    // such a host comes back unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"example.com", "example.com"},
        {"EXAMPLE.com.", "example.com"},
        {"example.com..", "example.com"},
        {"B\xc3\xbc"
         "cher.example",
         "xn--bcher-kva.example"},
        {"B\xc3\x9c"
         "CHER.EXAMPLE.",
         "xn--bcher-kva.example"},
        {"XN--BCHER-KVA.example", "xn--bcher-kva.example"},
        {"例子.测试", "xn--fsqu00a.xn--0zwm56d"},
        // German sharp s stays itself (IDNA2008), not "ss".
        {"stra\xc3\x9f"
         "e.example",
         "xn--strae-oqa.example"},
        {"127.0.0.1", "127.0.0.1"},
        {"[::1]", "[::1]"},
        {"", ""},
        // No valid name: only lower-cased, never an error.
        {"xn--zz-INVALID.example", "xn--zz-invalid.example"},
        {"a\xff.example", "a\xff.example"},
    };
    for (const auto& [host, normal] : cases)
        EXPECT_EQ(PageAddress::NormalHost(host), normal) << host;

    // SamePage ignores surrounding spaces, letter case in the path and the utm_source parameter,
    // but a different port, domain or path makes another page.
    const std::tuple<const char*, const char*, bool> pages[] = {
        {"http://EXAMPLE.com./contest?id=5", "http://example.com/contest?id=5", true},
        {"http://b\xc3\xbc"
         "cher.example/a",
         "HTTP://xn--bcher-kva.example/A", true},
        {" http://example.com/a?utm_source=x ", "http://example.com/a", true},
        {"http://example.com:8080/a", "http://example.com/a", false},
        {"http://example.com/a", "http://example.org/a", false},
        {"http://example.com/a", "http://example.com/b", false},
    };
    for (const auto& [a, b, same] : pages)
        EXPECT_EQ(PageAddress::SamePage(a, b), same) << a << " / " << b;
    // SameAddress folds case and trims spaces too, yet it compares the full query: the utm_source
    // pair that SamePage accepts above is refused here.
    EXPECT_TRUE(PageAddress::SameAddress(" HTTP://Example.COM./A?x=1 ", "http://example.com/a?X=1"));
    EXPECT_FALSE(PageAddress::SameAddress("http://example.com/a?utm_source=x", "http://example.com/a"))
        << "the whole address, not only what its records are kept under";
}

TEST(SiteRules, StoredPerProfileInAFileNoAddressMapsTo)
{
    testsupport::DataFolder data;
    // Members that are not named stay false. The expected values below list noRemember, noFill and
    // ownPageOnly in that order.
    Remembered::SetSiteRule("bank.example", {.noRemember = true, .noFill = true});
    Remembered::SetSiteRule("Shop.example/contest/", {.ownPageOnly = true});
    EXPECT_EQ(Remembered::GetSiteRule("https://www.bank.example/login"), (Remembered::SiteRule{true, true, false}));
    EXPECT_EQ(Remembered::GetSiteRule("http://shop.example/contest/a"), (Remembered::SiteRule{false, false, true}));
    EXPECT_FALSE(Remembered::GetSiteRule("http://shop.example/other").any());
    // This lookup takes the site text itself, not a page address, and finds the rule although it
    // was stored with a capital S.
    EXPECT_EQ(Remembered::GetSiteRuleOf("shop.example/contest/"), (Remembered::SiteRule{false, false, true}));
    EXPECT_EQ(Remembered::ListSiteRules().size(), 2u);
    EXPECT_TRUE(Remembered::GetTickFromOtherPages()) << "on unless the user turned it off";
    Remembered::SetTickFromOtherPages(false);
    EXPECT_FALSE(Remembered::GetTickFromOtherPages());

    // Rules and the tick setting are looked up for the profile in force, so the switch must hide
    // both rules and bring back the default. The switch back to profile 0 is needed for the
    // removal that follows.
    data.setProfile(1);
    EXPECT_FALSE(Remembered::GetSiteRule("https://bank.example/").any()) << "another profile has its own rules";
    EXPECT_TRUE(Remembered::GetTickFromOtherPages());
    data.setProfile(0);

    // Removing a rule leaves its key empty, as every removal in the data files does.
    Remembered::SetSiteRule("bank.example", {});
    // A rule with no flag set counts as none, and the list skips the emptied key: of the two sites
    // only the shop remains.
    EXPECT_FALSE(Remembered::GetSiteRule("https://bank.example/").any());
    EXPECT_EQ(Remembered::ListSiteRules().size(), 1u);

    // No address gives the rules file's name, in any letter case: page file names hold no
    // space and no lower-case letter after their prefix.
    const std::string rules = Remembered::SiteRulesFile();
    // If the path held no slash, rfind would return npos, and npos + 1 wraps to 0, which keeps the
    // whole text.
    const std::string rulesName = rules.substr(rules.rfind('/') + 1);
    EXPECT_EQ(rulesName, "zSite rules.ini");
    EXPECT_FALSE(Remembered::IsPageFileName(rulesName, "z"));
    // The fixed seed and the plain remainder give the same addresses on every run and with every
    // standard library, so a failure can be repeated.
    std::mt19937 random(13);
    // The letters of the rules file's name are included to make a clash more likely. The last two
    // bytes form one UTF-8 letter but are drawn singly, so broken sequences reach URL2INIFile as
    // well.
    const std::string alphabet = "abcXYZ019 :/\\?*\"<>|;.-_~%&'@{}[],$=!#()+^ sitrulesSITERULES\xC3\xA9";
    std::vector<std::string> addresses = {"Site rules", "site rules.ini", "http://Site rules.ini", "SITERULES",
                                          "zSite rules.ini", "Site%20rules"};
    for (int i = 0; i < 5000; ++i) {
        std::string address;
        // The length runs from 0 to 59, so an empty address is possible.
        for (int n = static_cast<int>(random() % 60); n > 0; --n)
            address += alphabet[random() % alphabet.size()];
        addresses.push_back(address);
    }
    // Both checks are needed: the name must have the form of a page file, and it must differ from
    // the rules file even where letter case is ignored.
    for (const auto& address : addresses) {
        const std::string name = MMain::URL2INIFile(address);
        EXPECT_TRUE(Remembered::IsPageFileName(name, "z")) << address << " -> " << name;
        EXPECT_FALSE(TextRules::EqualsNoCase(name, rulesName)) << address;
    }
}

TEST(RememberedFiles, ListsOnlyThePageFilesOfTheProfile)
{
    testsupport::DataFolder data;
    // Only three names qualify. The others fail by another prefix, a lower-case letter or space
    // after the z, or extra text around the .ini name, as in .zA.ini.XYZ123 and zA.ini~.
    for (const char* name : {"zSHOP!WIN!FORM.ASPID=5.ini", "zA.ini", "vA.ini", "zAny.ini", "zShortcuts.ini",
                             "Profiles.ini", "zSite rules.ini", "z.ini", ".zA.ini.XYZ123", "zA.ini~", "zlower.ini"})
        WriteFile(data.file(name), "[x]\r\n");
    // This name has the right form, so only the check that the entry is a regular file can keep it
    // out.
    std::filesystem::create_directory(data.file("zDIR.ini"));
    // The vectors are compared in order, so the result must be sorted: z.ini stands before zA.ini
    // because the dot sorts before A.
    EXPECT_EQ(Remembered::ListPageFiles(data.folder(), "z"),
              (std::vector<std::string>{"z.ini", "zA.ini", "zSHOP!WIN!FORM.ASPID=5.ini"}));
}

// Edits change exactly the entry they name, byte for byte; names and values from hostile pages
// come back as they were stored.
TEST(RememberedFiles, EditAndDeleteChangeExactlyTheirEntry)
{
    testsupport::DataFolder data;
    // The address and the second key hold brackets, a semicolon and equals signs, which have a
    // meaning in INI syntax, so storing them plainly would damage the section or key.
    const std::string url = "http://shop.example/form?a=[1]&b=%3D;x";
    MMain::SetValue(url, "why", "two\r\nlines");
    MMain::SetValue(url, "=odd[key;", "v=1");
    MMain::SetValue(url, "email", "old@example.org");
    MMain::SetLastVisit(url);
    const std::string path = data.file(MMain::URL2INIFile(url));
    const std::string before = ReadFile(path);

    auto fields = Remembered::ReadFields(path, false);
    // The visit record lies in the same file but is not a field, hence three and not four. The
    // assertion ends the test here because the indexes below rely on this count and order.
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[0].section, url);
    EXPECT_EQ(fields[0].value, "two\r\nlines");
    EXPECT_EQ(fields[1].key, "=odd[key;");
    const auto summary = Remembered::ReadPageSummary(path);
    EXPECT_EQ(summary.addresses, std::vector<std::string>{url});
    EXPECT_EQ(summary.fields, 3);
    EXPECT_EQ(summary.visits, 1);

    // An edit in place: the line of the key changes, nothing else.
    fields[2].value = "new@example.org";
    ASSERT_TRUE(Remembered::SetField(path, fields[2]));
    std::string expected = before;
    // The old address is 15 characters long. The rest of the expected text is the snapshot, so a
    // changed line ending or reordered key would show.
    expected.replace(expected.find("old@example.org"), 15, "new@example.org");
    EXPECT_EQ(ReadFile(path), expected);
    EXPECT_EQ(MMain::GetValue(url, "email", ""), "new@example.org");

    // A value with line breaks is stored with the value store's markers.
    fields[0].value = "three\nlines\r\nnow";
    ASSERT_TRUE(Remembered::SetField(path, fields[0]));
    EXPECT_EQ(MMain::GetValue(url, "why", ""), "three\nlines\r\nnow");

    // A deletion takes out the key's line alone; the copy made before puts the file back.
    const auto copy = Remembered::CopyOfFile(path);
    const std::string beforeDelete = ReadFile(path);
    ASSERT_TRUE(Remembered::DeleteField(path, fields[1]));
    std::string withoutKey = beforeDelete;
    // The search uses keyOnDisk, the form the key has in the file, since the real name starts with
    // an equals sign. The erased length runs from the line's start through its line feed, so no
    // empty line remains.
    const std::size_t line = withoutKey.find(fields[1].keyOnDisk + "=");
    withoutKey.erase(line, withoutKey.find('\n', line) + 1 - line);
    EXPECT_EQ(ReadFile(path), withoutKey);
    // ReadINI looks at the page file alone, while GetValue goes on to the fallback. That is why
    // the two calls give different answers for the same deleted key.
    EXPECT_EQ(MGeneric::ReadINI(url, "=odd[key;", "gone", path), "gone");
    EXPECT_EQ(MMain::GetValue(url, "=odd[key;", "gone"), "v=1") << "the fallback is a file of its own";
    ASSERT_TRUE(Remembered::RestoreFile(path, copy));
    EXPECT_EQ(ReadFile(path), beforeDelete);
    EXPECT_EQ(MMain::GetValue(url, "=odd[key;", "gone"), "v=1");

    ASSERT_TRUE(Remembered::DeletePageFile(path));
    EXPECT_FALSE(std::filesystem::exists(path));
    // The answer is the text first stored, not the later edit: SetField changed the page file
    // only, and the fallback still holds what SetValue wrote.
    EXPECT_EQ(MMain::GetValue(url, "why", "gone"), "two\r\nlines") << "the fallback keeps its copy";
    ASSERT_TRUE(Remembered::RestoreFile(path, copy));
    EXPECT_EQ(ReadFile(path), beforeDelete) << "a deleted page comes back whole";
    EXPECT_EQ(MMain::GetValue(url, "=odd[key;", "gone"), "v=1");
}

TEST(RememberedFiles, ReplaceWithoutRegardToCase)
{
    // Every occurrence is replaced, whatever its case, and the text between them stays as it was.
    EXPECT_EQ(Remembered::ReplaceNoCase("Old@Mail and old@mail", "OLD@mail", "new@x"), "new@x and new@x");
    // The text sought is passed in folded form; the text searched is not.
    EXPECT_TRUE(Remembered::ContainsNoCase("Jane OLD@Mail", TextRules::FoldCase("old@")));
    EXPECT_FALSE(Remembered::ContainsNoCase("Jane", TextRules::FoldCase("jane!")));
}

}  // namespace
