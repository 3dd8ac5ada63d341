#include "chromium/TargetRegistry.h"

#include <algorithm>

#include "chromium/ObjectModel.h"

namespace platform::chromium {

std::shared_ptr<TabState> TargetRegistry::tabByHwnd(std::int32_t hwnd) const
{
    for (const auto& tab : m_tabs)
        if (tab->alive && tab->hwnd == hwnd)
            return tab;
    return nullptr;
}

std::shared_ptr<TabState> TargetRegistry::tabByTarget(const std::string& targetId) const
{
    for (const auto& tab : m_tabs)
        if (tab->targetId == targetId)
            return tab;
    return nullptr;
}

// Handles grow by one and are not reused: after tabs 1 and 2, revoking 2 and adding another gives
// 3. A known target keeps its stored url, and the one passed in is ignored.
std::shared_ptr<TabState> TargetRegistry::ensureTab(const std::string& targetId, const std::string& url, bool& created)
{
    created = false;
    if (auto tab = tabByTarget(targetId))
        return tab;
    auto tab = std::make_shared<TabState>();
    tab->hwnd = m_nextHwnd++;
    tab->targetId = targetId;
    tab->url = url;
    m_tabs.push_back(tab);
    created = true;
    return tab;
}

bool TargetRegistry::revokeTab(const std::shared_ptr<TabState>& tab)
{
    if (!tab->alive)
        return false;
    // Cleared before the sessions end, so that a second call for the same tab returns false at the
    // check above. The ended sessions stay in m_sessions, marked detached, until removeSession or
    // clear takes them out.
    tab->alive = false;
    if (tab->page)
        endSession(*tab->page);
    for (auto& [id, s] : m_sessions)
        if (s->tab.lock() == tab)
            endSession(*s);
    std::erase(m_tabs, tab);
    return true;
}

std::shared_ptr<SessionState> TargetRegistry::session(const std::string& sessionId) const
{
    auto it = m_sessions.find(sessionId);
    return it == m_sessions.end() ? nullptr : it->second;
}

std::shared_ptr<SessionState> TargetRegistry::addSession(const std::string& sessionId, const std::string& targetId,
                                                         bool isPage, const std::shared_ptr<TabState>& tab)
{
    auto s = std::make_shared<SessionState>();
    s->id = sessionId;
    s->targetId = targetId;
    s->isPage = isPage;
    s->tab = tab;
    // A reused session id replaces the old session. The old one is ended first, because holders of
    // its pointer learn only from its flags that it is over.
    if (auto old = session(sessionId))
        endSession(*old);
    m_sessions[sessionId] = s;
    // A page session needs a tab that is not null; for other sessions a null tab just leaves the
    // weak link empty.
    if (isPage)
        tab->page = s;
    return s;
}

void TargetRegistry::removeSession(const std::string& sessionId)
{
    if (auto s = session(sessionId)) {
        endSession(*s);
        m_sessions.erase(sessionId);
    }
}

std::vector<std::shared_ptr<SessionState>> TargetRegistry::sessionsOfTab(const TabState& tab) const
{
    std::vector<std::shared_ptr<SessionState>> sessions;
    for (const auto& [id, s] : m_sessions)
        if (s->tab.lock().get() == &tab)
            sessions.push_back(s);
    return sessions;
}

std::vector<std::shared_ptr<SessionState>> TargetRegistry::sessionsOfTarget(const std::string& targetId) const
{
    std::vector<std::shared_ptr<SessionState>> sessions;
    for (const auto& [id, s] : m_sessions)
        if (s->targetId == targetId)
            sessions.push_back(s);
    return sessions;
}

void TargetRegistry::addDocument(SessionState& s, int contextId, const std::string& frameId,
                                 const std::shared_ptr<ChromeDocument>& document, const std::string& origin)
{
    if (auto it = s.documents.find(contextId); it != s.documents.end() && it->second != document) {
        it->second->alive = false;
        forgetToken(*it->second);
    }
    s.documents[contextId] = document;
    if (auto tab = s.tab.lock()) {
        auto& frame = tab->frames[frameId];
        if (auto old = frame.document.lock(); old && old != document) {
            // A frame of another site shows in a process of its own: the empty document the
            // parent's process made for it first is not what it shows, even when the browser
            // tells of it after the frame's own.
            if (old->alive && old->session().targetId == frameId && s.targetId != frameId)
                return;
            old->alive = false;
        }
        frame.document = document;
        if (!origin.empty())
            frame.origin = origin;
    }
}

void TargetRegistry::removeDocument(SessionState& s, int contextId)
{
    auto it = s.documents.find(contextId);
    if (it == s.documents.end())
        return;
    it->second->alive = false;
    forgetToken(*it->second);
    s.documents.erase(it);
}

void TargetRegistry::clearDocuments(SessionState& s)
{
    for (auto& [id, document] : s.documents) {
        document->alive = false;
        forgetToken(*document);
    }
    s.documents.clear();
}

void TargetRegistry::frameNavigated(TabState& tab, const std::string& frameId, const std::string& url,
                                    const std::string& parentId, const std::string& origin)
{
    auto& state = tab.frames[frameId];
    state.url = url;
    state.parentId = parentId;
    state.origin = origin;
}

void TargetRegistry::frameDetached(TabState& tab, const std::string& frameId)
{
    // Only the frame's record goes. Its document belongs to the session and lives on until
    // removeDocument or clearDocuments.
    tab.frames.erase(frameId);
}

void TargetRegistry::rememberToken(const std::string& token, const std::shared_ptr<ChromeDocument>& document)
{
    m_tokens[token] = document;
}

std::shared_ptr<ChromeDocument> TargetRegistry::documentByToken(const std::string& token) const
{
    auto it = m_tokens.find(token);
    if (it == m_tokens.end())
        return nullptr;
    auto document = it->second.lock();
    return document && document->alive ? document : nullptr;
}

std::vector<std::shared_ptr<TabState>> TargetRegistry::clear()
{
    std::vector<std::shared_ptr<TabState>> revoked;
    // Walks a copy, because revokeTab erases from m_tabs.
    for (auto& tab : std::vector<std::shared_ptr<TabState>>(m_tabs))
        if (revokeTab(tab))
            revoked.push_back(tab);
    // Reaches the sessions that no listed tab led to; ending one twice changes nothing more.
    for (auto& [id, s] : m_sessions)
        endSession(*s);
    m_sessions.clear();
    m_tabs.clear();
    m_tokens.clear();
    return revoked;
}

void TargetRegistry::endSession(SessionState& s)
{
    s.detached = true;
    clearDocuments(s);
}

void TargetRegistry::forgetToken(const ChromeDocument& document)
{
    if (auto it = m_tokens.find(document.token); it != m_tokens.end()) {
        auto known = it->second.lock();
        // A token may since have been given to another live document, whose entry must survive the
        // end of this one.
        if (!known || known.get() == &document)
            m_tokens.erase(it);
    }
}

}  // namespace platform::chromium
