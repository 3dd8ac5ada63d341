#pragma once
// The running browser as the object model sees it: the process and its connection, the page
// targets (windows) with their sessions, frames and documents, and the queue of notifications
// that waits for the program's event loop.
//
// What the browser reports is taken in at once, whenever the pipe is read (also while a call
// waits for its answer): windows, documents and open dialogs are always as current as the
// last message. Notifications to listeners, though, are only queued then, and delivered from
// dispatchPending().

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Browser.h"
#include "chromium/Connection.h"
#include "chromium/Listeners.h"

namespace platform::chromium {

class ChromeDocument;
class TabBrowser;
struct TabState;

[[noreturn]] void Fail(const char* member, const std::string& why, std::int32_t number = 440);

// http, https and file addresses hold the documents the program works on; the browser's own
// pages (new tab, about:blank, chrome://...) do not.
bool IsHtmlAddress(const std::string& url);

// One attached target: a page (a tab) or the frame of another site inside one.
struct SessionState {
    std::string id;
    std::string targetId;
    bool isPage = false;
    std::weak_ptr<TabState> tab;
    bool crashed = false;
    bool detached = false;
    Clock::time_point quietUntil{};          // after a timeout: calls fail at once until then
    std::map<int, std::shared_ptr<ChromeDocument>> documents;  // by isolated context id
};

struct FrameState {
    std::string parentId;
    std::string url;
    std::weak_ptr<ChromeDocument> document;
};

struct TabState {
    std::int32_t hwnd = 0;
    std::string targetId;
    std::string url;
    bool alive = true;
    std::shared_ptr<SessionState> page;  // nullptr until attached
    bool dialogOpen = false;
    std::map<std::string, FrameState> frames;
    // progress of the current load of the top-level document
    bool loading = false;
    bool progressQueued = false;
    std::set<std::string> requestsStarted;
    std::set<std::string> requestsEnded;
    Listeners<WebBrowserEvents> listeners;
    std::shared_ptr<TabBrowser> browser;
};

class Engine : public std::enable_shared_from_this<Engine> {
public:
    struct Settings {
        std::string browserPath;
        std::vector<std::string> extraArgs;
        std::string profileFolder;
        std::chrono::milliseconds callTimeout;
        std::chrono::milliseconds startTimeout;
        bool quiet = true;
    };

    explicit Engine(Settings settings);
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // --- the browser process
    bool running() const { return m_connection && m_connection->isOpen(); }
    void ensureStarted();  // throws Failure
    int pid() const { return m_pid; }
    void killBrowser();    // for tests: the browser dies at once

    // --- windows
    std::vector<std::shared_ptr<TabState>> liveTabs();
    std::shared_ptr<TabState> tabByHwnd(std::int32_t hwnd);
    Subscription listenShell(ShellWindowsEvents& sink) { return m_shellListeners.add(sink); }
    void openAddress(const std::string& url);
    void closeWindow(std::int32_t hwnd);

    // --- documents
    DocumentPtr documentOf(const std::shared_ptr<TabState>& tab, const std::string& frameId, const char* member);
    DocumentPtr frameDocument(ChromeDocument& parent, std::int32_t index, const char* member);

    // Runs `expression` in the document's isolated world and answers its value.
    Json evaluate(ChromeDocument& document, const std::string& expression, const char* member);
    // Sends `expression` without waiting; a failure is reported by the next call to that page.
    // `changesValues`: the write counts among the document's writes (HTMLDocument::awaitWrites).
    // `onAnswer`, when given, runs with the write's value when it succeeded, with nullptr when
    // it failed.
    using WriteAnswer = std::function<void(const Json* value)>;
    void postWrite(ChromeDocument& document, const std::string& expression, const char* member,
                   bool changesValues = true, WriteAnswer onAnswer = {});
    // Fails as a write to the document would fail now: the document gone, the page unable to
    // answer, or an earlier write of it that failed.
    void checkWrite(ChromeDocument& document, const char* member);
    // Queues a write of an element, [op, args, watched ids] for __vx.batch, to be sent with the
    // writes next to it in one call: before any other message, when kBatchSize are queued, or
    // once the event loop turns kBatchAge after the first. Its failure is reported like one of
    // postWrite; `onAnswer` runs with its answer, or with nullptr when it failed.
    void queueWrite(ChromeDocument& document, Json write, const char* member, WriteAnswer onAnswer);
    void flushWrites();
    static constexpr std::size_t kBatchSize = 64;
    static constexpr std::chrono::milliseconds kBatchAge{2};
    Json sessionCall(SessionState& session, const std::string& method, const Json& params, const char* member,
                     bool raw = false);
    // Sends a call to the session without waiting for (or looking at) its answer.
    void postRaw(SessionState& session, const std::string& method, const Json& params);

