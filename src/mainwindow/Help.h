#pragma once
// The program's help: "Vandrix.hlp" beside the program, an HTML document with the topics
// 2 (main window), 3 (shortcut editor) and 5 (profile names) as anchors.

#include <QString>

class QWidget;

namespace Help {

void SetHelpFile(const QString& path);
QString HelpFile();

// Opens the help window of the program at a topic.
void ShowTopic(int topic, QWidget* parent);

// Sends the key stroke F1 to the program without waiting for it to be handled.
void SendF1(QWidget* target);

}  // namespace Help
