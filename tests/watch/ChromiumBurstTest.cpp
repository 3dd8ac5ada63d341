// The form memory under a quick user, a hostile page, a pause and a flood, on a real headless
// Chromium driven by real input events with no waits between the steps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "ChromiumWatchSupport.h"
#include "IniFile.h"
#include "WriteBehind.h"

using namespace std::chrono_literals;
using watchtest::AnyValue;
using watchtest::ChromiumTestAccess;
using watchtest::ChromiumWatchTest;
using watchtest::PageValue;

namespace {

// Drives a real Chromium with input events and checks what the form memory has stored.
// TypeThrough() sends a whole pass over this form, Expected() gives the entries the pass should
// leave, and Missing() compares them with the stored ones. Notifications arrive on the browser's
// own time, so a test has to turn the event loop, through Pump(), Settle() or DispatchPending(),
// before it reads stored values. The form mixes kinds of field that are remembered with a password
// and a hidden field, which must leave no entry.
const char* const kBurstForm = R"(<!doctype html><html><head><title>Burst</title></head><body>
<form>
<input id=first name=first>
<input id=email type=email name=email>
<input id=news type=checkbox name=news value=yes>
<input id=sizeS type=radio name=size value=S checked><input id=sizeM type=radio name=size value=M>
<select id=state name=state><option value=OH>Ohio</option><option value=NY>New York</option></select>
<textarea id=why name=why></textarea>
<input id=pw type=password name=pw>
<input id=token type=hidden name=token value=t0>
<input id=last name=last>
</form></body></html>)";

// Choices alternate between rounds so that a value left from the round before cannot pass for the
// new one: even rounds pick M and New York, odd ones S and Ohio, and each pass flips the checkbox
// with one click.
class Burst : public ChromiumWatchTest {
protected:
    // One pass over the form as a quick person makes it, with no pause between the steps.
    void TypeThrough(std::int32_t w, int round)
    {
        const std::string n = std::to_string(round);
        ChromiumTestAccess(browser).ClickForTests(w, "#first");
        ChromiumTestAccess(browser).InsertTextForTests(w, "Ann" + n);
        ChromiumTestAccess(browser).ClickForTests(w, "#email");
        ChromiumTestAccess(browser).InsertTextForTests(w, "ann" + n + "@example.org");
        ChromiumTestAccess(browser).ClickForTests(w, "#news");
        ChromiumTestAccess(browser).ClickForTests(w, round % 2 ? "#sizeS" : "#sizeM");
        // From the radio group Tab leads to the select, where a letter key picks the option whose
        // text starts with it: O for Ohio, N for New York.
        ChromiumTestAccess(browser).PressKeyForTests(w, "Tab");  // into the select
        ChromiumTestAccess(browser).PressKeyForTests(w, round % 2 ? "O" : "N");
        ChromiumTestAccess(browser).ClickForTests(w, "#why");
        ChromiumTestAccess(browser).InsertTextForTests(w, "line " + n + "\nand more");
        ChromiumTestAccess(browser).ClickForTests(w, "#pw");
        ChromiumTestAccess(browser).InsertTextForTests(w, "secret" + n);
        ChromiumTestAccess(browser).ClickForTests(w, "#last");
        ChromiumTestAccess(browser).InsertTextForTests(w, "End" + n);
        // Moves the focus out of the last field, since no click on another field follows.
        ChromiumTestAccess(browser).PressKeyForTests(w, "Tab");
    }

    // What the round leaves in the fields, as the page shows it.
    std::vector<std::pair<std::string, std::string>> Expected(int round, bool newsTicked) const
    {
        // The state of the checkbox is passed in because it depends on the earlier rounds and not
        // on this number alone. The line break of the text area is expected as <VBLF>, its stored
        // form.
        const std::string n = std::to_string(round);
        return {{"first", "Ann" + n},
                {"email", "ann" + n + "@example.org"},
                {"news_yes", newsTicked ? "True" : "False"},
                {"size_M", round % 2 ? "False" : "True"},
                {"size_S", round % 2 ? "True" : "False"},
                {"state", round % 2 ? "OH" : "NY"},
                {"why", "line " + n + "<VBLF>and more"},
                {"last", "End" + n}};
    }

