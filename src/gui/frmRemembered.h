#pragma once
// The "Remembered values" window: the current profile's remembered pages (first "All pages",
// the fallback file) and the fields of the selected one, to search, edit and delete; the
// site rules of the selected page; back-up and restore of the data folder.
//
// The keyboard reaches everything: Tab and Shift+Tab go through the search box, both tables,
// the rules and every button; F2 or Enter edits the selected field's value; Delete deletes;
// Ctrl+Z undoes the last edit, deletion or replacement (one level).
//
// The window opens on the folder listing alone; the pages' details are read a few hundred
// files at a time between other events, so that neither the opening nor the capture waits
// for them. The list follows the folder: a file the program writes meanwhile is read again.

#include <QDialog>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Remembered.h"
#include "RememberedModels.h"

class QCheckBox;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTableView;
class QTimer;

class frmRemembered : public QDialog {
    Q_OBJECT
public:
    explicit frmRemembered(QWidget* parent = nullptr);
    ~frmRemembered() override;

    // Reads the current profile's folder listing again (also after a profile switch).
    void Requery();
    // True once every page's details have been read.
    bool FullyLoaded() const;
    // Selects a list row (0 is "All pages"); the rows as shown, after the search.
    void SelectPage(int row);
    int PageRowCount() const;
    int FieldRowCount() const;

    // The path of the file shown on the right ("" when nothing is selected).
    std::string SelectedFile() const;

    void cmdDelete_Click();
    void cmdUndo_Click();
    void cmdReplace_Click();
    void cmdBackup_Click();
    void cmdRestore_Click();
    // The back-up file name chooser; tests and the program's defaults replace it.
    std::function<std::string(bool save, const std::string& suggested)> ChooseFile;
    // Asks what "replace in all" puts in place of the searched text; nothing when cancelled.
    std::function<std::optional<std::string>(const std::string& find)> AskReplacement;

    // Controls (object names equal the member names).
    QLabel* lblHelp = nullptr;
    QLineEdit* txtSearch = nullptr;
    QTableView* lvPages = nullptr;
    QTableView* lvFields = nullptr;
    QLabel* lblSite = nullptr;
    QCheckBox* chkNoRemember = nullptr;
    QCheckBox* chkNoFill = nullptr;
    QCheckBox* chkOwnPageOnly = nullptr;
    QCheckBox* chkTickFromOtherPages = nullptr;
    QPushButton* cmdDelete = nullptr;
    QPushButton* cmdUndo = nullptr;
    QPushButton* cmdReplace = nullptr;
    QPushButton* cmdBackup = nullptr;
    QPushButton* cmdRestore = nullptr;
    QPushButton* cmdClose = nullptr;
    QMenu* mnuFields = nullptr;
    QMenu* mnuPages = nullptr;

signals:
    // A restore replaced the whole data folder: the program reads its lists again.
    void DataReplaced();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What the last change did, file by file, to undo it.
    using Undo = std::vector<FileUndo>;

    void LoadSome();
    void FolderChanged();
    void ShowSelected();
    void ShowRules();
    void SetRule();
    void ApplySearch();
    void DeleteFields();
    void DeletePage();
    void EditSelectedValue();
    bool Editing() const;
    void RememberUndo(Undo undo);
    std::string FallbackFile() const;

    std::unique_ptr<RememberedPages> m_pages;
    std::unique_ptr<RememberedFields> m_fields;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer* m_loadTimer = nullptr;
    QTimer* m_changeTimer = nullptr;
    std::optional<Undo> m_undo;
    bool m_showingRules = false;
};
