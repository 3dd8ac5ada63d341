#pragma once
// The program's help: "Vandrix.hlp" beside the program, an HTML document with the topics
// 2 (main window), 3 (shortcut editor), 5 (profile names) and 6 (remembered values) as the
// anchors "topic2", "topic3", "topic5", "topic6" and "topic7".

#include <QString>

class QLabel;
class QWidget;

namespace Help {

// The help file; until one is set, "Vandrix.hlp" in the folder that holds the program.
void SetHelpFile(const QString& path);
QString HelpFile();

// Opens the help window of the program at a topic. The window is not modal and is reused;
// it belongs to parent's window, so it can be used while that window is a modal dialog.
void ShowTopic(int topic, QWidget* parent);

// Sends the key stroke F1 to the program without waiting for it to be handled.
void SendF1(QWidget* target);

// F1 anywhere in window opens the help at topic (a key press from the keyboard, or one that
// SendF1 posts to the window or to any of its controls).
void InstallF1(QWidget* window, int topic);

// A click on label (the blue "Help - Press F1") sends F1 to the label's window.
void SendF1OnClick(QWidget* label);

// The blue, bold label "Help - Press F1" (object name "lblHelp") of every window; a click on
// it sends F1.
QLabel* MakeHelpLabel(QWidget* parent);

// The help window while it exists, else nullptr.
QWidget* HelpWindow();

// The name of a topic's anchor in the help file: "topic" + the number.
QString TopicAnchor(int topic);

}  // namespace Help
