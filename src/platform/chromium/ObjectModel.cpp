/*
 * Presents Chromium pages as document, element, frame and window objects by running script in the
 * page and parsing the JSON it answers. Element records and document members are cached, each
 * stamped with the engine's dispatch generation and the document's write count; when either has
 * moved on, the next fresh read asks the page again. Writes are posted without waiting, and their
 * answer can refresh the cache. The objects hold the engine weakly, so after the browser closes a
 * call fails, or gives 0 or an empty result where the interface allows it.
 */
#include "platform/chromium/ObjectModel.h"

#include <algorithm>

#include "startup/Failure.h"
#include "startup/TextRules.h"

namespace platform::chromium {

namespace {

// A JSON string is also a JavaScript string literal, so the result can be pasted into a script:
// a"b becomes "a\"b". Bytes that are not UTF-8 are replaced, where the default handler would
// throw.
std::string Quoted(const std::string& text)
{
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// A string comes back without its quotes and null as ""; anything else as its JSON text, so 5
// gives "5" and true gives "true".
std::string AsText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "";
    return value.dump();
}

// The returned pointer keeps the engine alive for as long as the caller holds it. `member` names
// the property or method in the failure text.
std::shared_ptr<Engine> LockEngine(const std::weak_ptr<Engine>& engine, const char* member)
{
    auto e = engine.lock();
    if (!e)
        Fail(member, "the browser has closed");
    return e;
}

// What one read of an element brings back: every member the form memory uses.
struct ElementRecord {
    // The page script's number for the element. Every later script call about the element passes
    // it.
    int id = -1;
    std::string tagName;
    char kind = 'o';  // 'i' input, 's' select, 't' text area, 'o' any other
    std::string type;
    std::string name;
    std::string value;
    bool checked = false;
    std::int32_t selectedIndex = -1;
    std::string autocomplete;
    std::int32_t formIndex = -1;
};

// The fields are found by position, so the order here must match the array the page script builds.
ElementRecord ParseRecord(const Json& r, const char* member)
{
    // Indexing a const JSON array does no bounds check, so the length has to be tested before r[0]
    // to r[9] are read.
    if (!r.is_array() || r.size() < 10)
        Fail(member, "the element cannot be read");
    try {
        ElementRecord e;
        e.id = r[0].get<int>();
        e.tagName = AsText(r[1]);
        const std::string kind = AsText(r[2]);
        e.kind = kind.empty() ? 'o' : kind[0];
        e.type = AsText(r[3]);
        e.name = AsText(r[4]);
        e.value = AsText(r[5]);
        e.checked = r[6].is_boolean() && r[6].get<bool>();
        // Missing numbers become -1, which is also what a select without a chosen option reports.
        e.selectedIndex = r[7].is_number() ? r[7].get<std::int32_t>() : -1;
        e.autocomplete = AsText(r[8]);
        e.formIndex = r[9].is_number() ? r[9].get<std::int32_t>() : -1;
        return e;
    } catch (const Json::exception&) {
        // Reached when a field has the wrong JSON type, such as an id that is not a number; it
        // gives the same failure as a record that is too short.
        Fail(member, "the element cannot be read");
    }
}

// The records one read brought back, each with the moment it holds for: the delivery count
// and the document's write count. A write re-reads the records from its element onward.
struct Snapshot {
    // Stamps are kept per entry because a write refreshes only part of a snapshot. A record
    // stamped generation 7 and write count 3 goes stale as soon as the engine reaches 8 or the
    // document reaches 4.
    struct Entry {
        ElementRecord record;
        std::uint64_t generation = 0;
        std::uint64_t writeCount = 0;
    };
    std::vector<Entry> entries;
};

// An element answers its members from the record of the last read while nothing can have
// changed it: no notification delivered and no write to its document since then.
class ChromeElement final : public HTMLElement {
public:
    ChromeElement(std::shared_ptr<ChromeDocument> document, std::shared_ptr<Snapshot> snapshot, std::size_t index)
        : m_document(std::move(document)), m_snapshot(std::move(snapshot)), m_index(index) {}

