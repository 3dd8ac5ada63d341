// The window set and the whole chain from the browser's windows to the main window, on the
// in-memory browser.
#include <gtest/gtest.h>

#include "BrowserWatch.h"
#include "IEHolder.h"
#include "WatchTestSupport.h"
#include "memory/MemoryPlatform.h"

using namespace platform::memory;
using watchtest::PageValue;

namespace {

// Runs the watcher on an in-memory shell and reads the outcome from the holders, the host, the
// recorded errors and the stored values. Notifications of the shell wait in a queue until
// DispatchPending(), unless Delivery::Now is given; Start() or a queued registration runs the pass
// that pairs windows with holders. A holder then processes its window's documents: fields are
// filled, the visit is counted, the active page follows. Holder 0 stays unused, so n windows need
// n + 1 holders. The watcher is declared last because it is built on the host and platform and
// must be destroyed before them.
class BrowserWatchTest : public ::testing::Test {
protected:
    MemoryDocumentPtr Page(const std::string& url, const std::string& title = "Page")
    {
        auto d = p.newDocument(url, title);
        d->addInput({.name = "email"});
        return d;
    }
    // The holder index that watches the window (0: none), checking it is watched only once.
    int HolderOf(const MemoryBrowserPtr& w) const
    {
        // The search starts at 1, which leaves 0 free to mean that no holder watches the window;
        // it goes on after a hit so that a second holder is noticed.
        int found = 0;
        for (std::size_t i = 1; i < watch.HolderCount(); ++i)
            if (watch.Holder(i).InternetExplorer() == w) {
                EXPECT_EQ(found, 0) << "window watched by holders " << found << " and " << i;
                found = static_cast<int>(i);
            }
        return found;
    }
    void Start()
    {
        // The host is hidden for the first pass and shown afterwards. Failures of a pass are
        // reported only while it is visible, so the tests on silence and on reports depend on this
        // order.
        host.visible = false;
        watch.CreateShellWindows();
        watch.ResetIEs();
        host.visible = true;
    }

    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    watchtest::Clocks clocks;
    MemoryPlatform p;
    watchtest::TestHost host{p};
    watch::BrowserWatch watch{host, p};
};

}  // namespace

// Windows opened before the start are found by the pass in Start(), in the order they were opened;
// the one opened afterwards is found through its queued registration.
TEST_F(BrowserWatchTest, StartUpWatchesEveryWindowInTheShellsOrder)
{
    MemoryDocumentPtr docs[] = {Page("http://a.example/"), Page("http://b.example/"), Page("http://c.example/")};
    std::vector<MemoryBrowserPtr> windows;
    for (const auto& d : docs)
        windows.push_back(p.shell().open(d));
    Start();
    p.DispatchPending();  // the registrations queued before start-up change nothing
    ASSERT_EQ(watch.HolderCount(), 4u);
    EXPECT_EQ(watch.Holder(0).InternetExplorer(), nullptr) << "element 0 never watches";
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(HolderOf(windows[i]), i + 1);
        EXPECT_EQ(watch.Holder(i + 1).HTMLHolderAt(1).HTMLDoc(), docs[i]) << "each holder processed its page";
    }
    EXPECT_TRUE(host.has("updating windows"));
    EXPECT_EQ(p.activatedTitles().size(), 3u);

    auto fourth = p.shell().open(Page("http://d.example/"));
    p.DispatchPending();
    EXPECT_EQ(HolderOf(fourth), 4);
    EXPECT_EQ(p.activatedTitles().size(), 4u) << "the known windows matched by handle are not processed again";
}

TEST_F(BrowserWatchTest, ClosedWindowsHoldersAreReusedLowestFirst)
{
    std::vector<MemoryBrowserPtr> w;
    for (const char* url : {"http://a.example/", "http://b.example/", "http://c.example/"})
        w.push_back(p.shell().open(Page(url)));
    Start();
    // Frees holder 3 before holder 2, so handing holders out in the order of their release would
    // give 3 to the next window.
    p.shell().close(w[2]);
    p.shell().close(w[1]);
    p.DispatchPending();
    EXPECT_EQ(watch.HolderCount(), 4u) << "closing destroys no holder";

    auto next = p.shell().open(Page("http://d.example/"));
    p.DispatchPending();
    EXPECT_EQ(HolderOf(next), 2) << "the lower of two free holders is taken";
    auto folder = p.shell().open(nullptr);
    p.DispatchPending();
    EXPECT_EQ(HolderOf(folder), 3) << "a folder window gets a holder like any window";
    EXPECT_EQ(watch.Holder(3).HTMLHolderCount(), 1u) << "and no document holder";
    EXPECT_EQ(watch.HolderCount(), 4u);
}

