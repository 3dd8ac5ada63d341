#pragma once
// The running browser as the object model sees it, put together from its parts: the browser
// process (ChromeProcess), the connection over its pipe, the event loop's descriptors
// (EventLoop), the targets, sessions and frames (TargetRegistry), the write batch
// (WriteBatcher) and the notifications waiting for the event loop (NotificationQueue). The
// protocol's events are routed to their handlers by method name.
//
// What the browser reports is taken in at once, whenever the pipe is read (also while a call
// waits for its answer): windows, documents and open dialogs are always as current as the
// last message. Notifications to listeners, though, are only queued then, and delivered from
// dispatchPending().

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Browser.h"
#include "Listeners.h"
#include "LiveObjects.h"
#include "chromium/ChromeProcess.h"
#include "chromium/Connection.h"
#include "chromium/EventLoop.h"
#include "chromium/HookMessages.h"
#include "chromium/Identities.h"
#include "chromium/Launcher.h"
#include "chromium/NotificationQueue.h"
#include "chromium/TargetRegistry.h"
#include "chromium/WriteBatcher.h"

namespace platform::chromium {

class ChromeDocument;

[[noreturn]] void Fail(const char* member, const std::string& why, std::int32_t number = 440);
// Fails because what the call was made to (a document, frame, window, the browser) has gone
// away: a failure nobody reports (Failure::Disconnected).
[[noreturn]] void FailGone(const char* member, const std::string& why);

// http, https and file addresses hold the documents the program works on; the browser's own
// pages (new tab, about:blank, chrome://...) do not.
bool IsHtmlAddress(const std::string& url);

class Driver : public std::enable_shared_from_this<Driver> {
public:
    struct Settings {
        std::string browserPath;
        std::vector<std::string> extraArgs;
        std::string profileFolder;
        std::chrono::milliseconds callTimeout;
        std::chrono::milliseconds startTimeout;
        bool quiet = true;
        std::size_t traceMessages = 0;  // the protocol messages the trace keeps (0: no trace)
        // What deadlines, quiet periods, the write batch's age and the waits are timed on:
        // the machine's own time, or a test's (which must outlive the driver).
        Time* time = &MachineTime();
    };
    using WriteAnswer = WriteBatcher::WriteAnswer;

    explicit Driver(Settings settings);
    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    // --- the browser process
    bool running() const { return m_connection && m_connection->isOpen(); }
    // Starts the browser when it does not run; throws Failure of `member`, naming the step of
    // the start that failed.
    void ensureStarted(const char* member);
    // Takes a browser already started, over its pipe, as the one that runs (throws Failure
    // when it does not answer); the browser the scripted transports of the tests play.
    void connect(std::unique_ptr<Transport> transport);
    int pid() const { return m_process.pid(); }
    void killBrowser() { m_process.kill(); }  // for tests: the browser dies at once

    // --- windows
    std::vector<std::shared_ptr<TabState>> liveTabs();
    std::shared_ptr<TabState> tabByHwnd(std::int32_t hwnd) { return m_registry.tabByHwnd(hwnd); }
    Subscription listenShell(ShellWindowsEvents& sink) { return m_shellListeners.add(sink); }
    // Opens the address in a new tab in front; `profile` (0 to 4) names the identity whose
    // window it goes to, -1 the browser's most recently active window.
    void openAddress(const std::string& url, int profile = -1);
    void closeWindow(std::int32_t hwnd);
    // The tab in front of its window, and its window in front of the others.
    void activateTab(const TabState& tab, const char* member);
    // The profile whose identity shows the tab (IdentityMap), -1 when none of the program's.
    int profileOf(const TabState& tab) const { return m_identities.profileOf(tab.browserContextId); }

