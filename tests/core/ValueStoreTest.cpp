/*
 * Checks how page addresses map to INI files and how field values and visit records survive a trip
 * through those files. A value set for a page goes into a section named by its address, in a file
 * named from a shortened form of that address, and a non-blank one also goes to the profile's
 * zAny.ini as a fallback for other pages. The tests write through MMain and then look either
 * through MMain again or at the stored text through MGeneric and ReadFile, so both the visible
 * result and the on-disk form are pinned. The current profile and the test clock are shared state
 * that a test can change midway.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "DateTime.h"
#include "MGeneric.h"
#include "MMain.h"
#include "PageAddress.h"
#include "Remembered.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using DateTime::FromParts;
using testsupport::DataFolder;
using testsupport::ErrorRecorder;
using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

TEST(URL2INIFile, BuildsTheFileNameFromTheAddress)
{
    DataFolder data;
    struct Case {
        const char* url;
        const char* expected;
    };
    const Case cases[] = {
        {"shop/win/form.asp?id=5", "zSHOP!WIN!FORM.ASPID=5.ini"},
        {"http://shop/win/form.asp?id=5", "zSHOP!WIN!FORM.ASPID=5.ini"},
        {"HTTP://shop/x", "zHTTPSHOP!X.ini"},
        {"https://a.b/c", "zHTTPSA.B!C.ini"},
        {"a\\\\b\\c", "zAB!C.ini"},
        {"q?*\"<>|;: x\xC3\xA9y", "zQXY.ini"},
        {"^&'@{}[],$=!-()%.+~_#frag", "z^&'@{}[],$=!-()%.+~_.ini"},  // the fragment is no part of the page
    };
    for (const Case& c : cases)
        EXPECT_EQ(MMain::URL2INIFile(c.url), c.expected) << c.url;
    // The name is cut, not rejected: one profile letter, 39 characters of the address and the four
    // of ".ini" make 44, which ends this one in the middle of "FORM".
    const std::string longName = MMain::URL2INIFile("http://www.example.com/contests/enter/daily/form.php");
    EXPECT_EQ(longName.size(), 44u);
    EXPECT_EQ(longName, "zWWW.EXAMPLE.COM!CONTESTS!ENTER!DAILY!FO.ini");
    // The first letter depends on the profile, which keeps the files of two profiles apart in one
    // folder.
    data.setProfile(1);
    EXPECT_EQ(MMain::URL2INIFile("shop/win/form.asp?id=5"), "vSHOP!WIN!FORM.ASPID=5.ini");
}

TEST(ValueStore, FallsBackToTheProfilesAnyFile)
{
    DataFolder data;
    ErrorRecorder errors;
    const std::string page1 = "http://shop/win/form.asp?id=5";
    const std::string page2 = "http://other/page";
    EXPECT_EQ(MMain::GetValue(page1, "email", "dflt"), "dflt") << "nothing stored anywhere";
    // The outer blanks are stored as given and are missing only from what GetValue returns; the
    // file check below shows them still in place.
    MMain::SetValue(page1, "email", "  ann@example.com ");
    EXPECT_EQ(MMain::GetValue(page1, "email", ""), "ann@example.com");
    EXPECT_EQ(MMain::GetValue(page2, "EMAIL", ""), "ann@example.com") << "never filled on page 2: the fallback";
    // Blanks replace the page's own entry but not the one in zAny.ini, so the next read of this
    // field finds nothing of its own and takes the fallback.
    MMain::SetValue(page1, "email", "   ");
    // ReadFile sees only what has reached the disk, so the flush has to come before the two file
    // comparisons.
    EXPECT_TRUE(MMain::FlushValues());
    EXPECT_EQ(ReadFile(data.file("zAny.ini")), "[Any]\r\nemail=  ann@example.com \r\n")
        << "a blank value leaves the fallback untouched";
    EXPECT_EQ(MMain::GetValue(page1, "email", ""), "ann@example.com") << "an emptied field gets the fallback";
    EXPECT_EQ(ReadFile(data.file("zSHOP!WIN!FORM.ASPID=5.ini")),
              "[http://shop/win/form.asp?id=5]\r\nemail=   \r\n");
    data.setProfile(1);
    EXPECT_EQ(MMain::GetValue(page1, "email", "none"), "none") << "profiles keep separate values";
    EXPECT_TRUE(errors.empty());
}

TEST(ValueStore, LineBreaksRoundTripThroughMarkers)
{
    DataFolder data;
    MMain::SetValue("page", "notes", "line 1\r\nline 2\nline 3");
    // ReadINI returns the stored text with its markers; turning them back into line breaks is left
    // to GetValue.
    EXPECT_EQ(MGeneric::ReadINI("page", "notes", "", data.file("zPAGE.ini")), "line 1<VBCR><VBLF>line 2<VBLF>line 3");
    EXPECT_EQ(MMain::GetValue("page", "notes", ""), "line 1\r\nline 2\nline 3");
    MGeneric::WriteINI("page", "lower", "a<vbcr><VbLf>b", data.file("zPAGE.ini"));
    EXPECT_EQ(MMain::GetValue("page", "lower", ""), "a\r\nb") << "markers match without regard to case";
    EXPECT_EQ(MMain::GetValue("page", "missing", "x<VBLF>y"), "x\ny") << "the default is unescaped too";
}

// The one codec of line breaks, as the value store, the page files' readers and the
// Remembered values window use it.
TEST(ValueStore, LineBreakMarkersAreOneCodec)
{
    struct Case {
        const char* value;
        const char* stored;
    };
    // Each row is checked in both directions, so a value here must not contain a complete marker:
    // it would come back as a line break.
    const Case cases[] = {
        {"", ""},
        {"a\r\nb\nc\rd", "a<VBCR><VBLF>b<VBLF>c<VBCR>d"},
        {"\n\n", "<VBLF><VBLF>"},
        {"<VB>CR> <VBL", "<VB>CR> <VBL"},  // no marker: as it is
        {"\xC3\xA9\n\xE2\x80\xAE", "\xC3\xA9<VBLF>\xE2\x80\xAE"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MGeneric::MarkLineBreaks(c.value), c.stored) << c.value;
        EXPECT_EQ(MGeneric::UnmarkLineBreaks(c.stored), c.value) << c.stored;
    }
    EXPECT_EQ(MGeneric::UnmarkLineBreaks("<vbCR><VbLf>x<VBLF"), "\r\nx<VBLF") << "any case; a cut marker stays";
    EXPECT_EQ(MGeneric::UnmarkLineBreaks("<<VBLF>>"), "<\n>");

    DataFolder data;
    MMain::SetValue("page", "notes", "one\r\ntwo\nthree");
    ASSERT_TRUE(MMain::FlushValues());
    const auto fields = Remembered::ReadFields(data.file("zPAGE.ini"), false);
    // Stops the test here on a wrong count, because the next check indexes the first field.
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].value, MMain::GetValue("page", "notes", "")) << "the window reads what the fill reads";
}

TEST(ValueStore, AddressesSharingAFileKeepTheirOwnSections)
{
    DataFolder data;
    // Long enough that the 39-character cut falls before ".php", so the differing queries never
    // reach the file name and both addresses land in one file.
    const std::string base = "http://www.example.com/contests/enter/daily/form";
    MMain::SetValue(base + ".php?a=1", "k", "one");
    MMain::SetValue(base + ".php?a=2", "k", "two");
    MMain::SetValue("HTTP://WWW.EXAMPLE.COM/X", "k", "upper");
    EXPECT_EQ(MMain::URL2INIFile(base + ".php?a=1"), MMain::URL2INIFile(base + ".php?a=2"));
    // The fallback was last written with "upper", so "one" and "two" can come only from the
    // addresses' own sections.
    EXPECT_EQ(MMain::GetValue(base + ".php?a=1", "k", ""), "one");
    EXPECT_EQ(MMain::GetValue(base + ".php?a=2", "k", ""), "two");
    EXPECT_EQ(MMain::GetValue("HTTP://www.example.com/x", "k", ""), "upper") << "section names ignore case";
}

TEST(PageAddress, LeavesOutTheFragmentAndTrackingParameters)
{
    struct Case {
        const char* url;
        const char* expected;
    };
    // A fragment goes unless it starts with #/ or #!/, which name a page within the site; tracking
    // parameters are removed inside such a fragment too. Parameter names match whole and in any
    // case, and utm_ needs something after it: UTM_Campaign goes, while utm, utm_ and fbclid2
    // stay. The '?' goes only when removal leaves no parameter behind it, so an address that
    // already ended in a bare '?' keeps it.
    const Case cases[] = {
        {"http://a.example/enter?id=5", "http://a.example/enter?id=5"},
        {"http://a.example/enter?id=5#form", "http://a.example/enter?id=5"},
        {"http://a.example/enter#?utm_source=x", "http://a.example/enter"},
        {"http://a.example/enter?utm_source=news&utm_medium=mail&id=5&UTM_Campaign=c", "http://a.example/enter?id=5"},
        {"http://a.example/enter?utm_source=news", "http://a.example/enter"},
        {"http://a.example/e?fbclid=1&gclid=2&dclid=3&msclkid=4&mc_cid=5&mc_eid=6&_hsenc=7&_hsmi=8&igshid=9&yclid=10",
         "http://a.example/e"},
        {"http://a.example/e?b=2&fbclid=1&a=1", "http://a.example/e?b=2&a=1"},
        {"http://a.example/e?utm=1&utm_=2&fbclid2=3&xgclid=4", "http://a.example/e?utm=1&utm_=2&fbclid2=3&xgclid=4"},
        {"http://a.example/e?a=1&&b", "http://a.example/e?a=1&&b"},
        {"http://a.example/utm_source/x?", "http://a.example/utm_source/x?"},
        {"http://a.example/app#/step2", "http://a.example/app#/step2"},
        {"http://a.example/app?utm_source=x#!/step2?fbclid=1&n=2", "http://a.example/app#!/step2?n=2"},
        {"http://a.example/app#step2", "http://a.example/app"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PageAddress::ForRecords(c.url), c.expected) << c.url;
}

TEST(ValueStore, APageReachedThroughATrackingLinkKeepsItsRecords)
{
    DataFolder data;
    const std::string page = "http://contest.example/enter?id=5";
    const std::string link = "http://contest.example/enter?id=5&utm_source=newsletter&fbclid=xyz#top";
    MMain::SetValue(link, "email", "ann@example.com");
    EXPECT_EQ(MMain::URL2INIFile(link), MMain::URL2INIFile(page));
    // Reading with the plain address as the section name shows that the section, not just the file
    // name, is built from the cleaned address.
    EXPECT_EQ(MGeneric::ReadINI(page, "email", "", data.file(MMain::URL2INIFile(page))), "ann@example.com")
        << "stored under the page's own address";
    EXPECT_EQ(MMain::GetValue(page + "#form", "email", ""), "ann@example.com");
    MMain::SetLastVisit(link);
    EXPECT_EQ(MMain::GetTotalVisits(page), 1) << "the visit counts for the shortcut's address";
}

TEST(ValueStore, CutsValuesTo255CharactersAsStored)
{
    DataFolder data;
    // With markers the text is 250 + 6 + 6 + 4 = 266 characters. The cut at 255 leaves five
    // characters of the first marker, "<VBCR", which no longer reads as a line break.
    const std::string value = std::string(250, 'a') + "\r\nmore";
    MMain::SetValue("page", "k", value);
    EXPECT_EQ(MMain::GetValue("page", "k", ""), std::string(250, 'a') + "<VBCR") << "a cut inside a marker stays text";
}

// Fixture with a settable clock and fixed regional settings, so that stored and displayed dates
// can be compared as exact text.
class Visits : public ::testing::Test {
protected:
    void SetUp() override
    {
        DateTime::SetRegionalForTests(DateTime::Regional{});
        // The clock reads the member at each call, so a test moves time by assigning to now. It
        // holds a pointer to this fixture, which is why TearDown has to remove it before the
        // fixture goes.
        DateTime::SetClockForTests([this] { return now; });
    }
    void TearDown() override
    {
        DateTime::SetClockForTests(nullptr);
        DateTime::SetRegionalForTests(std::nullopt);
    }
    std::string visitFile() const { return data.file(MMain::URL2INIFile(url)); }
    DataFolder data;
    ErrorRecorder errors;
    DateTime::Date now = FromParts(2026, 12, 18, 15, 7, 0);
    std::string url = "http://contest.example/enter";
};

TEST_F(Visits, CountOncePerCalendarDay)
{
    EXPECT_EQ(MMain::GetLastVisit(url), "never");
    EXPECT_EQ(MMain::GetTotalVisits(url), 0);
    MMain::SetLastVisit(url);
    // The stored date has one fixed form, whatever the regional settings; only GetLastVisit turns
    // it into regional text.
    EXPECT_EQ(ReadFile(visitFile()), "[URL]\r\nLastVisit=2026-12-18 15:07:00\r\nVisits=1\r\n");
    EXPECT_EQ(MMain::GetLastVisit(url), "12/18/2026 3:07 PM");
    now = FromParts(2026, 12, 18, 23, 59, 0);
    MMain::SetLastVisit(url);
    EXPECT_EQ(MMain::GetTotalVisits(url), 1) << "a second visit on the same day does not count";
    EXPECT_EQ(MMain::GetLastVisit(url), "12/18/2026 11:59 PM");
    // Only 31 minutes after the previous visit, yet it counts: the calendar days are compared, not
    // the hours between.
    now = FromParts(2026, 12, 19, 0, 30, 0);
    MMain::SetLastVisit(url);
    EXPECT_EQ(MMain::GetTotalVisits(url), 2);
    EXPECT_EQ(MMain::GetLastVisit(url), "12/19/2026 12:30 AM");
    data.setProfile(3);
    EXPECT_EQ(MMain::GetTotalVisits(url), 0) << "another profile keeps its own record";
    EXPECT_TRUE(errors.empty());
}

TEST_F(Visits, OddStoredTextsAreHandledAsSpecified)
{
    MGeneric::WriteINI("URL", "LastVisit", "garbage", visitFile());
    EXPECT_EQ(MMain::GetLastVisit(url), "garbage") << "text that reads as no date shows as it is";
    // The count stays at 0, but the unreadable text is replaced by the current date. The visit two
    // days later depends on that, since it needs a real earlier day to count against.
    MMain::SetLastVisit(url);
    EXPECT_EQ(MMain::GetTotalVisits(url), 0) << "text that is no date counts as today";
    now = FromParts(2026, 12, 20, 9, 0, 0);
    MGeneric::WriteINI("URL", "Visits", "lots", visitFile());
    MMain::SetLastVisit(url);
    EXPECT_EQ(MMain::GetTotalVisits(url), 1) << "a count that is no number starts again at 1";

    // A record written by the earlier edition in regional form still counts by its day.
    MGeneric::WriteINI("URL", "LastVisit", "12/20/2026 8:00:00 AM", visitFile());
    MMain::SetLastVisit(url);
    EXPECT_EQ(MMain::GetTotalVisits(url), 1);
    // One day before now, so the count rises from 1 to 2, where the same-day record above left it
    // alone.
    MGeneric::WriteINI("URL", "LastVisit", "12/19/2026 8:00:00 AM", visitFile());
    MMain::SetLastVisit(url);
    EXPECT_EQ(MMain::GetTotalVisits(url), 2);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Visits, AnOverflowingCountIsReported)
{
    // The largest signed 32-bit value, so adding one visit cannot fit. The date is written before
    // the count, which is why it survives the failure.
    MGeneric::WriteINI("URL", "Visits", "2147483647", visitFile());
    MMain::SetLastVisit(url);
    EXPECT_TRUE(errors.reported("SetLastVisit"));
    EXPECT_EQ(MGeneric::ReadINI("URL", "LastVisit", "", visitFile()), "2026-12-18 15:07:00")
        << "what was written before the failure stays";
    errors.clear();
    // Unlike "lots", this reads as a number, but one too large for the count: the result is 0 and
    // an error is reported.
    MGeneric::WriteINI("URL", "Visits", "1e20", visitFile());
    EXPECT_EQ(MMain::GetTotalVisits(url), 0);
    EXPECT_TRUE(errors.reported("GetTotalVisits"));
}

}  // namespace
