#include "RememberedModels.h"

#include <QLocale>
#include <QPlainTextEdit>

#include <sys/stat.h>

#include <algorithm>

#include "DateTime.h"
#include "LocalDates.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "PlainText.h"
#include "TextRules.h"

namespace {

QString Q(const std::string& text) { return QString::fromStdString(text); }

std::string Folded(const Remembered::Field& field)
{
    return TextRules::FoldCase(field.key) + "\n" + TextRules::FoldCase(field.value);
}

QString VisitText(const std::string& stored)
{
    if (stored.empty())
        return QStringLiteral("never");
    if (const auto date = DateTime::Parse(stored))
        return LocalDates::DateAndTimeText(*date);
    return PlainText::Clean(stored, PlainText::Lines::Join);
}

// A text for a table cell (one line) or its tooltip.
QVariant Shown(const QString& text, int role)
{
    return role == Qt::ToolTipRole ? PlainText::ToolTip(text)
                                   : PlainText::Clean(text, PlainText::Lines::Join, -1);
}

// The most lines of a value its cell shows; the editor has them all.
constexpr qsizetype kShownLines = 12;

// A value as its cell shows it: its line breaks kept, up to kShownLines lines.
QString ShownValue(const std::string& value)
{
    QString text = PlainText::Clean(Q(value), PlainText::Lines::Keep, -1);
    qsizetype at = -1;
    for (qsizetype line = 0; line < kShownLines; ++line)
        if ((at = text.indexOf(QLatin1Char('\n'), at + 1)) < 0)
            return text;
    text.truncate(at);
    return text + QStringLiteral(" \u2026");
}

// The fields of a file, each value cut at the bound.
std::vector<Remembered::Field> ReadCutFields(const std::string& path, bool fallback, std::vector<std::size_t>* sizes)
{
    std::vector<Remembered::Field> fields = Remembered::ReadFields(path, fallback);
    if (sizes)
        sizes->assign(fields.size(), 0);
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::size_t before = CutToBound(fields[i].value);
        if (sizes)
            (*sizes)[i] = before;
    }
    return fields;
}

RememberedPages::Row NewRow(std::string file)
{
    RememberedPages::Row row;
    row.file = std::move(file);
    return row;
}

}  // namespace

FileIdentity IdentityOf(const std::string& path)
{
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return {};
    return {st.st_ino, st.st_size, std::int64_t{st.st_mtim.tv_sec} * 1'000'000'000 + st.st_mtim.tv_nsec};
}

QString CutMark(std::size_t bytes)
{
    return QStringLiteral(" \u2026 [cut: %1 bytes in all]").arg(QLocale().toString(static_cast<qulonglong>(bytes)));
}

std::size_t CutToBound(std::string& value)
{
    if (value.size() <= MMain::kMaxValueBytes)
        return 0;
    const std::size_t before = value.size();
    std::size_t cut = MMain::kMaxValueBytes;
    while (cut > 0 && (static_cast<unsigned char>(value[cut]) & 0xC0) == 0x80)
        --cut;  // not inside a character
    value.resize(cut);
    return before;
}

// --- The list of pages ----------------------------------------------------------------------

int RememberedPages::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : 1 + static_cast<int>(shown.size());
}

QVariant RememberedPages::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* names[] = {"Address", "Last visit", "Visits", "Fields"};
    return QString::fromLatin1(names[section]);
}

int RememberedPages::viewRowOf(const std::string& file) const
{
    for (std::size_t i = 0; i < shown.size(); ++i)
        if (rows[shown[i]].file == file)
            return static_cast<int>(i) + 1;
    return 0;
}

QVariant RememberedPages::data(const QModelIndex& index, int role) const
{
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const Row* row = rowAt(index.row());
    if (!row)
        return index.column() == 0 ? QVariant(QStringLiteral("All pages")) : QVariant();
    switch (index.column()) {
    case 0: {
        if (!row->loaded || row->summary.addresses.empty())
            return Shown(Q(row->file), role);
        QString text = Q(row->summary.addresses.front());
        for (std::size_t i = 1; i < row->summary.addresses.size(); ++i)
            text += (role == Qt::ToolTipRole ? QStringLiteral("\n") : QStringLiteral(" | ")) + Q(row->summary.addresses[i]);
        return Shown(text, role);
    }
    case 1: return row->loaded ? VisitText(row->summary.lastVisit) : QVariant();
    case 2: return row->loaded ? QVariant(row->summary.visits) : QVariant();
    default: return row->loaded ? QVariant(row->summary.fields) : QVariant();
    }
}

void RememberedPages::reset(std::string a_folder, std::string a_prefix)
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

