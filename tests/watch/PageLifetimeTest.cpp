// What the watchers keep of a page ends with the page (its window closed, the page gone on to
// another, its frame removed), over hundreds of visits with the user's typing, on the in-memory
// browser, whose tally counts every document and element alive.
#include <gtest/gtest.h>

#include "BrowserWatch.h"
#include "WatchTestSupport.h"
#include "memory/MemoryPlatform.h"

using namespace platform::memory;

namespace {

class PageLifetimeTest : public ::testing::Test {
protected:
    PageLifetimeTest()
    {
        host.visible = false;
        watch.CreateShellWindows();
        watch.ResetIEs();
        host.visible = true;
    }

    // A contest form of twelve fields; a few addresses come back again and again.
    MemoryDocumentPtr Form(int visit)
    {
        auto d = p.newDocument("http://contest.example/enter?id=" + std::to_string(visit % 7), "Contest");
        for (const char* name : {"first", "last", "email", "phone", "city", "zip", "code"})
            d->addInput({.name = name});
        d->addInput({.type = "checkbox", .name = "news", .value = "yes"});
        d->addInput({.type = "radio", .name = "size", .value = "S"});
        d->addInput({.type = "radio", .name = "size", .value = "M"});
        d->addSelect({.name = "state", .options = {{"Ohio", "OH"}, {"New York", "NY"}}});
        d->addTextArea({.name = "why"});
        return d;
    }

    // The user fills the form in, and each value typed is stored under the page's address.
    void TypeInto(MemoryDocument& form, int visit)
    {
        const std::string n = std::to_string(visit);
        form.find("first")->userType("Ann" + n);
        form.find("email")->userType("ann" + n + "@example.org");
        form.find("news")->userClick();
        form.find("size")->userClick();
        form.find("state")->userSelect(visit % 2);
        form.find("why")->userType("line " + n);
        p.DispatchPending();
        EXPECT_EQ(MMain::GetValue(form.url(), "first", "<none>"), "Ann" + n) << "visit " << visit;
        EXPECT_EQ(MMain::GetValue(form.url(), "why", "<none>"), "line " + n) << "visit " << visit;
    }

    // The page loads in a new window, is typed into, and the window closes.
    void VisitInNewWindow(int visit)
    {
        clocks.advance(2.0);
        auto form = Form(visit);
        auto window = p.shell().open(form);
        window->completeLoad();
        p.DispatchPending();
        TypeInto(*form, visit);
        p.shell().close(window);
        p.DispatchPending();
    }

    // The long-lived window goes on to the page, which is typed into.
    void VisitInPlace(int visit)
    {
        clocks.advance(2.0);
        auto form = Form(visit);
        if (!stays)
            stays = p.shell().open(nullptr);
        stays->navigate(form);
        stays->completeLoad();
        p.DispatchPending();
        TypeInto(*form, visit);
    }

    // Typed into while paused (kept out) and again after Resume, in a new window that closes.
    void VisitPaused(int visit)
    {
        clocks.advance(2.0);
        auto form = Form(visit);
        auto window = p.shell().open(form);
        window->completeLoad();
        p.DispatchPending();
        host.paused = true;
        form->find("last")->userType("Paused" + std::to_string(visit));
        p.DispatchPending();
        host.paused = false;
        TypeInto(*form, visit);
        EXPECT_NE(MMain::GetValue(form->url(), "last", "<none>"), "Paused" + std::to_string(visit));
        p.shell().close(window);
        p.DispatchPending();
    }

    // The form shows in a frame the page removes and replaces with another; the frame removed
    // is let go of once the next one has completed, while the page stays.
    void VisitInFrames(int visit)
    {
        clocks.advance(2.0);
        auto page = p.newDocument("http://host.example/page", "Host");
        page->addInput({.name = "search"});
        auto first = page->addFrame(Form(visit));
        auto window = p.shell().open(page);
        window->completeLoad();
        p.DispatchPending();
        TypeInto(*first->frameDocument(), visit);

        const std::weak_ptr<MemoryDocument> removed = first->frameDocument();
        page->removeFrame(first);
        first = nullptr;
        clocks.advance(2.0);
        auto next = page->addFrame(Form(visit + 1));
        window->documentComplete(next->browserObject(), next->frameDocument()->url());
        p.DispatchPending();
        EXPECT_TRUE(removed.expired()) << "visit " << visit << ": the removed frame's document is still held";
        TypeInto(*next->frameDocument(), visit + 1);
        p.shell().close(window);
        p.DispatchPending();
    }

    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    watchtest::Clocks clocks;
    MemoryPlatform p;
    watchtest::TestHost host{p};
    watch::BrowserWatch watch{host, p};
    MemoryBrowserPtr stays;  // the window that goes from page to page
};

}  // namespace

TEST_F(PageLifetimeTest, NothingOfAPageOutlivesItOverHundredsOfVisits)
{
    ASSERT_EQ(p.liveObjects(), platform::LiveObjects{});
    for (int visit = 0; visit < 200; ++visit) {
        switch (visit % 4) {
        case 0: VisitInNewWindow(visit); break;
        case 1: VisitInPlace(visit); break;
        case 2: VisitPaused(visit); break;
        case 3: VisitInFrames(visit); break;
        }
        // Only the page the long-lived window shows now is alive: its document, its twelve
        // fields and at most its body.
        const auto live = p.liveObjects();
        ASSERT_LE(live.documents, 1u) << "after visit " << visit;
        ASSERT_LE(live.elements, 13u) << "after visit " << visit;
    }
    p.shell().close(stays);
    stays = nullptr;
    p.DispatchPending();
    EXPECT_EQ(p.liveObjects(), platform::LiveObjects{}) << "every window has closed";
    EXPECT_TRUE(errors.empty()) << errors.reports().front().first;
}
