#include "HelpDialog.h"

#include <QCursor>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>

#include "DesignUnits.h"
#include "Help.h"

HelpDialog::HelpDialog(int helpTopic, int clientWidthTwips, int clientHeightTwips, QWidget* parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
{
    Help::InstallF1(this, helpTopic);
    setFont(Design::Font(9));
    setFixedSize(Design::Px(clientWidthTwips), Design::Px(clientHeightTwips));
    setSizeGripEnabled(false);
}

void HelpDialog::PlaceWidget(QWidget* widget, const char* name, int left, int top, int width, int height)
{
    widget->setParent(this);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(Design::Rect(left, top, width, height));
}

void HelpDialog::PlaceHelpLabel(int left, int top, int width, int height)
{
    lblHelp = Place(Help::MakeHelpLabel(this), "lblHelp", left, top, width, height);
}

QLabel* HelpDialog::FieldLabel(const QString& caption, const char* name, QWidget* field, int rightTwips)
{
    // The field must already have its geometry, because the label copies its top and bottom.
    const QRect row = field->geometry();
    auto* label = new QLabel(caption, this);
    label->setObjectName(QString::fromLatin1(name));
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A QRect made from two points includes both corners, hence the - 1: if the right edge
    // converts to 100, the last pixel column is 99.
    label->setGeometry(QRect(QPoint(Design::Px(60), row.top()), QPoint(Design::Px(rightTwips) - 1, row.bottom())));
    label->setBuddy(field);
    return label;
}

void HelpDialog::MakeDisplayOnly(QLineEdit* box)
{
    box->setReadOnly(true);
    QPalette palette = box->palette();
    palette.setColor(QPalette::Base, palette.color(QPalette::Button));
    box->setPalette(palette);
}

void HelpDialog::SetTabOrder(std::initializer_list<QWidget*> widgets)
{
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        // The first widget has no predecessor; for three widgets the calls link first to second,
        // then second to third.
        if (previous)
            QWidget::setTabOrder(previous, widget);
        previous = widget;
    }
}

void HelpDialog::CentreOnScreen()
{
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    // No screen is found when the cursor's position lies outside them all; without a primary
    // screen either, the dialog stays where it is.
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // move takes the frame's corner, not the client area's, so the frame rectangle is what gets
    // centred.
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}
