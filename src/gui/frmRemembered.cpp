#include "frmRemembered.h"

#include <QCheckBox>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

#include "BackgroundTask.h"
#include "Backup.h"
#include "DateTime.h"
#include "Help.h"
#include "LocalDates.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "PlainText.h"
#include "TextRules.h"

namespace {

constexpr int kHelpTopic = 6;
// Page files read per turn of the event loop while the list fills in.
constexpr int kFilesPerTurn = 250;

QString Q(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

// --- The window ------------------------------------------------------------------------------

frmRemembered::frmRemembered(QWidget* parent)
    : QDialog(parent), m_pages(std::make_unique<RememberedPages>()), m_fields(std::make_unique<RememberedFields>())
{
    setObjectName(QStringLiteral("frmRemembered"));
    setWindowTitle(QStringLiteral("Remembered values"));
    m_fields->pages = m_pages.get();
    m_fields->window = this;
    resize(900, 560);

    auto* layout = new QVBoxLayout(this);
    lblHelp = Help::MakeHelpLabel(this);
    lblHelp->setAlignment(Qt::AlignRight);
    Help::InstallF1(this, kHelpTopic);
    layout->addWidget(lblHelp);

    auto* searchRow = new QHBoxLayout;
    txtSearch = new QLineEdit;
    txtSearch->setObjectName(QStringLiteral("txtSearch"));
    txtSearch->setPlaceholderText(QStringLiteral("A key or a value, in every page of the profile"));
    txtSearch->setClearButtonEnabled(true);
    auto* lblSearch = new QLabel(QStringLiteral("&Search:"));
    lblSearch->setBuddy(txtSearch);
    cmdReplace = new QPushButton(QStringLiteral("Re&place in all..."));
    cmdReplace->setObjectName(QStringLiteral("cmdReplace"));
    cmdReplace->setAutoDefault(false);
    searchRow->addWidget(lblSearch);
    searchRow->addWidget(txtSearch, 1);
    searchRow->addWidget(cmdReplace);
    layout->addLayout(searchRow);

    auto* splitter = new QSplitter;
    auto* left = new QWidget;
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    lvPages = new QTableView;
    lvPages->setObjectName(QStringLiteral("lvPages"));
    auto* lblPages = new QLabel(QStringLiteral("P&ages:"));
    lblPages->setBuddy(lvPages);
    leftLayout->addWidget(lblPages);
    leftLayout->addWidget(lvPages);
    auto* right = new QWidget;
    auto* rightLayout = new QVBoxLayout(right);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    lvFields = new QTableView;
    lvFields->setObjectName(QStringLiteral("lvFields"));
    auto* lblFields = new QLabel(QStringLiteral("&Fields:"));
    lblFields->setBuddy(lvFields);
    rightLayout->addWidget(lblFields);
    rightLayout->addWidget(lvFields, 1);
    lblSite = new QLabel;
    lblSite->setObjectName(QStringLiteral("lblSite"));
    chkNoRemember = new QCheckBox(QStringLiteral("Don't &remember here"));
    chkNoRemember->setObjectName(QStringLiteral("chkNoRemember"));
    chkNoFill = new QCheckBox(QStringLiteral("Don't f&ill here"));
    chkNoFill->setObjectName(QStringLiteral("chkNoFill"));
    chkOwnPageOnly = new QCheckBox(QStringLiteral("Don't fill &other sites' values here"));
    chkOwnPageOnly->setObjectName(QStringLiteral("chkOwnPageOnly"));
    chkTickFromOtherPages = new QCheckBox(QStringLiteral("&Tick check boxes from other pages"));
    chkTickFromOtherPages->setObjectName(QStringLiteral("chkTickFromOtherPages"));
    rightLayout->addWidget(lblSite);
    for (QCheckBox* box : {chkNoRemember, chkNoFill, chkOwnPageOnly, chkTickFromOtherPages})
        rightLayout->addWidget(box);
    splitter->addWidget(left);
    splitter->addWidget(right);
    splitter->setStretchFactor(0, 1);
    splitter->setStretchFactor(1, 1);
    layout->addWidget(splitter, 1);

    auto* buttons = new QHBoxLayout;
    const auto button = [&](QPushButton*& member, const char* name, const QString& caption) {
        member = new QPushButton(caption);
        member->setObjectName(QString::fromLatin1(name));
        member->setAutoDefault(false);
        buttons->addWidget(member);
    };
    button(cmdDelete, "cmdDelete", QStringLiteral("&Delete"));
    button(cmdUndo, "cmdUndo", QStringLiteral("&Undo"));
    buttons->addStretch(1);
    button(cmdBackup, "cmdBackup", QStringLiteral("&Back up..."));
    button(cmdRestore, "cmdRestore", QStringLiteral("R&estore..."));
    button(cmdClose, "cmdClose", QStringLiteral("&Close"));
    cmdClose->setDefault(true);
    cmdUndo->setEnabled(false);
    cmdUndo->setToolTip(QStringLiteral("Undo the last edit, deletion or replacement (Ctrl+Z)"));
    layout->addLayout(buttons);

    for (QTableView* view : {lvPages, lvFields}) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        view->horizontalHeader()->setStretchLastSection(true);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->setWordWrap(false);
        view->setTabKeyNavigation(false);  // Tab leaves the table for the next control
    }
    lvPages->installEventFilter(this);
    lvFields->installEventFilter(this);
    lvPages->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // F2 and Enter edit the value whatever cell is current (eventFilter).
    lvFields->setEditTriggers(QAbstractItemView::DoubleClicked);
    lvFields->setItemDelegateForColumn(1, new MultiLineDelegate(lvFields));
    lvPages->setModel(m_pages.get());
    lvFields->setModel(m_fields.get());
    lvPages->setColumnWidth(0, 220);

    mnuFields = new QMenu(this);
    mnuFields->setObjectName(QStringLiteral("mnuFields"));
    mnuFields->addAction(QStringLiteral("&Edit value"), QKeySequence(Qt::Key_F2), this, [this] { EditSelectedValue(); });
    mnuFields->addAction(QStringLiteral("&Delete"), QKeySequence::Delete, this, [this] { DeleteFields(); });
    mnuFields->addAction(QStringLiteral("&Undo"), QKeySequence::Undo, this, [this] { cmdUndo_Click(); });
    mnuPages = new QMenu(this);
    mnuPages->setObjectName(QStringLiteral("mnuPages"));
    mnuPages->addAction(QStringLiteral("&Delete page"), QKeySequence::Delete, this, [this] { DeletePage(); });
    mnuPages->addAction(QStringLiteral("&Undo"), QKeySequence::Undo, this, [this] { cmdUndo_Click(); });
    // The keys are the window's own (keyPressEvent, eventFilter); the menus only show them.
    for (QMenu* menu : {mnuFields, mnuPages})
        for (QAction* action : menu->actions())
            action->setShortcutContext(Qt::WidgetShortcut);
    connect(lvFields, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuFields->popup(lvFields->viewport()->mapToGlobal(at)); });
    connect(lvPages, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { mnuPages->popup(lvPages->viewport()->mapToGlobal(at)); });