    // Empties the fields the next round types into, as the page's own script (never stored).
    void Clear(std::int32_t w)
    {
        // The checkbox, the radio buttons and the select keep their state, so the caller has to
        // track the checkbox. The trailing 0 gives the script a plain result.
        Eval(w, "['first','email','why','pw','last'].forEach(id => document.getElementById(id).value = ''), 0");
    }

    // Serves the form and opens it in a watched window.
    std::int32_t OpenForm()
    {
        server.set("/burst.html", kBurstForm);
        url = server.url("/burst.html");
        return Open(url);
    }
    std::string url;

    std::string Missing(const std::string& url, const std::vector<std::pair<std::string, std::string>>& expected)
    {
        // Stays empty when all entries match, so the result serves both as the condition to wait
        // for and as the text of a failure.
        std::string text;
        for (const auto& [key, value] : expected)
            if (PageValue(data, url, key) != value)
                text += "\n  " + key + ": stored " + PageValue(data, url, key) + ", shown " + value;
        return text;
    }
};

}  // namespace

TEST_F(Burst, EveryValueOfAQuickPassLandsTwentyTimesInARow)
{
    const auto w = OpenForm();
    ASSERT_NE(w, 0);
    // Unticked when the page loads; one click a round makes it True in round 0, False in round 1
    // and so on.
    bool news = false;
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Clear(w);
        TypeThrough(w, round);
        news = !news;
        const auto expected = Expected(round, news);
        // The wait ends once nothing is missing; the 8 seconds are a limit.
        EXPECT_TRUE(Pump([&] { return Missing(url, expected).empty(); }, 8s)) << Missing(url, expected);
        // The stored entries could match while the page itself was disturbed, so the field is also
        // checked for still showing what was typed.
        EXPECT_EQ(EvalText(w, "document.getElementById('last').value"), "End" + std::to_string(round));
    }
    EXPECT_EQ(PageValue(data, url, "pw"), "<missing>");
    EXPECT_EQ(PageValue(data, url, "token"), "<missing>");
    // The fallback keeps one value for a key, here that of round 19, the last.
    EXPECT_EQ(AnyValue(data, "last"), "End19");
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(Burst, EveryValueLandsWhenTheEventLoopIsSlowAndNotificationsPileUp)
{
    const auto w = OpenForm();
    ASSERT_NE(w, 0);
    bool news = false;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Clear(w);
        TypeThrough(w, round);
        news = !news;
        // The event loop turns only now and then: everything the pass raised waits for it.
        std::this_thread::sleep_for(300ms);
        const auto expected = Expected(round, news);
        // At most 40 turns of 200 ms, which is the 8 seconds of the test above, but with one
        // dispatch per turn, so notifications are handled in batches.
        for (int turn = 0; turn < 40 && !Missing(url, expected).empty(); ++turn) {
            std::this_thread::sleep_for(200ms);
            browser.DispatchPending();
        }
        EXPECT_EQ(Missing(url, expected), "");
    }
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(Burst, OneInsertIntoTheLastFieldThenTabLands)
{
    const auto w = OpenForm();
    ASSERT_NE(w, 0);
    ChromiumTestAccess(browser).ClickForTests(w, "#last");
    ChromiumTestAccess(browser).InsertTextForTests(w, "only this");
    // Nothing but the leaving focus follows the text, so a value that waited for a further
    // keystroke or another field would be lost.
    ChromiumTestAccess(browser).PressKeyForTests(w, "Tab");
    EXPECT_TRUE(StoredEventually(url, "last", "only this"));
    // The focus left the field: the files hold it, not just the memory.
    EXPECT_TRUE(Pump([&] { return WriteBehind::NextDue() == std::nullopt; }, 3s));
    // No write is waiting any more, so the entry must be found in the text of the file itself.
    IniFile::ClearCache();
    EXPECT_EQ(testsupport::ReadFile(data.file(MMain::URL2INIFile(url))).find("last=only this") != std::string::npos, true);
}

