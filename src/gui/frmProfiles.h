#pragma once
// The profile names dialog.

#include <array>

#include "HelpDialog.h"
#include "ProfileNames.h"

class QLineEdit;
class QFrame;
class QPushButton;

class frmProfiles : public HelpDialog {
    Q_OBJECT
public:
    explicit frmProfiles(QWidget* parent = nullptr);
    ~frmProfiles() override;

    // Shows the five names; on OK writes them to the profile names file. Returns when closed.
    void ShowProfiles();

    // The controls, each also under its name as object name (txtProfile0 .. txtProfile4).
    std::array<QLineEdit*, Profiles::kProfileCount> txtProfile{};
    QFrame* Frame1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();

private:
    bool m_bAccepted = false;
};