    // An element keeps its tag name for life, so a record of any age will do.
    std::string tagName() override { return current("HTMLElement.tagName", false).tagName; }
    std::string innerText() override
    {
        const auto& r = current("HTMLElement.innerText");
        // A text area's text is its value, which the record already holds; other kinds need a
        // separate call to the page.
        if (r.kind == 't')
            return r.value;
        return AsText(m_document->evaluate("__vx.text(" + std::to_string(r.id) + ")", "HTMLElement.innerText"));
    }
    void setInnerText(const std::string& text) override
    {
        write("HTMLElement.innerText", "__vx.setText(" + std::to_string(id()) + "," + Quoted(text) + ")");
    }
    void scrollIntoView() override
    {
        // Posted as a write that changes no values, and without a re-read, since scrolling alters
        // nothing the records hold.
        m_document->postWrite("__vx.scroll(" + std::to_string(id()) + ")", "HTMLElement.scrollIntoView", false);
    }

    std::string type() override { return of("HTMLElement.type", "i").type; }
    bool checked() override { return of("HTMLElement.checked", "i").checked; }
    void setChecked(bool value) override
    {
        // Checks only the kind and that the document is still there. A fresh read would be wasted,
        // because the write that follows makes the record stale anyway.
        of("HTMLElement.checked", "i", false);
        set("HTMLElement.checked", "checked", value ? "true" : "false");
    }
    std::string name() override { return of("HTMLElement.name", "ist").name; }
    std::string value() override { return of("HTMLElement.value", "ist").value; }
    void setValue(const std::string& value) override
    {
        of("HTMLElement.value", "ist", false);
        set("HTMLElement.value", "value", Quoted(value));
    }
    std::int32_t selectedIndex() override { return of("HTMLElement.selectedIndex", "s").selectedIndex; }
    void setSelectedIndex(std::int32_t index) override
    {
        of("HTMLElement.selectedIndex", "s", false);
        set("HTMLElement.selectedIndex", "selectedIndex", std::to_string(index));
    }
    std::string autocomplete() override { return of("HTMLElement.autocomplete", "ist").autocomplete; }
    std::int32_t formIndex() override { return of("HTMLElement.formIndex", "ist").formIndex; }

    bool isSameElement(const HTMLElement& other) const override
    {
        // Two objects from different reads can stand for one element, so the page's id is compared
        // and not the pointer. Ids are compared only within one document; another implementation's
        // element casts to null and is never the same.
        auto* o = dynamic_cast<const ChromeElement*>(&other);
        return o && o->m_document == m_document && o->id() == id();
    }

private:
    // The reference and m_index stay valid because Elements fills the vector before it makes the
    // first element, and nothing resizes it afterwards.
    Snapshot::Entry& entry() const { return m_snapshot->entries[m_index]; }
    int id() const { return entry().record.id; }

    // Answers from the cache while both stamps match. Otherwise it first waits for the re-read of
    // a pending write, which may cover this entry, and only then asks the page for this one
    // element. With `fresh` false a record of any age is returned, once the engine and document
    // are known to be there. The reference points into the shared snapshot, so a later read or
    // write answer can change what it shows.
    const ElementRecord& current(const char* member, bool fresh = true)
    {
        auto engine = m_document->engine(member);
        if (!m_document->alive)
            Fail(member, "the document has gone away");
        auto& e = entry();
        auto upToDate = [&] { return e.generation == engine->dispatchGeneration() && e.writeCount == m_document->writeCount; };
        if (fresh && !upToDate()) {
            m_document->awaitReread(member);
            if (upToDate())
                return e.record;
            // Note the generation first: the read itself may take in notifications.
            auto generation = engine->dispatchGeneration();
            // If the read or the parsing fails, the old record and stamps stay, so the entry is
            // still stale and the next fresh read asks again.
            e.record = ParseRecord(m_document->read("__vx.info(" + std::to_string(e.record.id) + ")", member), member);
            e.generation = generation;
            e.writeCount = m_document->writeCount;
        }
        return e.record;
    }

