#pragma once
// The object model's classes on top of the engine: browser objects for windows and frames,
// documents, their collections and elements, and the window collection.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "Browser.h"
#include "chromium/Engine.h"

namespace platform::chromium {

// The browser object of one window (tab).
class TabBrowser final : public WebBrowser {
public:
    TabBrowser(std::weak_ptr<Engine> engine, std::weak_ptr<TabState> tab) : m_engine(std::move(engine)), m_tab(std::move(tab)) {}
    std::int32_t HWND() override;
    DocumentPtr Document() override;
    std::string LocationURL() override;
    void Refresh() override;
    Subscription listen(WebBrowserEvents& sink) override;

private:
    std::weak_ptr<Engine> m_engine;
    std::weak_ptr<TabState> m_tab;
};

// The browser object a frame's completion names: its document is the frame's.
class FrameBrowser final : public WebBrowser {
public:
    FrameBrowser(std::weak_ptr<Engine> engine, std::weak_ptr<TabState> tab, std::string frameId)
        : m_engine(std::move(engine)), m_tab(std::move(tab)), m_frameId(std::move(frameId)) {}
    std::int32_t HWND() override;
    DocumentPtr Document() override;
    std::string LocationURL() override;
    void Refresh() override;
    Subscription listen(WebBrowserEvents&) override { return Subscription([] {}); }

private:
    std::weak_ptr<Engine> m_engine;
    std::weak_ptr<TabState> m_tab;
    std::string m_frameId;
};

struct ElementEntry;

class ChromeDocument final : public HTMLDocument, public std::enable_shared_from_this<ChromeDocument> {
public:
    ChromeDocument(std::weak_ptr<Engine> engine, std::shared_ptr<SessionState> session, int contextId, std::string frameId)
        : m_engine(std::move(engine)), m_session(std::move(session)), m_contextId(contextId), m_frameId(std::move(frameId)) {}

    std::shared_ptr<HTMLElementCollection> all() override;
    ElementPtr activeElement() override;
    std::string title() override;
    std::string url() override;
    std::string URLUnencoded() override;
    std::string readyState() override;
    std::shared_ptr<FramesCollection> frames() override;
    std::string cookie() override;
    Subscription listen(HTMLDocumentEvents& sink) override { return m_listeners.add(sink); }

    // for the engine and the other classes
    Json evaluate(const std::string& expression, const char* member);
    void postWrite(const std::string& expression, const char* member, bool changesValues = true,
                   Engine::WriteAnswer onAnswer = {});
    std::shared_ptr<Engine> engine(const char* member) const;

    SessionState& session() { return *m_session; }
    int contextId() const { return m_contextId; }
    const std::string& frameId() const { return m_frameId; }
    bool alive = true;
    std::string token;
    std::string href;               // location.href, read once: whether it is an HTML document
    std::uint64_t writeCount = 0;   // writes sent to this document so far
    // Failed writes, reported by the next call to this document. Kept with the document, not
    // its session: the writes a page never got because it navigated away are no failure of
    // the page that followed it.
    std::vector<std::string> writeFailures;
    bool cancelClick = false;       // what the page's hook currently does with the events
    bool cancelDblClick = true;
    const Listeners<HTMLDocumentEvents>& listeners() const { return m_listeners; }

    // Runs a read that answers [document members, value]: keeps the members as the document's
    // snapshot and answers the value.
    Json read(const std::string& expression, const char* member);
    // Takes the document's members as read, for the delivery count `generation`.
    void installMembers(const Json& members, std::uint64_t generation);
    // Takes in the answers that have arrived; reports a write that failed.
    void takeAnswers();
    // Reports the earliest write that failed and has not been reported yet.
    void throwWriteFailure();
    // Waits until every write sent so far has been made; a failed one is reported.
    void awaitWrites() override;

    // The element a change notification names ("el"), answering its members as the notification's
    // record has them; nullptr when it names none.
    ElementPtr notifiedElement(const Json& payload);

    // The one entry of element `id` (a new, empty one when the program holds none).
    std::shared_ptr<ElementEntry> entryFor(int id);

    // --- what the program's own writes changed. A record of an element stays current while
    // no notification is delivered, no write it does not know of touched the element (or, for
    // a radio button, its group), and the page has not been seen reacting on its own.
    std::uint64_t touchedAt(int id) const;
    std::uint64_t radioGroupTouchedAt(const std::string& name) const;
    void touch(int id, std::uint64_t stamp) { m_touched[id] = stamp; }
    void touchRadioGroup(const std::string& name, std::uint64_t stamp) { m_touchedGroups[name] = stamp; }
    // Bumped when the page is seen changing things on its own (a write's answer shows it, a
    // dialog box opens or closes, a call times out, the page crashes): every record of the
    // document is read again then.
    std::uint64_t epoch() const { return m_epoch; }
    void pageReacted() { ++m_epoch; }
    std::uint64_t answeredWrites = 0;  // the highest write stamp whose answer has arrived

    // The round of notifications that last told of this document: records read before it
    // are out of date (the user may have typed meanwhile).
    std::uint64_t generation() const { return m_generation; }
    // A round that tells of this document begins.
    void delivering(std::uint64_t generation);

    // --- records brought by notifications (change, focus move), current for their round:
    // taken in when the message arrives, made current when the round is delivered.
    void takeNotified(const Json& payload);
    // The record of element `id` a notification brought for this delivery count, or nullptr;
    // `writes` answers the write stamp it reflects.
    const Json* notifiedRecord(int id, std::uint64_t generation, std::uint64_t& writes) const;
    // The active element's record a notification brought, when one did for this count.
    const Json* notifiedActive(std::uint64_t generation, std::uint64_t& writes) const;

private:
    std::string text(const std::string& expression, const char* member);
    // The snapshot of url, title and readyState, read again when it may be out of date.
    const std::array<std::string, 3>& members(const char* member);

    std::uint64_t m_generation = 0;
    std::array<std::string, 3> m_members;
    bool m_haveMembers = false;
    std::uint64_t m_membersGeneration = 0;
    std::uint64_t m_membersEpoch = 0;

    std::unordered_map<int, std::weak_ptr<ElementEntry>> m_entries;
    std::size_t m_entriesKept = 0;
    std::unordered_map<int, std::uint64_t> m_touched;
    std::unordered_map<std::string, std::uint64_t> m_touchedGroups;
    std::uint64_t m_epoch = 0;

    struct Notified {
        struct Record {
            Json record;
            std::uint64_t writes = 0;  // the write stamp answered when it arrived
        };
        std::unordered_map<int, Record> records;
        int active = -1;
        bool haveActive = false;
        Json doc;
        std::uint64_t epoch = 0;       // when they arrived
        std::uint64_t generation = 0;
    };
    std::optional<Notified> m_incoming;  // arrived, not yet delivered
    Notified m_notified;                 // current for its generation

    std::weak_ptr<Engine> m_engine;
    std::shared_ptr<SessionState> m_session;
    int m_contextId;
    std::string m_frameId;
    Listeners<HTMLDocumentEvents> m_listeners;
};

class ChromeShellWindows final : public ShellWindows {
public:
    explicit ChromeShellWindows(std::weak_ptr<Engine> engine) : m_engine(std::move(engine)) {}
    std::vector<WebBrowserPtr> windows() override;
    Subscription listen(ShellWindowsEvents& sink) override;

private:
    std::weak_ptr<Engine> m_engine;
};

}  // namespace platform::chromium
