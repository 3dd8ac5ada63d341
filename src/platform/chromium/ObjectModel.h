#pragma once
// The object model's classes on top of the engine: browser objects for windows and frames,
// documents, their collections and elements, and the window collection.

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Browser.h"
#include "platform/chromium/Engine.h"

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
    ElementPtr element(const Json& record, const char* member);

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
    // Takes the members a write brought back as the snapshot of its generation.
    void installMembers(const Json& members, std::uint64_t generation);

    // The write whose answer brings the page's state back, while it is awaited: writeCount
    // after it (0: none) and the delivery count when it was sent.
    std::uint64_t rereadOf = 0;
    std::uint64_t rereadGeneration = 0;
    // Waits for that answer when it is what a read needs now: no write and no delivery since.
    void awaitReread(const char* member);

private:
    std::string text(const std::string& expression, const char* member);
    // The snapshot of url, title and readyState, read again when it may be out of date.
    const std::array<std::string, 3>& members(const char* member);

    std::array<std::string, 3> m_members;
    bool m_haveMembers = false;
    std::uint64_t m_membersGeneration = 0;
    std::uint64_t m_membersWriteCount = 0;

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

// Decodes percent-escapes run by run: a run of escapes that spells valid UTF-8 is replaced by
// its text, any other run is left as it stands.
std::string DecodePercentRuns(const std::string& text);

}  // namespace platform::chromium
