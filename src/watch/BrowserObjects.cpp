#include "BrowserObjects.h"

#include <exception>

#include "MMain.h"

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

namespace {
int KnownOrCurrent(int profile) { return profile >= 0 ? profile : MMain::CurrentProfileIndex(); }
}  // namespace

int PageProfile(const platform::HTMLDocument& doc) { return KnownOrCurrent(doc.profile()); }

int PageProfile(platform::WebBrowser& browser)
{
    try {
        return KnownOrCurrent(browser.Profile());
    } catch (const std::exception&) {
        return MMain::CurrentProfileIndex();
    }
}

}  // namespace watch
