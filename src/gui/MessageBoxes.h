#pragma once
// Every message box of the program goes through here: the title is always "Vandrix", the
// text, buttons and icon are the caller's. Tests install an answerer so that no box waits
// for a person.

#include <functional>
#include <string>

class QWidget;

namespace MessageBoxes {

enum class Buttons { OK,
                     YesNo };
enum class Icon { None,
                  Exclamation,
                  Critical,
                  Question };
enum class Answer { OK,
                    Yes,
                    No };

inline constexpr const char* kTitle = "Vandrix";

struct Shown {
    std::string text;
    Buttons buttons;
    Icon icon;
};

// Shows the box modally and returns the button pressed (closing a Yes/No box answers No).
Answer Show(QWidget* parent, const std::string& text, Buttons buttons, Icon icon);

// Replaces the real boxes: the answerer sees each box and answers it. An empty function
// restores the real boxes.
using Answerer = std::function<Answer(const Shown& box)>;
void SetAnswerer(Answerer answerer);

// ReportError's box: OK only, no icon.
void InstallReportErrorBox();

}  // namespace MessageBoxes
