// Documents, collections, frames and elements of real pages in headless Chromium.

#include "ChromiumFixture.h"

namespace chromiumtest {
namespace {

using testsupport::TestHttpServer;

// The tests depend on the counts and positions here. The first form holds 20 inputs, the second
// one more and the last stands outside both, 22 in all. The radio name g occurs in both forms on
// purpose, to show that a group ends at its form. The selects cover options with values, options
// with text alone, and no options.
const char* kForm = R"(<html><head><title>Form</title></head><body>
<form id=f1>
 <input name=t1 value="one">
 <input type=email name=mail><input type=tel name=tel><input type=url name=u><input type=search name=s>
 <input type=number name=n><input type=date name=d><input type=foo name=foo><input name=notype>
 <input type=TEXT name=upper><input type=password name=pw autocomplete="current-password">
 <input type=hidden name=h><input type=submit name=sub><input type=reset name=r><input type=button name=b>
 <input type=image name=img><input type=file name=file><input type=checkbox name=cb value=yes>
 <input type=radio name=g value=1 checked><input type=radio name=g value=2>
</form>
<form id=f2>
 <input type=radio name=g value=3 checked>
 <textarea name=why>line1
line2</textarea>
 <select name=withValues><option value=CA>California<option value=NY>New York</select>
 <select name=noValues><option>One<option>Two</select>
 <select name=none></select>
</form>
<input name=outside>
</body></html>)";

class Documents : public BrowserTest {
protected:
    DocumentPtr openForm()
    {
        // The page must be on the server before the window asks for it.
        server().set("/form.html", kForm);
        m_browser = open(server().url("/form.html"));
        return m_browser->Document();
    }
    // Kept so that a test can also evaluate expressions in the page that openForm opened.
    WebBrowserPtr m_browser;
};

// Passes only when the call throws a Failure with the NotSupported number. Returning normally is
// recorded as a test failure, and so is another number; an exception of another type is not caught
// here and ends the test.
void ExpectNotSupported(const std::function<void()>& call, const std::string& what)
{
    try {
        call();
        ADD_FAILURE() << what << " should fail with 438";
    } catch (const Failure& f) {
        EXPECT_EQ(f.number(), Failure::NotSupported) << what << ": " << f.description();
    }
}

TEST_F(Documents, MembersOfAPage)
{
    server().set("/members.html", "<html><head><title>Contest</title></head><body>"
                                  "<script>document.cookie='a=1'; document.cookie='b=2';</script></body></html>");
    // %C3%A9 is the complete UTF-8 form of é. %E0%A4 begins a three-byte character, but the %A
    // after it lacks its second hex digit, so that run cannot be decoded. The address thus holds
    // one good and one malformed run.
    auto browser = open(server().url("/members.html?x=caf%C3%A9&bad=%E0%A4%A"));
    auto doc = browser->Document();
    ASSERT_TRUE(doc) << "an http page has a document";
    EXPECT_EQ(doc->title(), "Contest");
    EXPECT_EQ(doc->url(), server().url("/members.html?x=caf%C3%A9&bad=%E0%A4%A"));
    EXPECT_EQ(doc->URLUnencoded(), server().url("/members.html?x=café&bad=%E0%A4%A"))
        << "escapes decoded run by run, a malformed run left as it is";
    EXPECT_EQ(doc->readyState(), "complete");
    // Assigning document.cookie adds a cookie and leaves the others, so both assignments show up
    // in the one string.
    EXPECT_EQ(doc->cookie(), "a=1; b=2");
    EXPECT_EQ(browser->LocationURL(), server().url("/members.html?x=caf%C3%A9&bad=%E0%A4%A"));
    EXPECT_EQ(browser->Document(), doc) << "two reads give the same document object";
    EXPECT_GT(browser->HWND(), 0);
    EXPECT_TRUE(doc->frames()->length() == 0);
    auto active = doc->activeElement();
    ASSERT_TRUE(active) << "nothing focused: the body is active";
    EXPECT_EQ(active->tagName(), "BODY");
}

// The window is looked for by hand because open would wait for a complete document, and these
// pages never give one.
TEST_F(Documents, BrowserPagesHaveNoDocument)
{
    for (const std::string url : {"about:blank", "chrome://version/"}) {
        platform().OpenAddress(url);
        WebBrowserPtr found;
        ASSERT_TRUE(pump([&] {
            for (auto& w : shell().windows())
                if (w->LocationURL() == url)
                    found = w;
            return found != nullptr;
        })) << url;
        // Without open, the test has to note the window itself for TearDown to close it.
        m_opened.push_back(found->HWND());
        EXPECT_EQ(found->Document(), nullptr) << url << " is the browser's own page, not an HTML document";
    }
}

TEST_F(Documents, InputTypesReadAsTheClassicBrowserKnewThem)
{
    auto doc = openForm();
    // Types the classic browser did not know, such as email or date, read as "text", as do the
    // unknown type foo and a missing type. The others keep their own names.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"t1", "text"},
        {"mail", "text"},
        {"tel", "text"},
        {"u", "text"},
        {"s", "text"},
        {"n", "text"},
        {"d", "text"},
        {"foo", "text"},
        {"notype", "text"},
        {"upper", "text"},
        {"pw", "password"},
        {"h", "hidden"},
        {"sub", "submit"},
        {"r", "reset"},
        {"b", "button"},
        {"img", "image"},
        {"file", "file"},
        {"cb", "checkbox"},
        {"g", "radio"},
    };
    auto inputs = doc->all()->tags("INPUT");
    // 20 inputs in the first form, 1 in the second and 1 outside. The count would be off if the
    // search stopped at a form.
    ASSERT_EQ(inputs.size(), 22u) << "tags ignores case and reaches every input of the document";
    for (const auto& [name, type] : cases) {
        // For "g" this is the first of three buttons, which is enough because all three have the
        // same type.
        auto e = byName(doc, "input", name);
        ASSERT_TRUE(e) << name;
        EXPECT_EQ(e->type(), type) << "input " << name;
        EXPECT_EQ(e->tagName(), "INPUT");
    }
    EXPECT_EQ(inputs.front()->name(), "t1") << "document order";
    EXPECT_EQ(inputs.back()->name(), "outside") << "document order";
}

