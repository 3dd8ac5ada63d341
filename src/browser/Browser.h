#pragma once
// The browser object model the watchers work on: the window collection, one browser object
// per window (tab), its HTML documents, their element and frame collections and elements.
//
// Calls are synchronous. Any member can fail; a failure is a Failure whose description names
// the member ("HTMLDocument.title: ..."). Notifications are delivered from the program's event
// loop (BrowserPlatform::DispatchPending), never from inside a member call.
//
// Objects are held by shared_ptr: a holder keeps its object alive; an object whose window or
// document has gone away stays valid as a C++ object, and its members then fail (HWND answers 0).

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

class HTMLDocument;
class HTMLElement;
class WebBrowser;
using DocumentPtr = std::shared_ptr<HTMLDocument>;
using ElementPtr = std::shared_ptr<HTMLElement>;
using WebBrowserPtr = std::shared_ptr<WebBrowser>;

// Listening to an object's events lasts as long as its Subscription.
class Subscription {
public:
    Subscription() = default;
    explicit Subscription(std::function<void()> cancel) : m_cancel(std::move(cancel)) {}
    Subscription(Subscription&& other) noexcept : m_cancel(std::move(other.m_cancel)) { other.m_cancel = nullptr; }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            reset();
            m_cancel = std::move(other.m_cancel);
            other.m_cancel = nullptr;
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset()
    {
        if (auto cancel = std::move(m_cancel)) {
            m_cancel = nullptr;
            cancel();
        }
    }
    explicit operator bool() const { return static_cast<bool>(m_cancel); }

private:
    std::function<void()> m_cancel;
};

// What names a field besides its name, as the page shows it; "" for each one it lacks.
struct FieldLabels {
    std::string id{};     // the id attribute
    std::string label{};  // its label element's text, else aria-label, else the text of
                          // the elements aria-labelledby names; else, for a field without a
                          // placeholder, its title or else the short text just before it: in
                          // its table row or container for a field with no name or id, where
                          // no other such field of its form has the same text (it is then its
                          // key), beside it in its element or table cell for any other
    std::string placeholder{};

    bool operator==(const FieldLabels&) const = default;
};

// An element. Members of a kind the element is not (type() of a select, selectedIndex() of an
// input) fail with Failure 438.
class HTMLElement {
public:
    virtual ~HTMLElement() = default;

    // every element
    virtual std::string tagName() = 0;    // as the browser reports it (often upper case)
    virtual std::string innerText() = 0;  // a text area: its current text, line breaks included
    virtual void setInnerText(const std::string& text) = 0;
    virtual void scrollIntoView() = 0;  // element at the top of the view

    // input elements: "text" for every text-like type the classic browser did not know
    // (email, tel, url, search, number, date, ...); the known types read as themselves.
    virtual std::string type() = 0;
    virtual bool checked() = 0;
    virtual void setChecked(bool checked) = 0;  // ticking a radio button clears its group

    // input, select and text area
    virtual std::string name() = 0;
    virtual std::string value() = 0;  // select: the selected option's value, "" for none
    virtual void setValue(const std::string& value) = 0;

    // select elements
    virtual std::int32_t selectedIndex() = 0;  // -1 for none
    virtual void setSelectedIndex(std::int32_t index) = 0;

    // input, select, text area: the autocomplete attribute as written ("" when absent), and
    // the position of the element's form among the document's forms (-1 outside a form).
    virtual std::string autocomplete() = 0;
    virtual std::int32_t formIndex() = 0;
    // input, select, text area
    virtual FieldLabels labels() = 0;
    // input, select, text area: whether a person can see it: rendered, at least 4 by 4 pixels,
    // not hidden, not transparent (opacity above 0.1 along its ancestors), not clipped away,
    // inside the document's scrollable area, not in a closed details, in a frame seen by the
    // same rules; never an input of type hidden.
    virtual bool visibleToUser() = 0;
    // setValue and setChecked made only where a person can see the element (visibleToUser), as
    // the page judges it when the write is made rather than asked first. `indexIfNone`: for a
    // select, the index selected when no option has the value.
    virtual void setValueIfSeen(const std::string& value, std::optional<std::int32_t> indexIfNone = std::nullopt)
    {
        if (!visibleToUser())
            return;
        setValue(value);
        if (indexIfNone && this->value().empty())
            setSelectedIndex(*indexIfNone);
    }
    virtual void setCheckedIfSeen(bool checked)
    {
        if (visibleToUser())
            setChecked(checked);
    }

    // True when both refer to the same element of the same document.
    virtual bool isSameElement(const HTMLElement& other) const = 0;

