#include "frmRemembered.h"

#include <QAbstractTableModel>
#include <QCheckBox>
#include <QDate>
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
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>

#include <sys/stat.h>

#include <algorithm>
#include <unordered_map>

#include "BackgroundTask.h"
#include "Backup.h"
#include "DateTime.h"
#include "Help.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "TextRules.h"

namespace {

constexpr int kHelpTopic = 6;
// Page files read per turn of the event loop while the list fills in.
constexpr int kFilesPerTurn = 250;

QString Q(const std::string& text) { return QString::fromStdString(text); }

// A file's identity: a write replaces the file (a new inode) or changes its time or size.
struct Identity {
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime = 0;
    bool operator==(const Identity&) const = default;
};
Identity IdentityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_size, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

std::string Folded(const Remembered::Field& field)
{
    return TextRules::FoldCase(field.key) + "\n" + TextRules::FoldCase(field.value);
}

QString VisitText(const std::string& stored)
{
    if (stored.empty())
        return QStringLiteral("never");
    if (const auto date = DateTime::Parse(stored))
        return Q(DateTime::FormatShortDate(*date) + " " + DateTime::FormatHMMAMPM(*date));
    return Q(stored);
}

// Values keep their line breaks while they are edited.
class MultiLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        auto* editor = new QPlainTextEdit(parent);
        editor->setObjectName(QStringLiteral("txtValueEditor"));
        editor->setTabChangesFocus(true);
        return editor;
    }
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        static_cast<QPlainTextEdit*>(editor)->setPlainText(index.data(Qt::EditRole).toString());
    }
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        model->setData(index, static_cast<QPlainTextEdit*>(editor)->toPlainText(), Qt::EditRole);
    }
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override
    {
        editor->setGeometry(option.rect.adjusted(0, 0, 0, std::max(0, 80 - option.rect.height())));
    }
};

}  // namespace

// --- The list of pages ----------------------------------------------------------------------

class frmRemembered::PagesModel : public QAbstractTableModel {
public:
    struct Row {
        std::string file;  // name in the data folder
        Identity identity;
        bool loaded = false;
        Remembered::PageSummary summary;
        std::string folded;             // addresses, keys and values, for the search
        std::vector<std::string> keys;  // folded
    };

    static Row NewRow(std::string file)
    {
        Row row;
        row.file = std::move(file);
        return row;
    }

    std::string folder, prefix;
    std::vector<Row> rows;
    std::vector<int> shown;  // rows shown after the search; the fallback row comes first
    std::string query;       // folded
    std::size_t nextToLoad = 0;
    std::unordered_map<std::string, int> pagesWithKey;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : 1 + static_cast<int>(shown.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* names[] = {"Address", "Last visit", "Visits", "Fields"};
        return QString::fromLatin1(names[section]);
    }
    const Row* rowAt(int viewRow) const { return viewRow <= 0 ? nullptr : &rows[shown[viewRow - 1]]; }
    // The list row that shows the file; 0 ("All pages") when none does.
    int viewRowOf(const std::string& file) const
    {
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (rows[shown[i]].file == file)
                return static_cast<int>(i) + 1;
        return 0;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        const Row* row = rowAt(index.row());
        if (!row)
            return index.column() == 0 ? QVariant(QStringLiteral("All pages")) : QVariant();
        switch (index.column()) {
        case 0: {
            if (!row->loaded || row->summary.addresses.empty())
                return Q(row->file);
            QString text = Q(row->summary.addresses.front());
            for (std::size_t i = 1; i < row->summary.addresses.size(); ++i)
                text += (role == Qt::ToolTipRole ? QStringLiteral("\n") : QStringLiteral(" | ")) + Q(row->summary.addresses[i]);
            return text;
        }
        case 1: return row->loaded ? VisitText(row->summary.lastVisit) : QVariant();
        case 2: return row->loaded ? QVariant(row->summary.visits) : QVariant();
        default: return row->loaded ? QVariant(row->summary.fields) : QVariant();
        }
    }

    void reset(std::string a_folder, std::string a_prefix)
    {
        beginResetModel();
        folder = std::move(a_folder);
        prefix = std::move(a_prefix);
        rows.clear();
        pagesWithKey.clear();
        for (auto& name : Remembered::ListPageFiles(folder, prefix))
            rows.push_back(NewRow(std::move(name)));
        nextToLoad = 0;
        filterLocked();
        endResetModel();
    }

