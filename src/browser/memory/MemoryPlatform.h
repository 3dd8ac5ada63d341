#pragma once
// The in-memory object model: windows, documents, frames and elements built in code, for
// exact and fast tests of the watchers. It presents itself as the classic browser.
//
// Notifications are raised by the test, either queued (delivered by DispatchPending, as the
// real browser delivers them) or at once (Delivery::Now). Every member of every object can be
// made to fail (failOn). An object whose window closed or whose document was replaced stays
// valid, and its members fail.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser.h"
#include "Failure.h"
#include "Listeners.h"
#include "LiveObjects.h"

namespace platform::memory {

enum class Delivery { Queued,
                      Now };

class MemoryBrowser;
class MemoryDocument;
class MemoryElement;
class MemoryFrame;
class MemoryShell;
using MemoryBrowserPtr = std::shared_ptr<MemoryBrowser>;
using MemoryDocumentPtr = std::shared_ptr<MemoryDocument>;
using MemoryElementPtr = std::shared_ptr<MemoryElement>;
using MemoryFramePtr = std::shared_ptr<MemoryFrame>;

// What the objects of one platform share: the notification queue and the handle counter.
class Hub {
public:
    void post(std::function<void()> notification);
    void dispatchPending();
    std::size_t pendingCount() const { return m_queue.size(); }
    std::int32_t nextHandle() { return ++m_lastHandle; }
    void setWakeup(std::function<void()> wakeup) { m_wakeup = std::move(wakeup); }
    const LiveTally& tally() const { return m_tally; }

private:
    LiveTally m_tally = std::make_shared<LiveObjects>();
    std::deque<std::function<void()>> m_queue;
    std::function<void()> m_wakeup;
    std::int32_t m_lastHandle = 0x10000;
};
using HubPtr = std::shared_ptr<Hub>;

// Per-member failure injection and call counting, shared by every object of the model.
class Faults {
public:
    // From now on the member fails with this failure (the default names the member).
    void failOn(const std::string& member, std::optional<Failure> failure = std::nullopt);
    void clearFailure(const std::string& member);
    void clearFailures();
    int calls(const std::string& member) const;

protected:
    explicit Faults(std::string className) : m_className(std::move(className)) {}
    ~Faults() = default;
    // Counts the call, then throws the injected failure, if any.
    void enter(const std::string& member) const;
    Failure failure(const std::string& member, std::int32_t number, const std::string& what) const;

private:
    std::string m_className;
    std::map<std::string, Failure> m_failures;
    mutable std::map<std::string, int> m_calls;
};

// --- Elements ------------------------------------------------------------------------

struct Option {
    std::string text{};
    std::optional<std::string> value{};  // an option without a value attribute reads ""
};

struct InputSpec {
    std::string type = "text";  // as written in the page
    std::string name{};
    std::string value{};
    bool checked = false;
    std::string autocomplete{};
    FieldLabels labels{};
    std::int32_t form = 0;  // -1: outside every form
    std::string tag = "INPUT";
};

struct SelectSpec {
    std::string name{};
    std::vector<Option> options{};
    std::int32_t selected = 0;  // -1: none
    std::string autocomplete{};
    FieldLabels labels{};
    std::int32_t form = 0;
    std::string tag = "SELECT";
};

struct TextAreaSpec {
    std::string name{};
    std::string text{};
    std::string autocomplete{};
    FieldLabels labels{};
    std::int32_t form = 0;
    std::string tag = "TEXTAREA";
};

class MemoryElement final : public HTMLElement, public Faults, public std::enable_shared_from_this<MemoryElement> {
public:
    enum class Kind { Input,
                      Select,
                      TextArea,
                      Other };

    MemoryElement(const std::shared_ptr<MemoryDocument>& doc, Kind kind, std::string tag);

    std::string tagName() override;
    std::string innerText() override;
    void setInnerText(const std::string& text) override;
    void scrollIntoView() override;
    std::string type() override;
    bool checked() override;
    void setChecked(bool checked) override;
    std::string name() override;
    std::string value() override;
    void setValue(const std::string& value) override;
    std::int32_t selectedIndex() override;
    void setSelectedIndex(std::int32_t index) override;
    std::string autocomplete() override;
    std::int32_t formIndex() override;
    FieldLabels labels() override;
    bool visibleToUser() override;
    bool isSameElement(const HTMLElement& other) const override;

