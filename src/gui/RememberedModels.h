#pragma once
// The two tables of the "Remembered values" window: the pages of the current profile (first
// "All pages", the fallback file), read a few at a time, with what the search finds in them;
// and the fields of the selected page, edited in place. A value longer than the value store's
// bound (a file written by hand or by another program) is held and shown cut, with a mark,
// so that no table, tooltip or editor ever lays it out whole.

#include <QAbstractTableModel>
#include <QStyledItemDelegate>

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Remembered.h"

// A file's identity: a write replaces the file (a new inode) or changes its time or size.
struct FileIdentity {
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime = 0;
    bool operator==(const FileIdentity&) const = default;
};
FileIdentity IdentityOf(const std::string& path);

// What one change did to one file, to undo it: the file's bytes before and after, and the
// entries as they were, to put back when the program wrote the file since.
struct FileUndo {
    std::string path;
    Remembered::FileCopy before;
    Remembered::FileCopy after;
    std::vector<Remembered::Field> fields;
};

// The mark after a value shown cut.
QString CutMark(std::size_t bytes);
// Cuts a value longer than the value store's bound at the bound (never inside a character);
// answers its length before, 0 when it was not cut.
std::size_t CutToBound(std::string& value);

class RememberedPages : public QAbstractTableModel {
public:
    struct Row {
        std::string file;  // name in the data folder
        FileIdentity identity;
        bool loaded = false;
        Remembered::PageSummary summary;
        std::string folded;             // addresses, keys and values, for the search
        std::vector<std::string> keys;  // folded
    };

    std::string folder, prefix;
    std::vector<Row> rows;
    std::vector<int> shown;  // rows shown after the search; the fallback row comes first
    std::string query;       // folded
    std::size_t nextToLoad = 0;
    std::unordered_map<std::string, int> pagesWithKey;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return 4; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    const Row* rowAt(int viewRow) const { return viewRow <= 0 ? nullptr : &rows[shown[viewRow - 1]]; }
    // The list row that shows the file; 0 ("All pages") when none does.
    int viewRowOf(const std::string& file) const;

    void reset(std::string a_folder, std::string a_prefix);
    // Reads the next files; true while some are left.
    bool loadSome(int count);
    void filter(const std::string& foldedQuery);
    // The folder as it is now: files gone, new and changed since they were read.
    bool follow();

private:
    void load(Row& row);
    bool matches(const Row& row) const;
    void filterLocked();
};

class RememberedFields : public QAbstractTableModel {
public:
    std::string path;
    bool fallback = false;
    FileIdentity identity;
    std::vector<Remembered::Field> fields;  // values cut at the bound
    std::vector<std::size_t> fullSize;      // a cut value's length before, else 0
    std::vector<std::string> folded;
    std::vector<int> shown;
    const RememberedPages* pages = nullptr;
    QWidget* window = nullptr;
    // An edit was stored: what undoes it.
    std::function<void(FileUndo)> edited;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& = {}) const override { return fallback ? 3 : 2; }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    const Remembered::Field& fieldAt(int row) const { return fields[shown[row]]; }
    void show(const std::string& a_path, bool a_fallback, const std::string& query);
    void filter(const std::string& query);

private:
    void filterLocked(const std::string& query);
};

// Values keep their line breaks while they are edited.
class MultiLineDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex&) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override;
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option, const QModelIndex&) const override;
};
