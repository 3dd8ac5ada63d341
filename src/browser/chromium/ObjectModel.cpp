#include "chromium/ObjectModel.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "Addresses.h"
#include "Failure.h"
#include "TextRules.h"
#include "chromium/JsonFields.h"

namespace platform::chromium {

namespace {

std::string Quoted(const std::string& text)
{
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string AsText(const Json& value)
{
    if (value.is_string())
        return value.get<std::string>();
    if (value.is_null())
        return "";
    return value.dump();
}

std::shared_ptr<Driver> LockDriver(const std::weak_ptr<Driver>& driver, const char* member)
{
    auto e = driver.lock();
    if (!e)
        FailGone(member, "the browser has closed");
    return e;
}

// What one read of an element brings back: every member the form memory uses.
struct ElementRecord {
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
    std::optional<std::vector<std::string>> options;  // a select's option values, when they came along
    FieldLabels labels;
    std::optional<bool> visible;  // asked apart (see VisibleToUser), not known from a read

    bool operator==(const ElementRecord&) const = default;
    bool isRadio() const { return kind == 'i' && type == "radio"; }
};

ElementRecord ParseRecord(const Json& r, const char* member)
{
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
        e.selectedIndex = r[7].is_number() ? r[7].get<std::int32_t>() : -1;
        e.autocomplete = AsText(r[8]);
        e.formIndex = r[9].is_number() ? r[9].get<std::int32_t>() : -1;
        if (r.size() > 10 && r[10].is_array()) {
            e.options.emplace();
            for (const auto& option : r[10])
                e.options->push_back(AsText(option));
        }
        if (r.size() > 13)
            e.labels = {AsText(r[11]), AsText(r[12]), AsText(r[13])};
        if (r.size() > 14 && r[14].is_boolean())
            e.visible = r[14].get<bool>();
        return e;
    } catch (const Json::exception&) {
        Fail(member, "the element cannot be read");
    }
}

// Whether two records say the same of every member but whether the element is seen.
bool SameMembers(const ElementRecord& a, ElementRecord b)
{
    b.visible = a.visible;
    return a == b;
}

}  // namespace

// What the program holds of one element of a document: its record, and the moment the record
// holds for. One per element of a document, shared by every object that refers to it, so that
// what one of them learns (a write's answer, a later read) serves them all.
struct ElementEntry {
    ElementRecord record;
    Moment at;
    // The element as one notification saw it: it answers from that moment, never read again.
    bool frozen = false;
};

namespace {

// The elements of one read, in its order.
struct Snapshot {
    std::vector<std::shared_ptr<ElementEntry>> entries;
};

// An element answers its members from its record while nothing can have changed it: no
// notification delivered (the user's typing is one), no write since that touched it without
// its effect being known, and no sign of the page changing the document on its own.
//
// The program's own writes keep the other records current: the events a write raises are the
// page's to act on after it, and what the page did with them shows when the write's answer
// comes back. A write that puts back the value the program read (a field with nothing
// remembered) changes nothing in the page and is not sent: a record a moment old can so never
// put an older value back over one the page or the user has set since.
class ChromeElement final : public HTMLElement {
public:
    ChromeElement(std::shared_ptr<ChromeDocument> document, std::shared_ptr<Snapshot> snapshot, std::size_t index)
        : m_counted(document->tally()), m_document(std::move(document)), m_snapshot(std::move(snapshot)), m_index(index) {}

    std::string tagName() override { return current("HTMLElement.tagName", false).tagName; }
    std::string innerText() override
    {
        const auto& r = current("HTMLElement.innerText");
        if (r.kind == 't')
            return r.value;
        return AsText(m_document->evaluate("__vx.text(" + std::to_string(r.id) + ")", "HTMLElement.innerText"));
    }
    void setInnerText(const std::string& text) override
    {
        const char* member = "HTMLElement.innerText";
        if (isCurrent(entry()) && entry().record.kind == 't' && entry().record.value == text)
            return unchanged(member);
        write(member, "setText", Json::array({id(), text}), [](ElementRecord&) { return false; });
    }
    void scrollIntoView() override
    {
        m_document->postWrite("__vx.scroll(" + std::to_string(id()) + ")", "HTMLElement.scrollIntoView", false);
    }