TEST_F(Documents, FormMembersAndKinds)
{
    auto doc = openForm();
    EXPECT_EQ(byName(doc, "input", "pw")->autocomplete(), "current-password");
    EXPECT_EQ(byName(doc, "input", "t1")->autocomplete(), "");
    // The index is the zero-based position of the owning form in the page: 0 for the first form, 1
    // for the second, -1 for a field in neither.
    EXPECT_EQ(byName(doc, "input", "t1")->formIndex(), 0);
    EXPECT_EQ(byName(doc, "textarea", "why")->formIndex(), 1);
    EXPECT_EQ(byName(doc, "input", "outside")->formIndex(), -1);
    EXPECT_EQ(byName(doc, "input", "cb")->value(), "yes");

    auto select = byName(doc, "select", "withValues");
    auto input = byName(doc, "input", "t1");
    // Nothing on this page takes the focus, so the active element is the body, which serves here
    // as an element without a value.
    auto body = doc->activeElement();
    // The lambdas drop the results, since only the failure counts. Each member is asked of an
    // element kind that lacks it, and writing is checked apart from reading.
    ExpectNotSupported([&] { select->type(); }, "type of a select");
    ExpectNotSupported([&] { select->checked(); }, "checked of a select");
    ExpectNotSupported([&] { input->selectedIndex(); }, "selectedIndex of an input");
    ExpectNotSupported([&] { body->value(); }, "value of the body");
    ExpectNotSupported([&] { body->setValue("x"); }, "writing value of the body");
    // The second byName searches the page again, so this compares a separately obtained reference
    // by the element it stands for, not by pointer.
    EXPECT_TRUE(input->isSameElement(*byName(doc, "input", "t1"))) << "two reads of one element";
    EXPECT_FALSE(input->isSameElement(*select));
}

