// The browser holder: hooking a page and its complete frames, completions, progress and
// status texts, and the visit of a click.
#include <gtest/gtest.h>

#include <utility>

#include "IEHolder.h"
#include "WatchTestSupport.h"
#include "memory/MemoryPlatform.h"

using namespace platform::memory;
using watch::HTMLHolder;
using watch::IEHolder;

namespace {

// Keeps each kind of event in a list of its own, in order of arrival. Added fields are not
// recorded, as no test here looks at them.
struct RecordingEvents : watch::IEHolderEvents {
    void IEHolder_NewDoc(int, const platform::DocumentPtr& d) override { newDocs.push_back(d); }
    void IEHolder_DocChanged(int, const platform::DocumentPtr&, const platform::ElementPtr& e) override
    {
        changed.push_back(e);
    }
    void IEHolder_HTMLGotFocus(int, const platform::DocumentPtr& d) override { focused.push_back(d); }
    void IEHolder_UpdateShortcut(int i, const std::string& url) override { updates.emplace_back(i, url); }
    void IEHolder_SetStatus(int, const std::string& s) override { statuses.push_back(s); }
    void IEHolder_FieldsAdded(int, const platform::DocumentPtr&, const std::vector<platform::ElementPtr>&) override {}

    std::vector<platform::DocumentPtr> newDocs;
    std::vector<platform::ElementPtr> changed;
    std::vector<platform::DocumentPtr> focused;
    std::vector<std::pair<int, std::string>> updates;
    std::vector<std::string> statuses;
};

class IEHolderTest : public ::testing::Test {
protected:
    // The page's frames: 0 and 2 complete, 1 still loading.
    IEHolderTest()
    {
        page = p.newDocument("http://contest.example/", "Contest");
        for (int i = 0; i < 3; ++i) {
            frameDocs.push_back(p.newDocument("http://contest.example/f" + std::to_string(i)));
            page->addFrame(frameDocs.back());
        }
        frameDocs[1]->setReadyStateQuietly("interactive");
        window = p.shell().open(page, Delivery::Now);
    }
    // Starts at 1 because element 0 exists from the start and never holds a document. The order is
    // the order of hooking, which the tests compare exactly.
    std::vector<platform::DocumentPtr> HeldDocuments() const
    {
        std::vector<platform::DocumentPtr> docs;
        for (std::size_t i = 1; i < holder.HTMLHolderCount(); ++i)
            docs.push_back(holder.HTMLHolderAt(i).HTMLDoc());
        return docs;
    }

    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    watchtest::Clocks clocks;
    MemoryPlatform p;
    RecordingEvents events;
    // The 3 is the index the holder passes along with its events; the visit test expects it back.
    // The holder comes after the recorder and the platform because it is built on both.
    IEHolder holder{3, events, p};
    MemoryDocumentPtr page;
    std::vector<MemoryDocumentPtr> frameDocs;
    MemoryBrowserPtr window;
};

}  // namespace

TEST_F(IEHolderTest, HooksThePageAndItsCompleteFramesPageFirst)
{
    holder.SetInternetExplorer(window);
    // Frame 1 is still "interactive", so this pass leaves it out; it is hooked when its own
    // completion or a later one of the page arrives.
    const std::vector<platform::DocumentPtr> expected = {page, frameDocs[0], frameDocs[2]};
    EXPECT_EQ(events.newDocs, expected) << "NewDoc for the page, then each complete frame in frame order";
    EXPECT_EQ(HeldDocuments(), expected) << "document holders 1, 2, 3";
    EXPECT_EQ(holder.HTMLHolderAt(0).HTMLDoc(), nullptr) << "element 0 never watches";
    EXPECT_EQ(p.activatedTitles(), std::vector<std::string>{"Contest"}) << "the window is brought to the front by title";
    EXPECT_TRUE(errors.empty());
}

