// The share of typed fields that come back, on a real headless Chromium, for each way pages
// present a form today: one registration form of thirteen fields a person fills (text, e-mail,
// phone, a select, a radio group, check boxes, a text area; fields named by an id, a label, an
// aria-label or a placeholder only; the name "email" in two forms of the page) is typed once
// through real input (clicks at the fields' centres, inserted text, keys), the tab is closed and
// the page opened again: the share of the typed fields that hold their value again. Then a copy
// of the page under another address: the share that the fallback fills (for a name used twice,
// with the value typed last under it, which is what the fallback holds for the name).
// The column "on the page" is the floor: the share that held the typed value just before the tab
// was closed (what the typing itself achieved).
//
//   bench_presentations [rounds]     each round types every presentation anew, at new addresses
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "BrowserWatch.h"
#include "MMain.h"
#include "WatchedWindow.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "support/HeadlessChromium.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"
#include "watch/WatchTestSupport.h"

namespace {

using platform::chromium::ChromiumTestAccess;
using Json = nlohmann::json;
using ms = std::chrono::milliseconds;

enum class How { Text,
                 Select,  // Tab from the field before, then a key that picks an option
                 Box };   // a click on a check box or a radio button

struct Field {
    const char* name;
    const char* selector;
    How how;
    const char* typed;  // the text, or the key
    Json value;         // what the field holds once typed (a box: checked)
    int fallbackFrom;   // the field typed last under the same name, whose value the fallback has (-1: itself)
    bool secondStep;
};

const std::vector<Field>& Fields()
{
    static const std::vector<Field> fields = {
        {"sign-in e-mail (name=email)", "#login [name=email]", How::Text, "jo.login@example.org", "jo.login@example.org", 3, false},
        {"first name (id)", "#given", How::Text, "Johanna", "Johanna", -1, false},
        {"last name", "#family", How::Text, "Berger", "Berger", -1, false},
        {"e-mail (name=email again)", "#entry [name=email]", How::Text, "jo.berger@example.org", "jo.berger@example.org", -1, false},
        {"phone (label)", "#entry [type=tel]", How::Text, "+49 30 1234567", "+49 30 1234567", -1, false},
        {"street", "[name=street]", How::Text, "Hauptstra\u00dfe 12", "Hauptstra\u00dfe 12", -1, true},
        {"postal code (placeholder)", "[placeholder='Postal code']", How::Text, "10115", "10115", -1, true},
        {"city (aria-label)", "[aria-label=City]", How::Text, "Berlin", "Berlin", -1, true},
        {"country (select)", "[name=country]", How::Select, "S", "ES", -1, true},
        {"title (radio group)", "#mr", How::Box, "", true, -1, true},
        {"newsletter (check box)", "[name=newsletter]", How::Box, "", true, -1, true},
        {"terms (check box, id)", "#terms", How::Box, "", true, -1, true},
        {"message (text area)", "[name=message]", How::Text, "I would love to see Lisbon", "I would love to see Lisbon", -1, true},
    };
    return fields;
}

const char* const kStyle = "<style>body { margin: 8px; font: 13px sans-serif } h2 { margin: 4px 0; font-size: 15px }"
                           " form { margin: 0 0 6px } label, input, select, textarea, fieldset { display: block; margin: 1px 0 }"
                           " input, select { width: 260px } textarea { width: 260px; height: 36px }"
                           " fieldset { padding: 2px 6px } fieldset label, label.box { display: flex; gap: 4px }"
                           " fieldset input, label.box input { width: auto }</style>";

// The forms: a sign-in box and the entry form, whose second half has class "two".
const char* const kForms =
    "<h2 id=heading>Enter to win a trip to Lisbon</h2>"
    "<form id=login><label>E-mail <input type=email name=email></label><button type=button>Sign in</button></form>"
    "<form id=entry><input type=hidden name=token value=k3y>"
    "<label for=given>First name</label><input id=given autocomplete=given-name>"
    "<label for=family>Last name</label><input id=family name=lastName>"
    "<label for=mail>E-mail</label><input type=email id=mail name=email>"
    "<label>Phone <input type=tel></label>"
    "<div class=two>"
    "<input name=street placeholder='Street and number'>"
    "<input placeholder='Postal code' inputmode=numeric>"
    "<input aria-label=City>"
    "<select name=country><option value=''>Country</option><option value=DE>Germany</option>"
    "<option value=ES>Spain</option><option value=IT>Italy</option></select>"
    "<fieldset><legend>Title</legend><label><input type=radio name=salutation value=ms id=ms> Ms</label>"
    "<label><input type=radio name=salutation value=mr id=mr> Mr</label></fieldset>"
    "<label class=box><input type=checkbox name=newsletter value=yes> Send me the newsletter</label>"
    "<label class=box><input type=checkbox id=terms> I accept the terms</label>"
    "<textarea name=message placeholder='Why do you want to win?'></textarea>"
    "<button type=submit>Send</button></div></form>";

// The page's own helper for the benchmark: __probe('point', selector) scrolls the field into
// view and answers its centre; __probe('values', selectors) answers the fields' values (a box:
// whether it is checked; null: no such field). `path` goes before each selector (shadow hosts).
std::string Probe(const std::string& path)
{
    return "<script>window.__probe = (op, arg) => {"
           " const q = (s) => { let e = document; for (const p of (" +
           Json(path).dump() +
           " + s).split(' >>> ')) e = e && (e.shadowRoot || e).querySelector(p); return e; };"
           " if (op === 'point') { const e = q(arg); if (!e) return null; e.scrollIntoView({block: 'nearest'});"
           "  const r = e.getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; }"
           " return arg.map(s => { const e = q(s); return !e ? null : (e.type === 'checkbox' || e.type === 'radio') ?"
           "  e.checked : e.value; });"
           "};</script>";
}

struct Presentation {
    const char* name;
    bool steps;  // the second half is shown by the button #next
    bool frame;  // the form is in a frame of another site
};

const std::vector<Presentation> kPresentations = {
    {"in the HTML as loaded", false, false},
    {"second half after a Next button", true, false},
    {"inserted by script 500 ms after load", false, false},
    {"in an open shadow root", false, false},
    {"in an iframe of another site", false, true},
};

// The page of presentation `p`; for the frame, `frameURL` is the frame's address and the frame's
// own page is FramePage().
std::string Page(std::size_t p, const std::string& frameURL)
{
    const std::string head = "<!doctype html><meta charset=utf-8><title>Enter</title>" + std::string(kStyle);
    const Json forms = kForms;
    switch (p) {
    case 0:
        return head + kForms + Probe("");
    case 1:
        return head + "<style>.two { display: none } .shown .two { display: block }</style>" + kForms +
               "<button id=next type=button>Next</button><script>document.getElementById('next').onclick ="
               " () => document.body.classList.add('shown');</script>" +
               Probe("");
    case 2:
        return head + "<div id=slot></div><script>addEventListener('load', () => setTimeout(() => {"
                      " document.getElementById('slot').innerHTML = " +
               forms.dump() + "; }, 500));</script>" + Probe("");
    case 3:
        return head + "<x-entry></x-entry><script>customElements.define('x-entry', class extends HTMLElement {"
                      " connectedCallback() { if (!this.shadowRoot) this.attachShadow({mode: 'open'}).innerHTML = " +
               Json(std::string(kStyle) + kForms).dump() + "; } });</script>" + Probe("x-entry >>> ");
    default:
        // The sponsor's page relays the probe to the frame, whose page answers by message.
        return head + "<h1 style='margin:0;font-size:16px'>Our summer contest</h1><iframe id=embed src='" + frameURL +
               "' style='width:960px;height:640px;border:0'></iframe><script>"
               "window.__probe = (op, arg) => new Promise(done => {"
               " const f = document.getElementById('embed'), k = Math.random();"
               " const on = (e) => { if (!Array.isArray(e.data) || e.data[0] !== k) return;"
               "  removeEventListener('message', on); let r = e.data[1];"
               "  if (op === 'point' && r) { const b = f.getBoundingClientRect();"
               "   r = [r[0] + b.left + f.clientLeft, r[1] + b.top + f.clientTop]; }"
               "  done(r); };"
               " addEventListener('message', on); f.contentWindow.postMessage([k, op, arg], '*');"
               " setTimeout(() => { removeEventListener('message', on); done(null); }, 1000); });</script>";
    }
}

std::string FramePage()
{
    return "<!doctype html><meta charset=utf-8><title>Entry form</title>" + std::string(kStyle) + kForms + Probe("") +
           "<script>addEventListener('message', e => { if (Array.isArray(e.data))"
           " e.source.postMessage([e.data[0], __probe(e.data[1], e.data[2])], '*'); });</script>";
}

struct Share {
    int got = 0;
    int of = 0;
    std::vector<std::string> missing;
    void add(const Share& s)
    {
        got += s.got;
        of += s.of;
        for (const auto& m : s.missing)
            if (std::find(missing.begin(), missing.end(), m) == missing.end())
                missing.push_back(m);
    }
    double percent() const { return of ? 100.0 * got / of : 0; }
};

struct Bench {
    std::optional<testsupport::DataFolder> data{std::in_place};
    testsupport::ErrorRecorder errors;
    testsupport::TempDir profile;
    testsupport::TestHttpServer server;
    platform::chromium::ChromiumPlatform browser;
    watchtest::TestHost host;
    watch::BrowserWatch watch;