    // The state as the page holds it, for the test (no failures, no counting).
    Kind kind() const { return m_kind; }
    const std::string& tag() const { return m_tag; }
    const std::string& currentValue() const { return m_value; }  // input value, text area text
    bool isChecked() const { return m_checked; }
    std::int32_t currentIndex() const { return m_selected; }
    const std::string& typeAttribute() const { return m_type; }
    const std::string& nameAttribute() const { return m_name; }
    // Changes the state without notifications, as a page script would.
    void assign(const std::string& value) { m_value = value; }
    void assignChecked(bool checked);
    void assignIndex(std::int32_t index) { m_selected = index; }
    // Whether a person can see the field (fields are seen unless the test hides them).
    void setVisible(bool visible) { m_visible = visible; }

    // The user's actions, with the notifications the browser sends for them.
    void userFocus(Delivery delivery = Delivery::Queued);
    void sendChange(Delivery delivery);                                             // a property change naming this element
    void userType(const std::string& value, Delivery delivery = Delivery::Queued);  // focus, then text
    void userClick(Delivery delivery = Delivery::Queued);                           // focus, toggle, click
    void userSelect(std::int32_t index, Delivery delivery = Delivery::Queued);

private:
    friend class MemoryDocument;
    // The document, once the call is counted and allowed; fails when the page has gone.
    MemoryDocument& enter(const char* member) const;
    MemoryDocument& enter(const char* member, std::initializer_list<Kind> kinds) const;

    std::weak_ptr<MemoryDocument> m_doc;
    Kind m_kind;
    std::string m_tag;
    std::string m_type;
    std::string m_name;
    std::string m_value;
    std::string m_text;  // innerText of an element that is no field
    bool m_checked = false;
    std::vector<Option> m_options;
    std::int32_t m_selected = -1;
    std::string m_autocomplete;
    std::int32_t m_form = 0;
    FieldLabels m_labels;
    bool m_visible = true;
    LiveElementMark m_counted;
};

// --- Documents -----------------------------------------------------------------------

enum class DocEvent { Activate,
                      Click,
                      DblClick,
                      FocusIn,
                      PropertyChange,
                      ReadyStateChange };

class MemoryDocument final : public HTMLDocument, public Faults, public std::enable_shared_from_this<MemoryDocument> {
public:
    MemoryDocument(HubPtr hub, std::string url, std::string title);

    std::shared_ptr<HTMLElementCollection> all() override;
    ElementPtr activeElement() override;
    std::string title() override;
    std::string url() override;
    std::string URLUnencoded() override;
    std::string readyState() override;
    std::shared_ptr<FramesCollection> frames() override;
    std::string cookie() override;
    Subscription listen(HTMLDocumentEvents& sink) override;
    bool goneAway() const override { return !m_loaded; }
    int profile() const override { return m_profile; }
    void setProfile(int profile);  // the document's and its frames'

    // Building the page.
    MemoryElementPtr addInput(InputSpec spec);
    MemoryElementPtr addSelect(SelectSpec spec);
    MemoryElementPtr addTextArea(TextAreaSpec spec);
    MemoryElementPtr addElement(const std::string& tag, const std::string& text = {});
    MemoryFramePtr addFrame(MemoryDocumentPtr frameDocument);
    // The page removes the frame: its document goes away, and the page holds it no longer.
    void removeFrame(const MemoryFramePtr& frame);
    void setTitle(std::string title) { m_title = std::move(title); }
    void setCookie(std::string cookie) { m_cookie = std::move(cookie); }
    void setURL(std::string url) { m_url = std::move(url); }
    // The body is active when nothing else is (as in a freshly loaded page).
    void setActive(const MemoryElementPtr& element) { m_active = element; }
    void setReadyStateQuietly(std::string state) { m_readyState = std::move(state); }

