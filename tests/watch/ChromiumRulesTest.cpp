// The per-site rules and the check-box setting on a real headless Chromium, typed into with
// real input events: where the rules say so nothing is remembered or filled, and elsewhere
// the form memory works as before.
#include <gtest/gtest.h>

#include "ChromiumWatchSupport.h"
#include "Remembered.h"

using namespace std::chrono_literals;
using watchtest::AnyValue;
using watchtest::ChromiumTestAccess;
using watchtest::ChromiumWatchTest;
using watchtest::PageValue;

namespace {

const char* const kNickPage = "<title>Nick</title><input id=nick name=nick>"
                              "<input id=news type=checkbox name=news value=yes>";

}  // namespace

TEST_F(ChromiumWatchTest, SiteRulesStopCaptureAndFillThereAndNotOnAnotherSite)
{
    for (const char* path : {"/a.html", "/b.html", "/quiet/q.html", "/nofill/n.html", "/own.html"})
        server.set(path, kNickPage);
    Remembered::SetSiteRule("127.0.0.1/quiet/", {.noRemember = true});
    Remembered::SetSiteRule("127.0.0.1/NoFill/", {.noFill = true});
    Remembered::SetSiteRule("127.0.0.2", {.ownPageOnly = true});

    const auto a = Open(server.url("/a.html"));
    Type(a, "#nick", "jj");
    ASSERT_TRUE(StoredEventually(server.url("/a.html"), "nick", "jj"));

    // Nothing remembered under /quiet/, not even in the fallback.
    const auto q = Open(server.url("/quiet/q.html"));
    EXPECT_EQ(EvalText(q, "document.getElementById('nick').value"), "jj") << "filled: the rule stops capture only";
    Click(q, "#nick");
    ChromiumTestAccess(browser).EvaluateForTests(q, "document.getElementById('nick').select()");
    Insert(q, "zz");
    Click(q, "#news");
    Click(q, "body");
    Heard(q);
    EXPECT_EQ(PageValue(data, server.url("/quiet/q.html"), "nick"), "<missing>");
    EXPECT_EQ(PageValue(data, server.url("/quiet/q.html"), "news_yes"), "<missing>");
    EXPECT_EQ(MMain::GetTotalVisits(server.url("/quiet/q.html")), 1) << "visits still count for the contest list";
    EXPECT_EQ(AnyValue(data, "nick"), "jj");

    // No fill under /nofill/ (the rule's letter case does not matter), a fill on page b.
    const auto n = Open(server.url("/nofill/n.html"));
    const auto b = Open(server.url("/b.html"));
    EXPECT_TRUE(Pump([&] { return EvalText(b, "document.getElementById('nick').value") == "jj"; }, 5s));
    EXPECT_EQ(EvalText(n, "document.getElementById('nick').value"), "");

    // The other site takes only its own page's values, and still remembers them.
    const auto o = Open(server.otherSiteUrl("/own.html"));
    EXPECT_EQ(EvalText(o, "document.getElementById('nick').value"), "") << "no other site's value";
    Type(o, "#nick", "mine");
    ASSERT_TRUE(StoredEventually(server.otherSiteUrl("/own.html"), "nick", "mine"));
    const auto o2 = Open(server.otherSiteUrl("/own.html"), o);
    EXPECT_TRUE(Pump([&] { return EvalText(o2, "document.getElementById('nick').value") == "mine"; }, 5s));

    // The rules file is none of the page files.
    EXPECT_EQ(PageValue(data, server.url("/a.html"), "nick"), "jj");
    EXPECT_TRUE(std::filesystem::exists(Remembered::SiteRulesFile()));
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(ChromiumWatchTest, CheckBoxesFromOtherPagesOnlyWhenTheSettingIsOn)
{
    for (const char* path : {"/agree.html", "/new.html", "/other.html"})
        server.set(path, kNickPage);
    const auto a = Open(server.url("/agree.html"));
    Type(a, "#nick", "jj");
    Click(a, "#news");
    ASSERT_TRUE(StoredEventually(server.url("/agree.html"), "news_yes", "True"));

    Remembered::SetTickFromOtherPages(false);
    const auto n = Open(server.url("/new.html"));
    EXPECT_TRUE(Pump([&] { return EvalText(n, "document.getElementById('nick').value") == "jj"; }, 5s))
        << "text still comes from other pages";
    EXPECT_EQ(Eval(n, "document.getElementById('news').checked"), false) << "the opt-in does not spread";
    const auto a2 = Open(server.url("/agree.html"), a);
    EXPECT_TRUE(Pump([&] { return Eval(a2, "document.getElementById('news').checked") == true; }, 5s))
        << "the page where the user ticked it gets it back";

    Remembered::SetTickFromOtherPages(true);
    const auto o = Open(server.url("/other.html"));
    EXPECT_TRUE(Pump([&] { return Eval(o, "document.getElementById('news').checked") == true; }, 5s));
    EXPECT_TRUE(errors.empty()) << Reports();
}