void RememberedPages::load(Row& row)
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
    for (const auto& field : ReadCutFields(path, false, nullptr)) {
        row.folded += Folded(field) + "\n";
        row.keys.push_back(TextRules::FoldCase(field.key));
    }
    std::ranges::sort(row.keys);
    row.keys.erase(std::unique(row.keys.begin(), row.keys.end()), row.keys.end());
    for (const auto& key : row.keys)
        ++pagesWithKey[key];
    row.loaded = true;
}

bool RememberedPages::loadSome(int count)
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

bool RememberedPages::matches(const Row& row) const
{
    return query.empty() || (row.loaded && row.folded.find(query) != std::string::npos);
}

void RememberedPages::filterLocked()
{
    shown.clear();
    for (int i = 0; i < static_cast<int>(rows.size()); ++i)
        if (matches(rows[i]))
            shown.push_back(i);
}

void RememberedPages::filter(const std::string& foldedQuery)
{
    beginResetModel();
    query = foldedQuery;
    filterLocked();
    endResetModel();
}

bool RememberedPages::follow()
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

// --- The fields of the selected page ---------------------------------------------------------

int RememberedFields::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(shown.size());
}

QVariant RememberedFields::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char* names[] = {"Key", "Value", "Also on"};
    return QString::fromLatin1(names[section]);
}

QVariant RememberedFields::data(const QModelIndex& index, int role) const
{
    const Remembered::Field& field = fieldAt(index.row());
    if (role == Qt::EditRole && index.column() == 1)
        return Q(field.value);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    switch (index.column()) {
    case 0: return Shown(Q(field.key), role);
    case 1: {
        const std::size_t full = fullSize[shown[index.row()]];
        if (role == Qt::DisplayRole)
            return ShownValue(field.value) + (full ? CutMark(full) : QString());
        return PlainText::ToolTip(Q(field.value)) + (full ? CutMark(full).toHtmlEscaped() : QString());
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
        return PlainText::ToolTip(where.join(QLatin1Char('\n')));
    }
    }
}

Qt::ItemFlags RememberedFields::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    return index.column() == 1 ? f | Qt::ItemIsEditable : f;
}

bool RememberedFields::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::EditRole || index.column() != 1)
        return false;
    const int at = shown[index.row()];
    Remembered::Field& field = fields[at];
    Remembered::Field edited = field;
    edited.value = value.toString().toStdString();
    if (edited.value == field.value)
        return true;
    const auto same = [&](const Remembered::Field& stored) {
        return stored.sectionOnDisk == field.sectionOnDisk && stored.keyOnDisk == field.keyOnDisk;
    };
    // What undoes the edit: the file as it is, and the value as it is stored (not cut).
    FileUndo undo{path, Remembered::CopyOfFile(path), {}, {field}};
    for (const auto& stored : Remembered::ReadFields(path, fallback))
        if (same(stored))
            undo.fields = {stored};
    if (!Remembered::SetField(path, edited)) {
        MessageBoxes::Show(window, "The value could not be stored in \"" + path + "\".",
                           MessageBoxes::Buttons::OK, MessageBoxes::Icon::Exclamation);
        return false;
    }
    undo.after = Remembered::CopyOfFile(path);
    // Reading back gives the value as stored (trimmed, as every read does).
    for (const auto& stored : ReadCutFields(path, fallback, nullptr))
        if (same(stored))
            edited.value = stored.value;
    field = edited;
    fullSize[at] = 0;
    folded[at] = Folded(field);
    identity = IdentityOf(path);
    emit dataChanged(index, index);
    if (this->edited)
        this->edited(std::move(undo));
    return true;
}

void RememberedFields::show(const std::string& a_path, bool a_fallback, const std::string& query)
{
    beginResetModel();
    path = a_path;
    fallback = a_fallback;
    identity = IdentityOf(path);
    fields = path.empty() ? std::vector<Remembered::Field>{} : ReadCutFields(path, fallback, &fullSize);
    if (path.empty())
        fullSize.clear();
    folded.clear();
    folded.reserve(fields.size());
    for (const auto& field : fields)
        folded.push_back(Folded(field));
    filterLocked(query);
    endResetModel();
}

void RememberedFields::filterLocked(const std::string& query)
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

void RememberedFields::filter(const std::string& query)
{
    beginResetModel();
    filterLocked(query);
    endResetModel();
}

// --- The value's editor ----------------------------------------------------------------------

QWidget* MultiLineDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const
{
    auto* editor = new QPlainTextEdit(parent);
    editor->setObjectName(QStringLiteral("txtValueEditor"));
    editor->setTabChangesFocus(true);
    return editor;
}

void MultiLineDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const
{
    static_cast<QPlainTextEdit*>(editor)->setPlainText(index.data(Qt::EditRole).toString());
}

void MultiLineDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const
{
    model->setData(index, static_cast<QPlainTextEdit*>(editor)->toPlainText(), Qt::EditRole);
}

void MultiLineDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const
{
    editor->setGeometry(option.rect.adjusted(0, 0, 0, std::max(0, 80 - option.rect.height())));
}
