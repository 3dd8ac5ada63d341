#include "MessageBoxes.h"

#include <QMessageBox>
#include <QString>

#include "MMain.h"
#include "PlainText.h"

namespace MessageBoxes {
namespace {

Answerer& answerer()
{
    // Created on first use and empty until SetAnswerer fills it; an empty function tests false in
    // Show, which then opens the real box.
    static Answerer instance;
    return instance;
}

QMessageBox::Icon ToQt(Icon icon)
{
    switch (icon) {
    case Icon::Exclamation: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::Question: return QMessageBox::Question;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}

}  // namespace

Answer Show(QWidget* parent, const std::string& text, Buttons buttons, Icon icon)
{
    if (const Answerer& answer = answerer())
        return answer(Shown{text, buttons, icon});

    // The text may carry what a page, a file or an archive holds: never read as markup.
    QMessageBox box(ToQt(icon), QString::fromLatin1(kTitle), PlainText::Clean(text), QMessageBox::NoButton, parent);
    box.setTextFormat(Qt::PlainText);
    if (buttons == Buttons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::No);
        return box.exec() == QMessageBox::Yes ? Answer::Yes : Answer::No;
    }
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
    return Answer::OK;
}

void SetAnswerer(Answerer a) { answerer() = std::move(a); }

void InstallReportErrorBox()
{
    // The callback's second string is not shown, and the box has no parent window.
    MMain::SetReportErrorBox([](const std::string& text, const std::string&) {
        Show(nullptr, text, Buttons::OK, Icon::None);
    });
}

}  // namespace MessageBoxes
