#pragma once
// The object model's classes on top of the driver (Driver.h): browser objects for windows and frames,
// documents, their collections and elements, and the window collection.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Browser.h"
#include "LiveObjects.h"
#include "chromium/Driver.h"
#include "chromium/RecordCurrency.h"

namespace platform::chromium {

// The browser object of one window (tab).
class TabBrowser final : public WebBrowser {
public:
    TabBrowser(std::weak_ptr<Driver> driver, std::weak_ptr<TabState> tab) : m_driver(std::move(driver)), m_tab(std::move(tab)) {}
    std::int32_t HWND() override;
    DocumentPtr Document() override;
    std::string LocationURL() override;
    void Refresh() override;
    Subscription listen(WebBrowserEvents& sink) override;
    bool Busy() override;
    void BringToFront() override;
    int Profile() override;

private:
    std::weak_ptr<Driver> m_driver;
    std::weak_ptr<TabState> m_tab;
};

// The browser object a frame's completion names: its document is the frame's.
class FrameBrowser final : public WebBrowser {
public:
    FrameBrowser(std::weak_ptr<Driver> driver, std::weak_ptr<TabState> tab, std::string frameId)
        : m_driver(std::move(driver)), m_tab(std::move(tab)), m_frameId(std::move(frameId)) {}
    std::int32_t HWND() override;
    DocumentPtr Document() override;
    std::string LocationURL() override;
    void Refresh() override;
    Subscription listen(WebBrowserEvents&) override
    {
        return Subscription([] {});
    }

private:
    std::weak_ptr<Driver> m_driver;
    std::weak_ptr<TabState> m_tab;
    std::string m_frameId;
};

struct ElementEntry;

class ChromeDocument final : public HTMLDocument, public std::enable_shared_from_this<ChromeDocument> {
public:
    ChromeDocument(std::weak_ptr<Driver> driver, std::shared_ptr<SessionState> session, int contextId, std::string frameId,
                   LiveTally tally)
        : m_driver(std::move(driver)), m_session(std::move(session)), m_contextId(contextId), m_frameId(std::move(frameId)), m_tally(std::move(tally)) {}

    std::shared_ptr<HTMLElementCollection> all() override;
    ElementPtr activeElement() override;
    std::string title() override;
    std::string url() override;
    std::string URLUnencoded() override;
    std::string readyState() override;
    std::shared_ptr<FramesCollection> frames() override;
    std::string cookie() override;
    Subscription listen(HTMLDocumentEvents& sink) override { return m_listeners.add(sink); }
    bool goneAway() const override { return !alive || m_session->detached || m_driver.expired(); }
    int profile() const override;  // known from the tab on, also once the tab has gone

    // for the driver and the other classes
    Json evaluate(const std::string& expression, const char* member);
    void postWrite(const std::string& expression, const char* member, bool changesValues = true,
                   Driver::WriteAnswer onAnswer = {});
    std::shared_ptr<Driver> driver(const char* member) const;

    SessionState& session() { return *m_session; }
    const SessionState& session() const { return *m_session; }
    int contextId() const { return m_contextId; }
    const std::string& frameId() const { return m_frameId; }
    bool alive = true;
    std::string token;
    std::string href;  // location.href, read once: whether it is an HTML document
    // Failed writes, reported by the next call to this document. Kept with the document, not
    // its session: the writes a page never got because it navigated away are no failure of
    // the page that followed it.
    std::vector<std::string> writeFailures;
    bool cancelClick = false;  // what the page's hook currently does with the events
    bool cancelDblClick = true;
    const Listeners<HTMLDocumentEvents>& listeners() const { return m_listeners; }