TEST_F(BrowserWatchTest, FailuresOfThePassAreReportedOnlyOnceTheWindowIsShown)
{
    p.shell().open(Page("http://a.example/"));
    p.shell().failOn("windows");
    Start();
    EXPECT_TRUE(errors.empty()) << "the pass at the end of start-up stays silent";
    watch.ResetIEs();
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_TRUE(errors.reported("ResetIEs"));

    errors.clear();
    p.shell().clearFailures();
    // Delivery::Now runs the pass inside open(), so errors and holders can be checked without
    // DispatchPending().
    auto bad = p.shell().open(Page("http://b.example/"), Delivery::Now);
    EXPECT_TRUE(errors.empty());
    // This window already has a holder, and its handle is what a pass reads to recognise it again.
    // The failure therefore strikes in the pass that opening the next window causes.
    bad->failOn("HWND");
    auto later = p.shell().open(Page("http://c.example/"), Delivery::Now);
    EXPECT_TRUE(errors.reported("ResetIEs"));
    EXPECT_EQ(HolderOf(later), 0) << "windows after the failure wait for the next pass";
}

// A fill calls DoEvents, and a window opened at that moment starts a second pass while the first
// is still going through the windows. The holders must already name their windows by then, or the
// nested pass would give a window a second holder.
TEST_F(BrowserWatchTest, NestedPassDuringTheFillSeesTheHoldersOfTheOuterPass)
{
    std::vector<MemoryBrowserPtr> w;
    for (const char* url : {"http://a.example/", "http://b.example/"})
        w.push_back(p.shell().open(Page(url)));
    // Empties the queue before the watcher listens, so the registration left to arrive is that of
    // the window opened during the fill.
    p.DispatchPending();
    MemoryBrowserPtr opened;
    host.onDoEvents = [&](int n) {
        if (n == 1)
            opened = p.shell().open(Page("http://c.example/"));  // its registration runs a nested pass
    };
    watch.CreateShellWindows();
    watch.ResetIEs();
    // Proves that the hook ran; without the third window the checks below would say nothing about
    // nesting.
    ASSERT_TRUE(opened);
    EXPECT_EQ(watch.HolderCount(), 4u) << "one holder per window, none twice";
    EXPECT_NE(HolderOf(w[0]), 0);
    EXPECT_NE(HolderOf(w[1]), 0);
    EXPECT_NE(HolderOf(opened), 0);
    EXPECT_TRUE(errors.empty());
}

TEST_F(BrowserWatchTest, RefreshAllReloadsEveryWindowIgnoringFailures)
{
    std::vector<MemoryBrowserPtr> w;
    for (const char* url : {"http://a.example/", "http://b.example/", "http://c.example/"})
        w.push_back(p.shell().open(Page(url)));
    Start();
    // The failing window is the first in the list, so the counts of the other two show that the
    // loop went past it.
    w[0]->failOn("Refresh");
    watch.RefreshAll();
    EXPECT_EQ(w[1]->refreshCount(), 1);
    EXPECT_EQ(w[2]->refreshCount(), 1) << "a failing window does not stop the others";
    EXPECT_TRUE(errors.empty());

    p.shell().failOn("windows");
    EXPECT_THROW(watch.RefreshAll(), Failure) << "a window list that cannot be read reaches the caller's report";
}