    std::string type() override { return of("HTMLElement.type", "i").type; }
    bool checked() override { return of("HTMLElement.checked", "i").checked; }
    void setChecked(bool value) override
    {
        const char* member = "HTMLElement.checked";
        const ElementRecord& r = of(member, "i", false);
        const bool known = isCurrent(entry());
        if (known && r.checked == value)
            return unchanged(member);
        // Ticking a radio button clears the others of its group: same name, same form.
        std::vector<std::size_t> group;
        const bool clearsGroup = value && r.isRadio() && !r.name.empty();
        if (clearsGroup)
            for (std::size_t i = 0; i < m_snapshot->entries.size(); ++i) {
                const auto& other = *m_snapshot->entries[i];
                if (i != m_index && other.record.isRadio() && other.record.name == r.name && isCurrent(other))
                    group.push_back(i);
            }
        const std::string name = r.name;
        const std::int32_t form = r.formIndex;
        const auto stamp = set(member, "checked", value, [known, value](ElementRecord& record) {
            record.checked = value;
            return known;
        });
        if (!clearsGroup)
            return;
        m_document->currency().touchRadioGroup(name, stamp);
        for (std::size_t i : group) {
            auto& other = *m_snapshot->entries[i];
            if (other.record.formIndex == form)
                other.record.checked = false;
            other.at.writes = stamp;
        }
    }
    std::string name() override { return of("HTMLElement.name", "ist").name; }
    std::string value() override { return of("HTMLElement.value", "ist").value; }
    void setValue(const std::string& value) override
    {
        const char* member = "HTMLElement.value";
        const ElementRecord& r = of(member, "ist", false);
        const bool known = isCurrent(entry());
        if (known && r.value == value)
            return unchanged(member);
        set(member, "value", value, [known, value](ElementRecord& record) {
            if (!known || record.kind != 's' || !record.options)
                return false;  // what an input makes of a value (line breaks, trimming) is the page's
            // A select selects its first option of that value, or none.
            const auto& options = *record.options;
            const auto it = std::ranges::find(options, value);
            record.selectedIndex = it == options.end() ? -1 : static_cast<std::int32_t>(it - options.begin());
            record.value = it == options.end() ? std::string() : value;
            return true;
        });
    }
    std::int32_t selectedIndex() override { return of("HTMLElement.selectedIndex", "s").selectedIndex; }
    void setSelectedIndex(std::int32_t index) override
    {
        const char* member = "HTMLElement.selectedIndex";
        const ElementRecord& r = of(member, "s", false);
        const bool known = isCurrent(entry()) && r.options;
        if (known && r.selectedIndex == index)
            return unchanged(member);
        set(member, "selectedIndex", index, [known, index](ElementRecord& record) {
            if (!known)
                return false;
            const auto& options = *record.options;
            const bool inRange = index >= 0 && static_cast<std::size_t>(index) < options.size();
            record.selectedIndex = inRange ? index : -1;
            record.value = inRange ? options[static_cast<std::size_t>(index)] : std::string();
            return true;
        });
    }
    std::string autocomplete() override { return of("HTMLElement.autocomplete", "ist").autocomplete; }
    std::int32_t formIndex() override { return of("HTMLElement.formIndex", "ist").formIndex; }
    FieldLabels labels() override { return of("HTMLElement.labels", "ist").labels; }
    bool visibleToUser() override
    {
        const char* member = "HTMLElement.visibleToUser";
        if (!of(member, "ist").visible)
            askVisibility(member);
        return entry().record.visible.value_or(false);
    }

    // Without asking first: the page judges it as it makes the write (__vx.setIf). The element
    // is read again afterwards, for whether the write was made is known from the page only.
    void setValueIfSeen(const std::string& value, std::optional<std::int32_t> indexIfNone) override
    {
        const char* member = "HTMLElement.value";
        const ElementRecord& r = of(member, "ist", false);
        // Known to be seen: nothing is asked. (One not seen when asked may come into view: the
        // page writes it then.)
        if (r.visible.value_or(false)) {
            HTMLElement::setValueIfSeen(value, indexIfNone);
            return;
        }
        if (isCurrent(entry()) && r.value == value && !indexIfNone)
            return unchanged(member);
        writeIfSeen(member, "value", value, indexIfNone ? Json(*indexIfNone) : Json());
    }
    void setCheckedIfSeen(bool value) override
    {
        const char* member = "HTMLElement.checked";
        const ElementRecord& r = of(member, "i", false);
        if (r.visible.value_or(false)) {
            setChecked(value);
            return;
        }
        if (isCurrent(entry()) && r.checked == value)
            return unchanged(member);
        const std::string group = value && r.isRadio() && !r.name.empty() ? r.name : std::string();
        const auto stamp = writeIfSeen(member, "checked", value);
        if (!group.empty())
            m_document->currency().touchRadioGroup(group, stamp);
    }

    bool isSameElement(const HTMLElement& other) const override
    {
        auto* o = dynamic_cast<const ChromeElement*>(&other);
        return o && o->m_document == m_document && o->id() == id();
    }

    std::optional<std::vector<ElementPtr>> namesakes() override { return m_namesakes; }
    void setNamesakes(std::vector<ElementPtr> fields) { m_namesakes = std::move(fields); }
    std::optional<std::string> addressAtChange() override { return m_addressAtChange; }
    void setAddressAtChange(std::string address) { m_addressAtChange = std::move(address); }

    // Whether `e` answers for the document as it is now.
    static bool IsCurrent(const ChromeDocument& document, const ElementEntry& e)
    {
        return document.currency().isCurrent(e.at, e.record.id, RadioGroup(e.record));
    }
    // The group a radio button's writes touch: "" for any other element.
    static std::string RadioGroup(const ElementRecord& record) { return record.isRadio() ? record.name : std::string(); }

private:
    ElementEntry& entry() const { return *m_snapshot->entries[m_index]; }
    int id() const { return entry().record.id; }