    // Of an element a change notification named: the fields of its document whose name or id
    // may equal its name (or, without one, its id) in any letter case, up to the element itself,
    // in the order inputs, text areas, selects (open shadow roots too), as they were at the
    // change; every field left out has both a name and an id that differ from it. Nothing for
    // any other element, or when the element has neither name nor id.
    virtual std::optional<std::vector<ElementPtr>> namesakes() { return std::nullopt; }
    // Of an element a change notification named: the address of its document at the change, as
    // HTMLDocument::URLUnencoded reads it. The element's members answer as the change left them
    // also once the document has gone away (the user closed the tab or went to another address
    // right after typing), and this answers under which page they are kept. Nothing for any other
    // element.
    virtual std::optional<std::string> addressAtChange() { return std::nullopt; }
};

class HTMLElementCollection {
public:
    virtual ~HTMLElementCollection() = default;
    // The elements with that tag name (case ignored), in document order.
    virtual std::vector<ElementPtr> tags(const std::string& tagName) = 0;
    // The same, read in parts where the collection is large: `betweenParts` runs between two
    // parts (the caller lets pending events run there). The elements are those the collection
    // held when the read began, each as it was when its part was read.
    virtual std::vector<ElementPtr> tagsInParts(const std::string& tagName, const std::function<void()>& betweenParts)
    {
        static_cast<void>(betweenParts);
        return tags(tagName);
    }
};

// What a property-change notification tells of: the element whose value the user changed, as
// the page's own handlers left it at that moment (its members answer from that moment, not from
// the page as it is later), or none (a focus move, a change of the document itself).
// `focusLeft`: the user moved the focus away from the element.
struct PropertyChange {
    ElementPtr element;
    bool focusLeft = false;
};

// The notifications of a document. onclick and ondblclick answer whether the browser carries on
// with the event's default action. onactivate: the document has become the one in front,
// because its window (tab) came to the front or because it completed loading in the window in
// front. onfieldsadded: fields that appeared after the document had loaded (added by the
// page's scripts, or shown, as a form's next step), each told once when it is first rendered,
// the fields of one burst together, in document order: inputs, then text areas, then selects.
class HTMLDocumentEvents {
public:
    virtual void onactivate() = 0;
    virtual bool onclick() = 0;
    virtual bool ondblclick() = 0;
    virtual void onfocusin() = 0;
    virtual void onpropertychange(const PropertyChange& change) = 0;
    virtual void onreadystatechange() = 0;
    virtual void onfieldsadded(const std::vector<ElementPtr>& fields) = 0;
    // The user sent a form of the document (a click on its submit button, Enter in one of its
    // fields, a click on a button of a form typed into that the page sends itself); `address`:
    // the document's address then. Told also once the document has gone away (its page went on
    // to the next at once). What a page's own script sends is not told.
    virtual void onsubmit(const std::string& address) { static_cast<void>(address); }

protected:
    ~HTMLDocumentEvents() = default;
};

// Something whose member "document" can be read by name: a browser object or a frame window.
// document() answers nullptr when the object shows something that is not an HTML document
// (a folder window; the browser's own pages), and fails when it cannot be read (refused
// access to another site's frame, a closed window).
class DocumentOwner {
public:
    virtual ~DocumentOwner() = default;
    virtual DocumentPtr document() = 0;
};

class FrameWindow : public DocumentOwner {};
using FrameWindowPtr = std::shared_ptr<FrameWindow>;

class FramesCollection {
public:
    virtual ~FramesCollection() = default;
    virtual std::int32_t length() = 0;
    virtual FrameWindowPtr item(std::int32_t index) = 0;  // 0-based
};

class HTMLDocument {
public:
    virtual ~HTMLDocument() = default;
    virtual std::shared_ptr<HTMLElementCollection> all() = 0;
    virtual ElementPtr activeElement() = 0;  // nullptr when none
    virtual std::string title() = 0;
    virtual std::string url() = 0;           // percent-encoded, as the browser has it
    virtual std::string URLUnencoded() = 0;  // escapes decoded run by run
    virtual std::string readyState() = 0;    // "loading", "interactive", "complete"
    virtual std::shared_ptr<FramesCollection> frames() = 0;
    virtual std::string cookie() = 0;  // "a=1; b=2"
    virtual Subscription listen(HTMLDocumentEvents& sink) = 0;
    // Whether the document is known to have gone away (its page went on to another, its frame
    // was removed, its window closed), from what the program has heard already: the page is
    // not asked. A document that answers false may still fail its next call.
    virtual bool goneAway() const { return false; }
    // Returns once every write made to the document so far has been carried out by the page;
    // a write that failed is reported here. An object model whose writes are made at once has
    // nothing to wait for.
    virtual void awaitWrites() {}
    // The same, running `meanwhile` now and then while the page has not answered (the caller
    // lets pending events run there).
    virtual void awaitWritesWith(const std::function<void()>& meanwhile)
    {
        static_cast<void>(meanwhile);
        awaitWrites();
    }
    // The program's profile (0 to 4) whose browser identity shows the document: the one of its
    // window (a frame's is its page's). -1 when the identity is none of the program's.
    virtual int profile() const { return -1; }
};