TEST_F(Documents, TextAreaTextKeepsLineBreaks)
{
    auto doc = openForm();
    auto area = byName(doc, "textarea", "why");
    EXPECT_EQ(area->innerText(), "line1\nline2");
    // The text ends in a line break on purpose: a read or write that trimmed the end would show up
    // in the comparisons below.
    area->setInnerText("new 1\nnew 2\n");
    EXPECT_EQ(area->innerText(), "new 1\nnew 2\n");
    // Asks the page itself, so the check does not rest on what the element object may remember of
    // its own write.
    EXPECT_EQ(eval(m_browser, "document.querySelector('textarea').value"), "new 1\nnew 2\n")
        << "the page sees the text as its value";
    EXPECT_EQ(area->value(), "new 1\nnew 2\n");
}

TEST_F(Documents, SelectsByValueAndByPosition)
{
    auto doc = openForm();
    auto withValues = byName(doc, "select", "withValues");
    // No option is marked as selected, so the browser starts with the first one, CA at position 0.
    EXPECT_EQ(withValues->value(), "CA");
    EXPECT_EQ(withValues->selectedIndex(), 0);
    withValues->setValue("NY");
    EXPECT_EQ(withValues->selectedIndex(), 1);
    EXPECT_EQ(withValues->value(), "NY");
    // Values are matched with their case, so "ny" does not find NY. The former choice is not kept
    // either: the value becomes empty and the index -1.
    withValues->setValue("ny");
    EXPECT_EQ(withValues->value(), "") << "no option has that value: reads back empty";
    EXPECT_EQ(withValues->selectedIndex(), -1);

    auto noValues = byName(doc, "select", "noValues");
    EXPECT_EQ(noValues->value(), "One") << "an option without a value attribute has its text as value";
    noValues->setValue("Two");
    EXPECT_EQ(noValues->selectedIndex(), 1);
    noValues->setSelectedIndex(0);
    EXPECT_EQ(noValues->value(), "One");
    // The select has two options, at positions 0 and 1, so 5 lies outside. The choice made just
    // before is cleared, not kept.
    noValues->setSelectedIndex(5);
    EXPECT_EQ(noValues->selectedIndex(), -1) << "a position out of range selects nothing";

    // A select without options reads like one with nothing chosen, instead of failing.
    auto none = byName(doc, "select", "none");
    EXPECT_EQ(none->value(), "");
    EXPECT_EQ(none->selectedIndex(), -1);
}

TEST_F(Documents, TickingARadioClearsItsGroupInItsForm)
{
    auto doc = openForm();
    auto radios = doc->all()->tags("input");
    // In document order: 0 and 1 are the buttons of the first form, 2 that of the second. 0 and 2
    // start checked, which is possible because they belong to different groups.
    std::vector<ElementPtr> group;
    for (auto& e : radios)
        if (e->name() == "g")
            group.push_back(e);
    ASSERT_EQ(group.size(), 3u);
    EXPECT_TRUE(group[0]->checked());
    group[1]->setChecked(true);
    EXPECT_FALSE(group[0]->checked()) << "the other button of the group in the same form";
    EXPECT_TRUE(group[1]->checked());
    EXPECT_TRUE(group[2]->checked()) << "a same-named button of another form is another group";
    // A checkbox has no group to clear; the page is asked as well, to see that the tick really
    // arrived there.
    auto box = byName(doc, "input", "cb");
    box->setChecked(true);
    EXPECT_TRUE(box->checked());
    EXPECT_EQ(eval(m_browser, "document.querySelector('[name=cb]').checked"), true);
}