    bool isCurrent(const ElementEntry& e) const
    {
        return IsCurrent(*m_document, e);
    }

    const ElementRecord& current(const char* member, bool fresh = true)
    {
        auto& e = entry();
        // As a notification saw it: nothing is asked of the page, which may have gone since.
        if (e.frozen)
            return e.record;
        auto driver = m_document->driver(member);
        if (!m_document->alive)
            FailGone(member, "the document has gone away");
        if (!fresh)
            return e.record;
        m_document->takeAnswers();
        if (isCurrent(e))
            return e.record;
        // A notification of this round may have brought the element along.
        auto& currency = m_document->currency();
        std::uint64_t writes = 0;
        if (const Json* notified = currency.notifiedRecord(e.record.id, writes)) {
            e = {ParseRecord(*notified, member), {currency.generation(), writes, currency.epoch()}};
            if (isCurrent(e))
                return e.record;
        }
        // Noted first: the read itself may take in notifications. The read comes after every
        // write sent so far, so it reflects them all.
        const Moment at = currency.now();
        e = {ParseRecord(m_document->read("__vx.info(" + std::to_string(e.record.id) + ")", member), member), at};
        return e.record;
    }

    // The record, when the element is of one of `kinds`; else Failure 438.
    const ElementRecord& of(const char* member, const char* kinds, bool fresh = true)
    {
        if (std::string(kinds).find(entry().record.kind) == std::string::npos)
            throw Failure(Failure::NotSupported, std::string(member) + ": " +
                                                     Failure::StandardDescription(Failure::NotSupported));
        return current(member, fresh);
    }

    // Whether a person can see this element, the next ones of its read and the other elements
    // the program holds of the document that are not known yet, in one call: it takes the page
    // laid out, which is not asked of every field read but of the fields the fill would give a
    // value from other pages, and once for a fill that has read its fields.
    static constexpr std::size_t kVisibilityAsked = 500;
    void askVisibility(const char* member)
    {
        Json ids = Json::array();
        std::vector<std::shared_ptr<ElementEntry>> asked;
        const auto ask = [&](const std::shared_ptr<ElementEntry>& e, bool current) {
            if (asked.size() < kVisibilityAsked && !e->record.visible && e->record.kind != 'o' && current &&
                std::ranges::find(asked, e) == asked.end()) {
                ids.push_back(e->record.id);
                asked.push_back(e);
            }
        };
        for (std::size_t i = m_index; i < m_snapshot->entries.size(); ++i)
            ask(m_snapshot->entries[i], i == m_index || isCurrent(*m_snapshot->entries[i]));
        for (const auto& e : m_document->heldEntries())
            ask(e, isCurrent(*e));
        const Json seen = m_document->evaluate("__vx.seen(" + ids.dump() + ")", member);
        if (!seen.is_array() || seen.size() != asked.size())
            Fail(member, "the element cannot be read");
        for (std::size_t i = 0; i < asked.size(); ++i)
            asked[i]->record.visible = seen[i] == true || (seen[i] == "frame" && m_document->frameSeen(member));
    }

    using Effect = std::function<bool(ElementRecord&)>;

    // A write of the value read: not sent, but it fails where any write would.
    void unchanged(const char* member) { m_document->driver(member)->checkWrite(*m_document, member); }

    std::uint64_t set(const char* member, const char* property, Json value, const Effect& effect)
    {
        return write(member, "set", Json::array({id(), property, std::move(value)}), effect);
    }
    std::uint64_t writeIfSeen(const char* member, const char* property, Json value, Json indexIfNone = Json())
    {
        return write(member, "setIf",
                     Json::array({id(), property, std::move(value), m_document->frameSeenForWrites(member),
                                  std::move(indexIfNone)}),
                     [](ElementRecord&) { return false; });
    }

    // The write brings back the written element's record, as the page has it once the write's
    // events have run, and whether the page changed anything else meanwhile among the next few
    // elements of the snapshot and the document's members. `effect` applies the write to the
    // element's record and answers whether that is all it does; otherwise the element is read
    // again before it answers.
    static constexpr std::size_t kWatchWindow = 8;

    // Runs __vx.<op>(args...) in the page, args[0] being the element's id.
    std::uint64_t write(const char* member, const char* op, Json args, const Effect& effect)
    {
        Json ids = Json::array();
        const std::size_t end = std::min(m_snapshot->entries.size(), m_index + kWatchWindow);
        for (std::size_t i = m_index; i < end; ++i)
            ids.push_back(m_snapshot->entries[i]->record.id);
        const auto generation = m_document->currency().generation();
        const auto stamp = m_document->currency().nextStamp();
        std::weak_ptr<ChromeDocument> weakDocument = m_document;
        std::weak_ptr<ElementEntry> weakEntry = m_snapshot->entries[m_index];
        m_document->driver(member)->queueWrite(*m_document, Json::array({op, std::move(args), std::move(ids)}), member,
                                               [weakDocument, weakEntry, generation, stamp](const Json* value) {
                                                   auto document = weakDocument.lock();
                                                   if (!document)
                                                       return;
                                                   document->currency().answered(stamp);
                                                   if (value)
                                                       Install(*document, weakEntry.lock(), *value, generation, stamp);
                                               });
        auto& e = entry();
        m_document->currency().touch(e.record.id, stamp);
        if (effect(e.record))
            e.at.writes = stamp;
        return stamp;
    }