class WebBrowserEvents {
public:
    // pDisp: the browser object of the frame or page that completed (nullptr when it offers
    // no browser object). Frames complete first, the page last.
    virtual void DocumentComplete(const WebBrowserPtr& pDisp, const std::string& URL) = 0;
    virtual void ProgressChange(std::int32_t Progress, std::int32_t ProgressMax) = 0;
    virtual void StatusTextChange(const std::string& Text) = 0;

protected:
    ~WebBrowserEvents() = default;
};

class WebBrowser : public DocumentOwner {
public:
    virtual std::int32_t HWND() = 0;  // equal handles: the same window; 0 once it is gone
    virtual DocumentPtr Document() = 0;
    virtual std::string LocationURL() = 0;
    virtual void Refresh() = 0;
    virtual Subscription listen(WebBrowserEvents& sink) = 0;
    // Whether the document is still loading, its completion still to be announced; from what
    // the program has heard, the page is not asked.
    virtual bool Busy() { return false; }
    // The tab comes in front of its window and its window in front of the others.
    virtual void BringToFront() {}
    // The program's profile (0 to 4) whose browser identity the window belongs to; -1 when the
    // identity is none of the program's.
    virtual int Profile() { return -1; }
    DocumentPtr document() override { return Document(); }
};

class ShellWindowsEvents {
public:
    virtual void WindowRegistered(std::int32_t lCookie) = 0;
    virtual void WindowRevoked(std::int32_t lCookie) = 0;

protected:
    ~ShellWindowsEvents() = default;
};

class ShellWindows {
public:
    virtual ~ShellWindows() = default;
    virtual std::vector<WebBrowserPtr> windows() = 0;  // the open windows, in a stable order
    virtual Subscription listen(ShellWindowsEvents& sink) = 0;
};

// How the start-up checks name the browser.
struct BrowserIdentity {
    std::string fullName;           // "Microsoft Internet Explorer" / "Chromium"
    std::string name;               // "Internet Explorer" / "Chromium"
    std::string executableMarker;   // "iexplor" / "chrom"
    double lowestVersion;           // 5.0 / 100.0
    std::string lowestVersionText;  // "5.0" / "100.0"
    std::string package;            // what to install where it is missing ("" when unknown)
};

// The shell services around the browser, and the event-loop integration.
class BrowserPlatform {
public:
    virtual ~BrowserPlatform() = default;
    virtual BrowserIdentity Identity() const = 0;
    virtual std::shared_ptr<ShellWindows> CreateShellWindows() = 0;
    virtual double GetBrowserVersion() = 0;                              // major.minor; 0 when unknown
    virtual std::string FindExecutable(const std::string& a_sFile) = 0;  // program that opens it; "" when none
    // Opens the address in a new tab in front, in the browser's most recently active window (a
    // new maximized window when there is none). An address without a scheme is a web address;
    // which schemes may be opened at all is the caller's to check (Shortcuts::CheckAddress).
    virtual void OpenAddress(const std::string& a_sURL) = 0;
    // The same in the browser identity of profile `a_iProfile` (0 to 4): a new tab in front in
    // a window of that identity, a window of its own only when the identity has none. A browser
    // without identities opens it as OpenAddress does.
    virtual void OpenAddressIn(const std::string& a_sURL, int a_iProfile)
    {
        static_cast<void>(a_iProfile);
        OpenAddress(a_sURL);
    }
    virtual void ActivateWindowByTitle(const std::string& a_sTitle) = 0;

    // The program's event loop watches NotificationFd() (-1: nothing to watch) and calls
    // DispatchPending() when it is readable, and whenever the wake-up function asks for it
    // (notifications that arrived while a call waited for its answer).
    virtual int NotificationFd() const = 0;
    virtual void SetWakeup(std::function<void()> wakeup) = 0;
    virtual void DispatchPending() = 0;
};

}  // namespace platform
