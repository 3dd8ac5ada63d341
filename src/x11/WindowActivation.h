#pragma once
// Bringing an X11 top-level window to the front by its title, as a pager does.

#include <string>
#include <vector>

namespace platform::x11 {

// The index of the title equal to `title`, else of the first that begins with it; -1 when
// none does or when `title` is empty (an empty text would match every window).
int ChooseWindowByTitle(const std::vector<std::string>& titles, const std::string& title);

// Activates that window of the X display named by $DISPLAY; nothing without a display.
void ActivateX11WindowByTitle(const std::string& title);

}  // namespace platform::x11
