/*
 * Turns a null object or a thrown std::exception into 0 or false, so callers can probe windows
 * that may have closed without handling errors.
 */
#include "BrowserObjects.h"

#include <exception>

namespace watch {

std::int32_t GetHWnd(const platform::WebBrowserPtr& object)
{
    if (!object)
        return 0;
    try {
        return object->HWND();
    } catch (const std::exception&) {
        return 0;
    }
}

bool HasHTMLDoc(platform::DocumentOwner* object)
{
    if (!object)
        return false;
    try {
        return object->document() != nullptr;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace watch
