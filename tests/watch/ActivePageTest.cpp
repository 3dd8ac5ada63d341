// The active page boxes and the cookie notice.
#include <gtest/gtest.h>

#include "FormMemory.h"
#include "WatchTestSupport.h"
#include "memory/MemoryPlatform.h"

using namespace platform::memory;

// Checks what the main window shows of the page in use: its title, its address, and a cookie image
// whose tooltip lists cookie names and leaves their values out. The page tests build documents on
// the in-memory platform, pass them to ShowActivePage() and read the result from the TestHost. One
// host serves several documents in a row, so what one document leaves behind is part of what the
// next is checked against.
TEST(CookieTooltip, NamesTheCookiesWithoutTheirValues)
{
    // A name runs up to the first '=' of its part, so "a=x=y" gives a and "b=" gives b; the empty
    // part in ";;" and a part without '=' give nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"a=1; b=2", "This page uses cookies: a; b"},
        {"", "This page uses cookies: "},
        {"  sid=SECRET  ", "This page uses cookies: sid"},
        {"a=x=y;b=;;c=3", "This page uses cookies: a; b; c"},
        {"lonevalue; n=1", "This page uses cookies: n"},
    };
    for (auto [cookie, tooltip] : cases)
        EXPECT_EQ(watch::CookieTooltip(cookie), tooltip) << "cookie '" << cookie << "'";
}

TEST(ActivePage, ShowsTitleAddressAndCookies)
{
    MemoryPlatform p;
    watchtest::TestHost host{p};
    struct Case {
        std::string title, url, cookie;
        std::string shownTitle;
        bool image;
    };
    const Case cases[] = {
        {"Contest", "http://c.example/", "a=1; b=2", "Contest", true},
        {"", "http://c.example/untitled", "", "http://c.example/untitled", false},
        {"   ", "http://c.example/spaces", "  ", "http://c.example/spaces", false},
    };
    for (const auto& c : cases) {
        auto doc = p.newDocument(c.url, c.title);
        doc->setCookie(c.cookie);
        host.paused = true;  // the active page follows focus while paused too
        watch::ShowActivePage(host, doc);
        EXPECT_EQ(host.activeTitle, c.shownTitle);
        EXPECT_EQ(host.activeURL, c.url);
        EXPECT_EQ(host.cookieVisible, c.image) << "cookie '" << c.cookie << "'";
    }
    EXPECT_EQ(host.cookieTooltip, "This page uses cookies: ");
}

TEST(ActivePage, EmptiesTheTitleFirstAndSurvivesFailingMembers)
{
    MemoryPlatform p;
    watchtest::TestHost host{p};
    auto first = p.newDocument("http://c.example/1", "One");
    first->setCookie("a=1");
    watch::ShowActivePage(host, first);
    // Drops what the first page wrote, so that the list compared below starts with the second
    // page's changes.
    host.titleChanges.clear();

    auto second = p.newDocument("http://c.example/2", "Two");
    second->failOn("title");
    second->failOn("cookie");
    watch::ShowActivePage(host, second);
    EXPECT_EQ(host.titleChanges, (std::vector<std::string>{"", "http://c.example/2"}))
        << "emptied, then the address for the unreadable title";
    EXPECT_TRUE(host.cookieVisible) << "an unreadable cookie keeps the image as it was";
    EXPECT_EQ(host.cookieTooltip, "This page uses cookies: a");
}