    // --- documents
    DocumentPtr documentOf(const std::shared_ptr<TabState>& tab, const std::string& frameId, const char* member);
    // The document of frame `index` of `parent`; one of another site is found by the frame its
    // element holds (its own session's, for a frame in a process of its own). `read`: what the
    // parent's page told of the frame a moment ago (__vx.frame), for the first look.
    DocumentPtr frameDocument(ChromeDocument& parent, std::int32_t index, const char* member, const Json* read = nullptr);
    // Whether a person can see the frame that shows `document`: its element as the document
    // around it judges it, and so on past each frame whose parent is of another site, up to
    // the top. A frame that cannot be judged (gone, or not answering) counts as unseen.
    bool frameSeen(ChromeDocument& document, const char* member);
    // Whether the document's page can judge by itself whether its frame is seen: each frame up to
    // the top is of its parent's origin, so the page reaches every frame's element.
    bool seesToTop(const ChromeDocument& document) const;

    // Runs `expression` in the document's isolated world and answers its value. The writes
    // queued for the batch go first, unless `afterWrites` is false: for what no write of a
    // field changes (the cookie, whether the page is visible), asked in the middle of a fill.
    Json evaluate(ChromeDocument& document, const std::string& expression, const char* member,
                  bool afterWrites = true);
    // Sends `expression` without waiting; a failure is reported by the next call to that page.
    // `changesValues`: the write counts among the document's writes (HTMLDocument::awaitWrites).
    // `onAnswer`, when given, runs with the write's value when it succeeded, with nullptr when
    // it failed.
    void postWrite(ChromeDocument& document, const std::string& expression, const char* member,
                   bool changesValues = true, WriteAnswer onAnswer = {});
    // Fails as a write to the document would fail now: the document gone, the page unable to
    // answer, or an earlier write of it that failed.
    void checkWrite(ChromeDocument& document, const char* member);
    // Queues a write of an element for the write batch (see WriteBatcher).
    void queueWrite(ChromeDocument& document, Json write, const char* member, WriteAnswer onAnswer);
    void flushWrites() { m_batcher.flush(); }
    Json sessionCall(SessionState& session, const std::string& method, const Json& params, const char* member,
                     bool raw = false, bool afterWrites = true);
    // A call to the browser itself (no session), answering its result.
    Json browserCall(const std::string& method, const Json& params, const char* member);
    // Sends a call to the session without waiting for (or looking at) its answer.
    void postRaw(SessionState& session, const std::string& method, const Json& params);

    // Takes in what the browser has sent so far, without waiting.
    void drain();
    // Takes in what the browser sends until `done` holds or the deadline has passed; delivers
    // no notification.
    void waitForAnswers(const std::function<bool()>& done, Clock::time_point deadline);

    // --- event loop
    int notificationFd() const { return m_loop.fd(); }
    void setWakeup(std::function<void()> wakeup) { m_loop.setWakeup(std::move(wakeup)); }
    void dispatchPending();
    bool pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout);
    // Whether nothing waits for the event loop: no notification, no write held for a batch.
    bool idle() const { return m_notifications.empty() && m_batcher.size() == 0; }

    std::chrono::milliseconds callTimeout() const { return m_settings.callTimeout; }
    // The messages of every connection so far; nullptr unless Settings::traceMessages asks for it.
    const ProtocolTrace* trace() const { return m_trace.get(); }
    Clock::time_point now() const { return m_settings.time->now(); }

    // The documents and elements of this browser that are alive.
    LiveObjects liveObjects() const { return *m_live; }

    // For benchmarks: runs with the name and payload of every binding call as it is taken in.
    void setBindingTap(std::function<void(const std::string& name, const std::string& payload)> tap)
    {
        m_bindingTap = std::move(tap);
    }

private:
    // One event as its handler sees it: the session and its tab are there when its route
    // needs them.
    struct Event {
        const std::string& method;
        const std::string& sessionId;
        const Json& params;
        SessionState* session;
        TabState* tab;
    };
    enum class Needs { Nothing,
                       Session,
                       Tab };
    struct Route {
        Needs needs;
        void (Driver::*handle)(const Event& event);
    };
    static const Route* RouteOf(const std::string& method);

