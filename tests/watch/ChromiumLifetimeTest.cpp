// What the program keeps of a page ends with the page, on a real headless Chromium: visits of a
// form typed into by real input events, in a tab that goes from page to page and in new tabs
// that close, leave no more documents and elements alive than the first few visits did.
#include <gtest/gtest.h>

#include <map>

#include "ChromiumWatchSupport.h"

using namespace std::chrono_literals;
using watchtest::ChromiumTestAccess;
using watchtest::ChromiumWatchTest;

namespace {

// A contest form of twelve fields.
const char* const kForm = R"(<!doctype html><html><head><title>Contest</title></head><body><form>
<input id=first name=first><input id=last name=last><input id=email type=email name=email>
<input id=phone name=phone><input id=city name=city><input id=zip name=zip><input id=code name=code>
<input id=news type=checkbox name=news value=yes>
<input id=sizeS type=radio name=size value=S><input id=sizeM type=radio name=size value=M>
<select id=state name=state><option value=OH>Ohio</option><option value=NY>New York</option></select>
<textarea id=why name=why></textarea>
</form></body></html>)";

class Lifetime : public ChromiumWatchTest {
protected:
    // Whether any holder still watches the window.
    bool Watched(std::int32_t hwnd)
    {
        for (std::size_t i = 1; i < watch.HolderCount(); ++i)
            if (const auto& ie = watch.Holder(i).InternetExplorer(); ie && ie->HWND() == hwnd)
                return true;
        return false;
    }

    // What each holder watches, for the message of a failed check.
    std::string Holders()
    {
        std::string text;
        for (std::size_t i = 1; i < watch.HolderCount(); ++i) {
            const auto& holder = watch.Holder(i);
            text += "\n  holder " + std::to_string(i) + ": ";
            try {
                const auto& ie = holder.InternetExplorer();
                text += ie ? "window " + std::to_string(ie->HWND()) + " at " + ie->LocationURL() +
                                 (ie->Busy() ? " (loading)" : "")
                           : "no window";
            } catch (const Failure& failure) {
                text += failure.what();
            }
            text += ", " + std::to_string(holder.HTMLHolderCount() - 1) + " documents";
        }
        return text;
    }

    std::string Value(std::int32_t hwnd, const char* id)
    {
        return EvalText(hwnd, std::string("document.getElementById('") + id + "').value");
    }

    // The page at `url` shows in window `hwnd`, is filled as it loads, and the user types a value
    // over what the fill gave three of its fields; each value typed is stored.
    void TypeInto(std::int32_t hwnd, const std::string& url, int visit,
                  const std::map<std::string, std::string>& filled)
    {
        ASSERT_TRUE(Pump([&] { return Watches(hwnd, url); })) << "visit " << visit << ": " << url << " is not watched";
        ASSERT_TRUE(Pump([&] {
            for (const auto& [id, value] : filled)
                if (Value(hwnd, id.c_str()) != value)
                    return false;
            return true;
        })) << "visit "
            << visit << ": the fill of " << url << " did not come";
        const std::string n = std::to_string(visit);
        const std::map<std::string, std::string> typed = {
            {"first", "Ann" + n}, {"email", "ann" + n + "@example.org"}, {"why", "line " + n}};
        auto access = ChromiumTestAccess(browser);
        for (const auto& [id, text] : typed) {
            access.ClickForTests(hwnd, "#" + id);
            access.EvaluateForTests(hwnd, "document.getElementById('" + id + "').select()");
            access.InsertTextForTests(hwnd, text);
        }
        access.PressKeyForTests(hwnd, "Tab");
        for (const auto& entry : typed) {
            // (Clang 14 captures no structured binding.)
            const std::string& id = entry.first;
            const std::string& text = entry.second;
            ASSERT_TRUE(Pump([&] { return MMain::GetValue(url, id, "<none>") == text; }))
                << "visit " << visit << ": " << id << " shows " << Value(hwnd, id.c_str()) << Reports();
        }
    }

    // What the fill gives the typed fields of the page now: its own values, else the last ones
    // typed anywhere.
    static std::map<std::string, std::string> FillOf(const std::string& url)
    {
        std::map<std::string, std::string> values;
        for (const char* id : {"first", "email", "why"})
            values[id] = MMain::GetValue(url, id, "");
        return values;
    }
};

}  // namespace

TEST_F(Lifetime, TwoHundredVisitsInPlaceAndInClosedTabsKeepNoPageAlive)
{
    for (const char* path : {"/place0.html", "/place1.html", "/tab0.html", "/tab1.html", "/tab2.html"})
        server.set(path, kForm);
    const std::string first = server.url("/place0.html");
    browser.OpenAddress(first);
    std::int32_t kept = 0;
    ASSERT_TRUE(Pump([&] { return (kept = WindowOf(first)) != 0; })) << "the first page is watched";

    platform::LiveObjects early;
    for (int visit = 0; visit < 200; ++visit) {
        if (visit % 2 == 0) {
            // The kept tab goes on to the next page.
            const std::string url = server.url("/place" + std::to_string(visit / 2 % 2) + ".html");
            const auto filled = FillOf(url);
            if (visit > 0)
                ChromiumTestAccess(browser).CallForTests(kept, "Page.navigate", nlohmann::json{{"url", url}}.dump());
            TypeInto(kept, url, visit, filled);
        } else {
            // A new tab, closed once typed into.
            const std::string url = server.url("/tab" + std::to_string(visit / 2 % 3) + ".html");
            const auto filled = FillOf(url);
            browser.OpenAddress(url);
            std::int32_t tab = 0;
            ASSERT_TRUE(Pump([&] { return (tab = WindowOf(url, kept)) != 0; }))
                << "visit " << visit << ": " << url << " is not watched" << Holders();
            TypeInto(tab, url, visit, filled);
            ChromiumTestAccess(browser).CloseWindowForTests(tab);
            ASSERT_TRUE(Pump([&] { return !Watched(tab); })) << "visit " << visit << ": the tab did not close";
        }
        if (HasFatalFailure())
            return;
        const auto live = ChromiumTestAccess(browser).LiveObjectsForTests();
        if (visit < 10) {
            early.documents = std::max(early.documents, live.documents);
            early.elements = std::max(early.elements, live.elements);
        } else {
            // A document or two and their fields may be on their way out (a page whose
            // notification is being delivered); visits never add up.
            ASSERT_LE(live.documents, early.documents + 2) << "after visit " << visit;
            ASSERT_LE(live.elements, early.elements + 24) << "after visit " << visit;
        }
    }
    EXPECT_TRUE(errors.empty()) << Reports();
}