    m_loadTimer = new QTimer(this);
    m_loadTimer->setInterval(0);
    connect(m_loadTimer, &QTimer::timeout, this, [this] { LoadSome(); });
    m_changeTimer = new QTimer(this);
    m_changeTimer->setSingleShot(true);
    m_changeTimer->setInterval(250);
    connect(m_changeTimer, &QTimer::timeout, this, [this] { FolderChanged(); });
    m_watcher = new QFileSystemWatcher(this);
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { m_changeTimer->start(); });

    connect(txtSearch, &QLineEdit::textChanged, this, [this] { ApplySearch(); });
    connect(lvPages->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowSelected(); });
    for (QCheckBox* box : {chkNoRemember, chkNoFill, chkOwnPageOnly, chkTickFromOtherPages})
        connect(box, &QCheckBox::toggled, this, [this] { SetRule(); });
    connect(cmdDelete, &QPushButton::clicked, this, [this] { cmdDelete_Click(); });
    connect(cmdUndo, &QPushButton::clicked, this, [this] { cmdUndo_Click(); });
    connect(cmdReplace, &QPushButton::clicked, this, [this] { cmdReplace_Click(); });
    connect(cmdBackup, &QPushButton::clicked, this, [this] { cmdBackup_Click(); });
    connect(cmdRestore, &QPushButton::clicked, this, [this] { cmdRestore_Click(); });
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    m_fields->edited = [this](FileUndo undo) { RememberUndo({std::move(undo)}); };

    // Tab and Shift+Tab go through every control in the order they are seen.
    const QList<QWidget*> order{txtSearch, cmdReplace, lvPages, lvFields, chkNoRemember, chkNoFill, chkOwnPageOnly,
                                chkTickFromOtherPages, cmdDelete, cmdUndo, cmdBackup, cmdRestore, cmdClose};
    for (QWidget* control : order)
        control->setFocusPolicy(Qt::StrongFocus);
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    ChooseFile = [this](bool save, const std::string& suggested) {
        const QString start = QDir::home().filePath(Q(suggested));
        const QString filter = QStringLiteral("Vandrix back-ups (*.tar.gz)");
        return (save ? QFileDialog::getSaveFileName(this, QStringLiteral("Back up"), start, filter)
                     : QFileDialog::getOpenFileName(this, QStringLiteral("Restore"), QDir::homePath(), filter))
            .toStdString();
    };
    AskReplacement = [this](const std::string& find) -> std::optional<std::string> {
        QDialog ask(this);
        ask.setWindowTitle(QStringLiteral("Replace in all"));
        auto* box = new QLineEdit(&ask);
        box->setObjectName(QStringLiteral("txtReplacement"));
        auto* form = new QVBoxLayout(&ask);
        auto* label = new QLabel(&ask);
        PlainText::SetLabel(label, QStringLiteral("Replace \"%1\" &with:").arg(Q(find).replace(QLatin1Char('&'), QStringLiteral("&&"))));
        label->setBuddy(box);
        form->addWidget(label);
        form->addWidget(box);
        auto* answer = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &ask);
        answer->setObjectName(QStringLiteral("cmdReplaceAnswer"));
        answer->button(QDialogButtonBox::Ok)->setDefault(true);
        form->addWidget(answer);
        // Cancel and Esc leave everything as it is.
        connect(answer, &QDialogButtonBox::accepted, &ask, &QDialog::accept);
        connect(answer, &QDialogButtonBox::rejected, &ask, &QDialog::reject);
        if (ask.exec() != QDialog::Accepted)
            return std::nullopt;
        return box->text().toStdString();
    };
    Requery();
    lvPages->setFocus();
}

