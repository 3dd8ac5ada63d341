// The profile box of the main window: filling it, the saved selection and switching.
#include <QAction>
#include <QComboBox>
#include <QLabel>

#include "MGeneric.h"
#include "gui/MainWindowFixture.h"

namespace {

using ProfileBox = testsupport::MainWindowFixture;

// Checks the profile box against the names file, the stored selection and the list file that goes
// with each profile. RequeryProfiles fills the box and the copy menu and selects the stored
// profile; that selection sets the global path of the list file, which the rows are then read
// from. Several tests open browser pages first and check that their refresh count stays 0, since
// changing the profile must not reload them. Box, menu and stored value count from 0, while the
// keys in the names file count from Profile1.
QStringList Names(const QComboBox& box)
{
    QStringList names;
    for (int i = 0; i < box.count(); ++i)
        names << box.itemText(i);
    return names;
}

// The size is compared first, because the unsigned subtraction would wrap round for a text shorter
// than the ending. Only the end of a path is checked, as the folder before it is a temporary one.
bool EndsWith(const std::string& text, const std::string& end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST_F(ProfileBox, WithoutNamesFileTheDefaultsAreShownAndTheFirstSelected)
{
    window->RequeryProfiles();
    EXPECT_EQ(Names(*window->cboProfiles),
              (QStringList{"Profile 1", "Profile 2", "Profile 3", "Profile 4", "Profile 5"}));
    EXPECT_EQ(window->cboProfiles->currentIndex(), 0);
    EXPECT_TRUE(EndsWith(MMain::g_sShortcutsFile, "/zShortcuts.ini"));
    EXPECT_FALSE(window->mnuProfile[0]->isEnabled()) << "the current profile cannot be a copy target";
    EXPECT_TRUE(window->mnuProfile[1]->isEnabled());
}

TEST_F(ProfileBox, NamesComeTrimmedAndAnEmptyNameStaysEmpty)
{
    // Key Profile2 belongs to index 1 of the box and the menu. A key with an empty value differs
    // from a missing one: Profile4 stays empty, while the missing Profile1 gets its default name.
    MGeneric::WriteINI("Profiles", "Profile2", "  Family  ", MMain::g_sProfilesFile);
    MGeneric::WriteINI("Profiles", "Profile4", "", MMain::g_sProfilesFile);
    window->RequeryProfiles();
    EXPECT_EQ(Names(*window->cboProfiles), (QStringList{"Profile 1", "Family", "Profile 3", "", "Profile 5"}));
    EXPECT_EQ(window->mnuProfile[1]->text(), "Family") << "the copy menu shows the names too";
}

TEST_F(ProfileBox, SavedSelectionIsRestored)
{
    struct Case {
        const char* stored;
        int index;
        const char* file;
    };
    // Indexes 0 to 4 go with the file prefixes z, v, w, x and y, so a stored 2 leads to
    // wShortcuts.ini. Numbers outside that range, such as 7 and -1, fall back to the first profile
    // without an error.
    const Case cases[] = {{"2", 2, "/wShortcuts.ini"}, {"4", 4, "/yShortcuts.ini"}, {"7", 0, "/zShortcuts.ini"}, {"-1", 0, "/zShortcuts.ini"}};
    for (const Case& c : cases) {
        AppSettings::Write("Profile", c.stored);
        // Emptied so that the selection of the case before cannot pass for a restored one.
        window->cboProfiles->clear();
        window->RequeryProfiles();
        EXPECT_EQ(window->cboProfiles->currentIndex(), c.index) << "stored " << c.stored;
        EXPECT_TRUE(EndsWith(MMain::g_sShortcutsFile, c.file)) << "stored " << c.stored;
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(window->mnuProfile[i]->isEnabled(), i != c.index) << "stored " << c.stored;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(ProfileBox, StoredProfileThatIsNoNumberIsReportedAndLeavesTheBoxEmpty)
{
    // Unlike a number out of range, a text is an error: it is reported, and the box is left
    // without even the default names.
    AppSettings::Write("Profile", "third");
    window->RequeryProfiles();
    EXPECT_TRUE(errors.reported("RequeryProfiles"));
    EXPECT_EQ(window->cboProfiles->count(), 0);
    EXPECT_EQ(window->GetProfilePrefix(), "z") << "with no selection every file takes the first prefix";
}

TEST_F(ProfileBox, SelectionDuringStartUpReloadsNoBrowserWindow)
{
    AppSettings::Write("Profile", "1");
    Add(1, "In profile 2", "http://two.example/", "0", "", "", data.file("vShortcuts.ini"));
    // Opened before Load, so a reload caused by the selection made during start-up would be
    // counted.
    auto open = browser->shell().open(browser->newDocument("http://a.example/"), platform::memory::Delivery::Now);
    Load();
    EXPECT_EQ(window->cboProfiles->currentIndex(), 1);
    ASSERT_EQ(RowCount(), 1) << "start-up loads the saved profile's list";
    EXPECT_EQ(Row(0)->text(0), "In profile 2");
    EXPECT_EQ(open->refreshCount(), 0) << "the selection made while loading reloads no page";
}

TEST_F(ProfileBox, SwitchingReloadsTheListAndLeavesTheBrowserWindowsAlone)
{
    Add(1, "In profile 1", "http://one.example/");
    // Number 1 exists in both lists, so the title is what tells which file was read.
    Add(1, "In profile 3", "http://three.example/", "0", "", "", data.file("wShortcuts.ini"));
    auto first = browser->shell().open(browser->newDocument("http://a.example/"), platform::memory::Delivery::Now);
    auto second = browser->shell().open(browser->newDocument("http://b.example/"), platform::memory::Delivery::Now);
    Load();
    window->show();
    QApplication::processEvents();
    ASSERT_EQ(RowCount(), 1);
    ASSERT_EQ(Row(0)->text(0), "In profile 1");

    window->cboProfiles->setCurrentIndex(2);  // as the user does
    EXPECT_TRUE(EndsWith(MMain::g_sShortcutsFile, "/wShortcuts.ini"));
    ASSERT_EQ(RowCount(), 1);
    EXPECT_EQ(Row(0)->text(0), "In profile 3");
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(window->mnuProfile[i]->isEnabled(), i != 2);
    EXPECT_EQ(first->refreshCount(), 0) << "open pages stay with the person they were opened for";
    EXPECT_EQ(second->refreshCount(), 0);
    // Read gives an empty optional while nothing is stored, so this fails if switching the box
    // writes the setting.
    EXPECT_FALSE(AppSettings::Read("Profile")) << "the selection is saved only at shutdown";
}

TEST_F(ProfileBox, CancelledNamesDialogStoresNothingAndReloadsNoWindow)
{
    MGeneric::WriteINI("Profiles", "Profile1", "Mine", MMain::g_sProfilesFile);
    auto open = browser->shell().open(browser->newDocument("http://a.example/"), platform::memory::Delivery::Now);
    Load();
    window->show();
    QApplication::processEvents();
    const std::string before = testsupport::ReadFile(MMain::g_sProfilesFile);

    // Must come before the click, which is what opens the dialog.
    testsupport::CancelNextDialog();
    window->cmdProfiles_Click();
    EXPECT_EQ(testsupport::ReadFile(MMain::g_sProfilesFile), before) << "Cancel stores no name";
    EXPECT_EQ(window->cboProfiles->itemText(0), "Mine");
    EXPECT_EQ(window->cboProfiles->currentIndex(), 0) << "the box keeps its selection";
    EXPECT_EQ(open->refreshCount(), 0) << "selecting it again leaves the browser windows alone";
}

TEST_F(ProfileBox, SwitchToAnEmptyProfileEmptiesTheVisitLabels)
{
    Add(1, "Visited", "http://visited.example/");
    // The visit is recorded so that the labels hold text before the switch; without it the empty
    // labels below would prove nothing.
    MMain::SetLastVisit("http://visited.example/");
    Load();
    window->show();
    QApplication::processEvents();
    Select(1);
    ASSERT_EQ(window->lblEntries->text(), "1");
    window->cboProfiles->setCurrentIndex(3);
    EXPECT_EQ(RowCount(), 0);
    EXPECT_EQ(window->lblEntries->text(), "") << "no visits of the other profile's contest stay";
    EXPECT_EQ(window->lblLastEntry->text(), "");
}

}  // namespace