    void load(Row& row)
    {
        const std::string path = folder + "/" + row.file;
        for (const auto& key : row.keys)
            if (--pagesWithKey[key] <= 0)
                pagesWithKey.erase(key);
        row.identity = IdentityOf(path);
        row.summary = Remembered::ReadPageSummary(path);
        row.folded.clear();
        row.keys.clear();
        for (const auto& address : row.summary.addresses)
            row.folded += TextRules::FoldCase(address) + "\n";
        for (const auto& field : Remembered::ReadFields(path, false)) {
            row.folded += Folded(field) + "\n";
            row.keys.push_back(TextRules::FoldCase(field.key));
        }
        std::ranges::sort(row.keys);
        row.keys.erase(std::unique(row.keys.begin(), row.keys.end()), row.keys.end());
        for (const auto& key : row.keys)
            ++pagesWithKey[key];
        row.loaded = true;
    }

    // Reads the next files; true while some are left.
    bool loadSome(int count)
    {
        bool any = false;
        while (count > 0 && nextToLoad < rows.size()) {
            Row& row = rows[nextToLoad++];
            if (row.loaded)
                continue;
            load(row);
            --count;
            any = true;
        }
        if (any) {
            if (query.empty())
                emit dataChanged(index(1, 0), index(rowCount() - 1, 3));
            else
                filter(query);
        }
        return nextToLoad < rows.size();
    }

    bool matches(const Row& row) const
    {
        return query.empty() || (row.loaded && row.folded.find(query) != std::string::npos);
    }
    void filterLocked()
    {
        shown.clear();
        for (int i = 0; i < static_cast<int>(rows.size()); ++i)
            if (matches(rows[i]))
                shown.push_back(i);
    }
    void filter(const std::string& foldedQuery)
    {
        beginResetModel();
        query = foldedQuery;
        filterLocked();
        endResetModel();
    }

    // The folder as it is now: files gone, new and changed since they were read.
    bool follow()
    {
        std::vector<std::string> names = Remembered::ListPageFiles(folder, prefix);
        bool changed = names.size() != rows.size();
        for (std::size_t i = 0; !changed && i < names.size(); ++i)
            changed = names[i] != rows[i].file;
        if (changed) {
            std::unordered_map<std::string, Row> old;
            for (auto& row : rows)
                old.emplace(row.file, std::move(row));
            rows.clear();
            for (auto& name : names) {
                auto it = old.find(name);
                rows.push_back(it != old.end() ? std::move(it->second) : NewRow(name));
                if (it != old.end())
                    old.erase(it);
            }
            for (auto& [name, row] : old)
                for (const auto& key : row.keys)
                    if (--pagesWithKey[key] <= 0)
                        pagesWithKey.erase(key);
        }
        bool reread = false;
        for (auto& row : rows)
            if (row.loaded && IdentityOf(folder + "/" + row.file) != row.identity) {
                load(row);
                reread = true;
            }
        for (auto& row : rows)
            if (!row.loaded)
                nextToLoad = std::min(nextToLoad, static_cast<std::size_t>(&row - rows.data()));
        if (changed || reread)
            filter(query);
        return changed || reread;
    }
};

// --- The fields of the selected page ---------------------------------------------------------

class frmRemembered::FieldsModel : public QAbstractTableModel {
public:
    std::string path;
    bool fallback = false;
    Identity identity;
    std::vector<Remembered::Field> fields;
    std::vector<std::string> folded;
    std::vector<int> shown;
    const PagesModel* pages = nullptr;
    QWidget* window = nullptr;