    // Fails at once when a call to the session cannot be answered now (raw: only when it
    // cannot be answered at all).
    void checkUsable(const SessionState& session, const char* member, bool raw) const;
    // Throws StartFailure (its first answer) when the browser does not answer.
    void open(std::unique_ptr<Transport> transport, Clock::time_point deadline);
    void onEvent(const Json& message);
    void onClosed();
    void post(ChromeDocument& document, const char* method, Json params, const char* member, bool changesValues,
              WriteAnswer onAnswer);
    // The document when it is an HTML one (its address read once), else nullptr.
    DocumentPtr htmlDocument(const std::shared_ptr<ChromeDocument>& document, const char* member);
    // The browser's id of frame `index` of the document, as the frame's element names it (""
    // when the element cannot be found); fails as gone once the page has removed the frame.
    std::string frameIdOf(ChromeDocument& parent, std::int32_t index, const char* member);
    // What __vx.seenElement answers, in the document around frame `frameId`, for the frame's element.
    Json judgeFrameElement(ChromeDocument& around, const std::string& frameId, const char* member);

    // --- events (DriverEvents.cpp)
    void targetCreated(const Event& event);
    void targetInfoChanged(const Event& event);
    void targetDestroyed(const Event& event);
    void attachedToTarget(const Event& event);
    void openWhenHooked(TabState& tab);
    void detachedFromTarget(const Event& event);
    void targetCrashed(const Event& event);
    void bindingCalled(const Event& event);
    void contextCreated(const Event& event);
    void contextDestroyed(const Event& event);
    void contextsCleared(const Event& event);
    void inspectorCrashed(const Event& event);
    void frameNavigated(const Event& event);
    void frameDetached(const Event& event);
    void frameStartedLoading(const Event& event);
    void frameStoppedLoading(const Event& event);
    void dialogOpening(const Event& event);
    void dialogClosed(const Event& event);
    void network(const Event& event);

    std::shared_ptr<TabState> ensureTab(const Json& targetInfo);
    // --- identities
    LaunchSettings launchSettings() const;
    // Has the running browser open `marker` (HandOverAddress) in a window of the profile's
    // identity, and answers the target that shows it.
    std::string handOver(int profile, const char* member);
    // The identity's tab that appeared last, nullptr when it has none.
    std::shared_ptr<TabState> tabOf(int profile);
    // The tabs of the identities other than the first are kept for the next start whenever
    // they change (not while they are brought back), and brought back at a start.
    void noteIdentityTabs();
    void restoreIdentityTabs(const IdentityTabs& tabs);
    void revokeTab(const std::shared_ptr<TabState>& tab);
    void scriptsRan(const TabState& tab);
    void activateIfInFront(TabState& tab);
    // A frame's completion, and for the top-level one whether the page is in front now.
    enum class Announce { Complete,
                          InFront,
                          Both };
    void announceComplete(const std::shared_ptr<TabState>& tab, const std::string& frameId, Announce what);
    void pageLoaded(SessionState& session, const std::shared_ptr<ChromeDocument>& document, const std::string& url,
                    bool shown);
    void crashed(SessionState& session);
    // Queues what a message of the hook of that kind tells the document's listeners.
    void notifyDocument(const std::shared_ptr<ChromeDocument>& document, HookMessage kind, PropertyChange change = {});

    Settings m_settings;
    EventLoop m_loop{*m_settings.time};
    ChromeProcess m_process{m_loop};
    NotificationQueue m_notifications{m_loop};
    TargetRegistry m_registry;
    WriteBatcher m_batcher{m_loop, [this] { return running() ? m_connection.get() : nullptr; }};
    std::unique_ptr<ProtocolTrace> m_trace;  // before the connections: they record into it
    std::unique_ptr<Connection> m_connection;
    std::vector<std::unique_ptr<Connection>> m_closedConnections;
    Listeners<ShellWindowsEvents> m_shellListeners;
    std::function<void(const std::string&, const std::string&)> m_bindingTap;
    LiveTally m_live = std::make_shared<LiveObjects>();
    IdentityMap m_identities;
    unsigned m_handOvers = 0;
    bool m_restoring = false;
    IdentityTabs m_identityTabs;  // as last kept
};

}  // namespace platform::chromium