    // The record, when the element is of one of `kinds`; else Failure 438.
    const ElementRecord& of(const char* member, const char* kinds, bool fresh = true)
    {
        // `kinds` is a set of letters: "ist" admits input, select and text area, while checked()
        // with "i" fails on a select. The test uses the cached kind and comes first, so a wrong
        // kind fails without asking the page.
        if (std::string(kinds).find(entry().record.kind) == std::string::npos)
            throw Failure(Failure::NotSupported, std::string(member) + ": " +
                                                     Failure::StandardDescription(Failure::NotSupported));
        return current(member, fresh);
    }

    // `jsValue` goes into the script as it stands, so it must already be a JavaScript literal, as
    // Quoted or std::to_string gives. Index 2 on element 17 makes __vx.set(17,'selectedIndex',2).
    void set(const char* member, const char* property, const std::string& jsValue)
    {
        write(member, "__vx.set(" + std::to_string(id()) + ",'" + property + "'," + jsValue + ")");
    }

    // The write brings back the document's members and the next few records of the snapshot
    // from this element onward, as the page has them once the write's events have run. They
    // become the snapshot only while nothing else can have changed the page: no other write
    // and no delivery between. Not the whole snapshot: that costs more than the reads it
    // saves, and on a large form it makes a fill quadratic.
    static constexpr std::size_t kRereadWindow = 8;

    void write(const char* member, const std::string& expression)
    {
        std::string ids = "[";
        // With 20 entries, element 3 asks for entries 3 to 10, and element 15 for 15 to 19,
        // because min(20, 23) stops at the end.
        const std::size_t end = std::min(m_snapshot->entries.size(), m_index + kRereadWindow);
        for (std::size_t i = m_index; i < end; ++i)
            ids += (i > m_index ? "," : "") + std::to_string(m_snapshot->entries[i].record.id);
        ids += "]";
        const auto generation = m_document->engine(member)->dispatchGeneration();
        // The write count this write is expected to have: 5 when the count is now 4. If the count
        // has reached 6 by the time the answer comes, a later write has overtaken it and the
        // answer is not installed.
        const auto stamp = m_document->writeCount + 1;
        // The element, its snapshot or the document may be gone when the answer comes. The
        // callback therefore captures weak pointers and the index, and not `this`.
        std::weak_ptr<ChromeDocument> weakDocument = m_document;
        std::weak_ptr<Snapshot> weakSnapshot = m_snapshot;
        const std::size_t from = m_index;
        // The JavaScript comma operator runs the write first and yields the re-read, so one
        // evaluation does both and the records show the state after the write.
        m_document->postWrite("(" + expression + ", __vx.reread(" + ids + "))", member, true,
                              [weakDocument, weakSnapshot, from, generation, stamp](const Json* value) {
                                  auto document = weakDocument.lock();
                                  if (!document)
                                      return;
                                  // Cleared even when there is no value, because awaitReread waits
                                  // for this to change. A later write may have put its own stamp
                                  // here, and that one must stay.
                                  if (document->rereadOf == stamp)
                                      document->rereadOf = 0;
                                  if (value && document->writeCount == stamp)
                                      Install(*document, weakSnapshot.lock(), from, *value, generation, stamp);
                              });
        // These two tell awaitReread which write's answer is pending and in which generation it
        // can still be used.
        m_document->rereadOf = stamp;
        m_document->rereadGeneration = generation;
    }