    int rowCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : static_cast<int>(shown.size());
    }
    int columnCount(const QModelIndex& = {}) const override { return fallback ? 3 : 2; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
            return {};
        static const char* names[] = {"Key", "Value", "Also on"};
        return QString::fromLatin1(names[section]);
    }
    const Remembered::Field& fieldAt(int row) const { return fields[shown[row]]; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const Remembered::Field& field = fieldAt(index.row());
        if (role == Qt::EditRole && index.column() == 1)
            return Q(field.value);
        if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
            return {};
        switch (index.column()) {
        case 0: return Q(field.key);
        case 1: {
            QString text = Q(field.value);
            text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
            return text;
        }
        default: {
            const auto it = pages->pagesWithKey.find(TextRules::FoldCase(field.key));
            const int count = it == pages->pagesWithKey.end() ? 0 : it->second;
            if (role == Qt::DisplayRole)
                return count == 1 ? QStringLiteral("1 page") : QStringLiteral("%1 pages").arg(count);
            QStringList where;
            const std::string key = TextRules::FoldCase(field.key);
            for (const auto& row : pages->rows)
                if (std::ranges::binary_search(row.keys, key) && where.size() < 20)
                    where << Q(row.summary.addresses.empty() ? row.file : row.summary.addresses.front());
            return where.join(QLatin1Char('\n'));
        }
        }
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QAbstractTableModel::flags(index);
        return index.column() == 1 ? f | Qt::ItemIsEditable : f;
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        if (role != Qt::EditRole || index.column() != 1)
            return false;
        Remembered::Field& field = fields[shown[index.row()]];
        Remembered::Field edited = field;
        edited.value = value.toString().toStdString();
        if (edited.value == field.value)
            return true;
        if (!Remembered::SetField(path, edited)) {
            MessageBoxes::Show(window, "The value could not be stored in \"" + path + "\".",
                               MessageBoxes::Buttons::OK, MessageBoxes::Icon::Exclamation);
            return false;
        }
        // Reading back gives the value as stored (trimmed, as every read does).
        for (const auto& stored : Remembered::ReadFields(path, fallback))
            if (stored.sectionOnDisk == field.sectionOnDisk && stored.keyOnDisk == field.keyOnDisk)
                edited.value = stored.value;
        field = edited;
        folded[shown[index.row()]] = Folded(field);
        identity = IdentityOf(path);
        emit dataChanged(index, index);
        return true;
    }

    void show(const std::string& a_path, bool a_fallback, const std::string& query)
    {
        beginResetModel();
        path = a_path;
        fallback = a_fallback;
        identity = IdentityOf(path);
        fields = path.empty() ? std::vector<Remembered::Field>{} : Remembered::ReadFields(path, fallback);
        folded.clear();
        folded.reserve(fields.size());
        for (const auto& field : fields)
            folded.push_back(Folded(field));
        filterLocked(query);
        endResetModel();
    }
    void filterLocked(const std::string& query)
    {
        shown.clear();
        for (int i = 0; i < static_cast<int>(fields.size()); ++i)
            if (query.empty() || folded[i].find(query) != std::string::npos)
                shown.push_back(i);
        // A page found by its address shows all its fields.
        if (shown.empty() && !query.empty() && !fallback)
            for (int i = 0; i < static_cast<int>(fields.size()); ++i)
                shown.push_back(i);
    }
    void filter(const std::string& query)
    {
        beginResetModel();
        filterLocked(query);
        endResetModel();
    }
};

// --- The window ------------------------------------------------------------------------------