frmRemembered::~frmRemembered() = default;

// Puts the path together anew at each call, so it follows the current user folder and profile.
// With folder "/data" and prefix "X-" it gives "/data/X-Any.ini".
std::string frmRemembered::FallbackFile() const
{
    return MMain::g_sUserFolder + "/" + MMain::GetProfilePrefix() + "Any.ini";
}

// Starts over from the files of the current profile: watches the folder, drops the undo, lists the
// page files, selects "All pages" and lets the timer read the contents. cmdRestore_Click relies on
// it after the whole folder has been replaced.
void frmRemembered::Requery()
{
    try {
        // Values typed a moment ago are still held on their way to their files: the window shows
        // the files, so they go there first. Later captures reach the files within two seconds,
        // and the folder watcher brings them in.
        MMain::FlushValues();
        // The user folder may be another one than last time, so the old watch goes first. The
        // check is there because Qt warns about an empty list of paths.
        if (!m_watcher->directories().isEmpty())
            m_watcher->removePaths(m_watcher->directories());
        m_watcher->addPath(Q(MMain::g_sUserFolder));
        // A kept deletion belongs to the files as they were before; undoing it now could put old
        // entries into new data.
        m_undo.reset();
        cmdUndo->setEnabled(false);
        m_pages->reset(MMain::g_sUserFolder, MMain::GetProfilePrefix());
        m_pages->query = TextRules::FoldCase(txtSearch->text().toStdString());
        m_pages->filter(m_pages->query);
        SelectPage(0);
        ShowSelected();
        m_loadTimer->start();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.Requery");
    }
}

