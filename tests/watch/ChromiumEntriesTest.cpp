// Entries on a real headless Chromium: the user sends a contest's form with real input, and the
// entry log of the profile gets the day's first entry of that contest; what the page's own
// scripts send records nothing.
#include <gtest/gtest.h>

#include "ChromiumWatchSupport.h"
#include "Entries.h"
#include "ShortcutsFile.h"

using watchtest::ChromiumWatchTest;

namespace {

const std::string kField = R"(<input id=email name=email>)";

std::string Page(const std::string& form, const std::string& script = "")
{
    return "<!doctype html><html><head><title>Contest</title></head><body>" + form + "<p id=done></p>" + script +
           "</body></html>";
}

// A form posted to a thanks page.
const std::string kPosted = Page("<form method=post action=/thanks.html>" + kField + "<button id=send>Enter</button></form>");
// A single-page site: the submit is prevented and the form sent with fetch.
const std::string kFetched = Page("<form id=f>" + kField + "<button id=send>Enter</button></form>", R"(<script>
document.getElementById('f').addEventListener('submit', e => {
  e.preventDefault();
  fetch('/api', {method: 'POST', body: new FormData(e.target)}).then(() => { done.textContent = 'sent'; });
});
</script>)");
// A form the page sends itself from a plain button, without a submit event.
const std::string kButton = Page("<form id=f>" + kField + "<button type=button id=send>Enter</button></form>", R"(<script>
document.getElementById('send').addEventListener('click', () => {
  fetch('/api', {method: 'POST', body: new FormData(document.getElementById('f'))}).then(() => { done.textContent = 'sent'; });
});
</script>)");

class EntriesChromium : public ChromiumWatchTest {
protected:
    EntriesChromium() { data.setProfile(0); }
    ~EntriesChromium() override { DateTime::SetClockForTests(nullptr); }

    void AddShortcut(std::int32_t number, const std::string& url)
    {
        Shortcuts::SaveShortcut(MMain::g_sShortcutsFile, number, {"Contest " + std::to_string(number), url, "1", "", "", "", "", ""});
    }
    Entries::Log Log() const { return Entries::Log::Read(Entries::FileFor(MMain::g_sShortcutsFile)); }
    bool EnteredEventually(std::int32_t number)
    {
        return Pump([&] { return Log().Of(number).count > 0; }, ms(10000));
    }
    // Serves the contest's page (its thanks page and its API too), lists it as shortcut `number`
    // and opens it, at its address with `added` after it.
    std::int32_t OpenContest(const std::string& path, const std::string& page, std::int32_t number,
                             const std::string& added = "")
    {
        server.set(path, page);
        server.set("/thanks.html", Page("Thanks"));
        server.set("/api", "{}", "application/json");
        AddShortcut(number, server.url(path));
        return Open(server.url(path + added));
    }
    // Types into the field and sends the form with a click on its button.
    void TypeAndClick(std::int32_t hwnd)
    {
        Type(hwnd, "#email", "jane@example.org");
        Click(hwnd, "#send");
    }
};

}  // namespace

TEST_F(EntriesChromium, AFormPostedToAThanksPageIsAnEntry)
{
    const auto hwnd = OpenContest("/contest.html", kPosted, 3);
    ASSERT_NE(hwnd, 0);
    TypeAndClick(hwnd);
    EXPECT_TRUE(EnteredEventually(3)) << Reports();
    EXPECT_TRUE(Pump([&] { return server.requestCount("/thanks.html") == 1; })) << "the page went on to its thanks page";
    EXPECT_EQ(Log().Numbers(), std::vector<std::int32_t>{3});
    EXPECT_FALSE(host.shortcutUpdates.empty()) << "the row is redrawn";
}

TEST_F(EntriesChromium, AFormSentWithFetchOrByAPlainButtonIsAnEntry)
{
    const auto spa = OpenContest("/spa.html", kFetched, 1);
    ASSERT_NE(spa, 0);
    TypeAndClick(spa);
    EXPECT_TRUE(EnteredEventually(1)) << Reports();

    const auto button = OpenContest("/button.html", kButton, 2);
    ASSERT_NE(button, 0);
    Click(button, "#send");
    Heard(button);
    EXPECT_EQ(Log().Of(2).count, 0) << "a click on a plain button of a form not typed into";
    TypeAndClick(button);
    EXPECT_TRUE(EnteredEventually(2)) << Reports();
    EXPECT_EQ(EvalText(button, "done.textContent"), "sent");
}

TEST_F(EntriesChromium, AFormSentByEnterWithAQueryAddedIsAnEntry)
{
    const auto hwnd = OpenContest("/contest.html", kPosted, 1, "?ref=mail");
    ASSERT_NE(hwnd, 0);
    Type(hwnd, "#email", "jane@example.org");
    Key(hwnd, "Enter");
    EXPECT_TRUE(EnteredEventually(1)) << Reports();
}