    static platform::chromium::Options Options(const std::string& folder)
    {
        auto options = testsupport::HeadlessOptions(folder);
        options.extraArgs.push_back("--window-size=1000,700");
        return options;
    }
    Bench() : browser(Options(profile.path())), host(browser), watch(host, browser)
    {
        watch.CreateShellWindows();
        watch.ResetIEs();
    }

    ChromiumTestAccess access() { return ChromiumTestAccess(browser); }
    // The program's event loop runs meanwhile, as between a person's actions.
    void Settle(ms time)
    {
        access().PumpUntil([] { return false; }, time);
    }
    Json Probe(std::int32_t hwnd, const std::string& op, const Json& arg)
    {
        return Json::parse(access().EvaluateForTests(hwnd, "__probe(" + Json(op).dump() + ", " + arg.dump() + ")"));
    }
    std::int32_t Open(const std::string& url)
    {
        browser.OpenAddress(url);
        const auto hwnd = watchbench::WatchedWindow(watch, browser, url, ms(20000));
        if (!hwnd) {
            std::fprintf(stderr, "the page %s was not hooked\n", url.c_str());
            std::exit(1);
        }
        // The person reads the page before acting on it.
        Settle(ms(1200));
        return hwnd;
    }
    void Click(std::int32_t hwnd, const std::string& selector)
    {
        const Json point = Probe(hwnd, "point", selector);
        if (!point.is_array()) {
            std::fprintf(stderr, "no field %s on the page\n", selector.c_str());
            std::exit(1);
        }
        const double x = point[0].get<double>(), y = point[1].get<double>();
        auto a = access();
        a.CallForTests(hwnd, "Page.bringToFront");
        a.CallForTests(hwnd, "Input.dispatchMouseEvent", Json{{"type", "mouseMoved"}, {"x", x}, {"y", y}}.dump());
        Json press = {{"type", "mousePressed"}, {"x", x}, {"y", y}, {"button", "left"}, {"buttons", 1}, {"clickCount", 1}};
        a.CallForTests(hwnd, "Input.dispatchMouseEvent", press.dump());
        press["type"] = "mouseReleased";
        press["buttons"] = 0;
        a.CallForTests(hwnd, "Input.dispatchMouseEvent", press.dump());
        Settle(ms(120));
    }
    void Key(std::int32_t hwnd, const std::string& key)
    {
        access().PressKeyForTests(hwnd, key);
        Settle(ms(120));
    }
    void Insert(std::int32_t hwnd, const std::string& text)
    {
        access().InsertTextForTests(hwnd, text);
        Settle(ms(120));
    }

