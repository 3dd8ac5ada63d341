// Each page belongs to the person whose identity shows it: what is typed into it is kept in
// that person's files and filled from them, whatever profile the bar shows; a popup stays with
// its opener's person.

#include <cstdlib>

#include "BrowserObjects.h"
#include "ChromiumWatchSupport.h"

namespace watchtest {
namespace {

class IdentitiesWatch : public ChromiumWatchTest {
protected:
    IdentitiesWatch() : ChromiumWatchTest(testsupport::kTestCallTimeout, true) {}
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run through with-x-session)";
    }

    // The value stored for the address under the key in that profile's page file.
    std::string ValueIn(int profile, const std::string& url, const std::string& key)
    {
        return MGeneric::ReadINI(url, key, "<missing>", data.file(MMain::URL2INIFile(url, profile)));
    }
    int ProfileOfWindow(std::int32_t hwnd)
    {
        for (const auto& window : browser.CreateShellWindows()->windows())
            if (window->HWND() == hwnd)
                return window->Profile();
        return -2;
    }
};

TEST_F(IdentitiesWatch, WhatIsTypedIntoAPageGoesToItsPersonsFilesWhateverTheBarShows)
{
    server.set("/form.html", "<title>Win a Car</title><input id=a name=a>");
    const std::string url = server.url("/form.html");
    data.setProfile(0);  // the bar shows the first profile
    const auto second = OpenIn(url, 1);
    ASSERT_NE(second, 0);
    EXPECT_EQ(ProfileOfWindow(second), 1);
    Type(second, "#a", "second person");
    Key(second, "Tab");
    Heard(second);
    EXPECT_EQ(ValueIn(1, url, "a"), "second person");
    EXPECT_EQ(ValueIn(0, url, "a"), "<missing>") << "nothing of it in the bar's profile";
    EXPECT_EQ(MGeneric::ReadINI("URL", "Visits", "0", data.file(MMain::URL2INIFile(url, 1))), "1")
        << "the visit counted for its person";

    // The same page for each person fills with that person's values only.
    const auto first = OpenIn(url, 0, second);
    ASSERT_NE(first, 0);
    EXPECT_EQ(ProfileOfWindow(first), 0);
    EXPECT_EQ(EvalText(first, "document.querySelector('#a').value"), "");
    ChromiumTestAccess(browser).CloseWindowForTests(second);
    Heard();
    const auto again = OpenIn(url, 1, first);
    ASSERT_NE(again, 0);
    EXPECT_EQ(ProfileOfWindow(again), 1);
    EXPECT_EQ(EvalText(again, "document.querySelector('#a').value"), "second person");
    EXPECT_TRUE(errors.reports().empty()) << Reports();
}

TEST_F(IdentitiesWatch, APopupOfAPageStaysWithItsPersonAndIsRememberedThere)
{
    server.set("/opener.html", "<button id=b onclick=\"window.open('/popup.html')\">open</button>");
    server.set("/popup.html", "<title>Entry</title><input id=p name=p>");
    const std::string popupUrl = server.url("/popup.html");
    data.setProfile(0);
    const auto opener = OpenIn(server.url("/opener.html"), 2);
    ASSERT_NE(opener, 0);
    Click(opener, "#b");
    std::int32_t popup = 0;
    ASSERT_TRUE(Pump([&] { return (popup = WindowOf(popupUrl)) != 0; })) << "the popup was not watched";
    EXPECT_EQ(ProfileOfWindow(popup), 2);
    ASSERT_TRUE(Pump(testsupport::Answering([&] { return EvalText(popup, "document.readyState") == "complete"; })));
    Heard(popup);
    Type(popup, "#p", "third person");
    Key(popup, "Tab");
    Heard(popup);
    EXPECT_EQ(ValueIn(2, popupUrl, "p"), "third person");
    EXPECT_EQ(ValueIn(0, popupUrl, "p"), "<missing>");
    EXPECT_TRUE(errors.reports().empty()) << Reports();
}

}  // namespace
}  // namespace watchtest