    // Runs a read that answers [document members, value], or that as JSON text (a large one: the
    // browser carries text faster than the same value): keeps the members as the document's
    // snapshot and answers the value.
    Json read(const std::string& expression, const char* member);
    // Takes the document's members as read for the round `generation`.
    void installMembers(const Json& members, std::uint64_t generation);
    // Takes in the answers that have arrived; reports a write that failed.
    void takeAnswers();
    // Reports the earliest write that failed and has not been reported yet.
    void throwWriteFailure();
    // Waits until every write sent so far has been made; a failed one is reported.
    void awaitWrites() override;
    // Whether a person can see the document's frame, as the documents around it judge its
    // element (from inside, a frame whose parent is of another site cannot be looked at);
    // judged again once the document's records are read again.
    bool frameSeen(const char* member);
    // What a write made where the user can see its element is told of the frame: null when the
    // page judges its frame itself (see Driver::seesToTop), else whether the frame is seen.
    Json frameSeenForWrites(const char* member);
    void awaitWritesWith(const std::function<void()>& meanwhile) override;

    // The element a change notification names ("el"), answering its members as the notification's
    // record has them; nullptr when it names none.
    ElementPtr notifiedElement(const Json& payload);
    // The elements of an added-fields notification's records, which arrived at `arrived`: live
    // elements, answering from those records for the round that delivers them.
    std::vector<ElementPtr> notifiedElements(const Json& records, const Json& peers, const Moment& arrived);

    // The one entry of element `id` (a new, empty one when the program holds none).
    std::shared_ptr<ElementEntry> entryFor(int id);
    // The entries of the elements the program holds.
    std::vector<std::shared_ptr<ElementEntry>> heldEntries();

    // When what the program read of the document still answers for it.
    RecordCurrency& currency() { return m_currency; }
    const RecordCurrency& currency() const { return m_currency; }
    // A round of notifications that tells of this document begins.
    void delivering(std::uint64_t generation);
    // The members, fields and frames the page told of once it had loaded ({doc, forms: {tag:
    // [records]}, frames: [what __vx.frame tells]}; the frames kept under kLoadedFrames),
    // reflecting the writes answered when they arrive. They are no notification and change
    // nothing the program read: they hold for the round in which they arrive, or, when a
    // notification of the document waits (`waiting`), for the round that delivers it.
    void takeLoaded(const Json& payload, bool waiting);
    // The records of the elements of tag `tagName` the page told of, when they are still
    // current; `at` answers the moment they hold for. They answer once: a later read of the
    // collection asks the page, as any read of a collection does.
    std::optional<Json> takeLoadedFields(const std::string& tagName, Moment& at);
    static constexpr const char* kLoadedFrames = "#frames";  // no tag name
    // Where the document and its elements count themselves while they live.
    const LiveTally& tally() const { return m_tally; }

private:
    std::string text(const std::string& expression, const char* member);
    // The snapshot of url, title and readyState, read again when it may be out of date.
    const std::array<std::string, 3>& members(const char* member);

    RecordCurrency m_currency;
    std::array<std::string, 3> m_members;
    std::optional<std::string> m_cookie;  // document.cookie with the members, when it could be read
    bool m_haveMembers = false;
    Moment m_membersRead;  // the moment m_members holds for
    Json m_fields;         // by tag name
    Moment m_fieldsRead;
    std::optional<std::pair<Json, Moment>> m_incomingFields;  // arrived, not delivered
    std::optional<std::pair<Moment, bool>> m_frameSeen;       // judged at that moment

    std::unordered_map<int, std::weak_ptr<ElementEntry>> m_entries;
    std::size_t m_entriesKept = 0;

    std::weak_ptr<Driver> m_driver;
    std::shared_ptr<SessionState> m_session;
    int m_contextId;
    std::string m_frameId;
    Listeners<HTMLDocumentEvents> m_listeners;
    LiveTally m_tally;
    mutable int m_profile = -1;
    LiveDocumentMark m_counted{m_tally};
};

class ChromeShellWindows final : public ShellWindows {
public:
    explicit ChromeShellWindows(std::weak_ptr<Driver> driver) : m_driver(std::move(driver)) {}
    std::vector<WebBrowserPtr> windows() override;
    Subscription listen(ShellWindowsEvents& sink) override;

private:
    std::weak_ptr<Driver> m_driver;
};

}  // namespace platform::chromium
