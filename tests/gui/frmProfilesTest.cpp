/*
 * Works the profile-names dialog with clicks and key presses and checks what reaches the names
 * file. Tests that show the dialog go through the fixture's Show, which runs their checks while it
 * is up; those callbacks also close it. Stored values are then read back, by key or as raw text
 * where blanks matter. Boxes count from 0 and stored keys from 1, so txtProfile[0] belongs to
 * Profile1.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <filesystem>
#include <functional>
#include <string>

#include "MGeneric.h"
#include "MMain.h"
#include "ProfileNames.h"
#include "frmProfiles.h"
#include "gui/DialogTestSupport.h"
#include "support/TestSupport.h"

using testsupport::ReadFile;
using testsupport::WriteFile;

namespace {

class ProfilesDialog : public ::testing::Test {
protected:
    // Callers assert the result, because the expectations inside act count only if the dialog was
    // really shown.
    bool Show(frmProfiles& dlg, const std::function<void()>& act)
    {
        return dialogtest::WhileShown(
            dlg, [&] { dlg.ShowProfiles(); }, act);
    }
    // The fallback text tells a missing key from one stored empty; with an empty fallback both
    // would read the same.
    std::string Stored(int n) const
    {
        return MGeneric::ReadINI("Profiles", "Profile" + std::to_string(n), "<missing>", MMain::g_sProfilesFile);
    }

    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
};

}  // namespace

TEST_F(ProfilesDialog, ShowsDefaultNamesAndWritesThemOnOK)
{
    frmProfiles dlg;
    ASSERT_TRUE(Show(dlg, [&] {
        EXPECT_EQ(dlg.windowTitle(), "Edit Profiles");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(dlg.txtProfile[i]->text().toStdString(), "Profile " + std::to_string(i + 1));
        dlg.cmdOK->click();
    }));
    for (int n = 1; n <= 5; ++n)
        EXPECT_EQ(Stored(n), "Profile " + std::to_string(n));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ProfilesDialog, OKStoresNamesAsTyped)
{
    // Three cases at once: Profile1 has blanks around its name, Profile3 is present but empty, and
    // the other three keys are absent.
    WriteFile(MMain::g_sProfilesFile, "[Profiles]\nProfile1=  Home  \nProfile3=\n");
    frmProfiles dlg;
    ASSERT_TRUE(Show(dlg, [&] {
        EXPECT_EQ(dlg.txtProfile[0]->text(), "Home") << "names are shown trimmed";
        EXPECT_EQ(dlg.txtProfile[2]->text(), "") << "an empty key is an empty name";
        EXPECT_EQ(dlg.txtProfile[3]->text(), "Profile 4") << "a missing key is the default name";
        dlg.txtProfile[1]->setText("  Work ");
        dlg.txtProfile[4]->clear();
        QTest::keyClick(dlg.txtProfile[4], Qt::Key_Return);  // Enter is OK
    }));
    // The raw text is searched because ReadProfileName trims, as the last check shows, and would
    // hide the blanks.
    EXPECT_NE(ReadFile(MMain::g_sProfilesFile).find("Profile2=  Work \n"), std::string::npos)
        << "stored untrimmed:\n"
        << ReadFile(MMain::g_sProfilesFile);
    EXPECT_EQ(Stored(5), "") << "a cleared name is stored empty, not as the default";
    EXPECT_EQ(Profiles::ReadProfileName(5), "");
    EXPECT_EQ(Profiles::ReadProfileName(2), "Work");
}

TEST_F(ProfilesDialog, CancelEscapeAndCloseBoxStoreNothing)
{
    const struct {
        const char* name;
        std::function<void(frmProfiles&)> close;
    } ways[] = {
        {"Cancel", [](frmProfiles& d) { d.cmdCancel->click(); }},
        {"Escape", [](frmProfiles& d) { QTest::keyClick(d.txtProfile[0], Qt::Key_Escape); }},
        {"close box", [](frmProfiles& d) { d.close(); }},
    };
    for (const auto& way : ways) {
        // With the file gone beforehand, its mere existence afterwards proves a write.
        std::filesystem::remove(MMain::g_sProfilesFile);
        frmProfiles dlg;
        ASSERT_TRUE(Show(dlg, [&] {
            dlg.txtProfile[0]->setText("Edited");
            way.close(dlg);
        })) << way.name;
        EXPECT_FALSE(std::filesystem::exists(MMain::g_sProfilesFile)) << way.name << " wrote the names file";

        // The accepted flag is cleared at every showing: OK once, then Cancel, stores nothing new.
        frmProfiles again;
        // One object has to be shown twice here: a new dialog could not carry a flag over from the
        // earlier OK.
        ASSERT_TRUE(Show(again, [&] { again.cmdOK->click(); }));
        ASSERT_TRUE(Show(again, [&] {
            again.txtProfile[0]->setText("Not stored");
            way.close(again);
        })) << way.name;
        // The default name comes from the OK run, so this also shows that the run did store.
        EXPECT_EQ(Stored(1), "Profile 1") << way.name;
    }
}

TEST_F(ProfilesDialog, LabelsMoveToTheirBoxes)
{
    frmProfiles dlg;
    for (int i = 0; i < 5; ++i) {
        const std::string box = "txtProfile" + std::to_string(i);
        EXPECT_EQ(dlg.findChild<QLineEdit*>(QString::fromStdString(box)), dlg.txtProfile[i]) << box;
        const auto* label = dlg.findChild<QLabel*>(QString::fromStdString("lblProfile" + std::to_string(i)));
        ASSERT_NE(label, nullptr);
        // The digit after the ampersand is the access key: box 0 has the label "Profile &1", so
        // Alt+1 reaches it through the buddy.
        EXPECT_EQ(label->text().toStdString(), "Profile &" + std::to_string(i + 1));
        EXPECT_EQ(label->buddy(), dlg.txtProfile[i]);
    }
    const auto* help = dlg.findChild<QLabel*>("lblHelp");
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text(), "Help - Press F1");
    EXPECT_TRUE(dlg.cmdOK->isDefault());
    EXPECT_EQ(dlg.cmdOK->text(), "&OK");
    EXPECT_EQ(dlg.cmdCancel->text(), "&Cancel");
}

TEST_F(ProfilesDialog, Screenshot)
{
    WriteFile(MMain::g_sProfilesFile, "[Profiles]\nProfile1=Me\nProfile2=Family\n");
    frmProfiles dlg;
    ASSERT_TRUE(Show(dlg, [&] {
        dialogtest::SaveScreenshot(dlg, "profiles.png");
        dlg.cmdCancel->click();
    }));
}