// The timer runs until LoadSome finds nothing left to read or fails, so this is also true after an
// error stopped the loading.
bool frmRemembered::FullyLoaded() const { return !m_loadTimer->isActive(); }
int frmRemembered::PageRowCount() const { return m_pages->rowCount(); }
int frmRemembered::FieldRowCount() const { return m_fields->rowCount(); }
// Gives the full path, not the bare file name: the fallback file for "All pages", and an empty
// string when no row is selected.
std::string frmRemembered::SelectedFile() const { return m_fields->path; }

void frmRemembered::SelectPage(int row)
{
    // Takes a row of the view, with 0 for "All pages". If the current row changes, the selection
    // model's signal runs ShowSelected, so the fields follow without a further call.
    lvPages->setCurrentIndex(m_pages->index(row, 0));
    lvPages->selectRow(row);
}

void frmRemembered::LoadSome()
{
    try {
        const int current = lvPages->currentIndex().row();
        const RememberedPages::Row* selected = m_pages->rowAt(current);
        const std::string file = selected ? selected->file : "";
        if (!m_pages->loadSome(kFilesPerTurn))
            m_loadTimer->stop();
        if (!m_pages->query.empty()) {  // the list was filtered again: keep the selection
            if (const int row = m_pages->viewRowOf(file); row != lvPages->currentIndex().row())
                SelectPage(row);
        }
        if (m_fields->fallback && !m_loadTimer->isActive())
            emit m_fields->dataChanged(m_fields->index(0, 2), m_fields->index(m_fields->rowCount() - 1, 2));
    } catch (const std::exception& e) {
        m_loadTimer->stop();
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.LoadSome");
    }
}

void frmRemembered::FolderChanged()
{
    try {
        const RememberedPages::Row* selected = m_pages->rowAt(lvPages->currentIndex().row());
        const std::string file = selected ? selected->file : "";
        const int current = lvPages->currentIndex().row();
        if (m_pages->follow()) {
            const int row = m_pages->viewRowOf(file);
            if (row != current || current != lvPages->currentIndex().row())
                SelectPage(row);
            if (!m_loadTimer->isActive())
                m_loadTimer->start();
        }
        // The page shown was written meanwhile: show it as it is now, unless a value is being edited.
        if (!Editing() && IdentityOf(m_fields->path) != m_fields->identity)
            ShowSelected();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.FolderChanged");
    }
}

void frmRemembered::ShowSelected()
{
    const int row = lvPages->currentIndex().row();
    const RememberedPages::Row* page = m_pages->rowAt(row);
    const std::string path = row < 0 ? "" : page ? MMain::g_sUserFolder + "/" + page->file
                                                 : FallbackFile();
    // The same file, unchanged (the list was only filtered again): no need to read it again.
    if (!path.empty() && path == m_fields->path && IdentityOf(path) == m_fields->identity)
        m_fields->filter(m_pages->query);
    else
        m_fields->show(path, !page && row >= 0, m_pages->query);
    lvFields->setColumnWidth(0, 160);
    if (m_fields->rowCount() <= 500)
        lvFields->resizeRowsToContents();
    ShowRules();
}

