// The form memory as a person uses it, on a real headless Chromium driven by real input events.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "ChromiumWatchSupport.h"
#include "FieldRules.h"
#include "Remembered.h"
#include "WriteBehind.h"

using namespace std::chrono_literals;
using watchtest::AnyValue;
using watchtest::ChromiumTestAccess;
using watchtest::ChromiumWatchTest;
using watchtest::PageValue;

namespace {

// A field whose page keeps its own copy of the value, as framework-controlled inputs do: a
// write through the element's own property is seen as no change, and leaving the field puts
// the page's copy back.
const char* const kControlledScript = R"(<script>
(function () {
  var el = document.getElementById('ctl');
  var native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
  var tracked = el.value, state = el.value;
  Object.defineProperty(el, 'value', {configurable: true,
    get: function () { return native.get.call(el); },
    set: function (v) { tracked = String(v); native.set.call(el, v); }});
  el.addEventListener('input', function () {
    var now = native.get.call(el);
    if (now !== tracked) { tracked = now; state = now; }
  });
  el.addEventListener('blur', function () { el.value = state; });
})();
</script>)";

const std::string kContestForm = std::string(R"(<!doctype html><html><head><title>Contest</title></head><body>
<form>
<input id=first name=first>
<input id=email type=email name=email>
<input id=news type=checkbox name=news value=yes>
<input id=sizeS type=radio name=size value=S checked><input id=sizeM type=radio name=size value=M>
<select id=state name=state><option value=OH>Ohio</option><option value=NY>New York</option></select>
<select id=plain name=plain><option>alpha</option><option>beta</option><option>gamma</option></select>
<textarea id=why name=why></textarea>
<input id=pw type=password name=pw>
<input id=token type=hidden name=token value=t0>
<input id=ctl name=ctl>
<input id=last name=last>
</form>)") + kControlledScript + "</body></html>";

// The time of day fixed for the life of the object; the monotonic clock keeps running.
struct DayClock {
    explicit DayClock(DateTime::Date now)
    {
        DateTime::SetClockForTests([now] { return now; });
    }
    ~DayClock() { DateTime::SetClockForTests(nullptr); }
    DayClock(const DayClock&) = delete;
    DayClock& operator=(const DayClock&) = delete;
};

}  // namespace

TEST_F(ChromiumWatchTest, ContestFormTypedOnceComesBackInANewWindow)
{
    server.set("/contest.html", kContestForm);
    const std::string url = server.url("/contest.html");
    const auto w1 = Open(url);
    ASSERT_NE(w1, 0);

    Type(w1, "#first", "Jane");
    Type(w1, "#email", "jane@example.org");
    Click(w1, "#news");
    Click(w1, "#sizeM");
    Key(w1, "Tab");  // into the select
    Key(w1, "N");
    Key(w1, "Tab");
    Key(w1, "g");
    Type(w1, "#why", "Because\nI can");
    Type(w1, "#pw", "secret");
    Type(w1, "#ctl", "kept");
    Click(w1, "#last");
    ASSERT_TRUE(StoredEventually(url, "ctl", "kept"));
    Key(w1, "Tab");  // out of the last field, before the new tab hides this one

    EXPECT_EQ(PageValue(data, url, "first"), "Jane");
    EXPECT_EQ(PageValue(data, url, "email"), "jane@example.org") << "an email field is remembered";
    EXPECT_EQ(PageValue(data, url, "news_yes"), "True");
    EXPECT_EQ(PageValue(data, url, "size_M"), "True");
    EXPECT_EQ(PageValue(data, url, "size_S"), "False") << "the group's other button is no longer chosen";
    EXPECT_EQ(PageValue(data, url, "state"), "NY");
    EXPECT_EQ(PageValue(data, url, "state SelectedIndex"), "1");
    EXPECT_EQ(PageValue(data, url, "plain SelectedIndex"), "2");
    EXPECT_EQ(PageValue(data, url, "why"), "Because<VBLF>I can");
    EXPECT_EQ(PageValue(data, url, "pw"), "<missing>") << "passwords are never stored";
    EXPECT_EQ(PageValue(data, url, "token"), "<missing>");
    EXPECT_EQ(AnyValue(data, "email"), "jane@example.org") << "and in the profile's fallback file";
    EXPECT_TRUE(host.has("email = jane@example.org"));
    EXPECT_EQ(MMain::GetTotalVisits(url), 1) << "the clicks counted one visit";

    // The next day, in a new window.
    const DayClock tomorrow(DateTime::Now() + 1.0);
    const std::size_t statusesBefore = host.statuses.size();
    const auto w2 = Open(url, w1);
    ASSERT_NE(w2, 0);
    ASSERT_TRUE(Pump([&] { return Eval(w2, "document.getElementById('ctl').value") == "kept"; }, 8s));
    const auto fields = Eval(w2, "(() => { const v = id => document.getElementById(id); return ["
                                 "v('first').value, v('email').value, v('news').checked, v('sizeM').checked,"
                                 "v('sizeS').checked, v('state').value, v('plain').selectedIndex, v('why').value,"
                                 "v('pw').value, v('token').value]; })()");
    EXPECT_EQ(fields, nlohmann::json::parse(R"(["Jane","jane@example.org",true,true,false,"NY",2,"Because\nI can","","t0"])"));

    for (std::size_t i = statusesBefore; i < host.statuses.size(); ++i)
        EXPECT_EQ(host.statuses[i].find(" = "), std::string::npos)
            << "the fill's writes were captured back: " << host.statuses[i];
    EXPECT_EQ(MMain::GetTotalVisits(url), 1) << "the fill's clicks count no visit";

    // Tabbing through the form leaves the framework-controlled field filled.
    Click(w2, "#pw");
    Key(w2, "Tab");
    Key(w2, "Tab");
    Key(w2, "Tab");
    Heard(w2);
    EXPECT_EQ(EvalText(w2, "document.getElementById('ctl').value"), "kept") << "the page saw the filled value";

    EXPECT_TRUE(errors.empty()) << errors.reports().front().first;
}

TEST_F(ChromiumWatchTest, FallbackFillsAnotherPageAndAnEmptiedField)
{
    server.set("/a.html", "<title>A</title><input id=nick name=nick>");
    server.set("/b.html", "<title>B</title><input id=nick name=nick value=shown>");
    const auto a = Open(server.url("/a.html"));
    Type(a, "#nick", "jj");
    ASSERT_TRUE(StoredEventually(server.url("/a.html"), "nick", "jj"));

    const auto b = Open(server.url("/b.html"));
    EXPECT_TRUE(Pump([&] { return EvalText(b, "document.getElementById('nick').value") == "jj"; }, 5s))
        << "a field of the same name on another page gets the value";

    // Emptied on page b: b stores "", the fallback keeps "jj", and b refills from it.
    Click(b, "#nick");
    ChromiumTestAccess(browser).EvaluateForTests(b, "document.getElementById('nick').select()");
    Key(b, "Backspace");
    Click(b, "body");
    ASSERT_TRUE(StoredEventually(server.url("/b.html"), "nick", ""));
    const auto b2 = Open(server.url("/b.html"), b);
    EXPECT_TRUE(Pump([&] { return EvalText(b2, "document.getElementById('nick').value") == "jj"; }, 5s));
    EXPECT_TRUE(errors.empty());
}