TEST_F(EntriesChromium, AContestInAFrameOfItsOwnAddressIsEntered)
{
    // The contest comes from another site, in a frame of a page that is not in the list.
    server.set("/host.html", Page("<iframe id=contest src='" + thirdSiteUrl("/framed.html") + "' width=600 height=300></iframe>"));
    server.set("/framed.html", kFetched);
    server.set("/api", "{}", "application/json");
    AddShortcut(5, thirdSiteUrl("/framed.html"));
    const auto hwnd = Open(server.url("/host.html"));
    ASSERT_NE(hwnd, 0);
    ASSERT_TRUE(Pump([&] { return Watches(hwnd, thirdSiteUrl("/framed.html")); })) << "the frame is watched";
    Click(hwnd, "#contest >>> #email");
    Insert(hwnd, "jane@example.org");
    Click(hwnd, "#contest >>> #send");
    EXPECT_TRUE(EnteredEventually(5)) << Reports();
}

TEST_F(EntriesChromium, AListedPagesFormInAFrameOfAnotherSiteIsItsEntry)
{
    // The contest's page is in the list; its form comes from a form service's site in a frame.
    server.set("/framed.html", kFetched);
    const auto hwnd = OpenContest(
        "/sponsor.html", Page("<iframe id=contest src='" + thirdSiteUrl("/framed.html") + "' width=600 height=300></iframe>"), 4);
    ASSERT_NE(hwnd, 0);
    ASSERT_TRUE(Pump([&] { return Watches(hwnd, thirdSiteUrl("/framed.html")); })) << "the frame is watched";
    Click(hwnd, "#contest >>> #email");
    Insert(hwnd, "jane@example.org");
    Click(hwnd, "#contest >>> #send");
    EXPECT_TRUE(EnteredEventually(4)) << Reports();
}

TEST_F(EntriesChromium, PagesScriptsAPageNotListedAndPauseRecordNothing)
{
    server.set("/other.html", kFetched);
    server.set("/api", "{}", "application/json");
    const auto other = Open(server.url("/other.html"));
    ASSERT_NE(other, 0);
    TypeAndClick(other);
    ASSERT_TRUE(Pump([&] { return EvalText(other, "done.textContent") == "sent"; }));
    Heard(other);
    EXPECT_TRUE(Log().empty()) << "a page not in the list";

    const auto hwnd = OpenContest("/contest.html", kFetched, 1);
    ASSERT_NE(hwnd, 0);
    Type(hwnd, "#email", "jane@example.org");
    // The page's own script sends the form in every way it can, and after a user's click.
    Eval(hwnd, "document.getElementById('f').requestSubmit(), 1");
    Eval(hwnd, "document.getElementById('send').click(), 1");
    Eval(hwnd, "document.getElementById('f').dispatchEvent(new Event('submit', {cancelable: true})), 1");
    Eval(hwnd, "document.body.addEventListener('click', () => setTimeout(() => document.getElementById('f').requestSubmit(), 10)), 1");
    Click(hwnd, "#done");
    ASSERT_TRUE(Pump([&] { return EvalText(hwnd, "done.textContent") == "sent"; }));
    Heard(hwnd);
    EXPECT_TRUE(Log().empty()) << "what the page's scripts send";

    host.paused = true;
    Click(hwnd, "#send");
    Heard(hwnd);
    EXPECT_TRUE(Log().empty()) << "paused";
    host.paused = false;
    Click(hwnd, "#send");
    EXPECT_TRUE(EnteredEventually(1)) << Reports();
}

TEST_F(EntriesChromium, ASecondEntryTheSameDayKeepsTheFirstTime)
{
    DateTime::Date now = DateTime::FromParts(2027, 1, 3, 9, 15, 0);
    DateTime::SetClockForTests([&] { return now; });
    const auto hwnd = OpenContest("/contest.html", kFetched, 1);
    ASSERT_NE(hwnd, 0);
    TypeAndClick(hwnd);
    ASSERT_TRUE(EnteredEventually(1)) << Reports();
    now = DateTime::FromParts(2027, 1, 3, 17, 40, 0);
    Type(hwnd, "#email", "again");
    Click(hwnd, "#send");
    Heard(hwnd);
    now = DateTime::FromParts(2027, 1, 4, 0, 0, 1);
    Click(hwnd, "#send");
    ASSERT_TRUE(Pump([&] { return Log().Of(1).count == 2; }, ms(10000)));
    const std::vector<Entries::Entry> expected = {{DateTime::WholeDay(now), 1, 1},
                                                  {DateTime::WholeDay(now) - 1, 1, 9 * 3600 + 15 * 60}};
    EXPECT_EQ(Log().entries(), expected);
}
