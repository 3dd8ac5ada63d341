#pragma once
// Questions asked of any browser object with every failure turned into a plain answer.

#include <cstdint>

#include "Browser.h"

namespace watch {

// The object's window handle; 0 when it is none, has closed or cannot answer.
std::int32_t GetHWnd(const platform::WebBrowserPtr& object);

// True when the object's "document" is an HTML document; false for a folder window, the
// browser's own pages, a refused frame of another site, a closed window.
bool HasHTMLDoc(platform::DocumentOwner* object);

// The profile (0 to 4) whose files the document's values, visits and rules are kept in: the
// profile of the browser identity that shows it, whatever profile the bar shows; the current
// profile for a page of an identity that is none of the program's. The one question every part
// asks of a page's person.
int PageProfile(const platform::HTMLDocument& doc);
int PageProfile(platform::WebBrowser& browser);

}  // namespace watch