    // Counts the rounds of notifications delivered.
    std::uint64_t dispatchGeneration() const { return m_dispatchGeneration; }
    // Takes in what the browser has sent so far, without waiting.
    void drain();

    // --- event loop
    int notificationFd() const { return m_epoll; }
    void setWakeup(std::function<void()> wakeup) { m_wakeup = std::move(wakeup); }
    void dispatchPending();
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);

    std::chrono::milliseconds callTimeout() const { return m_settings.callTimeout; }

private:
    // Fails at once when a call to the session cannot be answered now (raw: only when it
    // cannot be answered at all).
    void checkUsable(const SessionState& session, const char* member, bool raw) const;
    void onEvent(const Json& message);
    void onClosed();
    // `document`: the document the notification tells of, if any.
    void enqueue(std::function<void()> notification, std::weak_ptr<ChromeDocument> document = {});
    void signal();
    void reapChildren();
    // Ends the browsers of earlier runs that still run (a browser that lost its pipe is of no
    // use, and it would hold the profile folder), waiting a moment for each.
    void endLeftoverChildren();
    bool exited(int pid) const;
    void forgetExitFd(int pid);
    void forgetToken(const ChromeDocument& document);

    std::shared_ptr<TabState> tabByTarget(const std::string& targetId);
    std::shared_ptr<TabState> ensureTab(const Json& targetInfo);
    std::shared_ptr<SessionState> session(const std::string& sessionId);
    void revokeTab(const std::shared_ptr<TabState>& tab);
    void endSession(SessionState& session);
    void scriptsRan(const TabState& tab);
    void crashed(SessionState& session);
    void post(ChromeDocument& document, const char* method, Json params, const char* member, bool changesValues,
              WriteAnswer onAnswer);
    void attached(const std::string& parentSession, const Json& params);
    void contextCreated(SessionState& session, const Json& context);
    void contextGone(SessionState& session, int contextId);
    void bindingCalled(SessionState& session, const Json& params);
    void frameStoppedLoading(SessionState& session, const std::string& frameId);
    void network(SessionState& session, const std::string& method, const Json& params);
    void notifyDocument(const std::shared_ptr<ChromeDocument>& document, const std::string& kind,
                        PropertyChange change = {});
    std::shared_ptr<ChromeDocument> documentByToken(const std::string& token);

    Settings m_settings;
    std::unique_ptr<Connection> m_connection;
    std::vector<std::unique_ptr<Connection>> m_closedConnections;
    int m_pid = -1;
    std::vector<int> m_children;  // ended browsers still to reap
    // A descriptor per started browser that turns readable when it exits (watched with the
    // pipe), so that an ended browser is reaped by the event loop even when nothing else
    // happens; by process id.
    std::unordered_map<int, int> m_exitFds;
    int m_epoll = -1;
    int m_eventFd = -1;
    bool m_signalled = false;
    std::function<void()> m_wakeup;

    std::int32_t m_nextHwnd = 1;
    std::vector<std::shared_ptr<TabState>> m_tabs;  // in order of appearance
    std::unordered_map<std::string, std::shared_ptr<SessionState>> m_sessions;
    std::unordered_map<std::string, std::weak_ptr<ChromeDocument>> m_tokens;
    Listeners<ShellWindowsEvents> m_shellListeners;

    struct Queued {
        std::function<void()> run;
        std::weak_ptr<ChromeDocument> document;
    };
    std::deque<Queued> m_queue;
    std::uint64_t m_dispatchGeneration = 0;

    struct PendingWrite {
        Json write;
        std::string member;
        WriteAnswer onAnswer;
    };
    std::weak_ptr<ChromeDocument> m_batchDocument;
    std::vector<PendingWrite> m_batch;
    int m_timerFd = -1;  // armed with the first write of a batch: readable once its time is up
};

}  // namespace platform::chromium