    // The fields that hold the expected values (`fallback`: what the fallback holds for them).
    Share Compare(const Json& values, bool fallback)
    {
        Share s;
        const auto& fields = Fields();
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Field& f = fields[i];
            const Json& expected = fallback && f.fallbackFrom >= 0 ? fields[f.fallbackFrom].value : f.value;
            ++s.of;
            if (values.is_array() && i < values.size() && values[i] == expected)
                ++s.got;
            else
                s.missing.push_back(f.name);
        }
        return s;
    }
    Json Values(std::int32_t hwnd)
    {
        Json selectors = Json::array();
        for (const Field& f : Fields())
            selectors.push_back(f.selector);
        return Probe(hwnd, "values", selectors);
    }
    // The share once the page has what it gets: the fields are looked at until all hold their
    // values or the time is up.
    Share Eventually(std::int32_t hwnd, bool fallback)
    {
        Share best = Compare(Json(), fallback);
        access().PumpUntil([&] {
            const Share s = Compare(Values(hwnd), fallback);
            if (s.got > best.got)
                best = s;
            return best.got == best.of;
        },
                           ms(6000));
        return best;
    }
};

struct Row {
    Share typed, back, filled;
};

Row Measure(Bench& b, std::size_t p, int round)
{
    const Presentation& how = kPresentations[p];
    const std::string slug = "/r" + std::to_string(round) + "p" + std::to_string(p);
    std::string top[2], file[2];
    for (int copy = 0; copy < 2; ++copy) {
        const std::string name = slug + (copy ? "-copy" : "") + ".html";
        std::string frameURL;
        if (how.frame) {
            frameURL = b.server.otherSiteUrl(slug + (copy ? "-copy" : "") + "-frame.html");
            b.server.set(slug + (copy ? "-copy" : "") + "-frame.html", FramePage());
        }
        b.server.set(name, Page(p, frameURL));
        top[copy] = b.server.url(name);
        file[copy] = how.frame ? frameURL : top[copy];
    }
    Row row;
    auto w = b.Open(top[0]);
    // The form of a page that builds it after load is there once the person starts typing.
    b.access().PumpUntil([&] { return !b.Values(w)[0].is_null(); }, ms(3000));
    const auto& fields = Fields();
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const Field& f = fields[i];
        if (how.steps && f.secondStep && !fields[i - 1].secondStep)
            b.Click(w, "#next");
        if (f.how == How::Select) {
            b.Key(w, "Tab");
            b.Key(w, f.typed);
        } else {
            b.Click(w, f.selector);
            if (f.how == How::Text)
                b.Insert(w, f.typed);
        }
    }
    b.Click(w, "#heading");
    const std::string last = fields.back().typed;
    b.access().PumpUntil([&] { return MMain::GetValue(file[0], "message", "") == last; }, ms(4000));
    row.typed = b.Compare(b.Values(w), false);
    b.access().CloseWindowForTests(w);
    b.Settle(ms(300));
    for (int copy = 0; copy < 2; ++copy) {
        w = b.Open(top[copy]);
        if (how.steps)
            b.Click(w, "#next");
        (copy ? row.filled : row.back) = b.Eventually(w, copy == 1);
        b.access().CloseWindowForTests(w);
        b.Settle(ms(300));
    }
    return row;
}

}  // namespace

