// The main window's profile box: filling it, switching profiles, editing the names.
#include "frmMain.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QSignalBlocker>

#include "AppSettings.h"
#include "BrowserWatch.h"
#include "MGeneric.h"
#include "MMain.h"
#include "PlainText.h"
#include "frmProfiles.h"

namespace {

// The setting "Profile" as a whole number, 0 when missing. Text that is no number is a
// failure, as is a number past 32 bits.
int StoredProfileIndex()
{
    const std::optional<QString> stored = AppSettings::Read(QStringLiteral("Profile"));
    if (!stored)
        return 0;
    bool ok = false;
    const double value = stored->trimmed().toDouble(&ok);
    if (!ok)
        throw Failure(Failure::TypeMismatch);
    return MGeneric::CLng(value);
}

}  // namespace

std::string frmMain::GetProfilePrefix(int a_iIndex) const { return MMain::GetProfilePrefix(a_iIndex); }

void frmMain::RequeryProfiles()
{
    try {
        int selected = cboProfiles->currentIndex();
        if (selected < 0)
            selected = StoredProfileIndex();
        // Selections are made by hand below, each followed by its handler, as the box's own
        // signal would not fire when the index stays the same.
        QSignalBlocker block(cboProfiles);
        cboProfiles->clear();
        bool anySelected = false;
        for (int n = 1; n <= Profiles::kProfileCount; ++n) {
            const std::string number = std::to_string(n);
            const QString name = QString::fromStdString(
                MGeneric::ReadINI("Profiles", "Profile" + number, "Profile " + number, MMain::g_sProfilesFile));
            cboProfiles->addItem(PlainText::Clean(name, PlainText::Lines::Join));
            mnuProfile[n - 1]->setText(PlainText::MenuText(name));
            if (n - 1 == selected) {
                cboProfiles->setCurrentIndex(n - 1);
                anySelected = true;
                block.unblock();
                cboProfiles_Click();
                block.reblock();
            } else if (!anySelected) {
                cboProfiles->setCurrentIndex(-1);  // the box selects its first entry by itself
            }
        }
        if (!anySelected) {
            cboProfiles->setCurrentIndex(0);
            block.unblock();
            cboProfiles_Click();
        }
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "RequeryProfiles");
    }
}

void frmMain::cboProfiles_Click()
{
    MMain::FlushValues();  // the values typed so far belong to the profile being left
    try {
        MMain::g_sShortcutsFile = MMain::g_sUserFolder + "/" + GetProfilePrefix() + "Shortcuts.ini";
        if (const int index = cboProfiles->currentIndex(); index >= 0)
            for (int i = 0; i < Profiles::kProfileCount; ++i)
                mnuProfile[i]->setEnabled(i != index);
        // While the window is still loading, start-up loads the list and watches the browser
        // windows itself afterwards.
        if (!cboProfiles->isVisible())
            return;
        // The visits shown were the other profile's; a row selected in the new list shows its own.
        lblLastEntry->clear();
        lblEntries->clear();
        RequeryShortcuts();
        // Open pages stay with the person they were opened for: nothing is reloaded or filled
        // again; the active page box only tells anew whose page is in front.
        if (m_watch)
            m_watch->ShowActivePageAgain();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "cboProfiles_Click");
    }
}

void frmMain::cmdProfiles_Click()
{
    {
        frmProfiles dialog(this);
        dialog.ShowProfiles();
    }
    RequeryProfiles();
    RequeryShortcuts();
}