    static void Install(ChromeDocument& document, const std::shared_ptr<Snapshot>& snapshot, std::size_t from,
                        const Json& answer, std::uint64_t generation, std::uint64_t writeCount)
    {
        try {
            // A notification delivered since the write may have changed the page again, so the
            // whole answer is dropped.
            if (document.engine("HTMLElement")->dispatchGeneration() != generation)
                return;
            if (!answer.is_array() || answer.size() != 2 || !answer[1].is_array())
                return;
            // Installed before the snapshot is looked at: title, address and ready state are of
            // use even when the elements are gone.
            document.installMembers(answer[0], generation);
            if (!snapshot)
                return;
            const Json& records = answer[1];
            for (std::size_t i = 0; i < records.size() && from + i < snapshot->entries.size(); ++i) {
                if (records[i].is_null())
                    continue;  // dropped by the page: a read of it finds out
                auto& e = snapshot->entries[from + i];
                // Each entry is stamped only after its record parsed. If one fails, those before
                // it stay refreshed, and it and the rest stay stale.
                e.record = ParseRecord(records[i], "HTMLElement");
                e.generation = generation;
                e.writeCount = writeCount;
            }
        } catch (const Failure&) {
            // An answer that cannot be read installs nothing more: the next read asks the page.
        }
    }

