// The main window's entry commands: the History window, and the list and entry log to and from
// comma-separated files.
#include "frmMain.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QMenu>

#include "ListTransfer.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "frmHistory.h"
#include "frmImport.h"

namespace {

// The most an imported file may hold: a list of many thousand contests is far less.
constexpr qint64 kMostImportBytes = 64LL * 1024 * 1024;

QString CsvFilter() { return QStringLiteral("Comma-separated values (*.csv);;Text files (*.txt);;All files (*)"); }

}  // namespace

void frmMain::BuildEntriesMenu()
{
    mnuPopup->addSeparator();
    const auto item = [this](const char* name, const QString& caption, auto handler) {
        QAction* a = mnuPopup->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, handler);
        return a;
    };
    mnuHistory = item("mnuHistory", QStringLiteral("&History..."), [this] { ShowHistory(); });
    mnuHistory->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    mnuHistory->setShortcutContext(Qt::WindowShortcut);
    addAction(mnuHistory);
    item("mnuExportList", QStringLiteral("E&xport List..."), [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export List"), QStringLiteral("contests.csv"), CsvFilter());
        if (!path.isEmpty())
            ExportTo(path, false);
    });
    item("mnuExportEntries", QStringLiteral("Export E&ntries..."), [this] {
        const QString path = QFileDialog::getSaveFileName(this, QStringLiteral("Export Entries"), QStringLiteral("entries.csv"), CsvFilter());
        if (!path.isEmpty())
            ExportTo(path, true);
    });
    item("mnuImportList", QStringLiteral("&Import List..."), [this] {
        const QString path = QFileDialog::getOpenFileName(this, QStringLiteral("Import List"), QString(), CsvFilter());
        if (!path.isEmpty())
            ImportFrom(path);
    });
}

void frmMain::ShowHistory()
{
    try {
        if (!m_history) {
            m_history = new frmHistory(this);
            m_history->setWindowFlag(Qt::Window);
            // Another profile chosen: the window shows that profile's entries.
            connect(cboProfiles, &QComboBox::currentIndexChanged, m_history, [this] {
                if (m_history->isVisible())
                    m_history->Requery(MMain::g_sShortcutsFile);
            });
        }
        m_history->Requery(MMain::g_sShortcutsFile);
        m_history->show();
        m_history->raise();
        m_history->activateWindow();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "ShowHistory");
    }
}

bool frmMain::ExportTo(const QString& path, bool entries)
{
    try {
        const std::string text = entries ? ListTransfer::ExportEntries(MMain::g_sShortcutsFile)
                                         : ListTransfer::ExportList(MMain::g_sShortcutsFile);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(text.data(), static_cast<qint64>(text.size())) != static_cast<qint64>(text.size()) || !file.flush())
            throw Failure(Failure::PathFileAccess, path.toStdString() + " cannot be written: " + file.errorString().toStdString());
        SetStatus(std::string(entries ? "Exported the entries to " : "Exported the list to ") + path.toStdString());
        return true;
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "ExportTo");
        return false;
    }
}

std::size_t frmMain::ImportFrom(const QString& path)
{
    std::size_t added = 0;
    try {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly))
            throw Failure(Failure::FileNotFound, path.toStdString() + " cannot be read: " + file.errorString().toStdString());
        if (file.size() > kMostImportBytes)
            throw Failure(Failure::InvalidCall, path.toStdString() + " is larger than 64 MB: no list of contests is so large");
        const QByteArray bytes = file.readAll();
        const ListTransfer::Plan plan = ListTransfer::PlanImport(MMain::g_sShortcutsFile, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        frmImport confirm(plan, QFileInfo(path).fileName(), this);
        if (confirm.exec() != QDialog::Accepted)
            return 0;
        added = ListTransfer::Apply(MMain::g_sShortcutsFile, plan);
        SetStatus("Imported " + std::to_string(added) + (added == 1 ? " shortcut" : " shortcuts"));
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "ImportFrom");
    }
    RequeryShortcuts();
    return added;
}