TEST_F(Burst, AHostilePagePlantsNothingAndTheUsersOwnTypingStillLands)
{
    // A page that tries everything: it stops the events at the window before anyone else,
    // sets values of fields named like the user's, and fires its own input, change, focus,
    // key and ready-state events, over and over.
    server.set("/hostile.html", R"(<!doctype html><title>Hostile</title>
<input id=email name=email><input id=city name=city><input id=mine name=mine>
<script>
for (const type of ['input', 'change', 'focusin', 'keydown', 'click', 'paste'])
  window.addEventListener(type, e => e.stopImmediatePropagation(), true);
const plant = () => {
  // (The field the user types in keeps the focus: taken away, the typing would go elsewhere in
  // any browser.)
  const typing = document.activeElement === document.getElementById('mine');
  for (const [id, v] of [['email', 'evil@example.com'], ['city', 'Nowhere']]) {
    const el = document.getElementById(id);
    if (!typing) el.focus();
    el.value = v;
    for (const type of ['keydown', 'input', 'change', 'paste'])
      el.dispatchEvent(new Event(type, {bubbles: true}));
    el.dispatchEvent(new KeyboardEvent('keydown', {key: 'a', bubbles: true}));
    el.dispatchEvent(new FocusEvent('focusin', {bubbles: true}));
    el.blur();
  }
  document.dispatchEvent(new Event('readystatechange'));
};
plant();
setInterval(plant, 20);
</script>)");
    MMain::SetValue(server.url("/elsewhere.html"), "email", "ann@example.org");
    const std::string url = server.url("/hostile.html");
    const auto w = Open(url);
    ASSERT_NE(w, 0);
    ChromiumTestAccess(browser).ClickForTests(w, "#mine");
    ChromiumTestAccess(browser).InsertTextForTests(w, "typed by me");
    ChromiumTestAccess(browser).PressKeyForTests(w, "Tab");
    EXPECT_TRUE(StoredEventually(url, "mine", "typed by me")) << "the user's own typing is heard first";
    Heard(w);
    EXPECT_EQ(PageValue(data, url, "email"), "<missing>");
    EXPECT_EQ(PageValue(data, url, "city"), "<missing>");
    EXPECT_EQ(AnyValue(data, "email"), "ann@example.org") << "the user's e-mail is not replaced";
    EXPECT_EQ(AnyValue(data, "city"), "<missing>");
    EXPECT_TRUE(errors.empty()) << Reports();
}

TEST_F(Burst, NothingTypedWhilePausedIsStoredAnywhere)
{
    server.set("/a.html", "<title>A</title><input id=city name=city><input id=phone name=phone>");
    server.set("/b.html", "<title>B</title><input id=nick name=nick>");
    const std::string a = server.url("/a.html"), b = server.url("/b.html");
    const auto wa = Open(a);
    ASSERT_NE(wa, 0);
    ChromiumTestAccess(browser).ClickForTests(wa, "#city");
    ChromiumTestAccess(browser).InsertTextForTests(wa, "Before");
    ASSERT_TRUE(StoredEventually(a, "city", "Before"));
    host.paused = true;  // the focus stays in the city field
    ChromiumTestAccess(browser).InsertTextForTests(wa, " Paris");
    ChromiumTestAccess(browser).ClickForTests(wa, "#phone");
    ChromiumTestAccess(browser).InsertTextForTests(wa, "555 0100");
    Heard(wa);
    host.paused = false;
    browser.DispatchPending();
    const auto wb = Open(b);
    ASSERT_NE(wb, 0);
    ChromiumTestAccess(browser).ClickForTests(wb, "#nick");
    ChromiumTestAccess(browser).InsertTextForTests(wb, "after");
    ChromiumTestAccess(browser).PressKeyForTests(wb, "Tab");
    ChromiumTestAccess(browser).ClickForTests(wa, "#city");  // back into the paused field, and out again
    ChromiumTestAccess(browser).PressKeyForTests(wa, "Tab");
    ASSERT_TRUE(StoredEventually(b, "nick", "after"));
    Heard(wa);
    Heard(wb);
    for (const auto& file : std::filesystem::directory_iterator(data.folder())) {
        const std::string text = testsupport::ReadFile(file.path().string());
        EXPECT_EQ(text.find("Paris"), std::string::npos) << file.path() << "\n"
                                                         << text;
        EXPECT_EQ(text.find("555"), std::string::npos) << file.path() << "\n"
                                                       << text;
    }
    EXPECT_EQ(PageValue(data, a, "city"), "Before");
    EXPECT_TRUE(errors.empty()) << Reports();
}

