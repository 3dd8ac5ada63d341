#pragma once
// What an import of a list would do, shown before anything is added: the shortcuts to add, the
// addresses left out as already in the list, and the rows that do not read, by line number.
// "Add" carries it out; Cancel adds nothing.

#include <QDialog>

#include "ListTransfer.h"

class QDialogButtonBox;
class QLabel;
class QListWidget;

class frmImport : public QDialog {
public:
    frmImport(const ListTransfer::Plan& plan, const QString& fileName, QWidget* parent = nullptr);

    QLabel* lblSummary = nullptr;
    QListWidget* lstAdd = nullptr;
    QListWidget* lstSkipped = nullptr;  // already in the list, then the bad rows
    QDialogButtonBox* buttons = nullptr;
};