    // Takes in what write `stamp` brought back: [the written element's record, whether the
    // page changed anything else]. The record replaces the element's unless a later write has
    // touched it. A page that changed something on its own (a handler of the write's events,
    // a script), or a record other than the one the program had worked out, makes every record
    // of the document read again from then on.
    static void Install(ChromeDocument& document, const std::shared_ptr<ElementEntry>& entry, const Json& answer,
                        std::uint64_t generation, std::uint64_t stamp)
    {
        auto& currency = document.currency();
        try {
            if (!answer.is_array() || answer.size() != 2)
                return;
            bool reacted = answer[1] == true;
            if (entry && currency.generation() == generation) {
                auto& e = *entry;
                ElementRecord record = ParseRecord(answer[0], "HTMLElement");
                if (record.id == e.record.id && !currency.superseded(record.id, RadioGroup(record), stamp)) {
                    // The answer does not tell whether the element is seen: that is asked anew.
                    if (IsCurrent(document, e) && !SameMembers(e.record, record))
                        reacted = true;
                    e.record = std::move(record);
                    if (reacted)
                        currency.pageReacted();
                    e.at = {generation, stamp, currency.epoch()};
                    return;
                }
            }
            if (reacted)
                currency.pageReacted();
        } catch (const Failure&) {
            // An answer that cannot be read installs nothing: the next read asks the page.
            currency.pageReacted();
        }
    }

    LiveElementMark m_counted;
    std::shared_ptr<ChromeDocument> m_document;
    std::shared_ptr<Snapshot> m_snapshot;
    std::size_t m_index;
    std::optional<std::vector<ElementPtr>> m_namesakes;  // of an element a notification named
    std::optional<std::string> m_addressAtChange;        // the same
};

// Adds the elements of one read, in its order, read at moment `at`, to the snapshot. The
// records are the newest the program has of these elements, so they replace what any other
// object holds of them.
void Append(ChromeDocument& document, Snapshot& snapshot, const Json& records, const Moment& at, const char* member)
{
    snapshot.entries.reserve(snapshot.entries.size() + records.size());
    for (const auto& r : records) {
        ElementRecord record = ParseRecord(r, member);
        auto entry = document.entryFor(record.id);
        *entry = {std::move(record), at};
        snapshot.entries.push_back(std::move(entry));
    }
}

std::vector<ElementPtr> ElementsOf(const std::shared_ptr<ChromeDocument>& document, const std::shared_ptr<Snapshot>& snapshot)
{
    std::vector<ElementPtr> elements;
    elements.reserve(snapshot->entries.size());
    for (std::size_t i = 0; i < snapshot->entries.size(); ++i)
        elements.push_back(std::make_shared<ChromeElement>(document, snapshot, i));
    return elements;
}

std::vector<ElementPtr> Elements(const std::shared_ptr<ChromeDocument>& document, const Json& records,
                                 const Moment& at, const char* member)
{
    auto snapshot = std::make_shared<Snapshot>();
    Append(*document, *snapshot, records, at, member);
    return ElementsOf(document, snapshot);
}

// A collection is read in parts, each a call of its own that the page ends after a few dozen
// milliseconds of its time: a collection of any size is read without a call coming near the
// call timeout, and the program's event loop can turn between the parts. The page keeps the
// collection as it was at the first part until the last one is read.
class ChromeCollection final : public HTMLElementCollection {
public:
    explicit ChromeCollection(std::shared_ptr<ChromeDocument> document) : m_document(std::move(document)) {}
    std::vector<ElementPtr> tags(const std::string& tagName) override { return read(tagName, nullptr); }
    std::vector<ElementPtr> tagsInParts(const std::string& tagName, const std::function<void()>& betweenParts) override
    {
        return read(tagName, &betweenParts);
    }

private:
    std::vector<ElementPtr> read(const std::string& tagName, const std::function<void()>* betweenParts)
    {
        const char* member = "HTMLElementCollection.tags";
        m_document->driver(member);  // fails once the browser has closed
        Moment told;
        m_document->takeAnswers();
        if (const auto fields = m_document->takeLoadedFields(TextRules::FoldCase(tagName), told))
            return Elements(m_document, *fields, told, member);
        auto snapshot = std::make_shared<Snapshot>();
        std::int64_t reading = 0;
        for (;;) {
            const Moment at = m_document->currency().now();
            const Json part = m_document->read("__vx.part(" + Quoted(tagName) + "," + std::to_string(reading) + "," +
                                                   std::to_string(snapshot->entries.size()) + ")",
                                               member);
            // [the reading, the collection's length, the records of this part]
            if (!part.is_array() || part.size() != 3 || !part[0].is_number_integer() || !part[1].is_number_integer() ||
                !part[2].is_array())
                Fail(member, "the elements cannot be read");
            reading = part[0].get<std::int64_t>();
            const auto length = part[1].get<std::int64_t>();
            Append(*m_document, *snapshot, part[2], {at.generation, at.writes, m_document->currency().epoch()}, member);
            const auto count = static_cast<std::int64_t>(snapshot->entries.size());
            if (count >= length)
                break;
            if (part[2].empty())
                Fail(member, "the elements cannot be read");
            if (betweenParts && *betweenParts)
                (*betweenParts)();
        }
        return ElementsOf(m_document, snapshot);
    }

