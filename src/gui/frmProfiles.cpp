/*
 * Lets the user rename the profiles in a modal dialog. ShowProfiles fills the boxes from the
 * stored names, waits in exec and writes them back only if cmdOK_Click has set m_bAccepted, so
 * Cancel leaves the stored names as they were. Box i holds profile i + 1, since the stored names
 * count from 1.
 */
#include "frmProfiles.h"

#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <string>

#include "MMain.h"

namespace {

constexpr int kHelpTopic = 5;
constexpr int kLabelRight = 1095;  // right edge of the label column, twips
// Box i starts at 360 + i * 420 twips: the fifth one at 2040, ending at 2355, just above the frame
// at 2460.
constexpr int kRowTop = 360, kRowStep = 420;

}  // namespace

frmProfiles::frmProfiles(QWidget* parent) : HelpDialog(kHelpTopic, 4515, 3195, parent)
{
    setWindowTitle(QStringLiteral("Edit Profiles"));

    PlaceHelpLabel(1965, 60, 2430, 210);
    for (int i = 0; i < Profiles::kProfileCount; ++i) {
        const std::string name = "txtProfile" + std::to_string(i);
        txtProfile[i] = Place(new QLineEdit, name.c_str(), 1200, kRowTop + i * kRowStep, 3195, 315);
        const std::string labelName = "lblProfile" + std::to_string(i);
        FieldLabel(QStringLiteral("Profile &%1").arg(i + 1), labelName.c_str(), txtProfile[i], kLabelRight);
    }
    Frame1 = Place(new QFrame, "Frame1", 60, 2460, 4395, 135);
    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    cmdOK = Place(new QPushButton(QStringLiteral("&OK")), "cmdOK", 1860, 2700, 1215, 375);
    cmdCancel = Place(new QPushButton(QStringLiteral("&Cancel")), "cmdCancel", 3180, 2700, 1215, 375);
    cmdOK->setDefault(true);

    // The boxes are listed one by one here, so this line has to change together with
    // kProfileCount.
    SetTabOrder({txtProfile[0], txtProfile[1], txtProfile[2], txtProfile[3], txtProfile[4], cmdOK, cmdCancel});
    connect(cmdOK, &QPushButton::clicked, this, &frmProfiles::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmProfiles::cmdCancel_Click);
    txtProfile[0]->setFocus();
}

frmProfiles::~frmProfiles() = default;

void frmProfiles::ShowProfiles()
{
    try {
        // Cleared for each showing; otherwise an OK from an earlier showing would make a later
        // Cancel write the names.
        m_bAccepted = false;
        for (int n = 1; n <= Profiles::kProfileCount; ++n)
            txtProfile[n - 1]->setText(QString::fromStdString(Profiles::ReadProfileName(n)));
        CentreOnScreen();
        exec();
        if (m_bAccepted)
            for (int n = 1; n <= Profiles::kProfileCount; ++n)
                Profiles::WriteProfileName(n, txtProfile[n - 1]->text().toStdString());
        close();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "ShowProfiles");
    }
}

void frmProfiles::cmdOK_Click()
{
    m_bAccepted = true;
    hide();  // ends the modal wait of ShowProfiles
}

void frmProfiles::cmdCancel_Click()
{
    reject();
}