// Checks that a write gets past a setter installed on the node. If it went through that setter,
// `tracked` would already be "filled" when the input event came, the listener would return early,
// and rerender would put the empty state back. Written past it, `tracked` is still empty, so the
// listener stores "filled" in `state`.
TEST_F(Documents, WritesReachThePageAsAUsersChange)
{
    server().set("/controlled.html", R"(<html><body><input id=r name=r>
<script>
  // A framework keeps its own state from input events and a value tracker on the node, as
  // React does: an input event whose value equals the tracked one is ignored.
  const el = document.getElementById('r');
  const native = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value');
  let tracked = el.value, state = '', events = [];
  Object.defineProperty(el, 'value', {configurable: true,
    get() { return native.get.call(this); },
    set(v) { tracked = String(v); native.set.call(this, v); }});
  el.addEventListener('input', () => { events.push('input'); if (el.value === tracked) return; tracked = el.value; state = el.value; });
  el.addEventListener('change', () => events.push('change'));
  window.rerender = () => { el.value = state; return [el.value, state, events.join()]; };
</script></body></html>)");
    auto browser = open(server().url("/controlled.html"));
    auto doc = browser->Document();
    auto field = byName(doc, "input", "r");
    field->setValue("filled");
    EXPECT_EQ(field->value(), "filled");
    // The joined events also fix their number and order: one input, then one change.
    EXPECT_EQ(eval(browser, "rerender()"), nlohmann::json::array({"filled", "filled", "input,change"}))
        << "the framework took the value into its state, so its next render keeps it";
}

TEST_F(Documents, ScrollIntoViewPutsTheElementAtTheTop)
{
    // The second tall block is needed too: without content below the field the page could not
    // scroll far enough to bring it to the top.
    server().set("/long.html", "<html><body><div style='height:3000px'></div><input name=far>"
                               "<div style='height:3000px'></div></body></html>");
    auto browser = open(server().url("/long.html"));
    auto doc = browser->Document();
    byName(doc, "input", "far")->scrollIntoView();
    // Rounded because a scrolled position can be a fraction of a pixel off.
    EXPECT_EQ(eval(browser, "Math.round(document.querySelector('input').getBoundingClientRect().top)"), 0);
    // Shows that the page scrolled to get there, past most of the 3000 pixels above the field.
    EXPECT_GT(eval(browser, "scrollY").get<double>(), 2000);
}

TEST_F(Documents, BulkReadsAnswerFromTheirSnapshotUntilANotificationIsDelivered)
{
    server().set("/two.html", "<html><body><input name=a value=1><input name=b value=2></body></html>");
    auto browser = open(server().url("/two.html"));
    auto doc = browser->Document();
    auto inputs = doc->all()->tags("input");
    ASSERT_EQ(inputs.size(), 2u);
    eval(browser, "document.querySelector('[name=b]').value = 'changed by the page'; document.title = 'Retitled'");
    EXPECT_EQ(inputs[1]->value(), "2") << "read from the collection's snapshot";
    EXPECT_EQ(doc->title(), "") << "the document's members come with the same snapshot";
    inputs[0]->setValue("x");
    EXPECT_EQ(inputs[1]->value(), "2") << "the program's own write keeps the other records";
    EXPECT_EQ(inputs[0]->value(), "x") << "the written element is asked again";
    // The user's click into a field is a notification; once it is delivered, every record is read
    // again (an event the page dispatches itself is none).
    ChromiumTestAccess(platform()).ClickForTests(browser->HWND(), "[name=b]");
    ASSERT_TRUE(pump([&] { return inputs[1]->value() == "changed by the page"; }, 5s));
    EXPECT_EQ(doc->title(), "Retitled");
}