    std::shared_ptr<ChromeDocument> m_document;
};

// `read`: what the page told of the frame with the collection's length, used by the first
// look at its document; later looks ask the page anew.
class ChromeFrameWindow final : public FrameWindow {
public:
    ChromeFrameWindow(std::shared_ptr<ChromeDocument> parent, std::int32_t index, Json read)
        : m_parent(std::move(parent)), m_index(index), m_read(std::move(read)) {}
    DocumentPtr document() override
    {
        const char* member = "FrameWindow.document";
        const Json read = std::exchange(m_read, Json());
        return m_parent->driver(member)->frameDocument(*m_parent, m_index, member, read.is_object() ? &read : nullptr);
    }

private:
    std::shared_ptr<ChromeDocument> m_parent;
    std::int32_t m_index;
    Json m_read;
};

// The length is read with what the page tells of every frame, in one call (or none, when the
// page told of its frames as it loaded): a walk over the frames of a page of a thousand frames
// is one call, not a thousand.
class ChromeFrames final : public FramesCollection {
public:
    explicit ChromeFrames(std::shared_ptr<ChromeDocument> document) : m_document(std::move(document)) {}
    std::int32_t length() override
    {
        const char* member = "FramesCollection.length";
        m_document->driver(member);  // fails once the browser has closed
        m_document->takeAnswers();
        Moment told;
        if (auto frames = m_document->takeLoadedFields(ChromeDocument::kLoadedFrames, told))
            m_frames = std::move(*frames);
        else
            m_frames = m_document->evaluate("__vx.frames()", member);
        return m_frames.is_array() ? static_cast<std::int32_t>(m_frames.size()) : 0;
    }
    FrameWindowPtr item(std::int32_t index) override
    {
        Json read;
        if (m_frames.is_array() && index >= 0 && static_cast<std::size_t>(index) < m_frames.size())
            read = std::exchange(m_frames[static_cast<std::size_t>(index)], Json());
        return std::make_shared<ChromeFrameWindow>(m_document, index, std::move(read));
    }

private:
    std::shared_ptr<ChromeDocument> m_document;
    Json m_frames;
};

}  // namespace

// ---------------------------------------------------------------- browser objects

namespace {

// The window handle of a browser object's tab once the messages that arrived were read; 0 once
// the tab (or, for a frame, the frame) has gone.
std::int32_t HandleOf(const std::weak_ptr<Driver>& weakDriver, const std::weak_ptr<TabState>& weakTab,
                      const std::string* frameId)
{
    auto driver = weakDriver.lock();
    auto tab = weakTab.lock();
    if (!driver || !tab)
        return 0;
    driver->drain();
    return tab->alive && (!frameId || tab->frames.count(*frameId)) ? tab->hwnd : 0;
}

DocumentPtr DocumentOfFrame(const std::weak_ptr<Driver>& weakDriver, const std::weak_ptr<TabState>& weakTab,
                            const std::string* frameId)
{
    const char* member = "WebBrowser.Document";
    auto driver = LockDriver(weakDriver, member);
    auto tab = weakTab.lock();
    if (!tab)
        FailGone(member, "the window has been closed");
    return driver->documentOf(tab, frameId ? *frameId : tab->targetId, member);
}

// The tab, once the messages that arrived were read; a failure naming the member once the
// window has closed.
std::shared_ptr<TabState> OpenTab(const std::weak_ptr<Driver>& weakDriver, const std::weak_ptr<TabState>& weakTab,
                                  const char* member)
{
    auto driver = LockDriver(weakDriver, member);
    driver->drain();
    auto tab = weakTab.lock();
    if (!tab || !tab->alive)
        FailGone(member, "the window has been closed");
    return tab;
}

}  // namespace

std::int32_t TabBrowser::HWND() { return HandleOf(m_driver, m_tab, nullptr); }

DocumentPtr TabBrowser::Document() { return DocumentOfFrame(m_driver, m_tab, nullptr); }

std::string TabBrowser::LocationURL() { return OpenTab(m_driver, m_tab, "WebBrowser.LocationURL")->url; }

void TabBrowser::Refresh()
{
    const char* member = "WebBrowser.Refresh";
    auto driver = LockDriver(m_driver, member);
    auto tab = m_tab.lock();
    if (!tab || !tab->alive || !tab->page)
        FailGone(member, "the window has been closed");
    driver->sessionCall(*tab->page, "Page.reload", Json::object(), member);
}

int TabBrowser::Profile()
{
    auto driver = m_driver.lock();
    auto tab = m_tab.lock();
    return driver && tab ? driver->profileOf(*tab) : -1;
}

bool TabBrowser::Busy()
{
    auto driver = m_driver.lock();
    auto tab = m_tab.lock();
    if (!driver || !tab)
        return false;
    driver->drain();
    if (!tab->alive)
        return false;
    // Also while its document's hook has not told of it: a page whose scripts have not run yet.
    const auto frame = tab->frames.find(tab->targetId);
    const auto document = frame != tab->frames.end() ? frame->second.document.lock() : nullptr;
    // And while a tab the program opened waits to go to its address (Driver::openWhenHooked).
    return tab->loading || !tab->addressToOpen.empty() || tab->completionsQueued > 0 || !document ||
           !document->alive || document->href.empty();
}

void TabBrowser::BringToFront()
{
    const char* member = "WebBrowser.BringToFront";
    const auto tab = OpenTab(m_driver, m_tab, member);
    LockDriver(m_driver, member)->activateTab(*tab, member);
}

Subscription TabBrowser::listen(WebBrowserEvents& sink)
{
    auto tab = m_tab.lock();
    if (!tab)
        return Subscription([] {});
    return tab->listeners.add(sink);
}

std::int32_t FrameBrowser::HWND() { return HandleOf(m_driver, m_tab, &m_frameId); }

DocumentPtr FrameBrowser::Document() { return DocumentOfFrame(m_driver, m_tab, &m_frameId); }

std::string FrameBrowser::LocationURL()
{
    const char* member = "WebBrowser.LocationURL";
    const auto tab = OpenTab(m_driver, m_tab, member);
    auto it = tab->frames.find(m_frameId);
    if (it == tab->frames.end())
        FailGone(member, "the frame has gone away");
    return it->second.url;
}

void FrameBrowser::Refresh()
{
    const char* member = "WebBrowser.Refresh";
    auto document = std::dynamic_pointer_cast<ChromeDocument>(Document());
    if (!document)
        Fail(member, "the frame shows no document");
    document->postWrite("location.reload()", member);
}

// ---------------------------------------------------------------- documents

std::shared_ptr<Driver> ChromeDocument::driver(const char* member) const
{
    return LockDriver(m_driver, member);
}

Json ChromeDocument::evaluate(const std::string& expression, const char* member)
{
    return driver(member)->evaluate(*this, expression, member);
}

void ChromeDocument::postWrite(const std::string& expression, const char* member, bool changesValues,
                               Driver::WriteAnswer onAnswer)
{
    driver(member)->postWrite(*this, expression, member, changesValues, std::move(onAnswer));
}

std::string ChromeDocument::text(const std::string& expression, const char* member)
{
    return AsText(evaluate(expression, member));
}

std::shared_ptr<HTMLElementCollection> ChromeDocument::all()
{
    driver("HTMLDocument.all");
    if (!alive)
        FailGone("HTMLDocument.all", "the document has gone away");
    return std::make_shared<ChromeCollection>(shared_from_this());
}

ElementPtr ChromeDocument::activeElement()
{
    const char* member = "HTMLDocument.activeElement";
    driver(member);  // fails once the browser has closed
    if (!alive)
        FailGone(member, "the document has gone away");
    auto generation = m_currency.generation();
    std::uint64_t writes = 0;
    Json record;
    if (const Json* notified = m_currency.notifiedActive(writes)) {
        record = *notified;
    } else {
        writes = m_currency.writesSent();
        record = read("__vx.active()", member);
    }
    if (record.is_null())
        return nullptr;
    return Elements(shared_from_this(), Json::array({record}), {generation, writes, m_currency.epoch()}, member).front();
}

Json ChromeDocument::read(const std::string& expression, const char* member)
{
    // Noted first: the call itself may take in notifications.
    const auto generation = m_currency.generation();
    Json answer = evaluate(expression, member);
    if (answer.is_string())
        answer = fields::Parse(answer.get_ref<const std::string&>());
    if (!answer.is_array() || answer.size() != 2 || !answer[0].is_array() || answer[0].size() < 3)
        Fail(member, "the document cannot be read");
    installMembers(answer[0], generation);
    return std::move(answer[1]);
}

void ChromeDocument::installMembers(const Json& members, std::uint64_t generation)
{
    if (!members.is_array() || members.size() < 3)
        return;
    for (std::size_t i = 0; i < 3; ++i)
        m_members[i] = AsText(members[i]);
    m_cookie = members.size() > 3 && members[3].is_string() ? std::optional(members[3].get<std::string>()) : std::nullopt;
    m_haveMembers = true;
    m_membersRead = {generation, 0, m_currency.epoch()};
}

void ChromeDocument::awaitWrites()
{
    const char* member = "HTMLDocument.awaitWrites";
    driver(member)->drain();
    // Answered after every write sent before it; reports a write that failed.
    if (!m_currency.allAnswered() || !writeFailures.empty())
        evaluate("0", member);
}

bool ChromeDocument::frameSeen(const char* member)
{
    if (m_frameSeen && m_currency.isCurrent(m_frameSeen->first))
        return m_frameSeen->second;
    const Moment at = m_currency.now();
    const bool seen = driver(member)->frameSeen(*this, member);
    m_frameSeen.emplace(at, seen);
    return seen;
}

Json ChromeDocument::frameSeenForWrites(const char* member)
{
    if (driver(member)->seesToTop(*this))
        return Json();
    return frameSeen(member);
}

void ChromeDocument::awaitWritesWith(const std::function<void()>& meanwhile)
{
    const char* member = "HTMLDocument.awaitWrites";
    auto d = driver(member);
    d->flushWrites();
    d->drain();
    // The answers are waited for in short turns, `meanwhile` running between them, for as long
    // as the page goes on telling of its work (one that loads a thousand frames may not answer for
    // seconds); once it has been silent for the call timeout, they are asked for as any call
    // would ask (which fails for a page that does not answer).
    const auto start = d->now();
    const auto deadline = [&] { return std::max(start, m_session->lastHeard) + d->callTimeout(); };
    while (alive && writeFailures.empty() && !m_currency.allAnswered() && d->now() < deadline()) {
        if (meanwhile)
            meanwhile();
        if (!alive || m_currency.allAnswered())
            break;
        d->waitForAnswers([this] { return !alive || m_currency.allAnswered(); },
                          std::min(deadline(), d->now() + std::chrono::milliseconds(5)));
    }
    awaitWrites();
}

void ChromeDocument::takeAnswers()
{
    driver("HTMLDocument")->drain();
    throwWriteFailure();
}

void ChromeDocument::throwWriteFailure()
{
    if (writeFailures.empty())
        return;
    std::string why = std::move(writeFailures.front());
    writeFailures.erase(writeFailures.begin());
    throw Failure(Failure::Automation, why);
}

namespace {

// Elements that answer from the records a notification brought, as the page had them then.
std::vector<std::shared_ptr<ChromeElement>> FrozenElements(const std::shared_ptr<ChromeDocument>& document,
                                                           const Json& records)
{
    const char* member = "HTMLDocument.onpropertychange";
    auto snapshot = std::make_shared<Snapshot>();
    for (const auto& record : records) {
        auto entry = std::make_shared<ElementEntry>();
        entry->record = ParseRecord(record, member);
        entry->frozen = true;
        snapshot->entries.push_back(std::move(entry));
    }
    std::vector<std::shared_ptr<ChromeElement>> elements;
    for (std::size_t i = 0; i < snapshot->entries.size(); ++i)
        elements.push_back(std::make_shared<ChromeElement>(document, snapshot, i));
    return elements;
}

}  // namespace

ElementPtr ChromeDocument::notifiedElement(const Json& payload)
{
    const auto id = payload.find("el");
    const auto records = payload.find("recs");
    if (id == payload.end() || !id->is_number_integer() || records == payload.end() || !records->is_array())
        return nullptr;
    for (const auto& record : *records) {
        if (!record.is_array() || record.empty() || record[0] != *id)
            continue;
        try {
            auto element = FrozenElements(shared_from_this(), Json::array({record})).front();
            // The document's address came along too: the value is kept under its page should the
            // document have gone by the time the change is delivered.
            if (const auto members = payload.find("doc");
                members != payload.end() && members->is_array() && !members->empty() && (*members)[0].is_string())
                element->setAddressAtChange(DecodePercentRuns((*members)[0].get<std::string>()));
            // The fields that may share its key came along: the key is numbered without a read.
            if (const auto peers = payload.find("peers"); peers != payload.end() && peers->is_array()) {
                try {
                    auto fields = FrozenElements(shared_from_this(), *peers);
                    element->setNamesakes({fields.begin(), fields.end()});
                } catch (const Failure&) {
                }
            }
            return element;
        } catch (const Failure&) {
            return nullptr;
        }
    }
    return nullptr;
}

std::vector<ElementPtr> ChromeDocument::notifiedElements(const Json& records, const Json& peers, const Moment& arrived)
{
    const char* member = "HTMLDocument.onfieldsadded";
    if (!records.is_array())
        return {};
    std::vector<ElementPtr> fields;
    try {
        // Current for the round that delivers them, unless the page reacted since they arrived.
        fields = Elements(shared_from_this(), records, {m_currency.generation(), arrived.writes, arrived.epoch}, member);
    } catch (const Failure&) {
        return {};
    }
    // The fields that may share each one's key came along: its key is numbered without a read.
    if (peers.is_array() && peers.size() == fields.size())
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (!peers[i].is_array())
                continue;
            try {
                auto namesakes = FrozenElements(shared_from_this(), peers[i]);
                static_cast<ChromeElement&>(*fields[i]).setNamesakes({namesakes.begin(), namesakes.end()});
            } catch (const Failure&) {
            }
        }
    return fields;
}