    std::shared_ptr<ChromeDocument> m_document;
    std::shared_ptr<Snapshot> m_snapshot;
    std::size_t m_index;
};

// The elements of one read, sharing its snapshot.
std::vector<ElementPtr> Elements(const std::shared_ptr<ChromeDocument>& document, const Json& records,
                                 std::uint64_t generation, const char* member)
{
    // `generation` is noted before the page is asked, as in tags() and activeElement(), so
    // notifications taken in during the read leave these records stale from the start. One
    // unreadable record fails the whole read.
    auto snapshot = std::make_shared<Snapshot>();
    snapshot->entries.reserve(records.size());
    for (const auto& r : records)
        snapshot->entries.push_back({ParseRecord(r, member), generation, document->writeCount});
    std::vector<ElementPtr> elements;
    elements.reserve(records.size());
    for (std::size_t i = 0; i < snapshot->entries.size(); ++i)
        elements.push_back(std::make_shared<ChromeElement>(document, snapshot, i));
    return elements;
}

// Holds no elements itself: each tags() call asks the page anew and gives a list with its own
// snapshot.
class ChromeCollection final : public HTMLElementCollection {
public:
    explicit ChromeCollection(std::shared_ptr<ChromeDocument> document) : m_document(std::move(document)) {}
    std::vector<ElementPtr> tags(const std::string& tagName) override
    {
        const char* member = "HTMLElementCollection.tags";
        auto engine = m_document->engine(member);
        auto generation = engine->dispatchGeneration();
        Json records = m_document->read("__vx.tags(" + Quoted(tagName) + ")", member);
        if (!records.is_array())
            Fail(member, "the elements cannot be read");
        return Elements(m_document, records, generation, member);
    }

private:
    std::shared_ptr<ChromeDocument> m_document;
};

// Holds only the parent and a position, so document() looks the frame up again at each call.
class ChromeFrameWindow final : public FrameWindow {
public:
    ChromeFrameWindow(std::shared_ptr<ChromeDocument> parent, std::int32_t index) : m_parent(std::move(parent)), m_index(index) {}
    DocumentPtr document() override
    {
        const char* member = "FrameWindow.document";
        return m_parent->engine(member)->frameDocument(*m_parent, m_index, member);
    }

private:
    std::shared_ptr<ChromeDocument> m_parent;
    std::int32_t m_index;
};

class ChromeFrames final : public FramesCollection {
public:
    explicit ChromeFrames(std::shared_ptr<ChromeDocument> document) : m_document(std::move(document)) {}
    std::int32_t length() override
    {
        Json n = m_document->evaluate("window.frames.length", "FramesCollection.length");
        return n.is_number() ? n.get<std::int32_t>() : 0;
    }
    // Does not ask the page and does not check the index; the engine receives it only when
    // document() is called.
    FrameWindowPtr item(std::int32_t index) override { return std::make_shared<ChromeFrameWindow>(m_document, index); }

private:
    std::shared_ptr<ChromeDocument> m_document;
};

}  // namespace

// ---------------------------------------------------------------- browser objects

namespace {

// The window handle of a browser object's tab once the messages that arrived were read; 0 once
// the tab (or, for a frame, the frame) has gone.
std::int32_t HandleOf(const std::weak_ptr<Engine>& weakEngine, const std::weak_ptr<TabState>& weakTab,
                      const std::string* frameId)
{
    auto engine = weakEngine.lock();
    auto tab = weakTab.lock();
    if (!engine || !tab)
        return 0;
    // Closings that have arrived but were not yet read must be taken in first, or the handle of a
    // closed tab would be returned. The tab is already locked, so its state outlives the drain.
    engine->drain();
    return tab->alive && (!frameId || tab->frames.count(*frameId)) ? tab->hwnd : 0;
}

// A null `frameId` means the tab itself, whose document is looked up under the tab's target id.
DocumentPtr DocumentOfFrame(const std::weak_ptr<Engine>& weakEngine, const std::weak_ptr<TabState>& weakTab,
                            const std::string* frameId)
{
    const char* member = "WebBrowser.Document";
    auto engine = LockEngine(weakEngine, member);
    auto tab = weakTab.lock();
    if (!tab)
        Fail(member, "the window has been closed");
    return engine->documentOf(tab, frameId ? *frameId : tab->targetId, member);
}

// The tab, once the messages that arrived were read; a failure naming the member once the
// window has closed.
std::shared_ptr<TabState> OpenTab(const std::weak_ptr<Engine>& weakEngine, const std::weak_ptr<TabState>& weakTab,
                                  const char* member)
{
    auto engine = LockEngine(weakEngine, member);
    engine->drain();
    auto tab = weakTab.lock();
    if (!tab || !tab->alive)
        Fail(member, "the window has been closed");
    return tab;
}

}  // namespace

std::int32_t TabBrowser::HWND() { return HandleOf(m_engine, m_tab, nullptr); }

DocumentPtr TabBrowser::Document() { return DocumentOfFrame(m_engine, m_tab, nullptr); }

std::string TabBrowser::LocationURL() { return OpenTab(m_engine, m_tab, "WebBrowser.LocationURL")->url; }

void TabBrowser::Refresh()
{
    const char* member = "WebBrowser.Refresh";
    auto engine = LockEngine(m_engine, member);
    auto tab = m_tab.lock();
    // The reload goes through the tab's page session, so a tab without one counts as closed.
    if (!tab || !tab->alive || !tab->page)
        Fail(member, "the window has been closed");
    engine->sessionCall(*tab->page, "Page.reload", Json::object(), member);
}

Subscription TabBrowser::listen(WebBrowserEvents& sink)
{
    auto tab = m_tab.lock();
    // A tab that is gone has no listener list, so the caller gets a subscription that does nothing
    // when it ends.
    if (!tab)
        return Subscription([] {});
    return tab->listeners.add(sink);
}

std::int32_t FrameBrowser::HWND() { return HandleOf(m_engine, m_tab, &m_frameId); }

DocumentPtr FrameBrowser::Document() { return DocumentOfFrame(m_engine, m_tab, &m_frameId); }

std::string FrameBrowser::LocationURL()
{
    const char* member = "WebBrowser.LocationURL";
    const auto tab = OpenTab(m_engine, m_tab, member);
    auto it = tab->frames.find(m_frameId);
    if (it == tab->frames.end())
        Fail(member, "the frame has gone away");
    return it->second.url;
}

void FrameBrowser::Refresh()
{
    const char* member = "WebBrowser.Refresh";
    // The cast gives null both for a missing document and for one of another type.
    auto document = std::dynamic_pointer_cast<ChromeDocument>(Document());
    if (!document)
        Fail(member, "the frame shows no document");
    // Page.reload would reload the whole tab, so the frame is reloaded by script run in its own
    // document.
    document->postWrite("location.reload()", member);
}

// ---------------------------------------------------------------- documents

std::shared_ptr<Engine> ChromeDocument::engine(const char* member) const
{
    return LockEngine(m_engine, member);
}

Json ChromeDocument::evaluate(const std::string& expression, const char* member)
{
    return engine(member)->evaluate(*this, expression, member);
}

void ChromeDocument::postWrite(const std::string& expression, const char* member, bool changesValues,
                               Engine::WriteAnswer onAnswer)
{
    engine(member)->postWrite(*this, expression, member, changesValues, std::move(onAnswer));
}

std::string ChromeDocument::text(const std::string& expression, const char* member)
{
    return AsText(evaluate(expression, member));
}

ElementPtr ChromeDocument::element(const Json& record, const char* member)
{
    // The page answers null when there is no such element; callers must expect a null pointer.
    if (record.is_null())
        return nullptr;
    auto generation = engine(member)->dispatchGeneration();
    return Elements(shared_from_this(), Json::array({record}), generation, member).front();
}

std::shared_ptr<HTMLElementCollection> ChromeDocument::all()
{
    // Called only for its check: it fails when the browser has closed.
    engine("HTMLDocument.all");
    if (!alive)
        Fail("HTMLDocument.all", "the document has gone away");
    return std::make_shared<ChromeCollection>(shared_from_this());
}

ElementPtr ChromeDocument::activeElement()
{
    const char* member = "HTMLDocument.activeElement";
    auto generation = engine(member)->dispatchGeneration();
    Json record = read("__vx.active()", member);
    if (record.is_null())
        return nullptr;
    return Elements(shared_from_this(), Json::array({record}), generation, member).front();
}

// Expressions passed here must answer a pair, [the three document members, the value]. Reading
// elements thus also refreshes title, address and ready state. Scripts that answer a plain value,
// such as document.cookie, go through evaluate instead.
Json ChromeDocument::read(const std::string& expression, const char* member)
{
    // Noted first: the call itself may take in notifications.
    auto engine = this->engine(member);
    const auto generation = engine->dispatchGeneration();
    Json answer = evaluate(expression, member);
    if (!answer.is_array() || answer.size() != 2 || !answer[0].is_array() || answer[0].size() != 3)
        Fail(member, "the document cannot be read");
    installMembers(answer[0], generation);
    // Without the move, returning part of a local value would copy all the records.
    return std::move(answer[1]);
}

// The order is address, title, ready state, which url(), title() and readyState() index as 0, 1
// and 2. An answer of another shape leaves the old members and their stamps alone.
void ChromeDocument::installMembers(const Json& members, std::uint64_t generation)
{
    if (!members.is_array() || members.size() != 3)
        return;
    for (std::size_t i = 0; i < 3; ++i)
        m_members[i] = AsText(members[i]);
    m_haveMembers = true;
    m_membersGeneration = generation;
    m_membersWriteCount = writeCount;
}

void ChromeDocument::awaitReread(const char* member)
{
    auto engine = this->engine(member);
    const auto awaited = rereadOf;
    // Waiting pays only if the answer can still be installed: a re-read is pending (not 0), it
    // belongs to the latest write, and nothing was delivered since. Otherwise the caller is better
    // off asking the page itself.
    if (awaited == 0 || awaited != writeCount || rereadGeneration != engine->dispatchGeneration())
        return;
    // The wait ends when the stamp changes at all: the answer sets it to 0, and a newer write
    // replaces it.
    engine->awaitAnswer(*this, [this, awaited] { return rereadOf != awaited; }, member);
}

// The document's members change only with the page: a snapshot answers them until events
// have been let run or the program has written to the document.
const std::array<std::string, 3>& ChromeDocument::members(const char* member)
{
    auto engine = this->engine(member);
    if (!alive)
        Fail(member, "the document has gone away");
    auto upToDate = [&] {
        return m_haveMembers && m_membersGeneration == engine->dispatchGeneration() && m_membersWriteCount == writeCount;
    };
    // A write just posted makes the members stale, but its answer carries new ones, so waiting for
    // it can save a separate call.
    if (!upToDate())
        awaitReread(member);
    if (upToDate()) {
        engine->drain();  // a write that failed meanwhile is still reported
        if (!writeFailures.empty()) {
            // Taken off the list before the throw, so each failure is reported once, oldest first;
            // further ones wait for later calls.
            std::string why = std::move(writeFailures.front());
            writeFailures.erase(writeFailures.begin());
            throw Failure(Failure::Automation, why);
        }
        // The drain may have brought the news that the document ended, so this is tested again
        // before the cached members are given out.
        if (alive)
            return m_members;
    }
    // The returned value is ignored: read() itself stores the members.
    read("__vx.doc()", member);
    return m_members;
}

std::string ChromeDocument::title() { return members("HTMLDocument.title")[1]; }
std::string ChromeDocument::url() { return members("HTMLDocument.url")[0]; }
std::string ChromeDocument::URLUnencoded() { return DecodePercentRuns(members("HTMLDocument.URLUnencoded")[0]); }
std::string ChromeDocument::readyState() { return members("HTMLDocument.readyState")[2]; }
// Not one of the cached members, so each call asks the page.
std::string ChromeDocument::cookie() { return text("document.cookie", "HTMLDocument.cookie"); }

std::shared_ptr<FramesCollection> ChromeDocument::frames()
{
    engine("HTMLDocument.frames");
    if (!alive)
        Fail("HTMLDocument.frames", "the document has gone away");
    return std::make_shared<ChromeFrames>(shared_from_this());
}

// ---------------------------------------------------------------- the window collection

std::vector<WebBrowserPtr> ChromeShellWindows::windows()
{
    std::vector<WebBrowserPtr> result;
    auto engine = m_engine.lock();
    // A closed browser has no windows, so this is an empty list and not a failure.
    if (!engine)
        return result;
    for (const auto& tab : engine->liveTabs())
        result.push_back(tab->browser);
    return result;
}

Subscription ChromeShellWindows::listen(ShellWindowsEvents& sink)
{
    auto engine = m_engine.lock();
    if (!engine)
        return Subscription([] {});
    return engine->listenShell(sink);
}

// ---------------------------------------------------------------- addresses

std::string DecodePercentRuns(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    // An escape needs two hex digits after the sign. In "100%" the sign is the last character, so
    // it is copied as it is.
    const auto escapeAt = [&](std::size_t at) {
        return at + 2 < text.size() && text[at] == '%' && TextRules::HexValue(text[at + 1]) >= 0
               && TextRules::HexValue(text[at + 2]) >= 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!escapeAt(i)) {
            out += text[i++];
            continue;
        }
        // A run of escapes, decoded as a whole.
        const std::size_t start = i;
        std::string bytes;
        while (escapeAt(i)) {
            // "%41" gives 4 * 16 + 1 = 65, the letter A.
            bytes += static_cast<char>(TextRules::HexValue(text[i + 1]) * 16 + TextRules::HexValue(text[i + 2]));
            i += 3;
        }
        // A character beyond ASCII takes several escapes, so only the whole run can be judged:
        // "%C3%A9" becomes é. A run that is not valid UTF-8 stays as written, including its good
        // parts, so "%41%E9" is unchanged and the result gains no broken bytes.
        if (TextRules::IsValidUtf8(bytes))
            out += bytes;
        else
            out.append(text, start, i - start);
    }
    return out;
}

}  // namespace platform::chromium