TEST_F(Documents, WhatThePageDidWithAWriteShowsOnceTheWriteIsAnswered)
{
    server().set("/react.html", R"(<html><head><title>Before</title></head><body>
<input name=p value=p0><input name=a value=a0><input name=b value=b0>
<script>
  const q = (n) => document.querySelector('[name=' + n + ']');
  q('a').addEventListener('input', () => {
    q('p').value = 'p saw ' + q('a').value;
    q('b').value = 'b saw ' + q('a').value;
    document.title = 'Title ' + q('a').value;
  });
</script></body></html>)");
    auto browser = open(server().url("/react.html"));
    auto doc = browser->Document();
    // In document order 0 is p, 1 is a and 2 is b. The listener sits on a and changes one field
    // before it and one after it, so both directions are covered.
    auto inputs = doc->all()->tags("input");
    ASSERT_EQ(inputs.size(), 3u);
    inputs[1]->setValue("one");
    // Writes are queued, so the reads below come after this call, when the page's handler has run
    // and its effects are known.
    doc->awaitWrites();
    EXPECT_EQ(inputs[1]->value(), "one") << "the written value";
    EXPECT_EQ(inputs[2]->value(), "b saw one") << "a later element, as the page's input handler left it";
    EXPECT_EQ(doc->title(), "Title one") << "the document's members, as the handler left them";
    EXPECT_EQ(inputs[0]->value(), "p saw one")
        << "the page changed the document on its own: an element the write did not re-read is asked again";
    // The writes are made in this order: a's listener sets b to "b saw two", then the second write
    // replaces it with "three". The title still comes from the first write, as b has no listener.
    inputs[1]->setValue("two");
    inputs[2]->setValue("three");
    doc->awaitWrites();
    EXPECT_EQ(inputs[1]->value(), "two");
    EXPECT_EQ(inputs[2]->value(), "three") << "the second write overwrote what the first one's handler set";
    EXPECT_EQ(doc->title(), "Title two");
}

TEST_F(Documents, WhatALaterWriteOfTheSameBatchDidToAnEarlierOneShows)
{
    // The page answers a write of b by changing a, written just before it in the same batch.
    server().set("/later.html", R"(<html><body><input name=a value=a0><input name=b value=b0>
<input type=radio name=r value=x checked><input type=radio name=r value=y>
<input type=radio name=q value=x><input type=radio name=q value=y checked>
<script>
  const q = (s) => document.querySelector(s);
  q('[name=b]').addEventListener('input', () => { q('[name=a]').value = 'b changed a'; });
</script></body></html>)");
    auto browser = open(server().url("/later.html"));
    auto doc = browser->Document();
    // In document order: 0 is a, 1 is b, 2 and 3 are the r buttons, 4 and 5 the q buttons. The r
    // group is never written and serves as the control.
    auto inputs = doc->all()->tags("input");
    ASSERT_EQ(inputs.size(), 6u);
    // Radio buttons written in the batch clear their group's others: no change of the page.
    inputs[4]->setChecked(true);
    // This order is the point of the test: the write of b makes the page overwrite a, which was
    // written before it. A result noted for a at its own write would be "one" and out of date.
    inputs[0]->setValue("one");
    inputs[1]->setValue("two");
    doc->awaitWrites();
    EXPECT_EQ(inputs[0]->value(), "b changed a") << "an element written earlier in the batch, as the page left it";
    EXPECT_EQ(inputs[1]->value(), "two");
    EXPECT_TRUE(inputs[2]->checked()) << "an element no write touched";
    EXPECT_FALSE(inputs[3]->checked());
    EXPECT_TRUE(inputs[4]->checked()) << "the written radio button";
    EXPECT_FALSE(inputs[5]->checked()) << "its group, cleared by the browser";
}