std::shared_ptr<ElementEntry> ChromeDocument::entryFor(int id)
{
    auto& slot = m_entries[id];
    if (auto entry = slot.lock())
        return entry;
    auto entry = std::make_shared<ElementEntry>();
    slot = entry;
    // Elements the program no longer holds leave the table now and then.
    if (m_entries.size() > 2 * m_entriesKept + 64) {
        std::erase_if(m_entries, [](const auto& item) { return item.second.expired(); });
        m_entriesKept = m_entries.size();
    }
    return entry;
}

std::vector<std::shared_ptr<ElementEntry>> ChromeDocument::heldEntries()
{
    std::vector<std::shared_ptr<ElementEntry>> held;
    for (const auto& [id, weak] : m_entries)
        if (auto entry = weak.lock())
            held.push_back(std::move(entry));
    return held;
}

void ChromeDocument::delivering(std::uint64_t generation)
{
    if (const Json* members = m_currency.delivering(generation))
        installMembers(*members, generation);
    // What arrived before the page was seen changing things on its own is out of date.
    if (auto fields = std::exchange(m_incomingFields, std::nullopt); fields && fields->second.epoch == m_currency.epoch()) {
        m_fields = std::move(fields->first);
        m_fieldsRead = {generation, fields->second.writes, m_currency.epoch()};
    }
}