TEST_F(IEHolderTest, AFrameIsHookedAsItCompletesAndThePageHooksOnlyTheFramesNotHookedYet)
{
    holder.SetInternetExplorer(window);
    const HTMLHolder* first = &holder.HTMLHolderAt(2);
    const int walks = page->calls("frames.length");
    events.newDocs.clear();
    frameDocs[2]->unload();  // its page removed it
    window->documentComplete(page->frameList()[1]->browserObject(), "http://contest.example/f1", Delivery::Now);
    EXPECT_EQ(events.newDocs, std::vector<platform::DocumentPtr>{frameDocs[1]}) << "only the frame that completed";
    EXPECT_EQ(HeldDocuments(), (std::vector<platform::DocumentPtr>{page, frameDocs[0], frameDocs[1]}))
        << "added after the others, which stay; the removed frame's holder goes";
    EXPECT_EQ(&holder.HTMLHolderAt(2), first) << "the other frames' holders are left alone";
    EXPECT_EQ(page->calls("frames.length"), walks) << "a frame's completion does not walk the page's frames";

    events.newDocs.clear();
    frameDocs[1]->setReadyStateQuietly("complete");
    window->documentComplete(window, "http://contest.example/", Delivery::Now);
    EXPECT_EQ(events.newDocs, std::vector<platform::DocumentPtr>{page}) << "no second fill of a frame hooked already";
    EXPECT_EQ(HeldDocuments(), (std::vector<platform::DocumentPtr>{page, frameDocs[0], frameDocs[1]}));
    EXPECT_EQ(&holder.HTMLHolderAt(2), first);

    events.newDocs.clear();
    window->documentComplete(page->frameList()[0]->browserObject(), "http://contest.example/f0", Delivery::Now);
    EXPECT_EQ(events.newDocs, std::vector<platform::DocumentPtr>{frameDocs[0]}) << "a frame completing again is new";
    EXPECT_EQ(HeldDocuments(), (std::vector<platform::DocumentPtr>{page, frameDocs[0], frameDocs[1]})) << "in its place";
    EXPECT_TRUE(errors.empty());
}

TEST_F(IEHolderTest, ANavigationOfThePageStartsAfreshWithTheNewPagesFramesAsTheyComplete)
{
    holder.SetInternetExplorer(window);
    auto next = p.newDocument("http://contest.example/step2", "Step 2");
    std::vector<MemoryDocumentPtr> nextFrames;
    for (int i = 0; i < 2; ++i) {
        nextFrames.push_back(p.newDocument("http://contest.example/g" + std::to_string(i)));
        next->addFrame(nextFrames.back());
    }
    window->navigate(next);
    events.newDocs.clear();
    window->completeLoad(Delivery::Now);  // the frames first, then the page
    const std::vector<platform::DocumentPtr> expected = {nextFrames[0], nextFrames[1], next};
    EXPECT_EQ(events.newDocs, expected) << "each new document once";
    EXPECT_EQ(HeldDocuments(), (std::vector<platform::DocumentPtr>{next, nextFrames[0], nextFrames[1]}));
    for (const auto& old : {page, frameDocs[0], frameDocs[2]})
        EXPECT_EQ(old->listenerCount(), 0u) << "the page before is no longer heard";
}

TEST_F(IEHolderTest, AWindowWatchedWhileItsPageLoadsIsLeftToItsCompletion)
{
    window->setBusy(true);
    holder.SetInternetExplorer(window);
    EXPECT_TRUE(events.newDocs.empty());
    EXPECT_EQ(page->calls("title") + page->calls("frames"), 0) << "a page busy loading is not asked";
    window->setBusy(false);
    window->completeLoad(Delivery::Now);
    const std::vector<platform::DocumentPtr> expected = {frameDocs[0], frameDocs[2], page};
    EXPECT_EQ(events.newDocs, expected) << "each document once, as it completes";
    EXPECT_EQ(HeldDocuments(), (std::vector<platform::DocumentPtr>{page, frameDocs[0], frameDocs[2]}));
}