frmRemembered::frmRemembered(QWidget* parent)
    : QDialog(parent), m_pages(std::make_unique<PagesModel>()), m_fields(std::make_unique<FieldsModel>())
{
    setObjectName(QStringLiteral("frmRemembered"));
    setWindowTitle(QStringLiteral("Remembered values"));
    m_fields->pages = m_pages.get();
    m_fields->window = this;
    resize(900, 560);

    auto* layout = new QVBoxLayout(this);
    lblHelp = new QLabel(QStringLiteral("Help - Press F1"));
    lblHelp->setObjectName(QStringLiteral("lblHelp"));
    {
        QFont bold = lblHelp->font();
        bold.setBold(true);
        lblHelp->setFont(bold);
        QPalette p = lblHelp->palette();
        p.setColor(QPalette::WindowText, Qt::blue);
        lblHelp->setPalette(p);
    }
    lblHelp->setAlignment(Qt::AlignRight);
    lblHelp->setCursor(Qt::PointingHandCursor);
    Help::SendF1OnClick(lblHelp);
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
    cmdUndo->setToolTip(QStringLiteral("Undo the last deletion (Ctrl+Z)"));
    layout->addLayout(buttons);

    for (QTableView* view : {lvPages, lvFields}) {
        view->setSelectionBehavior(QAbstractItemView::SelectRows);
        view->verticalHeader()->hide();
        view->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
        view->horizontalHeader()->setStretchLastSection(true);
        view->setContextMenuPolicy(Qt::CustomContextMenu);
        view->setWordWrap(false);
    }
    lvPages->installEventFilter(this);
    lvFields->installEventFilter(this);
    lvPages->setSelectionMode(QAbstractItemView::SingleSelection);
    lvFields->setSelectionMode(QAbstractItemView::ExtendedSelection);
    lvFields->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    lvFields->setItemDelegateForColumn(1, new MultiLineDelegate(lvFields));
    lvPages->setModel(m_pages.get());
    lvFields->setModel(m_fields.get());
    lvPages->setColumnWidth(0, 220);

    mnuFields = new QMenu(this);
    mnuFields->setObjectName(QStringLiteral("mnuFields"));
    mnuFields->addAction(QStringLiteral("&Edit value"), this, [this] { lvFields->edit(lvFields->currentIndex().siblingAtColumn(1)); });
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
        auto* label = new QLabel(QStringLiteral("Replace \"%1\" &with:").arg(Q(find)), &ask);
        label->setBuddy(box);
        form->addWidget(label);
        form->addWidget(box);
        auto* ok = new QPushButton(QStringLiteral("&OK"), &ask);
        ok->setDefault(true);
        form->addWidget(ok);
        connect(ok, &QPushButton::clicked, &ask, &QDialog::accept);
        if (ask.exec() != QDialog::Accepted)
            return std::nullopt;
        return box->text().toStdString();
    };
    Requery();
    lvPages->setFocus();
}

frmRemembered::~frmRemembered() = default;

std::string frmRemembered::FallbackFile() const
{
    return MMain::g_sUserFolder + "/" + MMain::GetProfilePrefix() + "Any.ini";
}

void frmRemembered::Requery()
{
    try {
        // Values typed a moment ago are still held on their way to their files: the window shows
        // the files, so they go there first. Later captures reach the files within two seconds,
        // and the folder watcher brings them in.
        MMain::FlushValues();
        if (!m_watcher->directories().isEmpty())
            m_watcher->removePaths(m_watcher->directories());
        m_watcher->addPath(Q(MMain::g_sUserFolder));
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

bool frmRemembered::FullyLoaded() const { return !m_loadTimer->isActive(); }
int frmRemembered::PageRowCount() const { return m_pages->rowCount(); }
int frmRemembered::FieldRowCount() const { return m_fields->rowCount(); }
std::string frmRemembered::SelectedFile() const { return m_fields->path; }

void frmRemembered::SelectPage(int row)
{
    lvPages->setCurrentIndex(m_pages->index(row, 0));
    lvPages->selectRow(row);
}

void frmRemembered::LoadSome()
{
    try {
        const int current = lvPages->currentIndex().row();
        const PagesModel::Row* selected = m_pages->rowAt(current);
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
        const PagesModel::Row* selected = m_pages->rowAt(lvPages->currentIndex().row());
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
        const bool editing = lvFields->findChild<QPlainTextEdit*>(QStringLiteral("txtValueEditor")) != nullptr;
        if (!editing && IdentityOf(m_fields->path) != m_fields->identity)
            ShowSelected();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.FolderChanged");
    }
}

void frmRemembered::ShowSelected()
{
    const int row = lvPages->currentIndex().row();
    const PagesModel::Row* page = m_pages->rowAt(row);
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
    const PagesModel::Row* page = m_pages->rowAt(lvPages->currentIndex().row());
    const std::string site = page && !page->summary.addresses.empty()
                                 ? Remembered::SiteOfAddress(page->summary.addresses.front())
                                 : "";
    const Remembered::SiteRule rule = site.empty() ? Remembered::SiteRule{} : Remembered::GetSiteRuleOf(site);
    lblSite->setText(site.empty() ? QStringLiteral("Site: (select a page)") : QStringLiteral("Site: ") + Q(site));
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
    const PagesModel::Row* page = m_pages->rowAt(lvPages->currentIndex().row());
    if (page && !page->summary.addresses.empty())
        Remembered::SetSiteRule(Remembered::SiteOfAddress(page->summary.addresses.front()),
                                {chkNoRemember->isChecked(), chkNoFill->isChecked(), chkOwnPageOnly->isChecked()});
    if (chkTickFromOtherPages->isChecked() != Remembered::GetTickFromOtherPages())
        Remembered::SetTickFromOtherPages(chkTickFromOtherPages->isChecked());
}

void frmRemembered::ApplySearch()
{
    const std::string query = TextRules::FoldCase(txtSearch->text().toStdString());
    const PagesModel::Row* selected = m_pages->rowAt(lvPages->currentIndex().row());
    const std::string file = selected ? selected->file : "";
    m_pages->filter(query);
    SelectPage(m_pages->viewRowOf(file));
    m_fields->filter(query);
}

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

// The lists would take Ctrl+Z as the start of a keyboard search.
bool frmRemembered::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->matches(QKeySequence::Undo)) {
        cmdUndo_Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void frmRemembered::cmdDelete_Click()
{
    if (lvFields->hasFocus() || (!lvPages->hasFocus() && lvFields->selectionModel()->hasSelection()))
        DeleteFields();
    else
        DeletePage();
}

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
        Undo undo;
        undo.path = m_fields->path;
        undo.before = Remembered::CopyOfFile(m_fields->path);
        for (const QModelIndex& index : rows)
            undo.fields.push_back(m_fields->fieldAt(index.row()));
        for (const auto& field : undo.fields)
            if (!Remembered::DeleteField(m_fields->path, field))
                throw Failure(Failure::PathFileAccess, "\"" + m_fields->path + "\" cannot be written");
        undo.after = Remembered::CopyOfFile(m_fields->path);
        RememberUndo(std::move(undo));
        ShowSelected();
        FolderChanged();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.DeleteFields");
    }
}