    // Notifications. raise() answers what the handlers answered (true without handlers).
    // A property change may name the element it tells of.
    bool raise(DocEvent event, const PropertyChange& change = {});
    void post(DocEvent event, PropertyChange change = {});
    void send(DocEvent event, Delivery delivery, PropertyChange change = {});
    void setReadyState(std::string state, Delivery delivery = Delivery::Queued);
    // Fields the page added (or showed) after the load, told as one burst.
    void announceAdded(std::vector<ElementPtr> fields, Delivery delivery = Delivery::Queued);
    // Answers of queued click and double-click notifications, in delivery order.
    const std::vector<bool>& answers() const { return m_answers; }

    // The page has gone away (navigation, closed window): every member fails from now on.
    void unload();
    bool loaded() const { return m_loaded; }

    const std::vector<MemoryElementPtr>& elements() const { return m_elements; }
    const std::vector<MemoryFramePtr>& frameList() const { return m_frames; }
    MemoryElementPtr find(const std::string& name) const;  // first field of that name
    // Elements that scrollIntoView was called on, in order; the last one is at the top.
    const std::vector<MemoryElementPtr>& scrolls() const { return m_scrolls; }
    std::size_t listenerCount() const { return m_sinks.size(); }
    const HubPtr& hub() const { return m_hub; }

private:
    int m_profile = -1;
    friend class MemoryBrowser;
    friend class MemoryElement;
    friend class MemoryElements;
    friend class MemoryFrames;
    void enter(const char* member) const;
    MemoryElementPtr add(MemoryElementPtr element);
    void clearRadioGroup(const MemoryElement& checkedOne);

    HubPtr m_hub;
    std::string m_url;
    std::string m_title;
    std::string m_cookie;
    std::string m_readyState = "complete";
    bool m_loaded = true;
    std::vector<MemoryElementPtr> m_elements;
    std::vector<MemoryFramePtr> m_frames;
    std::weak_ptr<MemoryElement> m_active;
    MemoryElementPtr m_body;
    std::vector<MemoryElementPtr> m_scrolls;
    std::vector<bool> m_answers;
    Listeners<HTMLDocumentEvents> m_sinks;
    LiveDocumentMark m_counted{m_hub->tally()};
};

// --- Windows -------------------------------------------------------------------------

// A browser object: a top-level window, or the browser object of a frame (which DocumentComplete
// names for a frame; its HWND fails).
class MemoryBrowser final : public WebBrowser, public Faults, public std::enable_shared_from_this<MemoryBrowser> {
public:
    MemoryBrowser(HubPtr hub, bool topLevel);

    std::int32_t HWND() override;
    DocumentPtr Document() override;
    std::string LocationURL() override;
    void Refresh() override;
    Subscription listen(WebBrowserEvents& sink) override;
    bool Busy() override { return m_busy; }
    void setBusy(bool busy) { m_busy = busy; }
    // Counted; the window's document is activated, as the browser's would be.
    void BringToFront() override;
    int broughtToFront() const { return m_broughtToFront; }
    int Profile() override { return m_profile; }
    // The identity the window belongs to (-1: none of the program's); its documents, those it
    // shows later and their frames' with it.
    void setProfile(int profile);

    // Shows a document (nullptr: a folder window), the earlier one going away.
    void navigate(MemoryDocumentPtr doc);
    void setLocationURL(std::string url) { m_location = std::move(url); }
    const MemoryDocumentPtr& currentDocument() const { return m_doc; }
    int refreshCount() const { return m_refreshes; }
    // What Refresh does besides counting (a test may load a new document then).
    void onRefresh(std::function<void()> action) { m_onRefresh = std::move(action); }

    void documentComplete(const WebBrowserPtr& pDisp, const std::string& url, Delivery delivery = Delivery::Queued);
    // The completions of a load: each complete frame, then the page; in the window in front,
    // the page's document is activated after its completion.
    void completeLoad(Delivery delivery = Delivery::Queued);
    // The window in front (see MemoryShell::bringToFront).
    bool inFront() const { return m_inFront; }
    void progressChange(std::int32_t progress, std::int32_t progressMax, Delivery delivery = Delivery::Queued);
    void statusTextChange(const std::string& text, Delivery delivery = Delivery::Queued);

    void close();  // the window is gone: HWND answers 0, the document goes away
    bool isOpen() const { return m_open; }
    std::int32_t handle() const { return m_handle; }
    std::size_t listenerCount() const { return m_sinks.size(); }

private:
    void enter(const char* member) const;
    template <class F>
    void deliver(Delivery delivery, F f);