TEST_F(IEHolderTest, APassRunInsideTheFillOfThePageReplacesTheOuterPass)
{
    // The page's completion arrives while the fill of the page, just hooked, lets events run.
    struct NestingEvents : RecordingEvents {
        MemoryBrowserPtr window;
        bool nested = false;
        void IEHolder_NewDoc(int i, const platform::DocumentPtr& d) override
        {
            RecordingEvents::IEHolder_NewDoc(i, d);
            // Only the first NewDoc starts a nested pass. Without the flag, each nested pass would
            // report the page again and start another, without end.
            if (!std::exchange(nested, true))
                window->completeLoad(Delivery::Now);
        }
    } nesting;
    nesting.window = window;
    // A second holder on the same window, because the fixture's own is already bound to the plain
    // recorder.
    IEHolder nestingHolder{5, nesting, p};
    nestingHolder.SetInternetExplorer(window);
    std::vector<platform::DocumentPtr> held;
    for (std::size_t i = 1; i < nestingHolder.HTMLHolderCount(); ++i)
        held.push_back(nestingHolder.HTMLHolderAt(i).HTMLDoc());
    // The inner pass hooks the page and two frames while the outer one still stands at the page.
    // If the outer pass went on afterwards, it would hook both frames again and leave five
    // holders.
    EXPECT_EQ(held, (std::vector<platform::DocumentPtr>{page, frameDocs[0], frameDocs[2]})) << "each document once";
    EXPECT_TRUE(errors.empty());
}

TEST_F(IEHolderTest, RefusedFrameSkippedWithoutReportAndFolderWindowStaysIdle)
{
    page->frameList()[0]->refuseAccess();
    holder.SetInternetExplorer(window);
    EXPECT_EQ(HeldDocuments(), (std::vector<platform::DocumentPtr>{page, frameDocs[2]}));
    EXPECT_TRUE(errors.empty()) << "another site's frame is skipped silently";

    RecordingEvents folderEvents;
    IEHolder folderHolder{4, folderEvents, p};
    // A window opened without a document stands for a folder window. The count of 1 below is
    // element 0 alone.
    folderHolder.SetInternetExplorer(p.shell().open(nullptr, Delivery::Now));
    EXPECT_EQ(folderHolder.HTMLHolderCount(), 1u) << "a folder window gets no document holder";
    EXPECT_TRUE(folderEvents.newDocs.empty());
}

TEST_F(IEHolderTest, FailureAfterTheHookIsReportedAndKeepsWhatWasDone)
{
    // The frames are read after the page has been hooked and reported, so the failure strikes
    // halfway through the pass. What is already in place is not rolled back.
    page->failOn("frames");
    holder.SetInternetExplorer(window);
    EXPECT_EQ(HeldDocuments(), std::vector<platform::DocumentPtr>{page}) << "the page's holder stays";
    EXPECT_EQ(events.newDocs.size(), 1u);
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_TRUE(errors.reported("ProcessIE"));

    errors.clear();
    page->clearFailures();
    page->failOn("title");
    page->setTitle("");
    window->completeLoad(Delivery::Now);
    EXPECT_TRUE(errors.empty()) << "an unreadable title only skips the activation";
    // The one title comes from the first pass; the second could not read any and added none.
    EXPECT_EQ(p.activatedTitles().size(), 1u);
}

