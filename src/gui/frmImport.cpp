/*
 * Builds the preview of an import from a finished plan: a line of counts, a list of what would be
 * added and a list of what is left out. The constructor does all the work and only copies text and
 * sizes out of the plan, so the dialog keeps no reference to it. The only outcome is accept or
 * reject, which leaves the adding to whoever opened the dialog.
 */
#include "frmImport.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "Help.h"

namespace {

constexpr int kHelpTopic = 7;

}  // namespace

frmImport::frmImport(const ListTransfer::Plan& plan, const QString& fileName, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmImport"));
    setWindowTitle(QStringLiteral("Import List"));
    auto* layout = new QVBoxLayout(this);
    lblSummary = new QLabel(QStringLiteral("%1: %2 to add, %3 already in the list, %4 rows that do not read.")
                                .arg(fileName)
                                .arg(plan.add.size())
                                .arg(plan.already.size())
                                .arg(plan.bad.size()),
                            this);
    lblSummary->setWordWrap(true);
    layout->addWidget(lblSummary);

    auto* addLabel = new QLabel(QStringLiteral("&To add:"), this);
    layout->addWidget(addLabel);
    lstAdd = new QListWidget(this);
    lstAdd->setObjectName(QStringLiteral("lstAdd"));
    for (const ListTransfer::Item& item : plan.add)
        lstAdd->addItem(QString::fromStdString(item.title + " - " + item.url));
    // The buddy makes the label's Alt+T move the focus to the list, since a label takes no focus
    // itself.
    addLabel->setBuddy(lstAdd);
    layout->addWidget(lstAdd, 2);

    auto* skippedLabel = new QLabel(QStringLiteral("&Left out:"), this);
    layout->addWidget(skippedLabel);
    lstSkipped = new QListWidget(this);
    lstSkipped->setObjectName(QStringLiteral("lstSkipped"));
    // The two groups use their text differently: here it follows a fixed phrase, for the bad rows
    // below it is the whole message.
    for (const ListTransfer::Skipped& s : plan.already)
        lstSkipped->addItem(QStringLiteral("Line %1: already in the list: %2").arg(s.line).arg(QString::fromStdString(s.why)));
    for (const ListTransfer::Skipped& s : plan.bad)
        lstSkipped->addItem(QStringLiteral("Line %1: %2").arg(s.line).arg(QString::fromStdString(s.why)));
    skippedLabel->setBuddy(lstSkipped);
    layout->addWidget(lstSkipped, 1);

    buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* add = buttons->button(QDialogButtonBox::Ok);
    add->setText(QStringLiteral("&Add %1").arg(plan.add.size()));
    // With nothing to add the button reads "Add 0" and stays disabled, so Cancel is the only
    // button left to press.
    add->setEnabled(!plan.add.empty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    Help::InstallF1(this, kHelpTopic);
    resize(520, 420);
}
