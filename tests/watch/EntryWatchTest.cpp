// Which sent forms become entries, and of which shortcut: the page's own address or, for a form in
// a frame, the frame's or the page's; nothing while paused or for a page not in the list.
#include <gtest/gtest.h>

#include "Entries.h"
#include "EntryWatch.h"
#include "ShortcutsFile.h"
#include "WatchTestSupport.h"

namespace {

class EntryWatchTest : public ::testing::Test {
protected:
    EntryWatchTest()
    {
        data.setProfile(0);
        DateTime::SetClockForTests([] { return DateTime::FromParts(2027, 1, 3, 14, 3, 22); });
        Shortcuts::SaveShortcut(MMain::g_sShortcutsFile, 1, {"Page", "http://a.example/contest", "1", "", "", "", "", ""});
        Shortcuts::SaveShortcut(MMain::g_sShortcutsFile, 2, {"Frame", "http://form.example/embed?id=7", "1", "", "", "", "", ""});
    }
    ~EntryWatchTest() override { DateTime::SetClockForTests(nullptr); }
    Entries::Log Log() const { return Entries::Log::Read(Entries::FileFor(MMain::g_sShortcutsFile)); }

    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    platform::memory::MemoryPlatform browser;
    watchtest::TestHost host{browser};
};

}  // namespace

TEST_F(EntryWatchTest, TheFormsAddressOrItsPagesNamesTheShortcut)
{
    const struct {
        const char* form;
        const char* page;
        std::int32_t expected;
    } cases[] = {
        {"http://a.example/contest", "http://a.example/contest", 1},
        {"http://a.example/contest?step=2", "http://a.example/contest?step=2", 1},
        {"http://form.example/embed?id=7&lang=en", "http://other.example/", 2},  // a frame of its own address
        {"about:srcdoc", "http://a.example/contest", 1},                         // a form in a frame of the page
        {"http://other.example/", "http://other.example/", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(watch::RecordEntry(host, c.form, c.page), c.expected) << c.form << " in " << c.page;
    EXPECT_EQ(Log().Numbers(), (std::vector<std::int32_t>{1, 2}));
    EXPECT_EQ(host.shortcutUpdates.size(), 2u) << "each row redrawn once, at its day's first entry";
    EXPECT_TRUE(host.has("Entered Page"));
    EXPECT_TRUE(errors.empty());
}

TEST_F(EntryWatchTest, NothingIsRecordedWhilePaused)
{
    host.paused = true;
    EXPECT_EQ(watch::RecordEntry(host, "http://a.example/contest", "http://a.example/contest"), 0);
    EXPECT_TRUE(Log().empty());
    EXPECT_TRUE(host.shortcutUpdates.empty());
}

// A form sent in another person's browser window is that person's entry, in their list, while
// the bar shows the first profile's.
TEST_F(EntryWatchTest, AnotherPersonsPageIsEnteredInTheirList)
{
    const std::string theirs = data.file("wShortcuts.ini");
    Shortcuts::SaveShortcut(theirs, 4, {"Theirs", "http://a.example/contest", "1", "", "", "", "", ""});
    EXPECT_EQ(watch::RecordEntry(host, "http://a.example/contest", "http://a.example/contest", 2), 4);
    EXPECT_EQ(Entries::Log::Read(Entries::FileFor(theirs)).Numbers(), (std::vector<std::int32_t>{4}));
    EXPECT_TRUE(Log().empty()) << "nothing in the bar's profile";
    EXPECT_EQ(watch::RecordEntry(host, "http://a.example/contest", "http://a.example/contest", 0), 1);
    EXPECT_TRUE(errors.empty());
}