TEST_F(Documents, AWriteOfTheValueReadLeavesANewerValueOfThePage)
{
    server().set("/keep.html", "<html><body><input name=a value=read><input type=checkbox name=c>"
                               "<select name=s><option>x<option>y</select></body></html>");
    auto browser = open(server().url("/keep.html"));
    auto doc = browser->Document();
    auto inputs = doc->all()->tags("input");
    auto select = doc->all()->tags("select").at(0);
    ASSERT_EQ(inputs.size(), 2u);
    // Three changes from script without events, one for each kind of write tested: text, tick and
    // selection. The program's snapshot does not learn of them.
    eval(browser, "document.querySelector('[name=a]').value = 'newer';"
                  "document.querySelector('[name=c]').checked = true;"
                  "document.querySelector('select').selectedIndex = 1");
    // The snapshot still holds what was read; putting that back must not undo the page.
    inputs[0]->setValue(inputs[0]->value());
    // The snapshot says unticked and the page is ticked by now. Writing back the unticked state is
    // no change from what was read, so the page's tick stays; the text and the selection work the
    // same way.
    inputs[1]->setChecked(inputs[1]->checked());
    select->setSelectedIndex(select->selectedIndex());
    doc->awaitWrites();
    // Read from the page, because the element objects could answer from the snapshot and hide an
    // overwritten value.
    EXPECT_EQ(eval(browser, "[document.querySelector('[name=a]').value, document.querySelector('[name=c]').checked,"
                            " document.querySelector('select').selectedIndex]"),
              nlohmann::json::array({"newer", true, 1}));
    // "remembered" differs from "read", the value the program had read, so this time the write
    // goes through and replaces "newer".
    inputs[0]->setValue("remembered");
    doc->awaitWrites();
    EXPECT_EQ(eval(browser, "document.querySelector('[name=a]').value"), "remembered")
        << "a value other than the one read is written whatever the page holds";
}

TEST_F(Documents, QueuedWritesReachThePageWithTheEventLoopAndFailOneByOne)
{
    // The page answers a write of a by focusing b a moment later: a notification the program
    // hears only once the write has reached the page (events the page dispatches itself are
    // not heard at all).
    server().set("/queued.html", R"(<html><body><input type=file name=f><input name=a><input name=b>
<script>
  document.querySelector('[name=a]').addEventListener('input', () => setTimeout(() =>
    document.querySelector('[name=b]').focus()));
</script></body></html>)");
    auto browser = open(server().url("/queued.html"));
    auto doc = browser->Document();
    auto inputs = doc->all()->tags("input");
    ASSERT_EQ(inputs.size(), 3u);
    // Declared before the subscription and so destroyed after it; the listener is still there for
    // as long as it can be called.
    DocumentEvents events;
    auto subscription = doc->listen(events);
    // A page may not set a file input to a path, so the browser is sure to reject this write. It
    // is queued first, to show that a failure does not stop the write behind it.
    inputs[0]->setValue("/etc/passwd");  // refused by the page
    inputs[1]->setValue("queued");
    // Nothing is read or awaited before this, so the focus change can only come from the queued
    // write of a having reached the page.
    EXPECT_TRUE(pump([&] { return events.count("propertychange") >= 1; }, 5s))
        << "the writes went out with no further call, the event loop turning";
    try {
        // The refusal could not be thrown at setValue, which had only queued the write. It comes
        // out here and names the member that failed.
        doc->awaitWrites();
        ADD_FAILURE() << "the refused write is reported";
    } catch (const Failure& f) {
        EXPECT_NE(f.description().find("HTMLElement.value"), std::string::npos) << f.description();
    }
    EXPECT_EQ(eval(browser, "document.querySelector('[name=a]').value"), "queued")
        << "the write sent with the refused one was made";
}

TEST_F(Documents, ElementsThePageDroppedAreNotKeptAliveByHavingBeenRead)
{
    server().set("/dropping.html", "<html><body><input name=kept><input name=dropped></body></html>");
    auto browser = open(server().url("/dropping.html"));
    auto doc = browser->Document();
    auto inputs = doc->all()->tags("input");
    ASSERT_EQ(inputs.size(), 2u);
    eval(browser, "document.querySelector('[name=dropped]').remove()");
    // A collection may leave it for the next one: a few are allowed.
    std::string failure = "(none)";
    for (int i = 0; i < 5 && failure == "(none)"; ++i) {
        ChromiumTestAccess(platform()).CallForTests(browser->HWND(), "HeapProfiler.collectGarbage");
        try {
            inputs[1]->setValue("x" + std::to_string(i));
            // Waits for the write's answer: a read such as the title may be answered from what
            // the program holds, and the write's failure would come with a later call.
            doc->awaitWrites();
        } catch (const Failure& f) {
            failure = f.description();
        }
    }
    EXPECT_NE(failure.find("HTMLElement.value"), std::string::npos)
        << "the write to the dropped element fails once the page has let it go: " << failure;
    inputs[0]->setValue("still here");
    EXPECT_EQ(inputs[0]->value(), "still here") << "an element still in the page is kept";
}

