// Events of the window collection, the browser objects and the documents, from real input.

#include <set>

#include "ChromiumFixture.h"

namespace chromiumtest {
namespace {

// The length is given because the data contains zero bytes: built from the literal alone, the
// string would end after its first 7 bytes instead of holding all 43.
const std::string kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff!\xf9\x04\x01\x00\x00\x00\x00,"
                       "\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;",
                       43);

// Keeps the handles in the order they arrive, so that a test can look for its own window among
// those of other tabs.
struct ShellEvents : platform::ShellWindowsEvents {
    std::vector<std::int32_t> registered, revoked;
    void WindowRegistered(std::int32_t c) override { registered.push_back(c); }
    void WindowRevoked(std::int32_t c) override { revoked.push_back(c); }
};

class Events : public BrowserTest {
protected:
    // A window on a blank page of the server, ready to be navigated while listened to.
    WebBrowserPtr blankWindow()
    {
        server().set("/blank.html", "<html><head><title>Blank</title></head><body></body></html>");
        auto browser = open(server().url("/blank.html"));
        // Its own load is over, announced to nobody: what the test listens to comes after.
        BrowserEvents events;
        auto subscription = browser->listen(events);
        // The result is left unchecked on purpose: if the completion was delivered before this
        // listener was in place, the wait runs out after 2 s and the window is ready all the same.
        pump([&] { return !events.completions.empty(); }, 2s);
        return browser;
    }
    // Loads the address in the existing tab, where open() would add another one, so listeners
    // already attached to the browser object hear the whole load. Building the parameters as JSON
    // takes care of quotes and backslashes in the address.
    void navigate(const WebBrowserPtr& browser, const std::string& url)
    {
        ChromiumTestAccess(platform()).CallForTests(browser->HWND(), "Page.navigate", nlohmann::json{{"url", url}}.dump());
    }
    // The position is in CSS pixels from the top left of the page's viewport. The move enters as
    // browser input rather than as a script event, so hovering a link has its usual effects.
    void moveMouse(const WebBrowserPtr& browser, double x, double y)
    {
        ChromiumTestAccess(platform()).CallForTests(browser->HWND(), "Input.dispatchMouseEvent", nlohmann::json{{"type", "mouseMoved"}, {"x", x}, {"y", y}}.dump());
    }
};

TEST_F(Events, WindowsAreRegisteredAndRevoked)
{
    ShellEvents events;
    auto subscription = shell().listen(events);
    auto first = blankWindow();
    const auto hwnd = first->HWND();
    // Counts this handle alone, since the list may hold other windows as well. Exactly one entry
    // is asked for, so a window registered twice would not pass.
    ASSERT_TRUE(pump([&] { return std::count(events.registered.begin(), events.registered.end(), hwnd) == 1; }))
        << "a new window is registered with its handle";
    ChromiumTestAccess(platform()).CloseWindowForTests(hwnd);
    ASSERT_TRUE(pump([&] { return !events.revoked.empty(); }));
    // The whole list is compared, so a revocation of some other tab up to this point would fail
    // the test too.
    EXPECT_EQ(events.revoked, std::vector<std::int32_t>{hwnd});
    EXPECT_EQ(first->HWND(), 0) << "a closed window answers 0";
    EXPECT_THROW(first->Document(), Failure);
    EXPECT_THROW(first->LocationURL(), Failure);
    for (auto& w : shell().windows())
        EXPECT_NE(w->HWND(), hwnd) << "a closed window is no longer listed";
    auto second = blankWindow();
    // Greater, not merely different: other tests find newer tabs by comparing handles, which works
    // only while handles keep growing.
    EXPECT_GT(second->HWND(), hwnd) << "handles are never reused";
    subscription.reset();
    ChromiumTestAccess(platform()).CloseWindowForTests(second->HWND());
    // Waits until the platform itself has noticed the closing. By then a subscription still alive
    // would have had its second entry; the list must keep the single one from the first window.
    pump([&] { return second->HWND() == 0; });
    EXPECT_EQ(events.revoked.size(), 1u) << "an ended subscription hears nothing";
}

TEST_F(Events, CompletionComesForEachFrameAndLastForThePage)
{
    server().set("/child.html", "<html><head><title>Child</title></head><body>child</body></html>");
    server().set("/late.html", "<html><head><title>Late</title></head><body>late</body></html>");
    server().set("/cross.html", "<html><body>other site</body></html>");
    server().set("/framed.html",
                 "<html><head><title>Top</title></head><body><iframe src='/child.html'></iframe>"
                 "<iframe src='" +
                     server().otherSiteUrl("/cross.html") + "'></iframe>"
                                                            "<script>onload = () => setTimeout(() => { for (const src of ['/late.html', '" +
                     server().otherSiteUrl("/cross.html?late") + "']) { const f = document.createElement('iframe');"
                                                                 " f.src = src; document.body.appendChild(f); } }, 200);</script></body></html>");
    auto browser = blankWindow();
    BrowserEvents events;
    auto subscription = browser->listen(events);
    navigate(browser, server().url("/framed.html"));
    ASSERT_TRUE(pump([&] { return events.completions.size() >= 5; })) << "both frames, page and late frames";
    pump([] { return false; }, 500ms);
    ASSERT_EQ(events.completions.size(), 5u) << "each once";
    // The frames in the markup complete before the page, in the order they finish loading.
    std::set<std::string> frames;
    for (std::size_t i = 0; i < 2; ++i)
        frames.insert(events.completions[i].url);
    EXPECT_EQ(frames, (std::set<std::string>{server().url("/child.html"), server().otherSiteUrl("/cross.html")}));
    EXPECT_EQ(events.completions[2].url, server().url("/framed.html"));
    // The frames added late, of this site and of another, complete after the page.
    EXPECT_EQ((std::set<std::string>{events.completions[3].url, events.completions[4].url}),
              (std::set<std::string>{server().url("/late.html"), server().otherSiteUrl("/cross.html?late")}));
    for (std::size_t i = 0; i < 2; ++i) {
        auto frameDoc = events.completions[i].pDisp->Document();
        ASSERT_TRUE(frameDoc) << "a frame's completion names a browser object whose document is the frame's";
        EXPECT_EQ(frameDoc->url(), events.completions[i].url);
        EXPECT_EQ(events.completions[i].pDisp->LocationURL(), events.completions[i].url);
    }
    EXPECT_EQ(events.completions[2].pDisp->HWND(), browser->HWND()) << "the page's completion names the window";
    EXPECT_EQ(events.completions[2].pDisp->Document(), browser->Document());
    for (std::size_t i = 3; i < 5; ++i) {
        auto frameDoc = events.completions[i].pDisp->Document();
        ASSERT_TRUE(frameDoc);
        EXPECT_EQ(frameDoc->url(), events.completions[i].url) << "a late frame's completion names its own document";
    }
}

TEST_F(Events, ProgressFollowsTheRequestsUntilThePageIsComplete)
{
    std::string images;
    for (int i = 0; i < 6; ++i) {
        const std::string path = "/img" + std::to_string(i) + ".gif";
        // The delays run from 0 ms for the first image to 250 ms for the sixth, so the requests
        // end one after another and progress has something to report between start and end.
        server().setPage(path, {"image/gif", kGif, std::chrono::milliseconds(50 * i), false, {}});
        images += "<img src='" + path + "'>";
    }
    server().set("/progress.html", "<html><body>" + images + "</body></html>");
    auto browser = blankWindow();
    BrowserEvents events;
    auto subscription = browser->listen(events);
    navigate(browser, server().url("/progress.html"));
    ASSERT_TRUE(pump([&] { return !events.completions.empty(); }));
    // Noted as soon as the completion is seen, before any more events are handled; the last check
    // compares with it to find reports that come too late.
    const auto atCompletion = events.progress.size();
    ASSERT_FALSE(events.progress.empty()) << "the load reports its progress";
    // These bounds must hold for every report, not just the last, so that a caller can divide by
    // max and never show more than the whole.
    for (auto [p, max] : events.progress) {
        EXPECT_GT(max, 0);
        EXPECT_LE(p, max);
    }
    EXPECT_EQ(events.progress.back().first, events.progress.back().second) << "every request ended";
    // A lower bound, 1 document + 6 images = 7, which leaves room for further requests the browser
    // may make by itself.
    EXPECT_GE(events.progress.back().second, 7) << "the document and its six images";
    pump([] { return false; }, 200ms);
    EXPECT_EQ(events.progress.size(), atCompletion) << "nothing after the page's completion";
}

TEST_F(Events, StatusTextFollowsTheLinkUnderThePointer)
{
    // With no body margin the link covers x from 0 to 100 and y from 0 to 40, so the point (20,
    // 20) lies on it and (300, 300) well outside. The escaped letter in the query shows whether
    // the address is reported in its escaped form.
    server().set("/links.html", "<html><body style='margin:0'><a href='/target.html?q=%C3%A9' "
                                "style='position:absolute;left:0;top:0;width:100px;height:40px;display:block'>go</a>"
                                "</body></html>");
    auto browser = open(server().url("/links.html"));
    BrowserEvents events;
    auto subscription = browser->listen(events);
    moveMouse(browser, 20, 20);
    // Leaving the link is what produces the second status text; without this move the wait below
    // would see only one.
    moveMouse(browser, 300, 300);
    ASSERT_TRUE(pump([&] { return events.statusTexts.size() >= 2; }));
    EXPECT_EQ(events.statusTexts, (std::vector<std::string>{server().url("/target.html?q=%C3%A9"), ""}));
}

TEST_F(Events, ClicksTypingAndOwnWrites)
{
    server().set("/typing.html", "<html><body><input name=a id=a><input name=b id=b>"
                                 "<button id=btn onclick='void 0'>press</button></body></html>");
    auto browser = open(server().url("/typing.html"));
    auto doc = browser->Document();
    DocumentEvents events;
    auto subscription = doc->listen(events);

    ChromiumTestAccess(platform()).ClickForTests(browser->HWND(), "#a");
    // The text goes to whatever has the focus, so the click on the field has to come first.
    ChromiumTestAccess(platform()).InsertTextForTests(browser->HWND(), "Jane");
    doc->title();  // a call that reads the pipe delivers nothing
    EXPECT_TRUE(events.seen.empty()) << "notifications wait for the event loop";
    // The click has to be reported exactly once, while two property changes are a minimum, as
    // moving the focus and entering text may raise several.
    ASSERT_TRUE(pump([&] { return events.count("propertychange") >= 2 && events.count("click") == 1; }));
    EXPECT_EQ(events.count("focusin"), 1);
    EXPECT_EQ(doc->activeElement()->name(), "a");
    EXPECT_EQ(doc->activeElement()->value(), "Jane");

    // Forgets what the user's input raised, so that the counts of 0 below speak of the program's
    // write and the scripted click alone.
    events.seen.clear();
    byName(doc, "input", "b")->setValue("by the program");
    eval(browser, "document.getElementById('btn').click()");  // a page script's click is no visit
    // An absence can only be shown by waiting: the events are handled for 200 ms to give an
    // unwanted notification the time to arrive.
    pump([] { return false; }, 200ms);
    EXPECT_EQ(events.count("propertychange"), 0) << "the program's own write is not reported back";
    EXPECT_EQ(events.count("click"), 0) << "only the user's clicks are reported";

    // Tab goes to the next field in document order, so it reaches b only if the focus is still on
    // a. The count restarted at 0 above, hence exactly one focusin is expected.
    ChromiumTestAccess(platform()).PressKeyForTests(browser->HWND(), "Tab");
    ASSERT_TRUE(pump([&] { return events.count("focusin") == 1; })) << "the focus moved to b";
    EXPECT_GE(events.count("propertychange"), 1) << "a focus move is a property change";
}

TEST_F(Events, ADoubleClicksDefaultFollowsTheAnswer)
{
    server().set("/words.html", "<html><body><p id=p style='font-size:40px'>Contest</p></body></html>");
    auto browser = open(server().url("/words.html"));
    auto doc = browser->Document();
    DocumentEvents events;
    auto subscription = doc->listen(events);
    // The last argument makes it a double click, whose default action in the browser is to select
    // the word under the pointer.
    ChromiumTestAccess(platform()).ClickForTests(browser->HWND(), "#p", 2);
    ASSERT_TRUE(pump([&] { return events.count("dblclick") == 1; }));
    EXPECT_EQ(eval(browser, "getSelection().toString()"), "") << "answered false: the word is not selected";

    events.dblclickAnswer = true;
    // Without this pause the browser could take the next press as a continuation of the previous
    // double click and count a third click instead of starting anew.
    pump([] { return false; }, 600ms);  // past the double-click interval
    ChromiumTestAccess(platform()).ClickForTests(browser->HWND(), "#p", 2);
    ASSERT_TRUE(pump([&] { return events.count("dblclick") == 2; }));
    pump([] { return false; }, 600ms);
    // Only the selection after this third double click is checked. The second one is just waited
    // for, so it may still have been handled under the earlier answer.
    ChromiumTestAccess(platform()).ClickForTests(browser->HWND(), "#p", 2);
    ASSERT_TRUE(pump([&] { return events.count("dblclick") == 3; }));
    EXPECT_EQ(eval(browser, "getSelection().toString()"), "Contest") << "answered true: the default goes on";
}

TEST_F(Events, ReadyStateChangesWhileLoading)
{
    // The page's load has to wait for its image, so 800 ms hold readyState below complete while
    // the title can already be read. The listener further down must be attached within that time,
    // or it would miss the change.
    server().setPage("/slow.gif", {"image/gif", kGif, std::chrono::milliseconds(800), false, {}});
    server().set("/loading.html", "<html><head><title>Loading</title></head><body><img src='/slow.gif'></body></html>");
    auto browser = blankWindow();
    navigate(browser, server().url("/loading.html"));
    DocumentPtr doc;
    ASSERT_TRUE(pump(testsupport::Answering([&] {
        doc = browser->Document();
        // The window still shows the blank page at first, whose title is Blank; waiting for the
        // new title makes sure that doc belongs to the page being loaded.
        return doc && doc->title() == "Loading";
    })));
    EXPECT_NE(doc->readyState(), "complete") << "the image is still loading";
    DocumentEvents events;
    auto subscription = doc->listen(events);
    // Both are asked for: the event shows that the change was announced, the state shows that it
    // was the final one and not a step on the way.
    ASSERT_TRUE(pump([&] { return events.count("readystatechange") >= 1 && doc->readyState() == "complete"; }));
}

TEST_F(Events, BringingATabToTheFrontActivatesItsDocument)
{
    auto first = blankWindow();
    auto doc = first->Document();
    // A second tab in the same window hides the first one.
    auto created = nlohmann::json::parse(ChromiumTestAccess(platform()).CallForTests(first->HWND(), "Target.createTarget", nlohmann::json{{"url", server().url("/blank.html")}}.dump()));
    // The first tab has to be hidden before the test listens, otherwise bringing it to the front
    // would change nothing and no activation could follow.
    ASSERT_TRUE(pump([&] { return eval(first, "document.visibilityState") == "hidden"; }, 5s));
    // The tab was made by a raw call and not through open(), so its handle is put into m_opened by
    // hand. As handles only grow, a tab newer than the first is one with a greater handle.
    for (auto& w : shell().windows())
        if (w->HWND() > first->HWND())
            m_opened.push_back(w->HWND());
    DocumentEvents events;
    auto subscription = doc->listen(events);
    ChromiumTestAccess(platform()).CallForTests(first->HWND(), "Page.bringToFront");
    EXPECT_TRUE(pump([&] { return events.count("activate") >= 1; }, 3s)) << "window focus or visibility";
}

// Listens to the document each completion of the page brings, as the watchers do.
struct PageWatcher : platform::WebBrowserEvents {
    // The browser is kept to tell the page's own completions from those of its frames, which name
    // other objects.
    explicit PageWatcher(WebBrowserPtr browser) : browser(std::move(browser)) {}
    void DocumentComplete(const WebBrowserPtr& pDisp, const std::string&) override
    {
        // A frame's completion must not replace the watched document, or events of the page itself
        // would be lost.
        if (pDisp != browser)
            return;
        doc = browser->Document();
        // Emptied before listening to the new document, so the counts always belong to the page
        // that completed last. A test can therefore expect 0 after a new load whatever the
        // previous page raised.
        events = DocumentEvents();
        // Assigning ends the subscription to the previous document. If there is no document, an
        // empty subscription takes its place and nothing is heard until the next completion.
        listening = doc ? doc->listen(events) : platform::Subscription();
    }
    void ProgressChange(std::int32_t, std::int32_t) override {}
    void StatusTextChange(const std::string&) override {}
    WebBrowserPtr browser;
    DocumentPtr doc;
    DocumentEvents events;
    // Declared last so that it is destroyed first: it reports into events and must end while that
    // member still exists. For the same reason a watcher in use should stay where it is and not be
    // copied.
    platform::Subscription listening;
};

TEST_F(Events, OpeningAnAddressAddsATabInFrontToTheWindowInUse)
{
    // (A tab the browser has only just announced may not take calls yet.)
    const auto windowOf = [&](std::int32_t hwnd) {
        // Stays 0 if the tab does not answer within 5 s. The expectation then marks the test as
        // failed, but the helper still returns.
        int id = 0;
        EXPECT_TRUE(pump(testsupport::Answering([&] {
                             auto window = nlohmann::json::parse(ChromiumTestAccess(platform()).CallForTests(hwnd, "Browser.getWindowForTarget"));
                             id = window.at("windowId").get<int>();
                             return true;
                         }),
                         5s))
            << "the window of tab " << hwnd;
        return id;
    };
    // The tabs still open (those the tests before closed may not have gone yet).
    const auto tabs = [&] {
        // A listed window can already be closed, in which case its handle reads 0 and it is left
        // out.
        std::vector<std::int32_t> open;
        for (auto& w : shell().windows())
            if (const auto hwnd = w->HWND(); hwnd != 0)
                open.push_back(hwnd);
        return open;
    };
    const auto windowIds = [&] {
        // A set, because several tabs share a window: three tabs in one window give a single id.
        std::set<int> ids;
        for (auto hwnd : tabs())
            ids.insert(windowOf(hwnd));
        return ids;
    };
    // Lets the closings left over from earlier tests come through first; a tab vanishing after the
    // count below would spoil the exact comparison with five more.
    pump([] { return false; }, 300ms);
    const std::size_t tabsBefore = tabs().size();
    const std::set<int> windowsBefore = windowIds();
    ASSERT_GE(windowsBefore.size(), 1u) << "the browser comes up with a window";

    std::vector<WebBrowserPtr> opened;
    for (int i = 1; i <= 5; ++i) {
        const std::string path = "/tab" + std::to_string(i) + ".html";
        server().set(path, "<html><head><title>Tab " + std::to_string(i) + "</title></head><body></body></html>");
        opened.push_back(open(server().url(path)));
    }
    EXPECT_EQ(tabs().size(), tabsBefore + 5) << "five opens, five tabs";
    // Compares the ids and not just their number, so that a window closed and replaced by a new
    // one would be noticed as well.
    EXPECT_EQ(windowIds(), windowsBefore) << "and no window more";
    std::set<int> theirWindows;
    for (auto& tab : opened)
        theirWindows.insert(windowOf(tab->HWND()));
    EXPECT_EQ(theirWindows.size(), 1u) << "all in the window in use";
    // Of five tabs, those at index 0 to 3 must be hidden and the one at index 4, where i + 1
    // equals the size, visible.
    for (std::size_t i = 0; i < opened.size(); ++i)
        EXPECT_EQ(eval(opened[i], "document.visibilityState"), i + 1 == opened.size() ? "visible" : "hidden")
            << "only the newest tab is in front: tab " << i + 1;
}

TEST_F(Events, EachLoadCompletesOnceAfterThePageLoadHandlersFramesFirst)
{
    // Each completion notes whether the page's own load handler had run, and in which order
    // the page and its frame completed.
    server().set("/plain.html", "<html><head><title>Plain</title></head><body>"
                                "<script>addEventListener('load', () => { window.__loaded = 1; });</script></body></html>");
    server().set("/inner.html", "<html><body>inner</body></html>");
    server().set("/framed.html", "<html><head><title>Framed</title></head><body><iframe src=/inner.html></iframe>"
                                 "<script>addEventListener('load', () => { window.__loaded = 1; });</script></body></html>");
    auto front = open(server().url("/plain.html"));
    pump([] { return false; }, 300ms);  // its own completion
    // A class local to a function cannot use that function's variables, so the browser and the way
    // to evaluate a script are handed in as members.
    struct Completions : platform::WebBrowserEvents {
        void DocumentComplete(const WebBrowserPtr& pDisp, const std::string&) override
        {
            // Completions that name another object than the window's are noted as frame. Just
            // those of the page add to loaded, so a non-empty loaded means that the page itself
            // has completed.
            order.push_back(pDisp == browser ? "top" : "frame");
            if (pDisp == browser)
                loaded.push_back(EvaluateLoaded());
        }
        void ProgressChange(std::int32_t, std::int32_t) override {}
        void StatusTextChange(const std::string&) override {}
        std::function<std::string()> EvaluateLoaded;
        WebBrowserPtr browser;
        std::vector<std::string> order, loaded;
    } completions;
    // Both members are set before listening, since the first completion already uses them and
    // calling an empty std::function throws.
    completions.browser = front;
    completions.EvaluateLoaded = [&] { return ChromiumTestAccess(platform()).EvaluateForTests(front->HWND(), "window.__loaded"); };
    auto subscription = front->listen(completions);
    const auto load = [&](const std::string& path) {
        ChromiumTestAccess(platform()).CallForTests(front->HWND(), "Page.navigate", nlohmann::json{{"url", server().url(path)}}.dump());
        // Satisfied by any entry in loaded, which is why the lists are cleared between two loads:
        // with the old entry still there, the second wait would end at once.
        EXPECT_TRUE(pump([&] { return !completions.loaded.empty(); }, 5s)) << path;
        pump([] { return false; }, 300ms);  // a second completion would come meanwhile
    };
    load("/framed.html");
    EXPECT_EQ(completions.order, (std::vector<std::string>{"frame", "top"})) << "the frame first, the page once";
    EXPECT_EQ(completions.loaded, std::vector<std::string>{"1"}) << "after the page's own load handler";
    completions.order.clear();
    completions.loaded.clear();
    // The second page gets a window object of its own, so the 1 expected here cannot be left over
    // from the first page.
    load("/plain.html");
    EXPECT_EQ(completions.order, std::vector<std::string>{"top"});
    EXPECT_EQ(completions.loaded, std::vector<std::string>{"1"});
}

TEST_F(Events, ALoadInTheTabInFrontActivatesItsDocument)
{
    server().set("/front1.html", "<html><head><title>One</title></head><body><a id=next href=/front2.html>on</a></body></html>");
    server().set("/front2.html", "<html><head><title>Two</title></head><body></body></html>");
    auto front = open(server().url("/front1.html"));
    PageWatcher watcher(front);
    auto subscription = front->listen(watcher);

    ChromiumTestAccess(platform()).ClickForTests(front->HWND(), "#next");  // a link followed
    // Waits for the title Two because a late completion of the first page could also reach the
    // watcher and set doc.
    ASSERT_TRUE(pump(testsupport::Answering([&] { return watcher.doc && watcher.doc->title() == "Two"; })))
        << "the link's page completes";
    // The watcher began a new record when this page completed, so an activation found in it
    // belongs to the new page and not to the one before.
    EXPECT_TRUE(pump([&] { return watcher.events.count("activate") >= 1; }, 3s))
        << "the page that loaded in front is activated once it is complete";

    // A load in a tab behind another is not.
    auto other = open(server().url("/front1.html"));
    ASSERT_EQ(eval(front, "document.visibilityState"), "hidden");
    // Navigates by command, as a click would need the tab to be in front. The watcher is still
    // subscribed to this tab and starts a fresh record on completion, which makes the 0 below
    // meaningful.
    navigate(front, server().url("/front1.html"));
    ASSERT_TRUE(pump(testsupport::Answering([&] { return watcher.doc && watcher.doc->title() == "One"; })));
    pump([] { return false; }, 500ms);
    EXPECT_EQ(watcher.events.count("activate"), 0) << "loaded behind the tab in front";
}

// Fields that appear after the load: told once each, when first rendered, a burst in one
// notification; fields of the load, hidden ones, unrelated elements and the user's own field
// are not told.
TEST_F(Events, FieldsAppearingAfterTheLoadAreToldOnceEachWhenFirstRendered)
{
    server().set("/later.html", "<html><body><input name=atload><div id=step style='display:none'>"
                                "<input name=shown><select name=pick><option>a</option></select></div>"
                                "<div id=host></div><div id=box></div></body></html>");
    auto browser = open(server().url("/later.html"));
    auto doc = browser->Document();
    DocumentEvents events;
    auto subscription = doc->listen(events);
    // Names of the fields in notification i, counted from 0. Through at() a notification that
    // never came raises an exception instead of reading beyond the vector.
    const auto names = [&](std::size_t i) {
        std::vector<std::string> n;
        for (const auto& e : events.added.at(i))
            n.push_back(e->name());
        return n;
    };

    // One evaluation adds the thousand fields within a single task, which is what lets them be
    // told together. The closing 0 gives the script a plain number as its result instead of a page
    // object.
    eval(browser, "for (let i = 0; i < 1000; ++i) { const e = document.createElement('input');"
                  " e.name = 'f' + i; document.getElementById('box').append(e); } 0");
    ASSERT_TRUE(pump([&] { return events.count("fieldsadded") >= 1; }));
    // The wait above ends with the first notification; these 300 ms give a burst split into
    // several the chance to show up as a count above 1.
    pump([] { return false; }, 300ms);
    ASSERT_EQ(events.count("fieldsadded"), 1) << "one task's fields come in one notification";
    ASSERT_EQ(events.added[0].size(), 1000u);
    EXPECT_EQ(events.added[0].front()->name(), "f0");
    EXPECT_EQ(events.added[0].back()->name(), "f999");

    // Hidden when added, told when shown; shown again after hiding, not told again.
    eval(browser, "document.getElementById('box').insertAdjacentHTML('beforeend', \"<input name=hid style='display:none'>"
                  "<input type=hidden name=never>\"); 0");
    eval(browser, "for (let i = 0; i < 500; ++i) document.getElementById('box').append(document.createElement('p')); 0");
    pump([] { return false; }, 300ms);
    EXPECT_EQ(events.count("fieldsadded"), 1) << "a hidden field, a hidden input and other elements are not told";
    // One script shows fields at two places: the first three steps of the document hold shown and
    // pick, the box further down holds hid.
    eval(browser, "document.getElementById('step').style.display = 'block'; document.querySelector('[name=hid]').style.display = ''; 0");
    ASSERT_TRUE(pump([&] { return events.count("fieldsadded") == 2; }));
    // In the document the order is shown, pick, hid. As inputs are gathered before selects, hid
    // moves ahead of pick.
    EXPECT_EQ(names(1), (std::vector<std::string>{"shown", "hid", "pick"})) << "inputs, then selects, in document order";
    // Nothing is awaited here; the next checks cover it. Were these fields told again, the third
    // notification would carry shown and pick instead of inshadow, or the count would pass the
    // number expected.
    eval(browser, "const s = document.getElementById('step'); s.style.display = 'none';"
                  " setTimeout(() => { s.style.display = 'block'; }, 50); 0");

    // A field in an open shadow root added later; the user's own field moved by the page is not told.
    eval(browser, "const h = document.createElement('div'); h.attachShadow({mode: 'open'}).innerHTML = '<p></p>';"
                  " document.getElementById('host').append(h); setTimeout(() => { h.shadowRoot.firstChild.innerHTML ="
                  " '<input name=inshadow>'; }, 50); 0");
    // The shadow root is attached with just a paragraph in it and gets its field 50 ms later, so
    // the field can be found only by watching inside the root.
    ASSERT_TRUE(pump([&] { return events.count("fieldsadded") == 3; }));
    EXPECT_EQ(names(2), (std::vector<std::string>{"inshadow"})) << "a shadow root added with its host is watched";
    eval(browser, "const b = document.getElementById('box'); const u = document.createElement('input'); u.id = 'mine';"
                  " u.name = 'mine'; u.style.display = 'none'; b.prepend(u); 0");
    // Shown by a separate script, so the field is first added hidden and then rendered. It also
    // has to be visible for the click below to hit it.
    eval(browser, "document.getElementById('mine').style.display = ''; 0");
    ASSERT_TRUE(pump([&] { return events.count("fieldsadded") == 4; }));
    ChromiumTestAccess(platform()).ClickForTests(browser->HWND(), "#mine");
    ChromiumTestAccess(platform()).InsertTextForTests(browser->HWND(), "typed");
    // Waits until the typing has been reported, so that the field is known as changed by the user
    // before the page moves it.
    ASSERT_TRUE(pump([&] { return !events.changed.empty(); }));
    // Appending an element that is already in the document takes it out and inserts it at the end,
    // which looks like a new field to anything that watches for insertions.
    eval(browser, "document.body.append(document.getElementById('mine')); 0");
    pump([] { return false; }, 300ms);
    EXPECT_EQ(events.count("fieldsadded"), 4) << "a field shown again or moved is told once only";
    // The fourth notification brought the field mine alone, so its first entry is the one the user
    // typed into. The value is then read in the page itself, not through the element object.
    events.added.back().front()->setValue("by the program");
    EXPECT_EQ(eval(browser, "document.getElementById('mine').value"), "typed")
        << "an added field the user has changed is not written";
}

}  // namespace
}  // namespace chromiumtest