TEST_F(IEHolderTest, ProgressAndStatusTexts)
{
    holder.SetInternetExplorer(window);
    // The share is cut to whole percent, so 1 of 3 gives 33. In floating point 0.29 * 100 comes to
    // just under 29 and would be cut to 28, as 0.57 * 100 would to 56, which the last three rows
    // guard against. A negative progress or a maximum of zero gives no percentage.
    const struct {
        std::int32_t progress, max;
        const char* shown;
    } cases[] = {{50, 200, "loading ... 25%"}, {1, 3, "loading ... 33%"}, {200, 200, "loading ... 100%"}, {0, 10, "loading ... 0%"}, {-1, 100, nullptr}, {5, 0, nullptr}, {29, 100, "loading ... 29%"}, {57, 100, "loading ... 57%"}, {570, 1000, "loading ... 57%"}};
    for (const auto& c : cases) {
        events.statuses.clear();
        window->progressChange(c.progress, c.max, Delivery::Now);
        if (c.shown)
            EXPECT_EQ(events.statuses, std::vector<std::string>{c.shown}) << c.progress << " of " << c.max;
        else
            EXPECT_TRUE(events.statuses.empty()) << c.progress << " of " << c.max << " shows nothing";
    }
    events.statuses.clear();
    window->statusTextChange("http://contest.example/rules", Delivery::Now);
    // An empty text is passed on like any other, so a status shown earlier can be cleared.
    window->statusTextChange("", Delivery::Now);
    EXPECT_EQ(events.statuses, (std::vector<std::string>{"http://contest.example/rules", ""}));
}

TEST_F(IEHolderTest, ClickInAFrameCountsAVisitForTheTopLevelAddress)
{
    holder.SetInternetExplorer(window);
    // The visit is counted for the address the window reports, so it is set here to differ from
    // the address of the clicked frame.
    window->setLocationURL("http://contest.example/");
    frameDocs[0]->raise(DocEvent::Click);
    EXPECT_EQ(MMain::GetTotalVisits("http://contest.example/"), 1);
    EXPECT_EQ(MMain::GetTotalVisits("http://contest.example/f0"), 0) << "the frame's own address counts nothing";
    EXPECT_EQ(events.updates, (std::vector<std::pair<int, std::string>>{{3, "http://contest.example/"}}));

    // The address is read anew for each click. When that fails there is nothing to count a visit
    // for, so the click ends in a report and the update list stays at one.
    window->failOn("LocationURL");
    frameDocs[0]->raise(DocEvent::Click);
    EXPECT_TRUE(errors.reported("HTMLHolder_DocComplete"));
    EXPECT_EQ(events.updates.size(), 1u) << "no redraw after a failed visit";
}

TEST_F(IEHolderTest, DocumentEventsPassThroughFromEveryHeldDocument)
{
    holder.SetInternetExplorer(window);
    auto field = frameDocs[2]->addInput({.name = "email"});
    // Typing into the frame's field causes both a focus and a change, so one action tests both
    // paths from document to recorder.
    field->userType("jane@example.org", Delivery::Now);
    ASSERT_FALSE(events.changed.empty());
    EXPECT_EQ(events.changed.back().get(), field.get());
    EXPECT_EQ(events.focused, std::vector<platform::DocumentPtr>{frameDocs[2]});

    events.newDocs.clear();
    // The document holder turns the ready state into DocComplete and the browser holder passes
    // that on as NewDoc. Only this frame is reported, so no new pass over the page takes place.
    frameDocs[2]->setReadyState("complete", Delivery::Now);
    EXPECT_EQ(events.newDocs, std::vector<platform::DocumentPtr>{frameDocs[2]}) << "DocComplete becomes NewDoc";
}

TEST_F(IEHolderTest, ReusedForANewWindowDropsTheDeadDocumentsAndHooksTheNewPage)
{
    holder.SetInternetExplorer(window);
    p.shell().close(window, Delivery::Now);
    auto next = p.newDocument("http://other.example/", "Other");
    auto nextWindow = p.shell().open(next, Delivery::Now);
    // The same holder takes the new window without being reset first. It has to let go of the old
    // browser and of the old page's document, which the two listener counts below check
    // separately.
    holder.SetInternetExplorer(nextWindow);
    EXPECT_EQ(HeldDocuments(), std::vector<platform::DocumentPtr>{next});
    EXPECT_EQ(window->listenerCount(), 0u) << "the old browser is no longer heard";
    EXPECT_EQ(page->listenerCount(), 0u);
}
