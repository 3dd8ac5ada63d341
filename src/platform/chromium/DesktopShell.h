#pragma once
// The desktop around the browser: the default program for a file type (through xdg-mime and
// the desktop entry it names), and bringing an X11 top-level window to the front by title.

#include <string>
#include <vector>

namespace platform::chromium {

// The program a desktop entry's Exec line starts (its first word; an "env VAR=value" prefix
// skipped), "" when the entry has no Exec line in its [Desktop Entry] group.
std::string DesktopEntryProgram(const std::string& desktopFileText);

// The path of the program that opens files of `mimeType` by default; "" when none is known.
std::string DefaultProgramFor(const std::string& mimeType);

// The index of the title equal to `title`, else of the first that begins with it; -1 when
// none does or when `title` is empty (an empty text would match every window).
int ChooseWindowByTitle(const std::vector<std::string>& titles, const std::string& title);

// Activates that window of the X display named by $DISPLAY; nothing without a display.
void ActivateX11WindowByTitle(const std::string& title);

}  // namespace platform::chromium