// Follows user input through the whole chain: events of an element reach the holder, the form
// memory stores the value under the address of the element's own document, and the host gets the
// status text, the active page and the shortcut update.
TEST_F(BrowserWatchTest, TypingClickingAndFocusReachTheMainWindow)
{
    auto page = p.newDocument("http://contest.example/", "Contest");
    page->setCookie("sid=1");
    auto email = page->addInput({.name = "email"});
    auto frameDoc = p.newDocument("http://contest.example/inner", "Inner");
    auto inner = frameDoc->addInput({.name = "nick"});
    page->addFrame(frameDoc);
    auto window = p.shell().open(page);
    Start();

    email->userType("jane@example.org");
    inner->userType("jj");
    inner->userClick();
    p.DispatchPending();
    // The frame loses its active element and a property change announces it, so the nick field is
    // checked as one the focus has left.
    frameDoc->setActive(nullptr);
    frameDoc->post(DocEvent::PropertyChange);
    p.DispatchPending();
    EXPECT_EQ(PageValue(data, "http://contest.example/", "email"), "jane@example.org");
    EXPECT_EQ(PageValue(data, "http://contest.example/inner", "nick"), "jj") << "stored under the frame's address";
    EXPECT_EQ(PageValue(data, "http://contest.example/", "nick"), "<missing>");
    EXPECT_TRUE(host.has("email = jane@example.org"));
    EXPECT_EQ(host.activeTitle, "Inner") << "focus in the frame shows the frame's document";
    EXPECT_EQ(host.activeURL, "http://contest.example/inner");
    // One update and one visit although two documents were loaded: the frame's document adds
    // neither.
    EXPECT_EQ(host.shortcutUpdates, (std::vector<std::pair<int, std::string>>{{1, "http://contest.example/"}}));
    EXPECT_EQ(MMain::GetTotalVisits("http://contest.example/"), 1);

    window->statusTextChange("http://contest.example/rules");
    p.DispatchPending();
    EXPECT_EQ(host.statuses.back(), "http://contest.example/rules");
}

TEST_F(BrowserWatchTest, PauseStopsCaptureAndFillButNotVisitsOrTheActivePage)
{
    auto page = p.newDocument("http://contest.example/", "Contest");
    auto email = page->addInput({.name = "email"});
    // Without a stored value, the empty field after Start() would not show that the fill was held
    // back. The same value shows later that typing did not overwrite it.
    MMain::SetValue("http://contest.example/", "email", "stored");
    host.paused = true;
    p.shell().open(page);
    Start();
    EXPECT_EQ(email->currentValue(), "") << "no fill while paused";
    email->userType("typed");
    email->userClick();
    p.DispatchPending();
    EXPECT_EQ(PageValue(data, "http://contest.example/", "email"), "stored") << "no capture while paused";
    EXPECT_EQ(MMain::GetTotalVisits("http://contest.example/"), 1) << "visits still count";
    EXPECT_EQ(host.activeTitle, "Contest");
    EXPECT_EQ(host.shortcutUpdates.size(), 1u);
}

TEST_F(BrowserWatchTest, ProfileSwitchReloadsAndFillsFromTheNewProfile)
{
    const std::string url = "http://contest.example/";
    MMain::SetValue(url, "email", "first@example.org");
    data.setProfile(1);
    MMain::SetValue(url, "email", "second@example.org");
    // Back to the first profile before the window opens, since a fill reads from the profile in
    // use at that moment.
    data.setProfile(0);

    auto window = p.shell().open(Page(url));
    Start();
    EXPECT_EQ(window->currentDocument()->find("email")->currentValue(), "first@example.org");

    // Runs when RefreshAll() refreshes the window: a new document with an empty email field is
    // loaded, so the value found in it afterwards comes from a fill and not from the old page.
    window->onRefresh([&] {
        window->navigate(Page(url));
        window->completeLoad();
    });
    data.setProfile(1);
    clocks.advance(2);
    watch.RefreshAll();
    p.DispatchPending();
    EXPECT_EQ(window->currentDocument()->find("email")->currentValue(), "second@example.org");
}

TEST_F(BrowserWatchTest, WindowClosedWhileItsFillIsBusy)
{
    auto page = p.newDocument("http://contest.example/");
    // Ten stored fields give the fill enough work for n to reach 3 in the hook below.
    for (int i = 0; i < 10; ++i) {
        page->addInput({.name = "f" + std::to_string(i)});
        MMain::SetValue("http://contest.example/", "f" + std::to_string(i), "v");
    }
    auto window = p.shell().open(page);
    host.onDoEvents = [&](int n) {
        if (n == 3)
            p.shell().close(window);
    };
    Start();
    EXPECT_TRUE(errors.empty()) << "the fill that lost its page ends unreported";
    // The hook goes before the next page is opened, so it cannot act on that page's fill.
    host.onDoEvents = nullptr;
    EXPECT_EQ(watch.HolderCount(), 2u);
    auto next = p.shell().open(Page("http://next.example/"));
    p.DispatchPending();
    // Had the window not been closed during Start(), holder 1 would still be taken and the new
    // window would get 2.
    EXPECT_EQ(HolderOf(next), 1) << "the closed window's holder is reused";
}

