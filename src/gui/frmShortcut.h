#pragma once
// The shortcut editor: adds a contest page to the current profile's list, or edits one.

#include <cstdint>
#include <string>

#include "MMain.h"

#include "DateTime.h"
#include "HelpDialog.h"

class QComboBox;
class QDateEdit;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

class frmShortcut : public HelpDialog {
    Q_OBJECT
public:
    explicit frmShortcut(QWidget* parent = nullptr);  // Form_Load
    ~frmShortcut() override;

    // a_iID > 0 edits that shortcut; 0 or less adds one with the proposed title and address.
    // Returns when the dialog has closed.
    void EditShortcut(const std::int32_t& a_iID, const std::string& a_sTitle, const std::string& a_sURL);
    // The profile (0 to 4) whose list the shortcut goes to, before EditShortcut: the profile of
    // the page added, which may not be the one the bar shows. Without it, the bar's list.
    void SetProfile(int a_iProfile);

    std::int32_t m_iID = 0;

    // The controls, each also under its name as object name.
    QLineEdit* txtTitle = nullptr;
    QLineEdit* txtURL = nullptr;
    QLineEdit* txtSource = nullptr;
    QLineEdit* txtNotes = nullptr;
    QComboBox* cboRemind = nullptr;
    QDateEdit* dtStartDate = nullptr;
    QDateEdit* dtExpires = nullptr;
    QLineEdit* txtLastVisit = nullptr;
    QLineEdit* txtTotalEntries = nullptr;
    QFrame* Frame1 = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QLabel* lblStarting = nullptr;

    void cmdOK_Click();
    void cmdCancel_Click();

private:
    // The message about a year outside 1900 to 9999; the field it came from gets the focus.
    void RefuseDate(QDateEdit& picker);

    int m_iProfile = -1;
    std::string m_sShortcutsFile;  // "" for the bar's list (MMain::g_sShortcutsFile)
    const std::string& ShortcutsFile() const
    {
        return m_sShortcutsFile.empty() ? MMain::g_sShortcutsFile : m_sShortcutsFile;
    }
    void FillForEdit();
    void FillForAdd(const std::string& a_sTitle, const std::string& a_sURL);
    void ShowVisits(const std::string& url);

    static void SetPicker(QDateEdit* picker, DateTime::Date value, DateTime::Date& timeOfDay);
    static std::string PickerText(const QDateEdit* picker, DateTime::Date timeOfDay);

    // A stored date's time of day, kept so that OK writes back what the picker cannot show.
    DateTime::Date m_startTimeOfDay = 0;
    DateTime::Date m_expiresTimeOfDay = 0;
};