void frmRemembered::ShowRules()
{
    m_showingRules = true;
    const RememberedPages::Row* page = m_pages->rowAt(lvPages->currentIndex().row());
    const std::string site = page && !page->summary.addresses.empty()
                                 ? Remembered::SiteOfAddress(page->summary.addresses.front())
                                 : "";
    const Remembered::SiteRule rule = site.empty() ? Remembered::SiteRule{} : Remembered::GetSiteRuleOf(site);
    PlainText::SetLabel(lblSite, site.empty() ? QStringLiteral("Site: (select a page)") : QStringLiteral("Site: ") + Q(site));
    for (auto [box, on] : {std::pair{chkNoRemember, rule.noRemember}, std::pair{chkNoFill, rule.noFill},
                           std::pair{chkOwnPageOnly, rule.ownPageOnly}}) {
        box->setChecked(on);
        box->setEnabled(!site.empty());
    }
    chkTickFromOtherPages->setChecked(Remembered::GetTickFromOtherPages());
    m_showingRules = false;
}

void frmRemembered::SetRule()
{
    if (m_showingRules)
        return;
    const RememberedPages::Row* page = m_pages->rowAt(lvPages->currentIndex().row());
    if (page && !page->summary.addresses.empty())
        Remembered::SetSiteRule(Remembered::SiteOfAddress(page->summary.addresses.front()),
                                {chkNoRemember->isChecked(), chkNoFill->isChecked(), chkOwnPageOnly->isChecked()});
    if (chkTickFromOtherPages->isChecked() != Remembered::GetTickFromOtherPages())
        Remembered::SetTickFromOtherPages(chkTickFromOtherPages->isChecked());
}

void frmRemembered::ApplySearch()
{
    const std::string query = TextRules::FoldCase(txtSearch->text().toStdString());
    const RememberedPages::Row* selected = m_pages->rowAt(lvPages->currentIndex().row());
    const std::string file = selected ? selected->file : "";
    m_pages->filter(query);
    SelectPage(m_pages->viewRowOf(file));
    m_fields->filter(query);
}