// Two windows are needed to tell the window in front from the rest. The steps change one thing at
// a time: a load in front, a load behind, a change of the front window, a close behind and a close
// in front.
TEST_F(BrowserWatchTest, ActivePageFollowsALoadInTheWindowInFrontAndEmptiesWithTheLastWindow)
{
    auto back = p.shell().open(Page("http://back.example/", "Back"));
    auto front = p.shell().open(Page("http://front.example/", "Front"));  // the newest is in front
    Start();
    p.DispatchPending();
    front->completeLoad();
    p.DispatchPending();
    EXPECT_EQ(host.activeTitle, "Front") << "the page complete in the window in front shows";

    // A new page in the window in front (a link, the address bar): no field clicked.
    auto next = Page("http://front.example/next", "Next");
    // The cookie makes the image visible, so that its disappearance at the end can be seen.
    next->setCookie("sid=1");
    front->navigate(next);
    front->completeLoad();
    p.DispatchPending();
    EXPECT_EQ(host.activeTitle, "Next");
    EXPECT_EQ(host.activeURL, "http://front.example/next");
    EXPECT_TRUE(host.cookieVisible);

    // A load in the window behind leaves the box alone; that window coming to the front shows it.
    back->navigate(Page("http://back.example/other", "Back other"));
    back->completeLoad();
    p.DispatchPending();
    EXPECT_EQ(host.activeTitle, "Next");
    p.shell().bringToFront(back);
    p.DispatchPending();
    EXPECT_EQ(host.activeTitle, "Back other");

    // A window closed that does not show the active page leaves it; the one that shows it,
    // the last, empties the boxes, hides the cookie image and disables Add (an empty title).
    p.shell().bringToFront(front);
    p.DispatchPending();
    p.shell().close(back);
    p.DispatchPending();
    EXPECT_EQ(host.activeTitle, "Next");
    p.shell().close(front);
    p.DispatchPending();
    EXPECT_EQ(host.activeTitle, "");
    EXPECT_EQ(host.activeURL, "");
    EXPECT_FALSE(host.cookieVisible);
}

// Fields a page adds after the load reach the fill through the holders: filled from the
// address the document has then, each burst once.
TEST_F(BrowserWatchTest, FieldsAddedAfterTheLoadAreFilledUnderTheDocumentsAddressThen)
{
    // All three values belong to the second address. The start address has none of its own, so at
    // load "answer" is found through the fallback, which goes by the key whatever the page.
    MMain::SetValue("http://app.example/step2", "answer", "two");
    MMain::SetValue("http://app.example/step2", "answer (2)", "second of step two");
    MMain::SetValue("http://app.example/step2", "more", "more two");
    auto page = p.newDocument("http://app.example/start", "App");
    auto first = page->addInput({.name = "answer"});
    p.shell().open(page);
    Start();
    p.DispatchPending();
    EXPECT_EQ(first->currentValue(), "two") << "the fallback at load";

    page->setURL("http://app.example/step2");  // the app moved on with pushState
    first->setVisible(false);
    // The hidden first field still counts, so this second "answer" takes the key "answer (2)" and
    // gets that key's value, not "two".
    auto answer = page->addInput({.name = "answer"});
    auto more = page->addInput({.name = "more"});
    // Emptied so that a repeated fill of this field would show.
    first->assign("");
    page->announceAdded({answer, more});
    p.DispatchPending();
    EXPECT_EQ(answer->currentValue(), "second of step two") << "numbered among the document's fields";
    EXPECT_EQ(more->currentValue(), "more two") << "from the step's own file";
    EXPECT_EQ(first->currentValue(), "") << "a field of the load is not filled again";
    EXPECT_TRUE(errors.empty());
}

// Two windows come at once; the second's page completes while the first one's is processed
// (its fill lets events run), and it is still busy when its own turn comes: it is watched all
// the same, its completion heard.
TEST_F(BrowserWatchTest, AWindowWhosePageCompletesWhileAnotherIsProcessedIsWatched)
{
    Start();
    p.shell().open(Page("http://a.example/"));
    const auto later = Page("http://b.example/");
    const auto b = p.shell().open(later);
    b->setBusy(true);
    bool completed = false;
    host.onDoEvents = [&](int) {
        if (!std::exchange(completed, true))
            b->completeLoad(Delivery::Now);
    };
    p.DispatchPending();
    host.onDoEvents = nullptr;
    ASSERT_TRUE(completed);
    const int holder = HolderOf(b);
    ASSERT_NE(holder, 0);
    ASSERT_GT(watch.Holder(holder).HTMLHolderCount(), 1u) << "its page is hooked";
    EXPECT_EQ(watch.Holder(holder).HTMLHolderAt(1).HTMLDoc(), later);
}