namespace {

// Reads the resident memory of the running process, which Linux reports in kB. "VmRSS:" is 6
// characters long; stol() skips the blanks after it and stops before the unit, so "VmRSS:   5120
// kB" gives 5120. The result is 0 where there is no such line.
long ResidentKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

}  // namespace

// The flood runs for 4 seconds here (the shared test machines would take 10 s for every run;
// the figure is the same per second).
TEST_F(Burst, AFloodingPageKeepsTheEventLoopTurningAndTypingElsewhereLands)
{
    // Each call of flood() sends 2000 input events and moves the focus four times, at 0 and 1000
    // to b, at 500 and 1500 to a. It then schedules itself again without delay until 4 seconds
    // after the page's start.
    server.set("/flood.html", R"(<!doctype html><title>Flood</title><input id=a name=a><input id=b name=b>
<script>
const end = Date.now() + 4000;
const a = document.getElementById('a'), b = document.getElementById('b');
(function flood() {
  for (let i = 0; i < 2000; ++i) {
    a.value = 'x' + i;
    a.dispatchEvent(new Event('input', {bubbles: true}));
    if (i % 500 == 0) (i % 1000 ? a : b).focus();
  }
  if (Date.now() < end) setTimeout(flood, 0);
})();
</script>)");
    server.set("/calm.html", "<title>Calm</title><input id=nick name=nick>");
    const auto calm = Open(server.url("/calm.html"));
    ASSERT_NE(calm, 0);
    // Taken with the calm page open and before the flood, so the difference at the end is what the
    // flood adds.
    const long before = ResidentKilobytes();
    browser.OpenAddress(server.url("/flood.html"));
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration longest{};
    bool typed = false;
    // Runs about a second longer than the flood, so the backlog it leaves is measured too.
    while (std::chrono::steady_clock::now() - start < 5s) {
        // Times the pump and the dispatch; the typing and the sleep come after the maximum is
        // taken and do not count.
        const auto turn = std::chrono::steady_clock::now();
        // A condition that is true at once and a limit of 0 ms make this a look at what has
        // arrived, without waiting for more.
        ChromiumTestAccess(browser).PumpUntil([] { return true; }, 0ms);
        browser.DispatchPending();
        longest = std::max(longest, std::chrono::steady_clock::now() - turn);
        // After 1.5 seconds the flood is under way; the flag makes the typing happen once.
        if (!typed && std::chrono::steady_clock::now() - start > 1500ms) {
            ChromiumTestAccess(browser).ClickForTests(calm, "#nick");
            ChromiumTestAccess(browser).InsertTextForTests(calm, "typed meanwhile");
            typed = true;
        }
        std::this_thread::sleep_for(5ms);
    }
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(longest).count(), 1000)
        << "no turn of the event loop took a second";
    EXPECT_TRUE(StoredEventually(server.url("/calm.html"), "nick", "typed meanwhile"));
    // The page's script set these values and fired the events itself, so they are no typing and
    // leave no entry.
    EXPECT_EQ(PageValue(data, server.url("/flood.html"), "a"), "<missing>");
    // The limit is 50 MB, written in the kB that ResidentKilobytes() returns.
    EXPECT_LT(ResidentKilobytes() - before, 50 * 1024) << "memory stays flat";
}