// Gets the keys that the focused control did not use itself, so Delete in the search box still
// removes a character there.
void frmRemembered::keyPressEvent(QKeyEvent* event)
{
    if (event->matches(QKeySequence::Delete)) {
        cmdDelete_Click();
        return;
    }
    if (event->matches(QKeySequence::Undo)) {
        cmdUndo_Click();
        return;
    }
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool frmRemembered::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    // The lists would take Ctrl+Z as the start of a keyboard search.
    if (key->matches(QKeySequence::Undo)) {
        cmdUndo_Click();
        return true;
    }
    const bool editKey = key->key() == Qt::Key_F2 || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (watched == lvFields && editKey && key->modifiers() == Qt::NoModifier &&
        !Editing()) {
        EditSelectedValue();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool frmRemembered::Editing() const
{
    return lvFields->findChild<QPlainTextEdit*>(QStringLiteral("txtValueEditor")) != nullptr;
}

void frmRemembered::EditSelectedValue()
{
    QModelIndex current = lvFields->currentIndex();
    if (!current.isValid() || !lvFields->selectionModel()->isRowSelected(current.row())) {
        const QModelIndexList rows = lvFields->selectionModel()->selectedRows();
        if (rows.isEmpty())
            return;
        current = rows.front();
    }
    lvFields->selectionModel()->setCurrentIndex(current.siblingAtColumn(1), QItemSelectionModel::NoUpdate);
    lvFields->edit(current.siblingAtColumn(1));
}

void frmRemembered::cmdDelete_Click()
{
    // The list with the focus decides. If neither has it, as after a click on the Delete button,
    // selected fields go first and the page only when no field is selected.
    if (lvFields->hasFocus() || (!lvPages->hasFocus() && lvFields->selectionModel()->hasSelection()))
        DeleteFields();
    else
        DeletePage();
}

// Keeps one deletion: a newer one replaces the one before it, which can then no longer be undone.
void frmRemembered::RememberUndo(Undo undo)
{
    m_undo = std::move(undo);
    cmdUndo->setEnabled(true);
}

void frmRemembered::DeleteFields()
{
    try {
        QModelIndexList rows = lvFields->selectionModel()->selectedRows();
        if (rows.isEmpty() || m_fields->path.empty())
            return;
        const std::string& path = m_fields->path;
        FileUndo undo{path, Remembered::CopyOfFile(path), {}, {}};
        std::vector<Remembered::Field> gone;
        for (const QModelIndex& index : rows)
            gone.push_back(m_fields->fieldAt(index.row()));
        // The entries as stored (the table holds long values cut), to put back.
        for (const auto& stored : Remembered::ReadFields(path, m_fields->fallback))
            if (std::ranges::any_of(gone, [&](const Remembered::Field& f) {
                    return f.sectionOnDisk == stored.sectionOnDisk && f.keyOnDisk == stored.keyOnDisk;
                }))
                undo.fields.push_back(stored);
        for (const auto& field : gone)
            if (!Remembered::DeleteField(path, field))
                throw Failure(Failure::PathFileAccess, "\"" + path + "\" cannot be written");
        undo.after = Remembered::CopyOfFile(path);
        RememberUndo({std::move(undo)});
        ShowSelected();
        FolderChanged();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.DeleteFields");
    }
}

void frmRemembered::DeletePage()
{
    try {
        const RememberedPages::Row* page = m_pages->rowAt(lvPages->currentIndex().row());
        if (!page)
            return;  // the fallback file as a whole stays; its entries are deleted one by one
        const std::string path = MMain::g_sUserFolder + "/" + page->file;
        FileUndo undo{path, Remembered::CopyOfFile(path), {}, Remembered::ReadFields(path, false)};
        if (!Remembered::DeletePageFile(path))
            throw Failure(Failure::PathFileAccess, "\"" + path + "\" cannot be deleted");
        RememberUndo({std::move(undo)});
        FolderChanged();
        ShowSelected();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.DeletePage");
    }
}

void frmRemembered::cmdUndo_Click()
{
    if (!m_undo)
        return;
    try {
        const Undo undo = std::move(*m_undo);
        m_undo.reset();
        cmdUndo->setEnabled(false);
        for (const FileUndo& file : undo) {
            const Remembered::FileCopy now = Remembered::CopyOfFile(file.path);
            if (now.existed == file.after.existed && now.bytes == file.after.bytes) {
                Remembered::RestoreFile(file.path, file.before);
            } else {
                // The program wrote the file since: the entries go back as they were, beside its news.
                for (const auto& field : file.fields)
                    Remembered::SetField(file.path, field);
            }
        }
        FolderChanged();
        ShowSelected();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.cmdUndo_Click");
    }
}

void frmRemembered::cmdReplace_Click()
{
    try {
        const std::string find = txtSearch->text().toStdString();
        if (TextRules::TrimBlanks(find).empty()) {
            MessageBoxes::Show(this, "Type the text to replace into the search box first.", MessageBoxes::Buttons::OK,
                               MessageBoxes::Icon::Exclamation);
            return;
        }
        const std::optional<std::string> answer = AskReplacement(find);
        if (!answer)
            return;
        const std::string with = *answer;
        const std::string folded = TextRules::FoldCase(find);
        std::vector<std::string> files;
        for (const auto& name : Remembered::ListPageFiles(MMain::g_sUserFolder, MMain::GetProfilePrefix()))
            files.push_back(MMain::g_sUserFolder + "/" + name);
        files.push_back(FallbackFile());
        struct Change {
            std::string path;
            Remembered::Field before, after;
        };
        std::vector<Change> changes;
        for (const auto& path : files)
            for (auto field : Remembered::ReadFields(path, path == FallbackFile()))
                if (Remembered::ContainsNoCase(field.value, folded)) {
                    Remembered::Field after = field;
                    after.value = Remembered::ReplaceNoCase(field.value, find, with);
                    changes.push_back({path, std::move(field), std::move(after)});
                }
        if (changes.empty()) {
            MessageBoxes::Show(this, "No value holds \"" + find + "\".", MessageBoxes::Buttons::OK,
                               MessageBoxes::Icon::None);
            return;
        }
        std::size_t pages = 0;
        for (std::size_t i = 0; i < changes.size(); ++i)
            pages += (i == 0 || changes[i].path != changes[i - 1].path) ? 1 : 0;
        const std::string question = "Replace \"" + find + "\" by \"" + with + "\" in " + std::to_string(changes.size()) + " values of " + std::to_string(pages) + " files?";
        if (MessageBoxes::Show(this, question, MessageBoxes::Buttons::YesNo, MessageBoxes::Icon::Question) != MessageBoxes::Answer::Yes)
            return;
        Undo undo;
        for (const Change& change : changes) {
            if (undo.empty() || undo.back().path != change.path)
                undo.push_back({change.path, Remembered::CopyOfFile(change.path), {}, {}});
            undo.back().fields.push_back(change.before);
            Remembered::SetField(change.path, change.after);
        }
        for (FileUndo& file : undo)
            file.after = Remembered::CopyOfFile(file.path);
        RememberUndo(std::move(undo));
        FolderChanged();
        ShowSelected();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.cmdReplace_Click");
    }
}

namespace {

// Asks QSettings for the path, so back-up and restore work on the very file that this organization
// and application name stand for.
std::string SettingsFile()
{
    return QSettings(QStringLiteral("Vandrix"), QStringLiteral("Vandrix")).fileName().toStdString();
}

}  // namespace

void frmRemembered::cmdBackup_Click()
{
    const QDate today = QDate::currentDate();
    const std::string path = ChooseFile(true, Backup::BackupFileName(today.year(), today.month(), today.day()));
    if (path.empty())
        return;
    try {
        MMain::FlushValues();  // the back-up holds what was typed a moment ago too
        Backup::WriteBackup(MMain::g_sUserFolder, SettingsFile(), path);
        MessageBoxes::Show(this, "Everything Vandrix remembers is backed up in \"" + path + "\".",
                           MessageBoxes::Buttons::OK, MessageBoxes::Icon::None);
    } catch (const std::exception& e) {
        MessageBoxes::Show(this, MMain::ToFailure(e).description(), MessageBoxes::Buttons::OK, MessageBoxes::Icon::Exclamation);
    }
}

void frmRemembered::cmdRestore_Click()
{
    const std::string path = ChooseFile(false, "");
    if (path.empty())
        return;
    try {
        // The archive is read once, in a worker, into a folder beside the data folder.
        std::unique_ptr<Backup::StagedRestore> staged;
        RunInBackground(this, QStringLiteral("Reading the back-up..."), [&](const TaskProgress& progress) {
            staged = std::make_unique<Backup::StagedRestore>(path, MMain::g_sUserFolder, Backup::Limits{}, progress);
        });
        const Backup::Contents& contents = staged->contents();
        const std::string question = "The back-up holds " + std::to_string(contents.profiles) + " profiles, " + std::to_string(contents.pages) + " remembered pages and " + std::to_string(contents.shortcuts) + " shortcuts" + (contents.hasSettings ? ", and the settings" : "") + ".\r\n\r\nReplace everything Vandrix remembers now by it?";
        if (MessageBoxes::Show(this, question, MessageBoxes::Buttons::YesNo, MessageBoxes::Icon::Question) != MessageBoxes::Answer::Yes) {
            RunInBackground(this, QStringLiteral("Removing the unpacked back-up..."), [&](const TaskProgress&) { staged.reset(); });
            return;
        }
        // Values still held belong to the folder being replaced: they go to it first, never
        // into the restored one.
        MMain::FlushValues();
        staged->Commit(SettingsFile());
        // The old folder's files are removed in the worker.
        RunInBackground(this, QStringLiteral("Restoring..."), [&](const TaskProgress&) { staged.reset(); });
        QSettings(QStringLiteral("Vandrix"), QStringLiteral("Vandrix")).sync();
        Requery();
        emit DataReplaced();
    } catch (const std::exception& e) {
        // Out of memory or any other failure: reported, and nothing changed.
        const Failure failure = MMain::ToFailure(e);
        MessageBoxes::Show(this, failure.description() + "\r\n\r\nNothing was changed.", MessageBoxes::Buttons::OK,
                           MessageBoxes::Icon::Exclamation);
    }
}
