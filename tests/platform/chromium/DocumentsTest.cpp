// Documents, collections, frames and elements of real pages in headless Chromium.

#include "ChromiumFixture.h"

namespace chromiumtest {
namespace {

// Serves a small page from the local test server, opens it in the browser and reads the document's
// members back. The expected values come from the page itself: its title, the cookies its script
// sets, and the address it was opened with. The browser's own address and window handle are
// checked along with them.
class Documents : public BrowserTest {};

TEST_F(Documents, MembersOfAPage)
{
    server().setPage("/members.html", {"text/html; charset=utf-8",
                                      "<html><head><title>Contest</title></head><body>"
                                      "<script>document.cookie='a=1'; document.cookie='b=2';</script>"
                                      "<input name=first autofocus></body></html>",
                                      {}, false, {}});
    auto browser = open(server().url("/members.html?x=caf%C3%A9"));
    auto doc = browser->Document();
    ASSERT_TRUE(doc) << "an http page has a document";
    EXPECT_EQ(doc->title(), "Contest");
    EXPECT_EQ(doc->url(), server().url("/members.html?x=caf%C3%A9"));
    // %C3%A9 is the UTF-8 form of é: url() keeps the escapes, URLUnencoded() decodes them.
    EXPECT_EQ(doc->URLUnencoded(), server().url("/members.html?x=café"));
    EXPECT_EQ(doc->readyState(), "complete");
    EXPECT_EQ(doc->cookie(), "a=1; b=2");
    EXPECT_EQ(browser->LocationURL(), server().url("/members.html?x=caf%C3%A9"));
    EXPECT_EQ(browser->Document(), doc) << "two reads give the same document object";
    EXPECT_GT(browser->HWND(), 0);
}

}  // namespace
}  // namespace chromiumtest
