#pragma once
// The browser's targets as the program knows them: the page targets (windows, tabs) with
// their frames, the attached sessions (a page's, or a frame's of another site inside one)
// with the documents of their isolated world, and the documents' tokens. Session events are
// routed to their owner through it: a session id names the session, the session its tab.
//
// It holds state only: it sends nothing and notifies nobody, so that the one who routes the
// events decides what the program hears of a change.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "Browser.h"
#include "Listeners.h"
#include "chromium/Connection.h"

namespace platform::chromium {

class ChromeDocument;
class TabBrowser;
struct TabState;

// One attached target: a page (a tab) or the frame of another site inside one.
struct SessionState {
    std::string id;
    std::string targetId;
    bool isPage = false;
    std::weak_ptr<TabState> tab;
    bool crashed = false;
    bool detached = false;
    Clock::time_point quietUntil{};                            // after a timeout: calls fail at once until then
    Clock::time_point lastHeard{};                             // when it last told of anything
    bool hookRegistered = false;                               // the browser has answered the hook's registration for new documents
    std::map<int, std::shared_ptr<ChromeDocument>> documents;  // by isolated context id
};

struct FrameState {
    std::string parentId;
    std::string url;
    std::string origin;  // as the browser tells it ("null" for an opaque one)
    std::weak_ptr<ChromeDocument> document;
};

struct TabState {
    std::int32_t hwnd = 0;
    std::string targetId;
    std::string url;
    std::string browserContextId;  // its identity's (see IdentityMap)
    bool alive = true;
    std::shared_ptr<SessionState> page;  // nullptr until attached
    // The address a tab the program opened goes to once its page session runs the hook in every
    // new document ("" when none waits).
    std::string addressToOpen;
    bool addressSent = false;  // its navigation has gone to the browser, which has not begun it yet
    bool dialogOpen = false;
    std::map<std::string, FrameState> frames;
    // progress of the current load of the top-level document
    bool loading = false;
    std::uint64_t loadsBegun = 0;  // of the top-level document, for a completion that comes late
    // The page's other frames (of its own session) that started loading and have not stopped.
    std::set<std::string> framesLoading;
    // The top-level document whose page told that it had loaded (its load handlers have run)
    // before the browser's stop-loading event came: its completion was announced then, and
    // that event announces nothing.
    std::weak_ptr<ChromeDocument> completeTold;
    // The same for the page's other frames (of its own session), by frame id.
    std::map<std::string, std::weak_ptr<ChromeDocument>> framesTold;
    // Completions of the top-level document announced and not yet delivered.
    int completionsQueued = 0;
    // Whether the top-level document was shown (its tab in front) when it told it had loaded.
    struct LoadedShown {
        std::weak_ptr<ChromeDocument> document;
        bool shown = false;
    } loadedShown;
    bool progressQueued = false;
    std::set<std::string> requestsStarted;
    std::set<std::string> requestsEnded;
    Listeners<WebBrowserEvents> listeners;
    std::shared_ptr<TabBrowser> browser;
};

class TargetRegistry {
public:
    // --- tabs
    // The tabs alive, in order of appearance.
    const std::vector<std::shared_ptr<TabState>>& tabs() const { return m_tabs; }
    std::shared_ptr<TabState> tabByHwnd(std::int32_t hwnd) const;
    std::shared_ptr<TabState> tabByTarget(const std::string& targetId) const;
    // The tab of page target `targetId`: a new one (its window handle the next) when there is
    // none; `created` tells which.
    std::shared_ptr<TabState> ensureTab(const std::string& targetId, const std::string& url, bool& created);
    // The tab has gone with its sessions and documents; false when it had gone already.
    bool revokeTab(const std::shared_ptr<TabState>& tab);

    // --- sessions
    std::shared_ptr<SessionState> session(const std::string& sessionId) const;
    std::shared_ptr<SessionState> addSession(const std::string& sessionId, const std::string& targetId, bool isPage,
                                             const std::shared_ptr<TabState>& tab);
    // The session has detached: its documents have gone.
    void removeSession(const std::string& sessionId);
    std::vector<std::shared_ptr<SessionState>> sessionsOfTab(const TabState& tab) const;
    std::vector<std::shared_ptr<SessionState>> sessionsOfTarget(const std::string& targetId) const;

    // --- documents (of a session's isolated world) and frames
    // Document `document` shows in frame `frameId` of the session's tab: the one shown before
    // has gone. `origin`: the document's, as the browser tells it ("" when it does not).
    void addDocument(SessionState& session, int contextId, const std::string& frameId,
                     const std::shared_ptr<ChromeDocument>& document, const std::string& origin = {});
    void removeDocument(SessionState& session, int contextId);
    void clearDocuments(SessionState& session);
    void frameNavigated(TabState& tab, const std::string& frameId, const std::string& url, const std::string& parentId,
                        const std::string& origin);
    void frameDetached(TabState& tab, const std::string& frameId);

    // --- tokens: the name a document's hook gives itself, by which a frame's parent finds it
    void rememberToken(const std::string& token, const std::shared_ptr<ChromeDocument>& document);
    // The live document of the token, or nullptr.
    std::shared_ptr<ChromeDocument> documentByToken(const std::string& token) const;

    // The browser has closed: every tab has gone (see revokeTab) and every session ended.
    // Answers the tabs that were alive, for their notifications.
    std::vector<std::shared_ptr<TabState>> clear();

private:
    void endSession(SessionState& session);
    void forgetToken(const ChromeDocument& document);

    std::int32_t m_nextHwnd = 1;
    std::vector<std::shared_ptr<TabState>> m_tabs;
    std::unordered_map<std::string, std::shared_ptr<SessionState>> m_sessions;
    std::unordered_map<std::string, std::weak_ptr<ChromeDocument>> m_tokens;
};

}  // namespace platform::chromium