int main(int argc, char** argv)
{
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    Bench b;
    std::vector<Row> rows(kPresentations.size());
    for (int round = 0; round < rounds; ++round) {
        // A data folder of its own for each round, and a profile of its own for each presentation:
        // no form is filled from what another one typed before it is typed.
        if (round > 0) {
            MMain::FlushValues();
            b.data.emplace();
        }
        for (std::size_t p = 0; p < kPresentations.size(); ++p) {
            b.data->setProfile(static_cast<int>(p));
            const Row r = Measure(b, p, round);
            rows[p].typed.add(r.typed);
            rows[p].back.add(r.back);
            rows[p].filled.add(r.filled);
        }
    }
    std::printf("share of the typed fields (%zu a form, %d round(s)); floor: the typed values on the page before it"
                " was closed\n",
                Fields().size(), rounds);
    std::printf("%-38s %-16s %-18s %-18s %s\n", "how the form is on the page", "floor (on page)", "back on return",
                "filled by fallback", "target");
    for (std::size_t p = 0; p < kPresentations.size(); ++p) {
        const auto cell = [](const Share& s) {
            char text[40];
            std::snprintf(text, sizeof text, "%d/%d %5.1f %%", s.got, s.of, s.percent());
            return std::string(text);
        };
        std::printf("%-38s %-16s %-18s %-18s >= %d %%\n", kPresentations[p].name, cell(rows[p].typed).c_str(),
                    cell(rows[p].back).c_str(), cell(rows[p].filled).c_str(), p == 0 ? 95 : 90);
    }
    for (std::size_t p = 0; p < kPresentations.size(); ++p)
        for (const auto& [what, share] : {std::pair{"not typed", &rows[p].typed}, std::pair{"not back", &rows[p].back},
                                          std::pair{"not filled by the fallback", &rows[p].filled}}) {
            if (share->missing.empty())
                continue;
            std::string names;
            for (const auto& m : share->missing)
                names += (names.empty() ? "" : ", ") + m;
            std::printf("  %s, %s: %s\n", kPresentations[p].name, what, names.c_str());
        }
    if (!b.errors.empty())
        std::fprintf(stderr, "reported: %s\n", b.errors.reports().front().first.c_str());
    return b.errors.empty() ? 0 : 1;
}