// A frame's fields are kept under the frame's own address, whether it is of the page's site or
// of another (a contest platform's form embedded on a sponsor's page), and come back from there;
// the visits count for the page the user opened.
TEST_F(ChromiumWatchTest, FrameFieldsAreKeptUnderTheFramesOwnAddressOfTheSameOrAnotherSite)
{
    server.set("/inner.html", "<title>Inner</title><input id=nick name=nick>");
    const std::string entry = "<title>Entry</title><form><input id=given name=given><input id=mail type=email name=mail>"
                              "<input id=terms type=checkbox name=terms></form>";
    server.set("/entry.html", entry);
    server.set("/entry2.html", entry);
    const std::string x = server.otherSiteUrl("/entry.html");
    const auto outer = [&](const std::string& frame) {
        return "<title>Outer</title><input id=top name=top><iframe id=f src='/inner.html'></iframe>"
               "<iframe id=x src='" +
               frame + "' style='width:400px;height:200px'></iframe>";
    };
    server.set("/outer.html", outer(x));
    server.set("/sponsor.html", outer(server.otherSiteUrl("/entry2.html")));
    const std::string inner = server.url("/inner.html");
    const std::string page = server.url("/outer.html");
    const auto w = Open(page);
    ASSERT_NE(w, 0);
    ASSERT_TRUE(Pump([&] { return Watches(w, inner) && Watches(w, x); }, 10s)) << "both frames are watched";
    Type(w, "#f >>> #nick", "jj");
    Type(w, "#x >>> #given", "Jo");
    Type(w, "#x >>> #mail", "jo@example.org");
    Click(w, "#x >>> #terms");
    Click(w, "#top");
    ASSERT_TRUE(StoredEventually(inner, "nick", "jj"));
    ASSERT_TRUE(StoredEventually(x, "terms_on", "True"));
    EXPECT_EQ(PageValue(data, x, "given"), "Jo");
    EXPECT_EQ(PageValue(data, x, "mail"), "jo@example.org");
    for (const char* key : {"nick", "given", "mail"})
        EXPECT_EQ(PageValue(data, page, key), "<missing>") << key << " is not kept under the page's address";
    EXPECT_EQ(MMain::GetTotalVisits(page), 1) << "the clicks into the frames counted one visit, for the page";
    EXPECT_EQ(MMain::GetTotalVisits(x), 0);
    EXPECT_EQ(MMain::GetTotalVisits(inner), 0);

    const std::string read = "[document.getElementById('given').value, document.getElementById('mail').value,"
                             " document.getElementById('terms').checked]";
    const auto expected = nlohmann::json::parse(R"(["Jo","jo@example.org",true])");
    const auto w2 = Open(page, w);
    EXPECT_TRUE(Pump([&] { return EvalText(w2, "document.getElementById('f').contentDocument.getElementById('nick')"
                                               ".value") == "jj"; },
                     5s))
        << "the frame of the same site is filled";
    EXPECT_TRUE(Pump([&] { return EvalIn(w2, "#x", read) == expected; }, 5s)) << EvalIn(w2, "#x", read).dump();

    // The same form embedded under another address is filled from the fallback, as it would be
    // in a window of its own.
    const auto w3 = Open(server.url("/sponsor.html"), w2);
    EXPECT_TRUE(Pump([&] { return EvalIn(w3, "#x", read) == expected; }, 5s)) << EvalIn(w3, "#x", read).dump();
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(ChromiumWatchTest, AFrameOfAnotherSiteAddedOnceThePageHasLoadedIsFilledAndThePageStaysWatched)
{
    server.set("/late-entry.html", "<title>Entry</title><input id=given name=given>");
    const std::string x = server.otherSiteUrl("/late-entry.html");
    MMain::SetValue(x, "given", "its own");
    server.set("/host.html", "<title>Host</title><input id=top name=top><script>onload = () => setTimeout(() => {"
                             " const f = document.createElement('iframe'); f.id = 'x'; f.src = '" +
                                 x + "'; document.body.appendChild(f); }, 300);</script>");
    const std::string page = server.url("/host.html");
    const auto w = Open(page);
    ASSERT_NE(w, 0);
    const auto given = [&] {
        try {
            return EvalIn(w, "#x", "document.getElementById('given').value");
        } catch (const std::exception&) {
            return nlohmann::json();  // not there yet
        }
    };
    EXPECT_TRUE(Pump([&] { return given() == "its own"; }, 8s)) << "the frame is filled from its own file";
    Type(w, "#top", "still watched");
    Type(w, "#x >>> #given", " and more");  // after the value filled
    Click(w, "#top");
    EXPECT_TRUE(StoredEventually(page, "top", "still watched")) << PageValue(data, page, "top");
    EXPECT_TRUE(StoredEventually(x, "given", "its own and more")) << PageValue(data, x, "given");
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(ChromiumWatchTest, CaptureStoresTheValueAsThePagesOwnHandlerLeftIt)
{
    server.set("/upper.html", "<title>Upper</title><input id=code name=code><script>"
                              "document.getElementById('code').addEventListener('input', e => "
                              "{ e.target.value = e.target.value.toUpperCase(); });</script>");
    const std::string url = server.url("/upper.html");
    const auto w = Open(url);
    Type(w, "#code", "ab12x");
    EXPECT_TRUE(StoredEventually(url, "code", "AB12X")) << PageValue(data, url, "code");
}

TEST_F(ChromiumWatchTest, PauseStopsCaptureAndFillButNotVisitsOrTheActivePage)
{
    server.set("/p.html", "<title>Paused page</title><input id=nick name=nick>");
    const std::string url = server.url("/p.html");
    MMain::SetValue(url, "nick", "stored");
    host.paused = true;
    const auto w = Open(url);
    EXPECT_EQ(EvalText(w, "document.getElementById('nick').value"), "") << "no fill while paused";
    Type(w, "#nick", "typed");
    Click(w, "body");
    EXPECT_TRUE(Pump([&] { return MMain::GetTotalVisits(url) == 1; }, 5s)) << "visits still count";
    Heard(w);
    EXPECT_EQ(PageValue(data, url, "nick"), "stored") << "no capture while paused";
    EXPECT_EQ(host.activeTitle, "Paused page");
    EXPECT_EQ(host.activeURL, url);
}

TEST_F(ChromiumWatchTest, AutoJumpScrollsTheFirstChangedTextFieldToTheTop)
{
    std::string page = "<title>Long</title>";
    for (int i = 0; i < 6; ++i)
        page += "<div style='height:900px'></div><input id=f" + std::to_string(i) + " name=f" + std::to_string(i) + ">";
    page += "<div style='height:900px'></div>";
    server.set("/long.html", page);
    const std::string url = server.url("/long.html");
    MMain::SetValue(url, "f2", "third");
    MMain::SetValue(url, "f4", "fifth");
    host.autoJump = 1;
    const auto w = Open(url);
    const double top = Eval(w, "document.getElementById('f2').getBoundingClientRect().top").get<double>();
    EXPECT_NEAR(top, 0.0, 2.0) << "the first changed field is at the top of the view";
    EXPECT_EQ(EvalText(w, "document.getElementById('f4').value"), "fifth");
}

TEST_F(ChromiumWatchTest, ClickCountsAVisitOncePerDayAndRedrawsTheShortcut)
{
    server.set("/v.html", "<title>Visit</title><p id=p>text</p>");
    const std::string url = server.url("/v.html");
    const auto w = Open(url);
    Click(w, "#p");
    Click(w, "#p");
    ASSERT_TRUE(Pump([&] { return host.shortcutUpdates.size() == 2; }, 5s));
    EXPECT_EQ(MMain::GetTotalVisits(url), 1) << "two clicks on one day are one visit";
    EXPECT_EQ(host.shortcutUpdates.back().second, url);
    EXPECT_GE(host.shortcutUpdates.back().first, 1);
}

TEST_F(ChromiumWatchTest, AProfileSwitchLeavesOpenPagesWithTheirPerson)
{
    server.set("/s.html", "<title>Switch</title><input id=nick name=nick>");
    const std::string url = server.url("/s.html");
    MMain::SetValue(url, "nick", "first");
    data.setProfile(1);
    MMain::SetValue(url, "nick", "second");
    data.setProfile(0);
    const auto w = Open(url);
    ASSERT_EQ(EvalText(w, "document.getElementById('nick').value"), "first");
    const int loads = server.requestCount("/s.html");

    // The bar shows the second profile: the page is not reloaded, and what is typed into it
    // stays the first person's, as does its fill when the user reloads it.
    data.setProfile(1);
    watch.ShowActivePageAgain();
    Heard(w);
    EXPECT_EQ(server.requestCount("/s.html"), loads);
    Click(w, "#nick");
    Insert(w, "!");
    Click(w, "body");
    Heard(w);
    data.setProfile(0);
    EXPECT_EQ(PageValue(data, url, "nick"), "first!");
    data.setProfile(1);
    EXPECT_EQ(PageValue(data, url, "nick"), "second");
    EvalText(w, "location.reload(), 'reloading'");
    EXPECT_TRUE(Pump(testsupport::Answering([&] {
                         return server.requestCount("/s.html") > loads && EvalText(w, "document.readyState") == "complete" &&
                                EvalText(w, "document.getElementById('nick').value") == "first!";
                     }),
                     8s));
    EXPECT_TRUE(errors.empty());
}

TEST_F(ChromiumWatchTest, ActivePageFollowsFocusBetweenWindowsAndIntoAFrame)
{
    // Two sites, so that the first page's cookie is not the second's.
    server.set("/inner.html", "<title>Inner</title><input id=b name=b>");
    server.set("/two.html", "<title>Two</title><input id=a name=a><iframe id=f src='/inner.html'></iframe>");
    server.setPage("/one.html", {.body = "<title>One</title><input id=a name=a>", .headers = {{"Set-Cookie", "sid=SECRET"}}});
    const auto one = Open(server.url("/one.html"));
    const auto two = Open(server.otherSiteUrl("/two.html"), one);

    Click(one, "#a");
    ASSERT_TRUE(Pump([&] { return host.activeTitle == "One"; }, 5s));
    EXPECT_EQ(host.activeURL, server.url("/one.html"));
    EXPECT_TRUE(host.cookieVisible);
    EXPECT_EQ(host.cookieTooltip, "This page uses cookies: sid") << "names only, never the value";

    Click(two, "#a");
    ASSERT_TRUE(Pump([&] { return host.activeTitle == "Two"; }, 5s));
    EXPECT_FALSE(host.cookieVisible);

    Click(two, "#f");
    EXPECT_TRUE(Pump([&] { return host.activeTitle == "Inner"; }, 5s)) << "focus in the frame shows the frame";
    EXPECT_EQ(host.activeURL, server.otherSiteUrl("/inner.html"));
}

TEST_F(ChromiumWatchTest, ActivePageFollowsTheTabInFrontWithoutAClickIntoAField)
{
    server.setPage("/start.html", {.body = "<title>Start</title><p style='height:300px'>text</p>"
                                           "<a id=next href='/linked.html'>next</a>",
                                   .headers = {{"Set-Cookie", "sid=1"}}});
    server.set("/linked.html", "<title>Linked</title><p>nothing to type</p>");
    server.set("/typed.html", "<title>Typed</title><p>an address typed</p>");
    server.set("/tab.html", "<title>New tab</title><p>another contest</p>");
    const auto w = Open(server.url("/start.html"));
    ASSERT_TRUE(Pump([&] { return host.activeTitle == "Start"; }, 5s)) << "the page opened in front shows";

    // A link followed: the page that loads in front shows, no field clicked.
    Click(w, "#next");
    ASSERT_TRUE(Pump([&] { return host.activeTitle == "Linked"; }, 5s)) << host.activeTitle;
    EXPECT_EQ(host.activeURL, server.url("/linked.html"));
    // An address typed into the address bar: the same load, without a click in the page.
    ChromiumTestAccess(browser).CallForTests(w, "Page.navigate", nlohmann::json{{"url", server.url("/typed.html")}}.dump());
    ASSERT_TRUE(Pump([&] { return host.activeTitle == "Typed"; }, 5s)) << host.activeTitle;

    // A new tab in front shows its page; a click on the background of the first one, once it
    // is in front again, shows that one.
    const auto tab = Open(server.url("/tab.html"), w);
    ASSERT_TRUE(Pump([&] { return host.activeTitle == "New tab"; }, 5s)) << host.activeTitle;
    host.activeTitle.clear();
    Click(w, "p");
    EXPECT_TRUE(Pump([&] { return host.activeTitle == "Typed"; }, 5s)) << host.activeTitle;

    // A load behind the tab in front leaves the box alone.
    ChromiumTestAccess(browser).CallForTests(tab, "Page.bringToFront");
    ASSERT_TRUE(Pump([&] { return host.activeTitle == "New tab"; }, 5s)) << host.activeTitle;
    ChromiumTestAccess(browser).CallForTests(w, "Page.navigate", nlohmann::json{{"url", server.url("/linked.html")}}.dump());
    ASSERT_TRUE(Pump([&] { return WindowOf(server.url("/linked.html")) == w; }));
    ASSERT_TRUE(Pump(testsupport::Answering([&] { return EvalText(w, "document.readyState") == "complete"; })));
    Heard(w);
    EXPECT_EQ(host.activeTitle, "New tab") << "the page loaded behind";
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(ChromiumWatchTest, TheLastWindowClosedEmptiesTheActivePage)
{
    server.setPage("/cookie.html", {.body = "<title>Cookie page</title><input id=a name=a>",
                                    .headers = {{"Set-Cookie", "sid=1"}}});
    const auto w = Open(server.url("/cookie.html"));
    Click(w, "#a");
    ASSERT_TRUE(Pump([&] { return host.activeTitle == "Cookie page" && host.cookieVisible; }, 5s));
    // Every window the browser has, its own start-up page's too, closed as the user closes them.
    for (const auto& window : browser.CreateShellWindows()->windows())
        if (const auto hwnd = window->HWND())
            ChromiumTestAccess(browser).CloseWindowForTests(hwnd);
    EXPECT_TRUE(Pump([&] { return host.activeTitle.empty() && host.activeURL.empty(); }, 8s))
        << "still shows " << host.activeTitle;
    EXPECT_FALSE(host.cookieVisible);
    EXPECT_TRUE(errors.empty()) << Reports();
}

// --- Hostile pages ---------------------------------------------------------------------

TEST_F(ChromiumWatchTest, HostileNamesAndAddressesRoundTripAndChangeNothingElse)
{
    server.set("/hostile.html", "<title>Hostile</title>"
                                "<input id=a name='a=b'><input id=b name='[s]'><input id=c name='x;y'>"
                                "<input id=d name='two\nlines'><input id=e name=']='>");
    const std::string url = server.url("/hostile.html?q=[x];y%0Az=1");
    const std::string other = server.url("/other.html");
    MMain::SetValue(other, "keep", "1");
    MMain::SetValue(url, "keep", "2");
    ASSERT_TRUE(MMain::FlushValues());
    const std::string otherFile = testsupport::ReadFile(data.file(MMain::URL2INIFile(other)));

    const auto w = Open(url);
    ASSERT_NE(w, 0);
    for (const char* id : {"a", "b", "c", "d", "e"})
        Type(w, std::string("#") + id, std::string("v-") + id);
    Click(w, "body");
    ASSERT_TRUE(StoredEventually("http://127.0.0.1:" + url.substr(url.find(':', 7) + 1, url.find('/', 7) - url.find(':', 7) - 1) +
                                     "/hostile.html?q=[x];y%0Az=1",
                                 "two\nlines", "v-d"))
        << "stored under the unencoded address, its line break kept escaped";

    const auto w2 = Open(url, w);
    const auto values = Eval(w2, "['a','b','c','d','e'].map(id => document.getElementById(id).value)");
    EXPECT_EQ(values, nlohmann::json::parse(R"(["v-a","v-b","v-c","v-d","v-e"])"));
    ASSERT_TRUE(MMain::FlushValues());
    EXPECT_EQ(testsupport::ReadFile(data.file(MMain::URL2INIFile(other))), otherFile) << "another page's file is untouched";
    EXPECT_EQ(MMain::GetValue(url, "keep", "?"), "2");
    EXPECT_EQ(AnyValue(data, "keep"), "2");
    EXPECT_TRUE(errors.empty()) << errors.reports().front().first;
}

TEST_F(ChromiumWatchTest, LargeFormIsFilledWhileEventsKeepRunning)
{
    server.set("/big.html", "<title>Big</title><form id=f></form><script>"
                            "const f = document.getElementById('f'); let h = '';"
                            "for (let i = 0; i < 10000; ++i) h += '<input name=f' + i + '>'; f.innerHTML = h;</script>");
    const std::string url = server.url("/big.html");
    MMain::SetValue(url, "f9999", "last");
    browser.OpenAddress(url);
    ASSERT_TRUE(Pump([&] { return host.has("retrieving f9999"); }, 50s)) << "the fill reaches the last field";
    const auto w = WindowOf(url);
    EXPECT_EQ(EvalText(w, "document.getElementsByName('f9999')[0].value"), "last");
    EXPECT_GE(host.doEvents, 10000) << "events were processed after every field";
    EXPECT_TRUE(errors.empty()) << errors.reports().front().first;
}

TEST_F(ChromiumWatchTest, OneMegabyteTextAreaIsStoredCutWithoutHanging)
{
    server.set("/essay.html", "<title>Essay</title><textarea id=t name=essay></textarea>");
    const std::string url = server.url("/essay.html");
    const auto w = Open(url);
    // The page lays out 200,000 lines for seconds: the user types once it answers again. The
    // value reads back at once, while input waits for the layout: the mouse moves over the page
    // until the page takes it.
    ChromiumTestAccess(browser).EvaluateForTests(w, "document.getElementById('t').value = 'line\\n'.repeat(200000), 0");
    ASSERT_TRUE(Pump(testsupport::Answering([&] {
                         ChromiumTestAccess(browser).CallForTests(w, "Input.dispatchMouseEvent",
                                                                  R"({"type": "mouseMoved", "x": 1, "y": 1})");
                         return EvalText(w, "document.getElementById('t').value.length") == "1000000";
                     }),
                     60s));
    Click(w, "#t");
    Insert(w, "x");
    Click(w, "body");
    ASSERT_TRUE(Pump([&] { return !MMain::GetValue(url, "essay", "").empty(); }, 20s));
    const std::string stored = MMain::GetValue(url, "essay", "");
    EXPECT_LE(stored.size(), 255u) << "values come back cut as stored";
    EXPECT_EQ(stored.substr(0, 5), "line\n");
    EXPECT_TRUE(errors.empty()) << errors.reports().front().first;
}

namespace {

std::string RememberedForm(const std::string& url, int fields, const std::string& extra = {})
{
    std::string page = "<title>Form</title>";
    for (int i = 0; i < fields; ++i) {
        page += "<input id=f" + std::to_string(i) + " name=f" + std::to_string(i) + ">";
        MMain::SetValue(url, "f" + std::to_string(i), "v" + std::to_string(i));
    }
    return page + extra;
}

}  // namespace

TEST_F(ChromiumWatchTest, PageNavigatingAwayMidFillIsReportedOnceAndTheNextPageFills)
{
    const std::string url = server.url("/leaving.html");
    const std::string next = server.url("/next.html");
    server.set("/leaving.html", RememberedForm(url, 400, "<script>addEventListener('load', () => "
                                                         "setTimeout(() => { location.href = '/next.html'; }, 150));</script>"));
    server.set("/next.html", "<title>Next</title><input id=n name=n>");
    MMain::SetValue(next, "n", "arrived");
    browser.OpenAddress(url);
    std::int32_t w = 0;
    ASSERT_TRUE(Pump([&] { return (w = WindowOf(next)) != 0; }, 20s)) << "the page navigated to is hooked";
    Heard(w);
    EXPECT_LE(errors.count(), 1u) << "at most the interrupted fill reports" << Reports();

    // Whether or not its first announcement came through, the user's refill fills the page.
    const auto filled = [&] { return EvalText(w, "document.getElementById('n').value") == "arrived"; };
    if (!filled()) {
        Click(w, "body");
        ChromiumTestAccess(browser).ClickForTests(w, "body", 2);
        Settle(300ms);  // a person's pause between two double-clicks
        ChromiumTestAccess(browser).ClickForTests(w, "body", 2);
    }
    EXPECT_TRUE(Pump(filled, 5s)) << "the program goes on" << Reports();
}

// A page that stops answering is reported once the program's own time-out has passed.
struct StoppedPageTest : ChromiumWatchTest {
    StoppedPageTest() : ChromiumWatchTest(platform::chromium::kCallTimeout) {}
};

TEST_F(StoppedPageTest, AlertOrEndlessLoopDuringTheFillIsReportedOnceAndTheProgramGoesOn)
{
    for (const std::string script : {"alert('stop')", "while (true) {}"}) {
        errors.clear();
        const std::string path = script[0] == 'a' ? "/alert.html" : "/loop.html";
        const std::string url = server.url(path);
        std::string page = RememberedForm(url, 10);
        page += "<script>document.getElementById('f3').addEventListener('input', () => { " + script + " });</script>";
        server.set(path, page);
        browser.OpenAddress(url);
        ASSERT_TRUE(Pump([&] { return errors.count() >= 1; }, 20s)) << script << ": the fill reports";
        Heard();
        EXPECT_EQ(errors.count(), 1u) << script << ": reported once";
        EXPECT_TRUE(errors.reported("IEHolder_NewDoc")) << errors.reports().front().first;
        if (script[0] == 'a')
            ChromiumTestAccess(browser).CallForTests(WindowOf(url), "Page.handleJavaScriptDialog", R"({"accept": true})");
    }
    errors.clear();
    server.set("/after.html", "<title>After</title><input id=n name=n>");
    MMain::SetValue(server.url("/after.html"), "n", "fine");
    const auto w = Open(server.url("/after.html"));
    EXPECT_EQ(EvalText(w, "document.getElementById('n').value"), "fine") << "the program goes on";
}

TEST_F(ChromiumWatchTest, TabClosedWhileItsFillIsBusy)
{
    const std::string url = server.url("/closing.html");
    server.set("/closing.html", RememberedForm(url, 300));
    std::int32_t hwnd = 0;
    host.onDoEvents = [&](int n) {
        if (n == 20 && (hwnd = WindowOf(url)) != 0)
            ChromiumTestAccess(browser).CallForTests(hwnd, "Page.close");
    };
    browser.OpenAddress(url);
    ASSERT_TRUE(Pump([&] { return hwnd != 0 && WindowOf(url) == 0; }, 20s)) << "the tab closed during its fill";
    host.onDoEvents = nullptr;
    Heard();
    EXPECT_TRUE(errors.empty()) << "a window that went away is not reported" << Reports();

    errors.clear();
    server.set("/after.html", "<title>After</title><input id=n name=n>");
    MMain::SetValue(server.url("/after.html"), "n", "fine");
    const auto w = Open(server.url("/after.html"));
    EXPECT_EQ(EvalText(w, "document.getElementById('n').value"), "fine");
    EXPECT_TRUE(errors.empty());
}

// Widgets (ads, chat, consent) add a frame and remove it as soon as it has loaded, again and
// again: the program never waits for such a frame's document, so what the user types in the
// page meanwhile is captured as it is typed, and nothing is reported.
TEST_F(ChromiumWatchTest, FramesRemovedRightAfterTheyLoadNeverHoldUpTheUsersTyping)
{
    server.set("/widget.html", "<title>Widget</title><input name=w>");
    // Widgets of the page's own site, and of another site (in processes of their own).
    for (const std::string& widget : {server.url("/widget.html"), server.otherSiteUrl("/widget.html")}) {
        SCOPED_TRACE(widget);
        const std::string path = widget == server.url("/widget.html") ? "/widgets.html" : "/other-widgets.html";
        server.set(path, "<title>Widgets</title><input id=nick name=nick><script>const widget = " +
                             nlohmann::json(widget).dump() +
                             "; let removed = 0; const churn = () => { if (document.body.dataset.stop) return;"
                             "  const f = document.createElement('iframe'); f.src = widget + '?' + removed;"
                             "  f.onload = () => { f.remove(); document.body.dataset.removed = ++removed; setTimeout(churn, 30); };"
                             "  document.body.appendChild(f); };"
                             "addEventListener('load', churn);</script>");
        const std::string url = server.url(path);
        browser.OpenAddress(url);
        std::int32_t w = 0;
        ASSERT_TRUE(Pump([&] { return (w = WindowOf(url)) != 0; })) << "the page is hooked";
        ASSERT_TRUE(Pump([&] { return Eval(w, "Number(document.body.dataset.removed || 0)").get<int>() >= 3; }))
            << "the page churns its frames";
        for (int round = 0; round < 3; ++round) {
            const std::string text = "typed" + std::to_string(round);
            const auto typed = std::chrono::steady_clock::now();
            ChromiumTestAccess(browser).ClickForTests(w, "#nick");
            ChromiumTestAccess(browser).EvaluateForTests(w, "document.getElementById('nick').select()");
            ChromiumTestAccess(browser).InsertTextForTests(w, text);
            ChromiumTestAccess(browser).PressKeyForTests(w, "Tab");  // leaves the field (a click might meet a frame)
            ASSERT_TRUE(Pump([&] { return PageValue(data, url, "nick") == text; }, ms(8000)))
                << "round " << round << ": " << EvalText(w, "document.getElementById('nick').value") << Reports();
            EXPECT_LT(std::chrono::steady_clock::now() - typed, ms(2500))
                << "round " << round << ": the capture waited for a frame that had gone";
        }
        Eval(w, "document.body.dataset.stop = 'yes'");
        EXPECT_EQ(EvalText(w, "String(document.getElementById('nick').value)"), "typed2");
        Heard(w);
    }
    EXPECT_TRUE(errors.empty()) << Reports();
}

// Ten tabs closed by the user right after they loaded, each while its first fill runs: no box.
TEST_F(ChromiumWatchTest, TabsClosedRightAfterLoadingShowNoBox)
{
    std::vector<std::string> urls;
    for (int i = 0; i < 10; ++i) {
        const std::string path = "/closed" + std::to_string(i) + ".html";
        urls.push_back(server.url(path));
        server.set(path, RememberedForm(urls.back(), 200));
    }
    std::set<std::string> closed;
    host.onDoEvents = [&](int) {
        for (const auto& url : urls)
            if (!closed.count(url))
                if (const auto hwnd = WindowOf(url)) {
                    closed.insert(url);
                    ChromiumTestAccess(browser).CallForTests(hwnd, "Page.close");
                }
    };
    for (const auto& url : urls) {
        browser.OpenAddress(url);
        ASSERT_TRUE(Pump([&] { return closed.count(url) == 1; }, 20s)) << url << " closed during its fill";
    }
    ASSERT_TRUE(Pump([&] { return WindowOf(urls.back()) == 0; }, 10s));
    host.onDoEvents = nullptr;
    Heard();
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(ChromiumWatchTest, TwoDoubleClicksRefillThePageAndSelectNoWord)
{
    server.set("/dbl.html", "<title>Double</title><p id=p>some words here</p><input id=n name=n>");
    const std::string url = server.url("/dbl.html");
    MMain::SetValue(url, "n", "stored");
    const auto w = Open(url);
    ASSERT_EQ(EvalText(w, "document.getElementById('n').value"), "stored");
    ChromiumTestAccess(browser).EvaluateForTests(w, "document.getElementById('n').value = 'changed by the page'");

    ChromiumTestAccess(browser).ClickForTests(w, "#p", 2);
    Heard(w);
    EXPECT_EQ(EvalText(w, "String(window.getSelection())"), "") << "a double-click selects no word";
    EXPECT_EQ(EvalText(w, "document.getElementById('n').value"), "changed by the page") << "one double-click alone";
    ChromiumTestAccess(browser).ClickForTests(w, "#p", 2);
    EXPECT_TRUE(Pump([&] { return EvalText(w, "document.getElementById('n').value") == "stored"; }, 5s))
        << "the second double-click within two seconds fills the page again";
}

// Fields without a name are kept under their id, label, placeholder, title or the text before
// them (a table row's cell, a container's text, also in a form the page's script extends), where
// no other such field of the form shows the same.
TEST_F(ChromiumWatchTest, FieldsWithoutNamesAndNamesUsedTwiceComeBackAndCardDataIsNeverStored)
{
    const std::string form =
        "<title>Nameless</title>"
        "<form><input id=given>"
        "<label>Family <b>name</b> <input class=f data-k=family></label>"
        "<input class=f data-k=town aria-label='Town'>"
        "<span id=zipl>Postal code</span><input class=f data-k=zip aria-labelledby=zipl>"
        "<input class=f data-k=phone placeholder='Phone number'>"
        "<label for=pick>Colour</label><select id=pick><option>red</option><option>blue</option></select>"
        "<input name=email id=login>"
        // known only by a title or the text before them (the twins share theirs: not kept)
        "<input data-k=nick title='Your nickname'><table><tr><td>Favourite colour:</td><td><input data-k=colour>"
        "</td></tr><tr><td>Team <b>name</b></td><td><input data-k=team></td></tr></table>"
        "<div>City <span><input data-k=city></span></div><div>Note <input data-k=twinA></div>"
        "<div>Note <input data-k=twinB></div></form>"
        "<form><input name=email id=news>"
        "<input name=ccNumber id=cc><input name=txtCcCvc id=cvc><input id=kn placeholder=Kartennummer>"
        "<input name=notes id=notes><input id=last></form><script>document.querySelector('form')"
        ".insertAdjacentHTML('beforeend', '<p>Built by script <input data-k=built></p>');</script>";
    server.set("/nameless.html", form);
    server.set("/elsewhere.html", form);
    const std::string url = server.url("/nameless.html");
    const auto w = Open(url);
    ASSERT_NE(w, 0);
    Type(w, "#given", "Ann");
    Type(w, "[data-k=family]", "Lee");
    Type(w, "[data-k=town]", "Rome");
    Type(w, "[data-k=zip]", "00100");
    Type(w, "[data-k=phone]", "555 0100");
    Key(w, "Tab");  // into the select
    Key(w, "b");
    Type(w, "#login", "ann@login.example");
    for (const char* k : {"nick", "colour", "team", "city", "twinA", "twinB", "built"})
        Type(w, std::string("[data-k=") + k + "]", std::string("my ") + k);
    Type(w, "#news", "ann@news.example");
    Type(w, "#cc", "4111 1111 1111 1111");
    Type(w, "#cvc", "123");
    Type(w, "#kn", "4012888888881881");
    Type(w, "#notes", "4012-8888-8888-1881");
    Type(w, "#last", "done");
    Click(w, "body");
    ASSERT_TRUE(StoredEventually(url, "last", "done"));
    const std::string label(watch::kLabelKeyMarker);
    EXPECT_EQ(PageValue(data, url, "given"), "Ann");
    EXPECT_EQ(PageValue(data, url, label + "Family name"), "Lee");
    EXPECT_EQ(PageValue(data, url, label + "Town"), "Rome");
    EXPECT_EQ(PageValue(data, url, label + "Postal code"), "00100");
    EXPECT_EQ(PageValue(data, url, label + "Phone number"), "555 0100");
    EXPECT_EQ(PageValue(data, url, "pick"), "blue");
    EXPECT_EQ(PageValue(data, url, "email"), "ann@login.example");
    EXPECT_EQ(PageValue(data, url, "email (2)"), "ann@news.example");
    EXPECT_EQ(PageValue(data, url, label + "Your nickname"), "my nick");
    EXPECT_EQ(PageValue(data, url, label + "Favourite colour"), "my colour");
    EXPECT_EQ(PageValue(data, url, label + "Team name"), "my team");
    EXPECT_EQ(PageValue(data, url, label + "City"), "my city");
    EXPECT_EQ(PageValue(data, url, label + "Built by script"), "my built");
    const std::string files = testsupport::ReadFile(data.file(MMain::URL2INIFile(url))) + testsupport::ReadFile(data.file("zAny.ini"));
    // The stored keys and values, without the section names (the server's port may hold "4111").
    std::string stored;
    for (std::size_t at = 0; at < files.size();) {
        const auto end = std::min(files.find('\n', at), files.size());
        if (files[at] != '[')
            stored += files.substr(at, end - at) + "\n";
        at = end + 1;
    }
    for (const char* secret : {"4111", "123", "4012", "twin"})
        EXPECT_EQ(stored.find(secret), std::string::npos) << secret << " was stored:\n"
                                                          << files;

    const auto w2 = Open(url, w);
    ASSERT_TRUE(Pump([&] { return EvalText(w2, "document.getElementById('last').value") == "done"; }, 8s));
    const std::string values = "['given','family','town','zip','phone','nick','colour','team','city','twinA','built']"
                               ".map(k => (document.getElementById(k) ||"
                               " document.querySelector('[data-k=' + k + ']')).value).concat([document.getElementById("
                               "'pick').value, document.getElementById('login').value, document.getElementById('news').value])";
    EXPECT_EQ(Eval(w2, values), nlohmann::json::parse(
                                    R"(["Ann","Lee","Rome","00100","555 0100","my nick","my colour","my team","my city","","my built","blue","ann@login.example","ann@news.example"])"));
    EXPECT_EQ(EvalText(w2, "document.getElementById('cc').value"), "");

    // Another address: the fallback, by the plain keys.
    const auto w3 = Open(server.url("/elsewhere.html"), w2);
    ASSERT_TRUE(Pump([&] { return EvalText(w3, "document.getElementById('last').value") == "done"; }, 8s));
    EXPECT_EQ(Eval(w3, values), nlohmann::json::parse(
                                    R"(["Ann","Lee","Rome","00100","555 0100","my nick","my colour","my team","my city","","my built","blue","ann@news.example","ann@news.example"])"));
    EXPECT_TRUE(errors.empty()) << Reports();
}

namespace {

// One small form, as pages present it: the user's fields and how the test reaches them.
struct Presentation {
    const char* name;
    std::string page;
    std::string path;            // put before each field's selector (shadow hosts)
    const char* next;            // the button that shows the form's second half, or nullptr
    bool inFrame = false;        // the page is embedded from another site by a page of its own
    const char* shown = "true";  // holds in the page once the person sees the form
};

const char* const kSmallForm =
    "<input name=first><input type=email name=mail>"
    "<div class=two><input type=checkbox name=news value=yes>"
    "<input type=radio name=size value=S id=sizeS><input type=radio name=size value=M id=sizeM>"
    "<select name=state><option value=OH>Ohio</option><option value=NY>New York</option></select>"
    "<textarea name=why></textarea></div>";

std::vector<Presentation> Presentations()
{
    const std::string form = std::string("<form>") + kSmallForm + "</form>";
    const std::string shadow = "<x-outer></x-outer><script>"
                               "const outer = document.querySelector('x-outer').attachShadow({mode: 'open'});"
                               "outer.innerHTML = '<p>Enter</p><x-inner></x-inner>';"
                               "outer.querySelector('x-inner').attachShadow({mode: 'open'}).innerHTML = " +
                               nlohmann::json(form).dump() + ";</script>";
    const std::string steps = std::string("<form>") + kSmallForm + "</form><button id=next type=button>Next</button>"
                                                                   "<style>.two { display: none } .shown .two { display: block }</style><script>"
                                                                   "document.getElementById('next').onclick = () => document.body.classList.add('shown');"
                                                                   "</script>";
    const std::string later = "<div id=slot></div><script>addEventListener('load', () => setTimeout(() => {"
                              " document.getElementById('slot').innerHTML = " +
                              nlohmann::json(form).dump() +
                              "; }, 500));</script>";
    return {{"in the HTML", "<title>Form</title>" + form, "", nullptr},
            {"in steps", "<title>Form</title>" + steps, "", "#next"},
            {"inserted by the page's script 500 ms after load", "<title>Form</title>" + later, "", nullptr, false,
             "document.querySelector('#slot [name=first]') !== null"},
            {"in nested open shadow roots", "<title>Form</title>" + shadow, "x-outer >>> x-inner >>> ", nullptr},
            {"inside an iframe from another site", "<title>Form</title>" + form, "", nullptr, true}};
}

}  // namespace

// A name that other fields use too: in other letter cases (beyond ASCII too), as the id of a
// field without a name, inside a shadow root that comes first, on a field the keys leave out
// and on a text area before it in the page (text areas count after every input). Each typed
// field is kept under its own numbered key, and the fill finds each value's field again.
TEST_F(ChromiumWatchTest, AKeyUsedByOtherFieldsIsNumberedAsTheFillNumbersIt)
{
    server.set("/namesakes.html",
               "<title>Namesakes</title><div id=host></div><script>document.getElementById('host')"
               ".attachShadow({mode: 'open'}).innerHTML = '<input name=EMAIL>';</script>"
               "<textarea name=email id=notes></textarea><input name=Email id=a><input id=email>"
               "<input name=other id=Email><input type=hidden name=email><input name=email id=typed>"
               "<input name=\u03c3ms id=e1><input name=\u03c2ms id=e2>");
    const std::string url = server.url("/namesakes.html");
    const auto w = Open(url);
    ASSERT_NE(w, 0);
    Type(w, "#typed", "typed");
    Type(w, "#notes", "notes");
    Type(w, "#email", "by id");
    Type(w, "#host >>> input", "shadow");
    Type(w, "#e2", "second");
    ASSERT_TRUE(StoredEventually(url, "\u03c2ms (2)", "second")) << "final and medial sigma are one letter";
    EXPECT_EQ(PageValue(data, url, "email (4)"), "typed");
    EXPECT_EQ(PageValue(data, url, "email (5)"), "notes");
    EXPECT_EQ(PageValue(data, url, "email (3)"), "by id");
    EXPECT_EQ(PageValue(data, url, "email"), "shadow");
    EXPECT_EQ(PageValue(data, url, "other"), "<missing>");

    const auto w2 = Open(url, w);
    ASSERT_TRUE(Pump([&] { return EvalText(w2, "document.getElementById('e2').value") == "second"; }, 8s));
    EXPECT_EQ(Eval(w2, "['typed', 'notes', 'email', 'a', 'e1'].map(i => document.getElementById(i).value)"
                       ".concat([document.getElementById('host').shadowRoot.querySelector('input').value])"),
              nlohmann::json::parse(R"(["typed", "notes", "by id", "shadow", "second", "shadow"])"))
        << "each numbered value in its field; the fields typed into nowhere get the fallback's";
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(ChromiumWatchTest, EachPresentationOfAFormIsTypedOnceAndComesBackAndFillsAnotherPage)
{
    for (const Presentation& how : Presentations()) {
        SCOPED_TRACE(how.name);
        // A fallback file of its own, which no other presentation has filled (the pages are the
        // first person's, whatever profile the bar shows).
        ASSERT_TRUE(MMain::FlushValues());
        WriteBehind::Reset();
        std::filesystem::remove(data.file(MMain::GetProfilePrefix(0) + "Any.ini"));
        const std::string slug = std::string("/") + std::to_string(reinterpret_cast<std::uintptr_t>(&how) % 9973);
        // The address the form's fields are kept under: the page's, or the frame's.
        const auto formAt = [&](const std::string& page) {
            if (!how.inFrame) {
                server.set(page, how.page);
                return server.url(page);
            }
            server.set(page, "<title>Sponsor</title><p>Enter below</p><iframe id=embed src='" +
                                 server.otherSiteUrl(page + "-form") + "' style='width:600px;height:300px'></iframe>");
            server.set(page + "-form", how.page);
            return server.otherSiteUrl(page + "-form");
        };
        const std::string url = formAt(slug + "-a.html");
        const std::string other = formAt(slug + "-b.html");
        const std::string frame = how.inFrame ? "#embed >>> " : "";
        const auto field = [&](const std::string& selector) { return frame + how.path + selector; };
        const auto w = Open(server.url(slug + "-a.html"));
        ASSERT_NE(w, 0);
        ASSERT_TRUE(Pump([&] { return Eval(w, how.shown) == true; })) << "the form is shown";
        Type(w, field("[name=first]"), "Jane");
        Type(w, field("[name=mail]"), "jane@example.org");
        if (how.next)
            Click(w, how.next);
        Click(w, field("[name=news]"));
        Click(w, field("#sizeM"));
        Key(w, "Tab");  // into the select
        Key(w, "N");
        Type(w, field("[name=why]"), "Because");
        Click(w, "body");
        ASSERT_TRUE(StoredEventually(url, "why", "Because"));

        const std::string read = "(() => { const q = s => { let e = document; for (const p of (" +
                                 nlohmann::json(how.path).dump() +
                                 " + s).split(' >>> ')) e = e && (e.shadowRoot || e).querySelector(p); return e; };"
                                 " if (!q('[name=why]')) return null;"
                                 " return [q('[name=first]').value, q('[name=mail]').value, q('[name=news]').checked,"
                                 " q('#sizeS').checked, q('#sizeM').checked, q('[name=state]').value, q('[name=why]').value];"
                                 " })()";
        const auto expected = nlohmann::json::parse(R"(["Jane","jane@example.org",true,false,true,"NY","Because"])");
        for (const std::string& address : {url, other}) {
            const auto again = Open(server.url(slug + (address == url ? "-a.html" : "-b.html")), w);
            ASSERT_NE(again, 0);
            // A hidden step gets the fallback once it is shown.
            if (how.next)
                Click(again, how.next);
            const auto values = [&] { return how.inFrame ? EvalIn(again, "#embed", read) : Eval(again, read); };
            EXPECT_TRUE(Pump([&] { return values() == expected; }, 8s)) << address << ": " << values().dump();
        }
    }
    EXPECT_TRUE(errors.empty()) << Reports();
}

// A single-page app moves through its steps with pushState, and on to a last one by a hash
// route: each step's fields are kept under the step's own address and come back from it, not
// from the fallback's last value.
TEST_F(ChromiumWatchTest, SinglePageAppStepsAreKeptAndFilledUnderTheirOwnAddresses)
{
    server.set("/spa/start", "<title>App</title><div id=app></div><script>"
                             "const app = document.getElementById('app');"
                             "const show = (n) => {"
                             "  app.innerHTML = '<label>Answer <input id=answer></label><button id=next type=button>Next</button>';"
                             "  app.querySelector('#next').onclick = () => {"
                             "    if (n === 3) location.hash = '/step4'; else history.pushState({}, '', '/spa/step' + (n + 1));"
                             "    show(n + 1);"
                             "  };"
                             "};"
                             "show(1);</script>");
    const std::string url = server.url("/spa/start");
    const auto w = Open(url);
    ASSERT_NE(w, 0);
    // Each new step's field comes filled from the fallback with the step before's answer: the
    // user clears it and types anew.
    const auto answerOver = [&](const std::string& text) {
        Click(w, "#answer");
        for (int i = 0; i < 5; ++i)
            Key(w, "Backspace");
        Insert(w, text);
    };
    Type(w, "#answer", "one");
    Click(w, "#next");
    EXPECT_TRUE(Pump([&] { return EvalText(w, "document.getElementById('answer').value") == "one"; }, 8s));
    answerOver("two");
    Click(w, "#next");
    answerOver("three");
    Click(w, "#next");
    answerOver("four");
    Click(w, "body");
    EXPECT_TRUE(StoredEventually(url, "answer", "one"));
    EXPECT_TRUE(StoredEventually(server.url("/spa/step2"), "answer", "two"));
    EXPECT_TRUE(StoredEventually(server.url("/spa/step3"), "answer", "three"));
    EXPECT_TRUE(StoredEventually(server.url("/spa/step3#/step4"), "answer", "four"));

    const auto again = Open(url, w);
    ASSERT_NE(again, 0);
    const auto answer = [&] { return EvalText(again, "document.getElementById('answer').value"); };
    EXPECT_TRUE(Pump([&] { return answer() == "one"; }, 8s)) << answer();
    Click(again, "#next");
    EXPECT_TRUE(Pump([&] { return answer() == "two"; }, 8s)) << answer();
    Click(again, "#next");
    EXPECT_TRUE(Pump([&] { return answer() == "three"; }, 8s)) << answer();
    Click(again, "#next");
    EXPECT_TRUE(Pump([&] { return answer() == "four"; }, 8s)) << answer();
    EXPECT_TRUE(errors.empty()) << Reports();
}

// A page that adds 1,000 fields in one task has each of them filled from what is remembered,
// the others keeping their value; the user's typing meanwhile lands.
TEST_F(ChromiumWatchTest, AThousandFieldsAddedInOneTaskAreFilled)
{
    server.set("/many.html", "<title>Many</title><input id=mine name=mine><div id=box></div><script>"
                             "addEventListener('load', () => setTimeout(() => { const b = document.getElementById('box');"
                             " for (let i = 0; i < 1000; ++i) { const e = document.createElement('input'); e.name = 'f' + i;"
                             " e.value = 'page ' + i; b.append(e); } }, 300));</script>");
    const std::string url = server.url("/many.html");
    for (const int i : {0, 500, 999})
        MMain::SetValue(url, "f" + std::to_string(i), "kept " + std::to_string(i));
    MMain::FlushValues();
    browser.OpenAddress(url);
    std::int32_t w = 0;
    ASSERT_TRUE(Pump([&] { return (w = WindowOf(url)) != 0; }));
    Type(w, "#mine", "typed meanwhile");
    const std::string read = "['f0', 'f1', 'f500', 'f998', 'f999'].map(n => (document.querySelector('[name=' + n + ']')"
                             " || {}).value)";
    const auto expected = nlohmann::json::parse(R"(["kept 0","page 1","kept 500","page 998","kept 999"])");
    EXPECT_TRUE(Pump([&] { return Eval(w, read) == expected; }, 8s)) << Eval(w, read).dump();
    EXPECT_TRUE(StoredEventually(url, "mine", "typed meanwhile"));
    EXPECT_TRUE(errors.empty()) << Reports();
}

// A page's text that is not well-formed (a lone surrogate in a field's value, label or options,
// or in the title) reaches the program as U+FFFD and stops no read: the form is filled and
// captured.
TEST_F(ChromiumWatchTest, ALoneSurrogateInAPageStopsNoFill)
{
    server.set("/odd.html", "<title>Odd</title><label id=l for=o>x</label><input id=o name=odd><select name=pick></select>"
                            "<input name=kept><script>document.getElementsByName('odd')[0].value = 'a\\uD800b';"
                            " document.getElementById('l').textContent = '\\uDC00'; document.title = 'Odd \\uD800';"
                            " document.getElementsByName('pick')[0].add(new Option('\\uD800', '\\uDBFF'));</script>");
    const std::string url = server.url("/odd.html");
    MMain::SetValue(url, "kept", "kept value");
    MMain::FlushValues();
    const auto w = Open(url);
    ASSERT_NE(w, 0);
    EXPECT_EQ(EvalText(w, "document.getElementsByName('kept')[0].value"), "kept value");
    Type(w, "[name=kept]", " too");
    Click(w, "body");
    EXPECT_TRUE(StoredEventually(url, "kept", "kept value too"));
    EXPECT_TRUE(errors.empty()) << Reports();
}

// Fields added in one task are numbered among those sharing a key in document order, whatever
// order the page added them in: the one added last but placed first gets the plain key's value.
TEST_F(ChromiumWatchTest, FieldsAddedInOneTaskAreNumberedInDocumentOrder)
{
    server.set("/order.html", "<title>Order</title><div id=box></div><script>addEventListener('load', () =>"
                              " setTimeout(() => { const b = document.getElementById('box');"
                              " const make = (id) => { const e = document.createElement('input'); e.name = 'mail'; e.id = id; return e; };"
                              " b.append(make('second')); b.prepend(make('first')); }, 300));</script>");
    const std::string url = server.url("/order.html");
    MMain::SetValue(url, "mail", "plain");
    MMain::SetValue(url, "mail (2)", "numbered");
    MMain::FlushValues();
    browser.OpenAddress(url);
    std::int32_t w = 0;
    ASSERT_TRUE(Pump([&] { return (w = WindowOf(url)) != 0; }));
    const std::string read = "['first', 'second'].map(i => (document.getElementById(i) || {}).value)";
    const auto expected = nlohmann::json::parse(R"(["plain","numbered"])");
    EXPECT_TRUE(Pump([&] { return Eval(w, read) == expected; }, 8s)) << Eval(w, read).dump();
    EXPECT_TRUE(errors.empty()) << Reports();
}

// A field the page adds is numbered among the fields that share its key (of every kind, in the
// fill's order, the page's own letter case aside) and filled without the page's fields being
// read again: a form built field by field costs each field what one field costs.
TEST_F(ChromiumWatchTest, AnAddedFieldIsNumberedAmongItsNamesakesWithoutReadingThePage)
{
    std::string fields;
    for (int i = 0; i < 200; ++i)
        fields += "<input name=other" + std::to_string(i) + ">";
    server.set("/namesakes.html", "<title>Namesakes</title><form id=box><input name=Mail><textarea name=mail></textarea>" +
                                      fields + "<select name=MAIL><option>x</select></form>");
    const std::string url = server.url("/namesakes.html");
    MMain::SetValue(url, "mail", "first");
    MMain::SetValue(url, "mail (2)", "second");
    MMain::SetValue(url, "mail (3)", "added");
    MMain::FlushValues();
    browser.OpenAddress(url);
    std::int32_t w = 0;
    ASSERT_TRUE(Pump([&] { return (w = WindowOf(url)) != 0; }));
    ASSERT_TRUE(Pump([&] { return EvalText(w, "document.getElementsByName('Mail')[0].value") == "first"; }, 8s));
    ChromiumTestAccess access(browser);
    const auto before = access.ProtocolMessagesForTests();
    // Added after the text area: an input comes before every text area in the fill's order.
    ChromiumTestAccess(browser).EvaluateForTests(
        w, "const e = document.createElement('input'); e.name = 'mail'; e.id = 'added';"
           " document.getElementById('box').append(e), 0");
    EXPECT_TRUE(Pump([&] { return EvalText(w, "document.getElementById('added').value") == "second"; }, 8s))
        << access.ProtocolTraceForTests(40, before);
    EXPECT_EQ(access.ProtocolTraceForTests(300, before).find("__vx.part("), std::string::npos)
        << "the page's fields are not read again\n"
        << access.ProtocolTraceForTests(40, before);
    EXPECT_TRUE(errors.empty()) << Reports();
}

// What the user typed elsewhere never goes into a field the user cannot see, whichever way it
// is hidden; a visible field of the same name gets it, and a value remembered for the page
// itself is filled as ever.
TEST_F(ChromiumWatchTest, TheFallbackNeverReachesAFieldTheUserCannotSee)
{
    const std::vector<std::pair<std::string, std::string>> hidden = {
        {"none", "<input name=none style='display:none'>"},
        {"invisible", "<input name=invisible style='visibility:hidden'>"},
        {"transparent", "<div style='opacity:0.05'><input name=transparent></div>"},
        {"tiny", "<input name=tiny style='width:1px;height:1px;padding:0;border:0'>"},
        {"left", "<input name=left style='position:absolute;left:-9999px'>"},
        {"above", "<input name=above style='position:absolute;top:-500px'>"},
        {"clipped", "<input name=clipped style='clip-path:inset(50%)'>"},
        {"srOnly", "<div style='position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0)'>"
                   "<input name=srOnly></div>"},
        {"folded", "<details><summary>More</summary><input name=folded></details>"},
        {"typeHidden", "<input type=hidden name=typeHidden>"},
        {"note", "<textarea name=note style='display:none'></textarea>"},
        {"pick", "<select name=pick style='visibility:hidden'><option value=''>-<option>typed elsewhere</select>"},
    };
    // Frames hidden in their own ways, of the same site, of a third site, and of other sites
    // one inside another, on three pages; the visible ones get the fallback. What is remembered
    // for a frame's own address is filled whether it is seen or not. (Each frame has an
    // address of its own: the fill skips a document of the address it filled within a second.)
    const std::string zero = "style='width:0;height:0;border:0'";
    const std::string third = thirdSiteUrl("/trap-frame.html");
    struct Frame {
        const char* how;
        std::size_t page;
        std::string src, style;
        bool nested;  // its field is in a third site's frame inside it, at the address's query
        bool gets;
    };
    const std::vector<Frame> frames = {
        {"of the same site, zero size", 0, "/trap-frame.html", zero, false, false},
        {"of the same site, visible", 0, "/trap-frame.html?seen", "", false, true},
        {"of a third site, zero size", 1, third + "?zero", zero, false, false},
        {"of a third site, hidden", 1, third + "?hidden", "style='visibility:hidden'", false, false},
        {"of a third site, off-screen", 1, third + "?off", "style='position:absolute;left:-9999px'", false, false},
        {"of another site, visible", 1, server.otherSiteUrl("/trap-frame.html"), "", false, true},
        {"of a third site, zero size, inside a visible one of another site", 2,
         server.otherSiteUrl("/trap-hides.html?in"), "", true, false},
        {"of a third site, inside a zero-size one of another site", 2, server.otherSiteUrl("/trap-shows.html?out"), zero,
         true, false},
        {"of a third site, inside a visible one of another site", 2, server.otherSiteUrl("/trap-shows.html?both"), "",
         true, true},
    };
    std::vector<std::string> pages = {"<title>Trap</title><form>", "<title>Frames</title>", "<title>Nested</title>"};
    for (const auto& [name, html] : hidden)
        pages[0] += html;
    pages[0] += "<input name=none id=seen><textarea name=note id=seenNote></textarea><select name=pick id=seenPick>"
                "<option value=''>-<option>typed elsewhere</select></form>";
    // Boxes, and selects of which no option has the value typed elsewhere (its position is
    // selected then), hidden and seen.
    pages[0] += "<form><input type=checkbox name=tick style='visibility:hidden'><input type=radio name=hiddenChoice "
                "value=a checked><input type=radio name=hiddenChoice value=b style='opacity:0'>"
                "<select name=hiddenLevel style='display:none'><option>low<option>high</select></form>"
                "<form><input type=checkbox name=tick id=seenTick><input type=radio name=choice value=a checked>"
                "<input type=radio name=choice value=b id=seenChoice><select name=level id=seenLevel><option>low"
                "<option>high</select></form>";
    Remembered::SetTickFromOtherPages(true);
    for (const char* key : {"tick_on", "hiddenChoice_b", "choice_b"})
        MMain::SetValue("http://elsewhere.example/", key, "True");
    MMain::SetValue("http://elsewhere.example/", "choice_a", "False");
    for (const char* key : {"level", "hiddenLevel"}) {
        MMain::SetValue("http://elsewhere.example/", key, "gone");
        MMain::SetValue("http://elsewhere.example/", std::string(key) + " SelectedIndex", "1");
    }
    for (std::size_t i = 0; i < frames.size(); ++i) {
        pages[frames[i].page] += "<iframe id=f" + std::to_string(i) + " src='" + frames[i].src + "' " + frames[i].style + "></iframe>";
        const std::string& src = frames[i].src;
        MMain::SetValue(frames[i].nested ? third + src.substr(src.find('?')) : src[0] == '/' ? server.url(src)
                                                                                             : src,
                        "own",
                        "its own");
    }
    const std::vector<std::string> paths = {"/trap.html", "/trap-frames.html", "/trap-nested.html"};
    for (std::size_t i = 0; i < paths.size(); ++i)
        server.set(paths[i], pages[i]);
    server.set("/trap-frame.html", "<title>Frame</title><input name=inFrame><input name=own>");
    // A frame around a third site's frame, which has the address's query for an address of its own.
    const auto around = [&](const std::string& style) {
        return "<title>Around</title><iframe " + style + "></iframe><script>document.querySelector('iframe').src = '" +
               third + "' + location.search;</script>";
    };
    server.set("/trap-hides.html", around(zero));
    server.set("/trap-shows.html", around(""));
    const std::string url = server.url(paths[0]);
    for (const auto& [name, html] : hidden)
        MMain::SetValue("http://elsewhere.example/", name, "typed elsewhere");
    MMain::SetValue("http://elsewhere.example/", "inFrame", "typed elsewhere");
    MMain::SetValue(url, "invisible", "this page's own");
    MMain::FlushValues();

    const auto w = Open(url);
    ASSERT_NE(w, 0);
    ASSERT_TRUE(Pump([&] { return EvalText(w, "document.getElementById('seen').value") == "typed elsewhere"; }, 8s))
        << "a visible field of the same name gets the fallback";
    EXPECT_EQ(Eval(w, "[document.getElementById('seenNote').value, document.getElementById('seenPick').value]"),
              nlohmann::json::parse(R"(["typed elsewhere", "typed elsewhere"])"));
    Heard(w);
    EXPECT_EQ(Eval(w, "['seenTick', 'seenChoice'].map(id => document.getElementById(id).checked)"
                      ".concat(document.getElementById('seenLevel').selectedIndex)"),
              nlohmann::json::parse("[true, true, 1]"))
        << "boxes seen are ticked, and a select seen takes the position kept";
    EXPECT_EQ(Eval(w, "['tick', 'hiddenChoice'].map(n => document.querySelector('[name=' + n + ']:not([id])').checked)"
                      ".concat(document.querySelector('[name=hiddenChoice][value=b]').checked,"
                      " document.querySelector('[name=hiddenLevel]').selectedIndex)"),
              nlohmann::json::parse("[false, true, false, 0]"))
        << "boxes and selects unseen are left as they were";
    for (const auto& [name, html] : hidden) {
        const std::string value = EvalText(w, "document.querySelector('[name=" + name + "]').value");
        EXPECT_EQ(value, name == "invisible" ? "this page's own" : "") << name;
    }
    std::int32_t shown = w;
    for (std::size_t page = 0; page < paths.size(); ++page) {
        if (page > 0)
            shown = Open(server.url(paths[page]), shown);
        // [inFrame, own] of frame i (null while a frame of another site is not there yet)
        const auto values = [&](std::size_t i) {
            const std::string fields = "[document.querySelector('[name=inFrame]').value, document.querySelector('[name=own]').value]";
            if (frames[i].src[0] == '/')
                return Eval(shown, "(document => " + fields + ")(document.getElementById('f" + std::to_string(i) +
                                       "').contentDocument)");
            try {
                return EvalIn(shown, "#f" + std::to_string(i) + (frames[i].nested ? " >>> iframe" : ""), fields);
            } catch (const Failure&) {
                return nlohmann::json();
            }
        };
        const auto expected = [&](std::size_t i) {
            return nlohmann::json::array({frames[i].gets ? "typed elsewhere" : "", "its own"});
        };
        EXPECT_TRUE(Pump([&] {
            for (std::size_t i = 0; i < frames.size(); ++i)
                if (frames[i].page == page && values(i) != expected(i))
                    return false;
            return true;
        },
                         8s));
        Heard(shown);
        for (std::size_t i = 0; i < frames.size(); ++i)
            if (frames[i].page == page) {
                EXPECT_EQ(values(i), expected(i)) << "a frame " << frames[i].how;
            }
    }
    EXPECT_TRUE(errors.empty()) << Reports();
}

// A value typed on another site goes only into a field the user sees: not under a box (until
// the user takes the box away), not with transparent text or text of its background's colour,
// not in a tiny frame of a third site or one under a box, and, far down the page, not until the
// user scrolls to it.
// The page's own values are filled wherever the fields are.
TEST_F(ChromiumWatchTest, AValueFromAnotherSiteWaitsUntilTheUserCanSeeTheField)
{
    const std::string cover = "<div style='position:absolute;left:0;top:0;width:400px;height:40px;background:#fff'";
    std::string page = "<title>Seen</title><style>input, select { display: block; margin: 4px }</style>";
    // Frames of a third site: a tiny one, and one under a box.
    page += "<iframe id=tiny src='" + thirdSiteUrl("/seen-frame.html") + "' style='width:8px;height:8px;border:0'></iframe>";
    page += "<div style='position:relative;display:inline-block'><iframe id=under src='" + thirdSiteUrl("/seen-frame.html?under") + "'></iframe>" +
            "<div style='position:absolute;inset:0;background:#fff'></div></div>";
    page += "<form><input name=plain><input type=checkbox name=tick>"
            "<select name=pick><option value=''>-</option><option>far away</option></select>";
    page += "<div style='position:relative'><input name=covered>" + cover + "></div></div>";
    page += "<div style='position:relative'><input name=banner>" + cover + " id=banner></div></div>";
    page += "<div id=host style='position:relative'></div>"
            "<input name=clear style='color:transparent;background:transparent;border-color:transparent'>"
            "<input name=white style='color:#fff;background:#fff'><input name=own style='color:transparent'>"
            "<div style='height:3000px'></div><input name=below></form>";
    page += "<script>document.getElementById('banner').onclick = e => e.target.remove();"
            "document.getElementById('host').attachShadow({mode: 'open'}).innerHTML = '<input name=shadowed>' + " +
            nlohmann::json(cover + "></div>").dump() + ";</script>";
    server.set("/seen.html", page);
    server.set("/seen-frame.html", "<title>Tiny</title><input name=inTiny>");
    const std::string url = server.url("/seen.html");
    MMain::SetValue(url, "own", "this page's own");
    MMain::SetValue("http://elsewhere.example/", "tick_on", "True");
    for (const char* name : {"plain", "pick", "covered", "banner", "shadowed", "clear", "white", "below", "inTiny"})
        MMain::SetValue("http://elsewhere.example/", name, "far away");
    MMain::FlushValues();
    const std::string read = "[...['plain', 'pick', 'covered', 'banner', 'clear', 'white', 'own', 'below']"
                             ".map(n => document.querySelector('[name=' + n + ']').value),"
                             " document.getElementById('host').shadowRoot.querySelector('input').value,"
                             " document.querySelector('[name=tick]').checked]";
    const auto expected = [](bool banner, bool below) {
        return nlohmann::json::array({"far away", "far away", "", banner ? "far away" : "", "", "", "this page's own",
                                      below ? "far away" : "", "", true});
    };

    const auto w = Open(url);
    ASSERT_NE(w, 0);
    ASSERT_TRUE(Pump([&] { return Eval(w, read) == expected(false, false); }, 8s)) << Eval(w, read).dump() << Reports();
    // An observer of the view made now tells of the fields after the hook's own has told it of
    // them: by then every field the hook waits for has been judged once more.
    Eval(w, "new Promise(done => { const o = new IntersectionObserver(() => { o.disconnect(); setTimeout(done, 0); },"
            " {trackVisibility: true, delay: 100}); document.querySelectorAll('input').forEach(e => o.observe(e)); })");
    Heard(w);
    EXPECT_EQ(Eval(w, read), expected(false, false)) << "covered, transparent and far-down fields get nothing";
    const auto inFrames = [&] {
        const std::string read = "document.querySelector('[name=inTiny]').value";
        return nlohmann::json::array({EvalIn(w, "#tiny", read), EvalIn(w, "#under", read)});
    };
    EXPECT_EQ(inFrames(), nlohmann::json::parse(R"(["", ""])")) << "a tiny frame of a third site, and one under a box, get nothing";

    Click(w, "#banner");
    EXPECT_TRUE(Pump([&] { return Eval(w, read) == expected(true, false); }, 8s))
        << "the field the box covered gets the value once the user has taken the box away: " << Eval(w, read).dump();
    for (int turn = 0; turn < 40 && Eval(w, "scrollY + innerHeight < document.body.scrollHeight") == true; ++turn)
        ChromiumTestAccess(browser).WheelForTests(w, 400);
    EXPECT_TRUE(Pump([&] { return Eval(w, read) == expected(true, true); }, 8s))
        << "the far-down field gets the value once scrolled into view: " << Eval(w, read).dump();
    EXPECT_EQ(inFrames(), nlohmann::json::parse(R"(["", ""])"));
    EXPECT_TRUE(errors.empty()) << Reports();
}

// Card data labelled in other languages (by a label, or by the table cell before the field),
// expiry lists beside a plain "Expiration" and the plain-text twin of a password are never
// stored; a card's type and the name on it are.
TEST_F(ChromiumWatchTest, SecretsLabelledInOtherLanguagesAreNeverStoredAndCardTypeAndNameOnCardAre)
{
    server.set("/pay.html", "<title>Pay</title><form><table>"
                            "<tr><td>Номер карты</td><td><input name=f1></td></tr>"
                            "<tr><td><label for=pt>Código de segurança</label></td><td><input id=pt></td></tr>"
                            "<tr><td>Scadenza</td><td><input name=f3></td></tr>"
                            "<tr><td>Kode keamanan</td><td><input name=f4></td></tr>"
                            "<tr><td>Expiration</td><td><select name=ccMonth><option>-</option><option>04</option>"
                            "</select><select name=ccYear><option>-</option><option>2029</option></select></td></tr>"
                            "<tr><td><label for=sec>Security code</label></td><td><input name=ccSecurity id=sec></td></tr>"
                            "<tr><td>Card type</td><td><select name=creditCardType><option>Visa</option>"
                            "<option>Mastercard</option></select></td></tr>"
                            "<tr><td>Name on card</td><td><input name=creditCardName></td></tr></table>"
                            "<input type=password name=password><input name=password id=shown><input name=last></form>");
    const std::string url = server.url("/pay.html");
    const auto w = Open(url);
    ASSERT_NE(w, 0);
    const std::vector<std::pair<const char*, const char*>> secrets = {
        {"[name=f1]", "secret ru"}, {"#pt", "secret pt"}, {"[name=f3]", "secret it"}, {"[name=f4]", "secret id"}};
    for (const auto& [field, text] : secrets)
        Type(w, field, text);
    Key(w, "Tab");  // the month
    Key(w, "0");
    Key(w, "Tab");  // the year
    Key(w, "2");
    Type(w, "#sec", "secret en");
    Key(w, "Tab");  // the card type
    Key(w, "m");
    Type(w, "[name=creditCardName]", "Ann Lee");
    Type(w, "#shown", "secret password");
    Type(w, "[name=last]", "done");
    Click(w, "body");
    ASSERT_TRUE(StoredEventually(url, "last", "done"));
    EXPECT_EQ(PageValue(data, url, "creditCardName"), "Ann Lee");
    EXPECT_EQ(PageValue(data, url, "creditCardType"), "Mastercard");
    EXPECT_EQ(Eval(w, "[document.querySelector('[name=ccMonth]').value, document.querySelector('[name=ccYear]').value]"),
              nlohmann::json::parse(R"(["04", "2029"])"))
        << "the lists were chosen";
    const std::string files = testsupport::ReadFile(data.file(MMain::URL2INIFile(url))) + testsupport::ReadFile(data.file("zAny.ini"));
    for (const char* secret : {"secret", "ccMonth", "ccYear", "2029"})
        EXPECT_EQ(files.find(secret), std::string::npos) << secret << " was stored:\n"
                                                         << files;
    EXPECT_TRUE(errors.empty()) << Reports();
}
