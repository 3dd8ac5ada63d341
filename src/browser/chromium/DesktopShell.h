#pragma once
// The desktop around the browser: the default program for a file type (through xdg-mime and
// the desktop entry it names).

#include <string>
#include <vector>

namespace platform::chromium {

// The program a desktop entry's Exec line starts (its first word; an "env VAR=value" prefix
// skipped), "" when the entry has no Exec line in its [Desktop Entry] group.
std::string DesktopEntryProgram(const std::string& desktopFileText);

// The path of the program that opens files of `mimeType` by default; "" when none is known.
std::string DefaultProgramFor(const std::string& mimeType);

}  // namespace platform::chromium
