#include "memory/MemoryPlatform.h"

#include "Addresses.h"
#include "TextRules.h"

#include <algorithm>

namespace platform::memory {
namespace {

using TextRules::LowerAscii;

// The input types the classic browser knew; every other type reads as "text".
bool KnownInputType(const std::string& type)
{
    static const char* const known[] = {"text", "password", "checkbox", "radio", "submit",
                                        "reset", "button", "hidden", "image", "file"};
    const std::string lower = LowerAscii(type);
    return std::ranges::any_of(known, [&](const char* k) { return lower == k; });
}

const char* ClassName(MemoryElement::Kind kind)
{
    switch (kind) {
    case MemoryElement::Kind::Input: return "HTMLInputElement";
    case MemoryElement::Kind::Select: return "HTMLSelectElement";
    case MemoryElement::Kind::TextArea: return "HTMLTextAreaElement";
    case MemoryElement::Kind::Other: break;
    }
    return "HTMLElement";
}

}  // namespace

// --- Hub ---------------------------------------------------------------------------------

void Hub::post(std::function<void()> notification)
{
    m_queue.push_back(std::move(notification));
    // The entry is queued before the wakeup is called, so a wakeup that dispatches straight away
    // finds it.
    if (m_wakeup)
        m_wakeup();
}

void Hub::dispatchPending()
{
    // Handlers may post further notifications or dispatch themselves (nested event loops);
    // each notification is taken off the queue before it runs.
    while (!m_queue.empty()) {
        auto next = std::move(m_queue.front());
        // Popped before the call: a handler that calls dispatchPending itself would otherwise run
        // the same notification again. A handler that throws leaves the rest of the queue in
        // place.
        m_queue.pop_front();
        next();
    }
}

// --- Faults ------------------------------------------------------------------------------

void Faults::failOn(const std::string& member, std::optional<Failure> failure)
{
    // A later call for the same member replaces the earlier failure. Without one given, "value" on
    // an input throws "HTMLInputElement.value: injected failure" each time until it is cleared.
    m_failures.insert_or_assign(member, failure ? *failure
                                                : Failure(Failure::Automation, m_className + "." + member + ": injected failure"));
}

void Faults::clearFailure(const std::string& member) { m_failures.erase(member); }
void Faults::clearFailures() { m_failures.clear(); }

int Faults::calls(const std::string& member) const
{
    auto it = m_calls.find(member);
    return it == m_calls.end() ? 0 : it->second;
}

void Faults::enter(const std::string& member) const
{
    // Counted before the failure is looked up, so a call that throws is counted too.
    ++m_calls[member];
    if (auto it = m_failures.find(member); it != m_failures.end())
        throw it->second;
}

Failure Faults::failure(const std::string& member, std::int32_t number, const std::string& what) const
{
    return Failure(number, m_className + "." + member + ": " + what);
}

// --- Elements ------------------------------------------------------------------------------

MemoryElement::MemoryElement(const std::shared_ptr<MemoryDocument>& doc, Kind kind, std::string tag)
    : Faults(ClassName(kind)), m_doc(doc), m_kind(kind), m_tag(std::move(tag)), m_counted(doc->hub()->tally())
{
}

// An injected failure wins over the report of a document that has gone. The element holds its
// document only weakly, so the reference returned is good only while someone else owns the
// document.
MemoryDocument& MemoryElement::enter(const char* member) const
{
    Faults::enter(member);
    auto doc = m_doc.lock();
    if (!doc || !doc->loaded())
        throw failure(member, Failure::Disconnected, "the document has gone away");
    return *doc;
}

MemoryDocument& MemoryElement::enter(const char* member, std::initializer_list<Kind> kinds) const
{
    // The general checks come first, so on an unloaded document even a member that this kind lacks
    // reports Disconnected, not NotSupported.
    MemoryDocument& doc = enter(member);
    if (std::ranges::find(kinds, m_kind) == kinds.end())
        throw failure(member, Failure::NotSupported, Failure::StandardDescription(Failure::NotSupported));
    return doc;
}

std::string MemoryElement::tagName()
{
    enter("tagName");
    return m_tag;
}

std::string MemoryElement::innerText()
{
    enter("innerText");
    // A text area answers its value, an input nothing, and a select the texts of its options, one
    // to a line: "Red" and "Blue" give "Red\nBlue". The other kinds fall through to their own
    // text.
    switch (m_kind) {
    case Kind::TextArea: return m_value;
    case Kind::Input: return {};
    case Kind::Select: {
        std::string text;
        for (const auto& option : m_options)
            text += (text.empty() ? "" : "\n") + option.text;
        return text;
    }
    case Kind::Other: break;
    }
    return m_text;
}

void MemoryElement::setInnerText(const std::string& text)
{
    // Inputs and selects are refused here, although innerText can be read from them.
    enter("setInnerText", {Kind::TextArea, Kind::Other});
    (m_kind == Kind::TextArea ? m_value : m_text) = text;
}

void MemoryElement::scrollIntoView()
{
    MemoryDocument& doc = enter("scrollIntoView");
    // Nothing moves; the element is noted in the document, in order and with repeats.
    doc.m_scrolls.push_back(shared_from_this());
}

std::string MemoryElement::type()
{
    enter("type", {Kind::Input});
    // A known type comes back in the spelling it was given, so "CHECKBOX" stays as it is, while
    // "email" reads as "text".
    return KnownInputType(m_type) ? m_type : "text";
}

bool MemoryElement::checked()
{
    enter("checked", {Kind::Input});
    return m_checked;
}

void MemoryElement::setChecked(bool checked)
{
    enter("setChecked", {Kind::Input});
    assignChecked(checked);
}

// The common path of setChecked, userClick and addInput. It skips enter, so building a page or
// acting as the user neither counts as a call nor meets an injected failure. Unchecking touches no
// other button.
void MemoryElement::assignChecked(bool checked)
{
    m_checked = checked;
    if (checked && LowerAscii(m_type) == "radio")
        if (auto doc = m_doc.lock())
            doc->clearRadioGroup(*this);
}

std::string MemoryElement::name()
{
    enter("name", {Kind::Input, Kind::Select, Kind::TextArea});
    return m_name;
}

std::string MemoryElement::value()
{
    enter("value", {Kind::Input, Kind::Select, Kind::TextArea});
    if (m_kind != Kind::Select)
        return m_value;
    // The index can lie outside the options, being -1 for no selection, and such a select has an
    // empty value.
    if (m_selected < 0 || m_selected >= static_cast<std::int32_t>(m_options.size()))
        return {};
    // An option without a value attribute reads as empty here; its text does not stand in for it.
    return m_options[m_selected].value.value_or("");
}

void MemoryElement::setValue(const std::string& value)
{
    enter("setValue", {Kind::Input, Kind::Select, Kind::TextArea});
    if (m_kind != Kind::Select) {
        m_value = value;
        return;
    }
    // Only an option that carries the value is selected; any other value changes nothing.
    for (std::size_t i = 0; i < m_options.size(); ++i)
        if (m_options[i].value && *m_options[i].value == value) {
            // The first of several options with the same value wins.
            m_selected = static_cast<std::int32_t>(i);
            return;
        }
}

std::int32_t MemoryElement::selectedIndex()
{
    enter("selectedIndex", {Kind::Select});
    return m_selected;
}

void MemoryElement::setSelectedIndex(std::int32_t index)
{
    enter("setSelectedIndex", {Kind::Select});
    // An index outside the options clears the selection: with three options, 2 selects the last,
    // while 3 and -5 both become -1.
    m_selected = (index >= 0 && index < static_cast<std::int32_t>(m_options.size())) ? index : -1;
}

std::string MemoryElement::autocomplete()
{
    enter("autocomplete", {Kind::Input, Kind::Select, Kind::TextArea});
    return m_autocomplete;
}

std::int32_t MemoryElement::formIndex()
{
    enter("formIndex", {Kind::Input, Kind::Select, Kind::TextArea});
    return m_form;
}

FieldLabels MemoryElement::labels()
{
    enter("labels", {Kind::Input, Kind::Select, Kind::TextArea});
    return m_labels;
}

bool MemoryElement::visibleToUser()
{
    enter("visibleToUser", {Kind::Input, Kind::Select, Kind::TextArea});
    return m_visible && LowerAscii(m_type) != "hidden";
}

bool MemoryElement::isSameElement(const HTMLElement& other) const
{
    return this == &other;
}

void MemoryElement::userFocus(Delivery delivery)
{
    auto doc = m_doc.lock();
    if (!doc)
        return;
    // The element the focus leaves is told of once more, as the browser's hook tells of it.
    if (auto left = doc->m_active.lock(); left && left.get() != this && left->m_kind != Kind::Other)
        doc->send(DocEvent::PropertyChange, delivery, {left, true});
    // Comes after the notice about the element left and before FocusIn. With immediate delivery a
    // sink thus still sees the old active element during the first event and the new one during
    // the other two.
    doc->setActive(shared_from_this());
    doc->send(DocEvent::FocusIn, delivery);
    doc->send(DocEvent::PropertyChange, delivery);
}

void MemoryElement::sendChange(Delivery delivery)
{
    if (auto doc = m_doc.lock())
        doc->send(DocEvent::PropertyChange, delivery, {shared_from_this(), false});
}

void MemoryElement::userType(const std::string& value, Delivery delivery)
{
    auto doc = m_doc.lock();
    if (!doc)
        return;
    // Focus moves first, as it would for a real user, so the sinks hear of the focus events before
    // the change. Typing into the element that is already active sends the change alone.
    if (doc->m_active.lock().get() != this)
        userFocus(delivery);
    m_value = value;
    sendChange(delivery);
}

void MemoryElement::userClick(Delivery delivery)
{
    auto doc = m_doc.lock();
    if (!doc)
        return;
    if (doc->m_active.lock().get() != this)
        userFocus(delivery);
    // The state changes before the click is sent, so a sink's onclick already reads the new one. A
    // checkbox flips on every click, while a radio button that is checked stays checked.
    const std::string type = LowerAscii(m_type);
    if (type == "checkbox")
        assignChecked(!m_checked);
    else if (type == "radio")
        assignChecked(true);
    doc->send(DocEvent::Click, delivery);
    sendChange(delivery);
}

void MemoryElement::userSelect(std::int32_t index, Delivery delivery)
{
    auto doc = m_doc.lock();
    if (!doc)
        return;
    if (doc->m_active.lock().get() != this)
        userFocus(delivery);
    // The index is taken as given, without the range check of setSelectedIndex.
    m_selected = index;
    sendChange(delivery);
}

// --- Collections -------------------------------------------------------------------------

class MemoryElements final : public HTMLElementCollection {
public:
    // The collection shares ownership of the document, so it can outlive other holders; once the
    // document is unloaded its calls still fail, by the document's own enter.
    explicit MemoryElements(std::shared_ptr<MemoryDocument> doc) : m_doc(std::move(doc)) {}
    std::vector<ElementPtr> tags(const std::string& tagName) override
    {
        // Counts and injected failures of collections are kept on the document, under dotted names
        // such as "all.tags", not on this short-lived object.
        m_doc->enter("all.tags");
        // Both sides are lowered, so "input" finds elements tagged "INPUT". The result is a new
        // list in document order, which later additions do not change.
        const std::string wanted = LowerAscii(tagName);
        std::vector<ElementPtr> found;
        for (const auto& e : m_doc->m_elements)
            if (LowerAscii(e->tag()) == wanted)
                found.push_back(e);
        return found;
    }

private:
    std::shared_ptr<MemoryDocument> m_doc;
};

class MemoryFrames final : public FramesCollection {
public:
    explicit MemoryFrames(std::shared_ptr<MemoryDocument> doc) : m_doc(std::move(doc)) {}
    std::int32_t length() override
    {
        m_doc->enter("frames.length");
        return static_cast<std::int32_t>(m_doc->m_frames.size());
    }
    FrameWindowPtr item(std::int32_t index) override
    {
        m_doc->enter("frames.item");
        // Zero-based: with two frames, 0 and 1 are valid and 2 throws InvalidCall.
        if (index < 0 || index >= static_cast<std::int32_t>(m_doc->m_frames.size()))
            throw m_doc->failure("frames.item", Failure::InvalidCall, Failure::StandardDescription(Failure::InvalidCall));
        return m_doc->m_frames[index];
    }

private:
    std::shared_ptr<MemoryDocument> m_doc;
};

// --- Documents ---------------------------------------------------------------------------

MemoryDocument::MemoryDocument(HubPtr hub, std::string url, std::string title)
    : Faults("HTMLDocument"), m_hub(std::move(hub)), m_url(std::move(url)), m_title(std::move(title))
{
}

void MemoryDocument::enter(const char* member) const
{
    // Works like the element's check, with the document's own flag: what unload clears makes every
    // later call through here throw.
    Faults::enter(member);
    if (!m_loaded)
        throw failure(member, Failure::Disconnected, "the document has gone away");
}

std::shared_ptr<HTMLElementCollection> MemoryDocument::all()
{
    enter("all");
    return std::make_shared<MemoryElements>(shared_from_this());
}

ElementPtr MemoryDocument::activeElement()
{
    enter("activeElement");
    if (auto active = m_active.lock())
        return active;
    // With no active element, or one that has been destroyed, the body answers. It is made on
    // first need and kept, so repeated calls return the same object. It is not put among
    // m_elements, so neither tags nor find meets it.
    if (!m_body)
        m_body = std::make_shared<MemoryElement>(shared_from_this(), MemoryElement::Kind::Other, "BODY");
    return m_body;
}

std::string MemoryDocument::title()
{
    enter("title");
    return m_title;
}

std::string MemoryDocument::url()
{
    enter("url");
    return m_url;
}

std::string MemoryDocument::URLUnencoded()
{
    enter("URLUnencoded");
    return DecodePercentRuns(m_url);
}

std::string MemoryDocument::readyState()
{
    enter("readyState");
    return m_readyState;
}

std::shared_ptr<FramesCollection> MemoryDocument::frames()
{
    enter("frames");
    return std::make_shared<MemoryFrames>(shared_from_this());
}

std::string MemoryDocument::cookie()
{
    enter("cookie");
    return m_cookie;
}

Subscription MemoryDocument::listen(HTMLDocumentEvents& sink)
{
    enter("listen");
    return m_sinks.add(sink);
}

MemoryElementPtr MemoryDocument::add(MemoryElementPtr element)
{
    m_elements.push_back(element);
    return element;
}

MemoryElementPtr MemoryDocument::addInput(InputSpec spec)
{
    auto e = std::make_shared<MemoryElement>(shared_from_this(), MemoryElement::Kind::Input, std::move(spec.tag));
    e->m_type = std::move(spec.type);
    e->m_name = std::move(spec.name);
    e->m_value = std::move(spec.value);
    e->m_autocomplete = std::move(spec.autocomplete);
    e->m_form = spec.form;
    e->m_labels = std::move(spec.labels);
    add(e);
    // Has to follow the type, name and form, which decide the radio group. Adding a second checked
    // radio button "size" to the same form unchecks the first.
    e->assignChecked(spec.checked);
    return e;
}

MemoryElementPtr MemoryDocument::addSelect(SelectSpec spec)
{
    auto e = std::make_shared<MemoryElement>(shared_from_this(), MemoryElement::Kind::Select, std::move(spec.tag));
    e->m_name = std::move(spec.name);
    e->m_options = std::move(spec.options);
    // A select without options has no selection, whatever the spec says.
    e->m_selected = e->m_options.empty() ? -1 : spec.selected;
    e->m_autocomplete = std::move(spec.autocomplete);
    e->m_form = spec.form;
    e->m_labels = std::move(spec.labels);
    return add(e);
}

MemoryElementPtr MemoryDocument::addTextArea(TextAreaSpec spec)
{
    auto e = std::make_shared<MemoryElement>(shared_from_this(), MemoryElement::Kind::TextArea, std::move(spec.tag));
    e->m_name = std::move(spec.name);
    e->m_value = std::move(spec.text);
    e->m_autocomplete = std::move(spec.autocomplete);
    e->m_form = spec.form;
    e->m_labels = std::move(spec.labels);
    return add(e);
}

MemoryElementPtr MemoryDocument::addElement(const std::string& tag, const std::string& text)
{
    auto e = std::make_shared<MemoryElement>(shared_from_this(), MemoryElement::Kind::Other, tag);
    e->m_text = text;
    return add(e);
}

MemoryFramePtr MemoryDocument::addFrame(MemoryDocumentPtr frameDocument)
{
    auto frame = std::make_shared<MemoryFrame>(std::move(frameDocument));
    m_frames.push_back(frame);
    return frame;
}

void MemoryDocument::removeFrame(const MemoryFramePtr& frame)
{
    frame->frameDocument()->unload();
    std::erase(m_frames, frame);
}

MemoryElementPtr MemoryDocument::find(const std::string& name) const
{
    // Names need not be unique: the first match in document order is returned. Elements of kind
    // Other are passed over, even for an empty name.
    for (const auto& e : m_elements)
        if (e->m_kind != MemoryElement::Kind::Other && e->m_name == name)
            return e;
    return nullptr;
}

void MemoryDocument::clearRadioGroup(const MemoryElement& checkedOne)
{
    if (checkedOne.m_name.empty())
        return;  // a radio button without a name is a group of its own
    // A group is the radio inputs with the same name and the same form index. Checking "size" in
    // form 0 leaves a "size" button in form 1 alone.
    for (const auto& e : m_elements)
        if (e.get() != &checkedOne && e->m_kind == MemoryElement::Kind::Input && LowerAscii(e->m_type) == "radio" &&
            e->m_name == checkedOne.m_name && e->m_form == checkedOne.m_form)
            e->m_checked = false;
}

bool MemoryDocument::raise(DocEvent event, const PropertyChange& change)
{
    // Holds the document until all sinks have run, since one of them may drop the last other
    // reference to it.
    auto keep = shared_from_this();
    bool answer = true;
    m_sinks.each([&](HTMLDocumentEvents& sink) {
        switch (event) {
        case DocEvent::Activate: sink.onactivate(); break;
        // The sink is called on the left of &&, so every sink hears the click even after another
        // has answered false. Answers true, false, true combine to false.
        case DocEvent::Click: answer = sink.onclick() && answer; break;
        case DocEvent::DblClick: answer = sink.ondblclick() && answer; break;
        case DocEvent::FocusIn: sink.onfocusin(); break;
        case DocEvent::PropertyChange: sink.onpropertychange(change); break;
        case DocEvent::ReadyStateChange: sink.onreadystatechange(); break;
        }
    });
    return answer;
}

void MemoryDocument::post(DocEvent event, PropertyChange change)
{
    // The weak pointer keeps a queued event from prolonging the document's life. An event posted
    // before unload and dispatched after it reaches no sink.
    m_hub->post([weak = weak_from_this(), event, change] {
        auto doc = weak.lock();
        if (!doc || !doc->m_loaded)
            return;
        bool answer = doc->raise(event, change);
        // Keeps the combined answer of each dispatched click, as the code that posted it has long
        // returned.
        if (event == DocEvent::Click || event == DocEvent::DblClick)
            doc->m_answers.push_back(answer);
    });
}

void MemoryDocument::send(DocEvent event, Delivery delivery, PropertyChange change)
{
    if (delivery == Delivery::Now)
        raise(event, change);
    else
        post(event, std::move(change));
}

void MemoryDocument::setReadyState(std::string state, Delivery delivery)
{
    // The state changes at once even if the event is queued, so a reader may see "complete" before
    // any sink is told. Two queued changes give two events that both find the last state.
    m_readyState = std::move(state);
    send(DocEvent::ReadyStateChange, delivery);
}

void MemoryDocument::announceAdded(std::vector<ElementPtr> fields, Delivery delivery)
{
    // The closure owns the list of fields, so they stay alive until a queued notice has run.
    auto tell = [weak = weak_from_this(), fields = std::move(fields)] {
        auto doc = weak.lock();
        if (doc && doc->m_loaded)
            doc->m_sinks.each([&](HTMLDocumentEvents& sink) { sink.onfieldsadded(fields); });
    };
    if (delivery == Delivery::Now)
        tell();
    else
        m_hub->post(std::move(tell));
}

void MemoryDocument::unload()
{
    // The elements ask the same flag through loaded, so clearing it disconnects them too.
    // Documents in frames go down with the page, to any depth.
    m_loaded = false;
    for (const auto& frame : m_frames)
        frame->frameDocument()->unload();
}

// --- Frames ------------------------------------------------------------------------------

MemoryFrame::MemoryFrame(MemoryDocumentPtr doc)
    : Faults("FrameWindow"), m_doc(std::move(doc)), m_browser(std::make_shared<MemoryBrowser>(m_doc->hub(), false))
{
    // Gives the frame's browser object its document and address. The frame document must not be
    // null, because its hub has already been used to make that object.
    m_browser->navigate(m_doc);
}

DocumentPtr MemoryFrame::document()
{
    enter("document");
    // Refusal is checked first, so a forbidden frame reports PermissionDenied even when its
    // document has gone.
    if (m_refused)
        throw failure("document", Failure::PermissionDenied, Failure::StandardDescription(Failure::PermissionDenied));
    if (!m_doc->loaded())
        throw failure("document", Failure::Disconnected, "the document has gone away");
    return m_doc;
}

// --- Browser objects ---------------------------------------------------------------------

MemoryBrowser::MemoryBrowser(HubPtr hub, bool topLevel)
    : Faults("WebBrowser"), m_hub(std::move(hub)), m_topLevel(topLevel)
{
    // Only a top-level window draws a handle from the hub; a frame's browser object leaves the
    // numbering untouched.
    if (m_topLevel)
        m_handle = m_hub->nextHandle();
}

void MemoryBrowser::enter(const char* member) const
{
    Faults::enter(member);
    if (!m_open)
        throw failure(member, Failure::Disconnected, "the window has closed");
}

std::int32_t MemoryBrowser::HWND()
{
    // Calls the base check, not this class's own, because a closed window answers 0 here where its
    // other members throw.
    Faults::enter("HWND");
    if (!m_topLevel)
        throw failure("HWND", Failure::Automation, "a frame has no window handle");
    return m_open ? m_handle : 0;
}

DocumentPtr MemoryBrowser::Document()
{
    enter("Document");
    return m_doc;
}

std::string MemoryBrowser::LocationURL()
{
    enter("LocationURL");
    return m_location;
}

void MemoryBrowser::Refresh()
{
    enter("Refresh");
    // Counted before the callback, which therefore already sees the new number.
    ++m_refreshes;
    if (m_onRefresh)
        m_onRefresh();
}

void MemoryBrowser::BringToFront()
{
    enter("BringToFront");
    ++m_broughtToFront;
    if (m_doc)
        m_doc->send(DocEvent::Activate, Delivery::Queued);
}

Subscription MemoryBrowser::listen(WebBrowserEvents& sink)
{
    enter("listen");
    return m_sinks.add(sink);
}

void MemoryBrowser::navigate(MemoryDocumentPtr doc)
{
    if (m_doc && m_doc != doc)
        m_doc->unload();
    m_doc = std::move(doc);
    m_location = m_doc ? m_doc->url() : std::string();
    if (m_doc && m_profile >= 0)
        m_doc->setProfile(m_profile);
}

void MemoryDocument::setProfile(int profile)
{
    m_profile = profile;
    for (const auto& frame : m_frames)
        if (frame->frameDocument())
            frame->frameDocument()->setProfile(profile);
}

void MemoryBrowser::setProfile(int profile)
{
    m_profile = profile;
    if (m_doc)
        m_doc->setProfile(profile);
}

template <class F>
void MemoryBrowser::deliver(Delivery delivery, F f)
{
    // The sinks are walked when the event runs, not when it is posted, so a sink that subscribes
    // in between hears it as well. Events still queued when the window closes are dropped.
    auto run = [weak = weak_from_this(), f = std::move(f)] {
        auto self = weak.lock();
        if (!self || !self->m_open)
            return;
        self->m_sinks.each(f);
    };
    if (delivery == Delivery::Now)
        run();
    else
        m_hub->post(std::move(run));
}

void MemoryBrowser::documentComplete(const WebBrowserPtr& pDisp, const std::string& url, Delivery delivery)
{
    deliver(delivery, [pDisp, url](WebBrowserEvents& sink) { sink.DocumentComplete(pDisp, url); });
}

void MemoryBrowser::completeLoad(Delivery delivery)
{
    // Completes from the inside out: a page with two finished frames sends three DocumentComplete
    // events, the page's own last, each with the browser object it concerns. Frames that are
    // unloaded or not yet "complete" are left out, and frames within frames are not visited.
    if (m_doc)
        for (const auto& frame : m_doc->frameList())
            if (frame->frameDocument()->loaded() && frame->frameDocument()->m_readyState == "complete")
                documentComplete(frame->browserObject(), frame->frameDocument()->m_url, delivery);
    documentComplete(shared_from_this(), m_location, delivery);
    // Only the front window's document is activated, and only after the completion events.
    if (m_inFront && m_doc)
        m_doc->send(DocEvent::Activate, delivery);
}

void MemoryBrowser::progressChange(std::int32_t progress, std::int32_t progressMax, Delivery delivery)
{
    deliver(delivery, [=](WebBrowserEvents& sink) { sink.ProgressChange(progress, progressMax); });
}

void MemoryBrowser::statusTextChange(const std::string& text, Delivery delivery)
{
    deliver(delivery, [text](WebBrowserEvents& sink) { sink.StatusTextChange(text); });
}

void MemoryBrowser::close()
{
    // Cleared before the unload, so from here on the window's members throw and queued events find
    // it closed.
    m_open = false;
    if (m_doc)
        m_doc->unload();
}

// --- The shell ---------------------------------------------------------------------------

std::vector<WebBrowserPtr> MemoryShell::windows()
{
    enter("windows");
    return {m_windows.begin(), m_windows.end()};
}

Subscription MemoryShell::listen(ShellWindowsEvents& sink)
{
    enter("listen");
    return m_sinks.add(sink);
}

MemoryBrowserPtr MemoryShell::open(MemoryDocumentPtr doc, Delivery delivery)
{
    auto window = std::make_shared<MemoryBrowser>(m_hub, true);
    window->navigate(std::move(doc));
    for (const auto& other : m_windows)
        other->m_inFront = false;
    window->m_inFront = true;
    // Listed before the notice goes out, so a sink told at once already finds the new window in
    // windows.
    m_windows.push_back(window);
    // Each opening and closing takes the next number from one counter, so a window's revoked
    // cookie differs from its registered one.
    registered(++m_lastCookie, delivery);
    return window;
}

void MemoryShell::bringToFront(const MemoryBrowserPtr& window, Delivery delivery)
{
    // One pass sets the new front window and clears the others, so at most one is in front.
    for (const auto& other : m_windows)
        other->m_inFront = other == window;
    if (window->currentDocument())
        window->currentDocument()->send(DocEvent::Activate, delivery);
}

void MemoryShell::close(const MemoryBrowserPtr& window, Delivery delivery)
{
    window->close();
    // Removed before the notice, so a sink that lists the windows no longer meets this one. No
    // other window is moved to the front in its place.
    std::erase(m_windows, window);
    revoked(++m_lastCookie, delivery);
}

void MemoryShell::registered(std::int32_t cookie, Delivery delivery)
{
    notify(delivery, [cookie](ShellWindowsEvents& s) { s.WindowRegistered(cookie); });
}

void MemoryShell::revoked(std::int32_t cookie, Delivery delivery)
{
    notify(delivery, [cookie](ShellWindowsEvents& s) { s.WindowRevoked(cookie); });
}

void MemoryShell::notify(Delivery delivery, std::function<void(ShellWindowsEvents&)> event)
{
    auto run = [this, event = std::move(event)] { m_sinks.each(event); };
    if (delivery == Delivery::Now)
        run();
    else
        m_hub->post(run);
}

// --- The platform ------------------------------------------------------------------------

MemoryPlatform::MemoryPlatform() : m_shell(std::make_shared<MemoryShell>(m_hub)) {}

BrowserIdentity MemoryPlatform::Identity() const
{
    return {"Microsoft Internet Explorer", "Internet Explorer", "iexplor", 5.0, "5.0", ""};
}

std::shared_ptr<ShellWindows> MemoryPlatform::CreateShellWindows()
{
    // Every caller gets the same shell and so shares its windows, sinks and injected failures.
    return m_shell;
}

std::string MemoryPlatform::FindExecutable(const std::string&)
{
    return "C:\\Program Files\\Internet Explorer\\iexplore.exe";
}

void MemoryPlatform::OpenAddress(const std::string& a_sURL)
{
    // Nothing is opened; the address is only noted, in order of the calls.
    m_opened.push_back(a_sURL);
}

void MemoryPlatform::OpenAddressIn(const std::string& a_sURL, int a_iProfile)
{
    OpenAddress(a_sURL);
    m_openedIn.emplace_back(a_sURL, a_iProfile);
}

void MemoryPlatform::ActivateWindowByTitle(const std::string& a_sTitle)
{
    m_activated.push_back(a_sTitle);
}

MemoryDocumentPtr MemoryPlatform::newDocument(std::string url, std::string title)
{
    // Documents and the shell share one hub, so their queued events run in the order they were
    // posted, across all windows.
    return std::make_shared<MemoryDocument>(m_hub, std::move(url), std::move(title));
}

std::unique_ptr<BrowserPlatform> CreateMemoryPlatform()
{
    return std::make_unique<MemoryPlatform>();
}

}  // namespace platform::memory