TEST_F(Documents, FramesOfTheSameSiteAndOfAnotherSite)
{
    server().set("/child.html", "<html><head><title>Child</title></head><body><input name=inner></body></html>");
    server().set("/cross.html", "<html><head><title>Cross</title></head><body><input name=a><input name=b>"
                                "<iframe src='" +
                                    server().url("/child.html").replace(7, 9, "localhost") + "'></iframe></body></html>");
    server().set("/frames.html", "<html><head><title>Top</title></head><body>"
                                 "<iframe src='/child.html'></iframe><iframe src='" +
                                     server().otherSiteUrl("/cross.html") + "'></iframe></body></html>");
    auto browser = open(server().url("/frames.html"));
    auto doc = browser->Document();
    auto frames = doc->frames();
    ASSERT_EQ(frames->length(), 2);
    auto child = frames->item(0)->document();
    ASSERT_TRUE(child) << "a frame of the same site gives its document";
    EXPECT_EQ(child->title(), "Child");
    EXPECT_EQ(child->url(), server().url("/child.html"));
    EXPECT_EQ(child->all()->tags("input").size(), 1u);
    EXPECT_EQ(frames->item(0)->document(), child) << "the same document object each time";
    EXPECT_EQ(doc->all()->tags("input").size(), 0u) << "tags does not reach into frames";

    // Another site's frame answers from its own document, and so does a third site's frame
    // inside it.
    auto cross = frames->item(1)->document();
    ASSERT_TRUE(cross);
    EXPECT_EQ(cross->title(), "Cross");
    EXPECT_EQ(cross->url(), server().otherSiteUrl("/cross.html"));
    EXPECT_EQ(cross->all()->tags("input").size(), 2u);
    EXPECT_EQ(frames->item(1)->document(), cross) << "the same document object each time";
    auto third = cross->frames()->item(0)->document();
    ASSERT_TRUE(third);
    EXPECT_EQ(third->url(), server().url("/child.html").replace(7, 9, "localhost"));
    EXPECT_EQ(third->all()->tags("input").size(), 1u);
    EXPECT_THROW(frames->item(7)->document(), Failure) << "no frame at that position";
}

TEST_F(Documents, ADocumentGoneAwayFailsItsMembers)
{
    server().set("/first.html", "<html><head><title>First</title></head><body><input name=a></body></html>");
    server().set("/second.html", "<html><head><title>Second</title></head><body></body></html>");
    auto browser = open(server().url("/first.html"));
    auto first = browser->Document();
    auto field = byName(first, "input", "a");
    // Navigates the same window. Calling open would make another window and leave the first
    // document alive, with nothing to test.
    ChromiumTestAccess(platform()).CallForTests(browser->HWND(), "Page.navigate", nlohmann::json{{"url", server().url("/second.html")}}.dump());
    // The address is needed here: the first page is complete as well, and a wait without it could
    // end before the navigation took place.
    waitComplete(browser, server().url("/second.html"));
    auto second = browser->Document();
    EXPECT_NE(second, first) << "a new document is a new object";
    EXPECT_EQ(second->title(), "Second");
    // Both the old document and an element taken from it have to fail. Answering from what was
    // read earlier would pass off the old page's data as current.
    EXPECT_THROW(first->title(), Failure);
    EXPECT_THROW(field->value(), Failure);
    try {
        first->readyState();
    } catch (const Failure& f) {
        EXPECT_NE(f.description().find("HTMLDocument.readyState"), std::string::npos) << "the failure names the member";
    }
}

}  // namespace
}  // namespace chromiumtest