void ChromeDocument::takeLoaded(const Json& payload, bool waiting)
{
    const auto doc = payload.find("doc");
    // The fields by tag name, and what the page told of its frames (see ChromeFrames).
    Json told = payload.contains("forms") && payload["forms"].is_object() ? payload["forms"] : Json::object();
    if (const auto frames = payload.find("frames"); frames != payload.end() && frames->is_array())
        told[kLoadedFrames] = *frames;
    const Moment at{m_currency.generation(), m_currency.answeredWrites(), m_currency.epoch()};
    if (waiting) {
        if (doc != payload.end())
            m_currency.takeNotified(Json{{"recs", Json::array()}, {"doc", *doc}});
        if (!told.empty())
            m_incomingFields.emplace(std::move(told), at);
        return;
    }
    if (doc != payload.end())
        installMembers(*doc, at.generation);
    if (!told.empty()) {
        m_fields = std::move(told);
        m_fieldsRead = at;
    }
}

std::optional<Json> ChromeDocument::takeLoadedFields(const std::string& tagName, Moment& at)
{
    if (!m_fields.is_object())
        return std::nullopt;
    if (!m_currency.isCurrent(m_fieldsRead)) {
        m_fields = Json();
        return std::nullopt;
    }
    const auto it = m_fields.find(tagName);
    if (it == m_fields.end() || !it->is_array())
        return std::nullopt;
    Json fields = std::move(*it);
    m_fields.erase(it);
    at = m_fieldsRead;
    return fields;
}