void frmRemembered::DeletePage()
{
    try {
        const PagesModel::Row* page = m_pages->rowAt(lvPages->currentIndex().row());
        if (!page)
            return;  // the fallback file as a whole stays; its entries are deleted one by one
        const std::string path = MMain::g_sUserFolder + "/" + page->file;
        Undo undo;
        undo.path = path;
        undo.before = Remembered::CopyOfFile(path);
        undo.fields = Remembered::ReadFields(path, false);
        if (!Remembered::DeletePageFile(path))
            throw Failure(Failure::PathFileAccess, "\"" + path + "\" cannot be deleted");
        RememberUndo(std::move(undo));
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
        const Remembered::FileCopy now = Remembered::CopyOfFile(undo.path);
        if (now.existed == undo.after.existed && now.bytes == undo.after.bytes) {
            Remembered::RestoreFile(undo.path, undo.before);
        } else {
            // The program wrote the file since: the deleted entries go back in, beside its news.
            for (const auto& field : undo.fields)
                Remembered::SetField(undo.path, field);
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
        std::vector<std::pair<std::string, Remembered::Field>> changes;
        for (const auto& path : files)
            for (auto field : Remembered::ReadFields(path, path == FallbackFile()))
                if (Remembered::ContainsNoCase(field.value, folded)) {
                    field.value = Remembered::ReplaceNoCase(field.value, find, with);
                    changes.emplace_back(path, std::move(field));
                }
        if (changes.empty()) {
            MessageBoxes::Show(this, "No value holds \"" + find + "\".", MessageBoxes::Buttons::OK,
                               MessageBoxes::Icon::None);
            return;
        }
        std::size_t pages = 0;
        for (std::size_t i = 0; i < changes.size(); ++i)
            pages += (i == 0 || changes[i].first != changes[i - 1].first) ? 1 : 0;
        const std::string question = "Replace \"" + find + "\" by \"" + with + "\" in " + std::to_string(changes.size()) + " values of " + std::to_string(pages) + " files?";
        if (MessageBoxes::Show(this, question, MessageBoxes::Buttons::YesNo, MessageBoxes::Icon::Question) != MessageBoxes::Answer::Yes)
            return;
        for (const auto& [path, field] : changes)
            Remembered::SetField(path, field);
        FolderChanged();
        ShowSelected();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmRemembered.cmdReplace_Click");
    }
}

namespace {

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
