// What the user types right before the tab closes or goes to another address is kept, on a real
// headless Chromium: the change the page tells of reaches the program after its document has
// gone, and is captured all the same.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChromiumWatchSupport.h"

using namespace std::chrono_literals;
using watchtest::ChromiumTestAccess;
using watchtest::ChromiumWatchTest;

namespace {

// A field of each kind typed into; NAME stands for the round's own key, so that no round's page
// is filled with what an earlier one stored.
struct FieldCase {
    const char* what;
    const char* field;
    const char* selector;
};
const FieldCase kFields[] = {
    {"an input with a name", "<input id=f name=NAME>", "#f"},
    {"a text area", "<textarea id=f name=NAME></textarea>", "#f"},
    {"an input with only an id", "<form><input name=other><input id=NAME></form>", "#NAME"},
};

std::string Replaced(std::string text, const std::string& name)
{
    for (auto at = text.find("NAME"); at != std::string::npos; at = text.find("NAME", at))
        text.replace(at, 4, name);
    return text;
}

class TypedBeforeLeaving : public ChromiumWatchTest {
protected:
    struct Typed {
        std::string url, key, value, what;
    };

    // Opens a page with the round's field, clicks into it and types, as a person does, and
    // leaves the page at once: the tab closed, or another address entered in it.
    Typed TypeAndLeave(const std::string& way, int round)
    {
        const FieldCase& field = kFields[round % std::size(kFields)];
        const std::string key = "k" + way + std::to_string(round);
        const std::string path = "/typed-" + key + ".html";
        server.set(path, "<!doctype html><html><head><title>Contest</title></head><body>" +
                             Replaced(field.field, key) + "</body></html>");
        const std::string url = server.url(path);
        Typed typed{url, key, way + " " + std::to_string(round), field.what};
        browser.OpenAddress(url);
        std::int32_t tab = 0;
        EXPECT_TRUE(Pump([&] { return (tab = WindowOf(url)) != 0; }, 30s)) << "no watched window shows " << url;
        if (tab == 0)
            return typed;
        Click(tab, Replaced(field.selector, key));
        ChromiumTestAccess(browser).InsertTextForTests(tab, typed.value);
        // A person leaves once the field shows what they typed. The browser answers the insertion
        // at times before the page has taken it; an address entered at once then commits first,
        // and the text reaches no page. The page answers here as the text arrives, and the
        // program's event loop does not turn meanwhile: what the page tells of it is delivered
        // after the page has gone, as before.
        const std::string shown = nlohmann::json(Replaced(field.selector, key)).dump() + ", " + nlohmann::json(typed.value).dump();
        Eval(tab, "((selector, text) => new Promise(done => {"
                  "  const f = document.querySelector(selector), check = () => { if (f.value === text) done(); };"
                  "  f.addEventListener('input', check); check(); }))(" +
                      shown + ")");
        if (way == "close") {
            ChromiumTestAccess(browser).CloseWindowForTests(tab);
            return typed;
        }
        const std::string next = server.url("/next.html");
        ChromiumTestAccess(browser).PostForTests(tab, "Page.navigate", nlohmann::json{{"url", next}}.dump());
        // The tab goes on to the next page, which is then closed (the next round opens a tab
        // of its own).
        EXPECT_TRUE(Pump([&] { return Watches(tab, next); }, 30s)) << "the tab did not go on to " << next;
        ChromiumTestAccess(browser).CloseWindowForTests(tab);
        return typed;
    }
};

TEST_F(TypedBeforeLeaving, TheValueIsKeptWhenTheTabClosesOrGoesElsewhereRightAfterTheTyping)
{
    server.set("/next.html", "<!doctype html><html><head><title>Next</title></head><body>next</body></html>");
    // Enough rounds to meet the moment when the change is told after the document has gone.
    constexpr int kRounds = 20;
    std::vector<Typed> typed;
    for (const std::string way : {"close", "navigate"})
        for (int round = 0; round < kRounds && !HasFailure(); ++round)
            typed.push_back(TypeAndLeave(way, round));
    ASSERT_FALSE(HasFailure());
    const auto allStored = [&] {
        for (const auto& t : typed)
            if (watchtest::PageValue(data, t.url, t.key) != t.value)
                return false;
        return true;
    };
    Pump(allStored, 30s);
    int lost = 0;
    for (const auto& t : typed)
        if (const std::string stored = watchtest::PageValue(data, t.url, t.key); stored != t.value) {
            ++lost;
            ADD_FAILURE() << t.what << ", " << t.value << ": stored " << stored;
        }
    EXPECT_EQ(lost, 0) << "of " << typed.size() << " values typed right before leaving the page" << Reports();
}

}  // namespace