// The document's members change only with the page: a snapshot answers them until a
// notification is delivered or the page was seen changing the document on its own.
const std::array<std::string, 3>& ChromeDocument::members(const char* member)
{
    driver(member);  // fails once the browser has closed
    if (!alive)
        FailGone(member, "the document has gone away");
    takeAnswers();
    if (alive && m_haveMembers && m_currency.isCurrent(m_membersRead))
        return m_members;
    read("__vx.doc()", member);
    return m_members;
}

std::string ChromeDocument::title() { return members("HTMLDocument.title")[1]; }
std::string ChromeDocument::url() { return members("HTMLDocument.url")[0]; }
std::string ChromeDocument::URLUnencoded() { return DecodePercentRuns(members("HTMLDocument.URLUnencoded")[0]); }
std::string ChromeDocument::readyState() { return members("HTMLDocument.readyState")[2]; }
// The cookies come with the document's members, where the page may read them; otherwise they are
// asked ahead of the writes queued for the batch (the active page is shown in the middle of a fill).
std::string ChromeDocument::cookie()
{
    const char* member = "HTMLDocument.cookie";
    auto d = driver(member);
    if (!alive)
        FailGone(member, "the document has gone away");
    takeAnswers();
    if (m_haveMembers && m_cookie && m_currency.isCurrent(m_membersRead))
        return *m_cookie;
    return AsText(d->evaluate(*this, "document.cookie", member, false));
}

std::shared_ptr<FramesCollection> ChromeDocument::frames()
{
    driver("HTMLDocument.frames");
    if (!alive)
        FailGone("HTMLDocument.frames", "the document has gone away");
    return std::make_shared<ChromeFrames>(shared_from_this());
}

// ---------------------------------------------------------------- the window collection

std::vector<WebBrowserPtr> ChromeShellWindows::windows()
{
    std::vector<WebBrowserPtr> result;
    auto driver = m_driver.lock();
    if (!driver)
        return result;
    for (const auto& tab : driver->liveTabs())
        result.push_back(tab->browser);
    return result;
}

Subscription ChromeShellWindows::listen(ShellWindowsEvents& sink)
{
    auto driver = m_driver.lock();
    if (!driver)
        return Subscription([] {});
    return driver->listenShell(sink);
}

int ChromeDocument::profile() const
{
    // A frame's document, also one of another site in a session of its own, is its page's.
    if (m_profile >= 0)
        return m_profile;
    auto driver = m_driver.lock();
    auto tab = m_session->tab.lock();
    return m_profile = driver && tab ? driver->profileOf(*tab) : -1;
}

}  // namespace platform::chromium