    HubPtr m_hub;
    bool m_topLevel;
    std::int32_t m_handle = 0;
    bool m_open = true;
    MemoryDocumentPtr m_doc;
    std::string m_location;
    int m_refreshes = 0;
    int m_broughtToFront = 0;
    std::function<void()> m_onRefresh;
    Listeners<WebBrowserEvents> m_sinks;
    bool m_inFront = false;
    bool m_busy = false;
    int m_profile = -1;
    friend class MemoryShell;
};

class MemoryFrame final : public FrameWindow, public Faults {
public:
    explicit MemoryFrame(MemoryDocumentPtr doc);
    DocumentPtr document() override;
    // Another site's frame: reading its document fails with "Permission denied".
    void refuseAccess() { m_refused = true; }
    const MemoryDocumentPtr& frameDocument() const { return m_doc; }
    // The frame's own browser object, as DocumentComplete names it.
    const MemoryBrowserPtr& browserObject() const { return m_browser; }

private:
    MemoryDocumentPtr m_doc;
    MemoryBrowserPtr m_browser;
    bool m_refused = false;
};

class MemoryShell final : public ShellWindows, public Faults {
public:
    explicit MemoryShell(HubPtr hub) : Faults("ShellWindows"), m_hub(std::move(hub)) {}
    std::vector<WebBrowserPtr> windows() override;
    Subscription listen(ShellWindowsEvents& sink) override;

    // A new window, in front of the others; nullptr: a folder.
    MemoryBrowserPtr open(MemoryDocumentPtr doc, Delivery delivery = Delivery::Queued);
    // The window comes to the front (the others go behind it): its document is activated.
    void bringToFront(const MemoryBrowserPtr& window, Delivery delivery = Delivery::Queued);
    void close(const MemoryBrowserPtr& window, Delivery delivery = Delivery::Queued);
    const std::vector<MemoryBrowserPtr>& openWindows() const { return m_windows; }
    void registered(std::int32_t cookie, Delivery delivery);
    void revoked(std::int32_t cookie, Delivery delivery);

private:
    void notify(Delivery delivery, std::function<void(ShellWindowsEvents&)> event);

    HubPtr m_hub;
    std::vector<MemoryBrowserPtr> m_windows;
    std::int32_t m_lastCookie = 0;
    Listeners<ShellWindowsEvents> m_sinks;
};

// --- The platform --------------------------------------------------------------------

class MemoryPlatform final : public BrowserPlatform {
public:
    MemoryPlatform();

    BrowserIdentity Identity() const override;
    std::shared_ptr<ShellWindows> CreateShellWindows() override;
    double GetBrowserVersion() override { return 6.0; }
    std::string FindExecutable(const std::string& a_sFile) override;
    void OpenAddress(const std::string& a_sURL) override;
    // Recorded with its profile (openedIn) as well as among the addresses opened.
    void OpenAddressIn(const std::string& a_sURL, int a_iProfile) override;
    void ActivateWindowByTitle(const std::string& a_sTitle) override;
    int NotificationFd() const override { return -1; }
    void SetWakeup(std::function<void()> wakeup) override { m_hub->setWakeup(std::move(wakeup)); }
    void DispatchPending() override { m_hub->dispatchPending(); }

    MemoryDocumentPtr newDocument(std::string url, std::string title = {});
    MemoryShell& shell() { return *m_shell; }
    std::size_t pendingCount() const { return m_hub->pendingCount(); }
    // The model's documents and elements alive (held by the test, the program or the model).
    LiveObjects liveObjects() const { return *m_hub->tally(); }
    const std::vector<std::string>& openedAddresses() const { return m_opened; }
    const std::vector<std::pair<std::string, int>>& openedIn() const { return m_openedIn; }
    const std::vector<std::string>& activatedTitles() const { return m_activated; }

private:
    HubPtr m_hub = std::make_shared<Hub>();
    std::shared_ptr<MemoryShell> m_shell;
    std::vector<std::string> m_opened;
    std::vector<std::pair<std::string, int>> m_openedIn;
    std::vector<std::string> m_activated;
};

std::unique_ptr<BrowserPlatform> CreateMemoryPlatform();

}  // namespace platform::memory
