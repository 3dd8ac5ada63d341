#pragma once
// What the program's two dialogs share: a fixed client area given in twips, the desktop's
// dialog font, topmost without minimize and maximize buttons, centred on the screen, and the
// blue label "Help - Press F1" whose click, like F1 itself, opens the dialog's help topic.

#include <QDialog>
#include <QString>

#include <initializer_list>

class QLabel;

class HelpDialog : public QDialog {
    Q_OBJECT
public:
protected:
    HelpDialog(int helpTopic, int clientWidthTwips, int clientHeightTwips, QWidget* parent);

    // Creates a child of the dialog with its object name, at a design position in twips.
    template <class Widget>
    Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height)
    {
        PlaceWidget(widget, name, left, top, width, height);
        return widget;
    }

    // The blue, bold label "Help - Press F1" at its design position.
    void PlaceHelpLabel(int left, int top, int width, int height);

    // A label in the right-aligned column whose right edge is rightTwips, on the row of field.
    QLabel* FieldLabel(const QString& caption, const char* name, QWidget* field, int rightTwips);

    // Read-only with the button-face background: boxes that only display values.
    static void MakeDisplayOnly(class QLineEdit* box);

    // Tab order: each widget's successor is the next in the list.
    static void SetTabOrder(std::initializer_list<QWidget*> widgets);

    // Moves the dialog to the middle of the screen it will open on.
    void CentreOnScreen();

    QLabel* lblHelp = nullptr;

private:
    void PlaceWidget(QWidget* widget, const char* name, int left, int top, int width, int height);
};
