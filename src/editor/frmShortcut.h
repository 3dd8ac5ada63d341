#pragma once
// The shortcut editor: adds a contest page to the current profile's list, or edits one.

#include <QDialog>
#include <cstdint>
#include <string>

class frmShortcut : public QDialog {
    Q_OBJECT
public:
    explicit frmShortcut(QWidget* parent = nullptr);  // Form_Load
    ~frmShortcut() override;

    // a_iID > 0 edits that shortcut; 0 or less adds one with the proposed title and address.
    // Returns when the dialog has closed.
    void EditShortcut(const std::int32_t& a_iID, const std::string& a_sTitle, const std::string& a_sURL);

    std::int32_t m_iID = 0;
};
