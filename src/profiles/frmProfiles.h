#pragma once
// The profile names dialog.

#include <QDialog>

class frmProfiles : public QDialog {
    Q_OBJECT
public:
    explicit frmProfiles(QWidget* parent = nullptr);
    ~frmProfiles() override;

    // Shows the five names; on OK writes them to the profile names file. Returns when closed.
    void ShowProfiles();
};
