// The protocol's events: each method has its route, which names what the handler needs (the
// session the event came from, and its tab) and the handler. An event of a method without a
// route, or for a session the program does not know, changes nothing; so does a field that is
// missing or of another type (it reads as empty).

#include <unordered_map>
#include <utility>

#include "Failure.h"
#include "chromium/Driver.h"
#include "chromium/HookMessages.h"
#include "chromium/HookScript.h"
#include "chromium/JsonFields.h"
#include "chromium/ObjectModel.h"

namespace platform::chromium {

using fields::Bool;
using fields::Int;
using fields::Object;
using fields::Text;

const Driver::Route* Driver::RouteOf(const std::string& method)
{
    static const std::unordered_map<std::string, Route> routes = {
        {"Target.targetCreated", {Needs::Nothing, &Driver::targetCreated}},
        {"Target.targetInfoChanged", {Needs::Nothing, &Driver::targetInfoChanged}},
        {"Target.targetDestroyed", {Needs::Nothing, &Driver::targetDestroyed}},
        {"Target.attachedToTarget", {Needs::Nothing, &Driver::attachedToTarget}},
        {"Target.detachedFromTarget", {Needs::Nothing, &Driver::detachedFromTarget}},
        {"Target.targetCrashed", {Needs::Nothing, &Driver::targetCrashed}},
        {"Runtime.bindingCalled", {Needs::Session, &Driver::bindingCalled}},
        {"Runtime.executionContextCreated", {Needs::Session, &Driver::contextCreated}},
        {"Runtime.executionContextDestroyed", {Needs::Session, &Driver::contextDestroyed}},
        {"Runtime.executionContextsCleared", {Needs::Session, &Driver::contextsCleared}},
        {"Inspector.targetCrashed", {Needs::Session, &Driver::inspectorCrashed}},
        {"Page.frameNavigated", {Needs::Tab, &Driver::frameNavigated}},
        {"Page.frameDetached", {Needs::Tab, &Driver::frameDetached}},
        {"Page.frameStartedLoading", {Needs::Tab, &Driver::frameStartedLoading}},
        {"Page.frameStoppedLoading", {Needs::Tab, &Driver::frameStoppedLoading}},
        {"Page.javascriptDialogOpening", {Needs::Tab, &Driver::dialogOpening}},
        {"Page.javascriptDialogClosed", {Needs::Tab, &Driver::dialogClosed}},
        {"Network.requestWillBeSent", {Needs::Tab, &Driver::network}},
        {"Network.loadingFinished", {Needs::Tab, &Driver::network}},
        {"Network.loadingFailed", {Needs::Tab, &Driver::network}},
    };
    auto it = routes.find(method);
    return it == routes.end() ? nullptr : &it->second;
}

void Driver::onEvent(const Json& message)
{
    const std::string method = Text(message, "method");
    const Route* route = RouteOf(method);
    if (!route)
        return;
    const std::string sessionId = Text(message, "sessionId");
    std::shared_ptr<SessionState> s;
    std::shared_ptr<TabState> tab;
    if (route->needs != Needs::Nothing) {
        s = m_registry.session(sessionId);
        if (!s)
            return;
        s->lastHeard = now();
        tab = s->tab.lock();
        if (route->needs == Needs::Tab && !tab)
            return;
    }
    (this->*route->handle)(Event{method, sessionId, Object(message, "params"), s.get(), tab.get()});
}

// ---------------------------------------------------------------- targets

std::shared_ptr<TabState> Driver::ensureTab(const Json& info)
{
    bool created = false;
    auto tab = m_registry.ensureTab(Text(info, "targetId"), Text(info, "url"), created);
    tab->browserContextId = Text(info, "browserContextId", tab->browserContextId);
    m_identities.note(tab->browserContextId, Text(info, "url", tab->url));
    if (!created)
        return tab;
    tab->browser = std::make_shared<TabBrowser>(weak_from_this(), tab);
    const std::int32_t hwnd = tab->hwnd;
    m_notifications.enqueue(
        [this, hwnd] { m_shellListeners.each([hwnd](ShellWindowsEvents& sink) { sink.WindowRegistered(hwnd); }); });
    return tab;
}

void Driver::revokeTab(const std::shared_ptr<TabState>& tab)
{
    if (!m_registry.revokeTab(tab))
        return;
    noteIdentityTabs();
    const std::int32_t hwnd = tab->hwnd;
    m_notifications.enqueue(
        [this, hwnd] { m_shellListeners.each([hwnd](ShellWindowsEvents& sink) { sink.WindowRevoked(hwnd); }); });
}

void Driver::targetCreated(const Event& event)
{
    const Json& info = Object(event.params, "targetInfo");
    if (Text(info, "type") != "page" || Text(info, "targetId").empty())
        return;
    auto tab = ensureTab(info);
    tab->url = Text(info, "url", tab->url);
}

void Driver::targetInfoChanged(const Event& event)
{
    const Json& info = Object(event.params, "targetInfo");
    if (Text(info, "type") != "page")
        return;
    if (auto tab = m_registry.tabByTarget(Text(info, "targetId"))) {
        tab->url = Text(info, "url", tab->url);
        tab->browserContextId = Text(info, "browserContextId", tab->browserContextId);
        m_identities.note(tab->browserContextId, tab->url);
        noteIdentityTabs();
    }
}

void Driver::targetDestroyed(const Event& event)
{
    if (auto tab = m_registry.tabByTarget(Text(event.params, "targetId")))
        revokeTab(tab);
}

void Driver::attachedToTarget(const Event& event)
{
    const std::string sid = Text(event.params, "sessionId");
    const Json& info = Object(event.params, "targetInfo");
    const std::string type = Text(info, "type");
    if (sid.empty())
        return;
    std::shared_ptr<TabState> tab;
    if (type == "page" && !Text(info, "targetId").empty()) {
        tab = ensureTab(info);
    } else if (type == "iframe") {
        if (auto parent = m_registry.session(event.sessionId))
            tab = parent->tab.lock();
    }
    if (!tab) {
        // Workers and the like: let them run, and leave them alone.
        m_connection->post("Runtime.runIfWaitingForDebugger", Json::object(), sid);
        m_connection->post("Target.detachFromTarget", {{"sessionId", sid}}, event.sessionId);
        return;
    }
    m_registry.addSession(sid, Text(info, "targetId"), type == "page", tab);

    // Sent in this order without waiting: the binding is in place before the hook first runs,
    // and both before the first script of a document the target commits once it runs on. A
    // tab's first address may commit without waiting for that (the browser starts it as it
    // creates the tab): the program opens its tabs empty and sends them on from here.
    auto& c = *m_connection;
    c.post("Runtime.enable", Json::object(), sid);
    c.post("Page.enable", Json::object(), sid);
    c.post("Page.setLifecycleEventsEnabled", {{"enabled", true}}, sid);
    c.post("Network.enable", Json::object(), sid);
    c.post("Runtime.addBinding", {{"name", kBindingName}, {"executionContextName", kWorldName}}, sid);
    // The hook runs at once in the document a target shows already: a page's that was there
    // before the program, a window's first, empty one that its opener may write into, an
    // address that committed before the hook was in place. An empty tab held from its start with
    // no opener (as the program opens its tabs) shows nothing anyone can reach: running the hook
    // there would only delay its address.
    const bool unreachable = Bool(event.params, "waitingForDebugger") && type == "page" &&
                             Text(info, "openerId").empty() &&
                             (Text(info, "url") == "about:blank" || HandOverProfile(Text(info, "url")));
    std::weak_ptr<SessionState> weak = m_registry.session(sid);
    c.post("Page.addScriptToEvaluateOnNewDocument",
           {{"source", kHookScript}, {"worldName", kWorldName}, {"runImmediately", !unreachable}}, sid,
           [this, weak](const Json&) {
               auto s = weak.lock();
               if (!s)
                   return;
               s->hookRegistered = true;
               if (auto t = s->tab.lock(); t && s->isPage)
                   openWhenHooked(*t);
           });
    c.post("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, sid);
    c.post("Runtime.runIfWaitingForDebugger", Json::object(), sid);
}

void Driver::detachedFromTarget(const Event& event)
{
    m_registry.removeSession(Text(event.params, "sessionId"));
}

void Driver::targetCrashed(const Event& event)
{
    const std::string targetId = Text(event.params, "targetId");
    if (targetId.empty())
        return;
    for (const auto& s : m_registry.sessionsOfTarget(targetId))
        crashed(*s);
}

// Nothing the program read of a crashed page answers any more: its members fail as any call.
void Driver::crashed(SessionState& s)
{
    s.crashed = true;
    for (auto& [contextId, document] : s.documents)
        document->currency().pageReacted();
}

void Driver::inspectorCrashed(const Event& event)
{
    crashed(*event.session);
}

// ---------------------------------------------------------------- documents

void Driver::contextCreated(const Event& event)
{
    const Json& context = Object(event.params, "context");
    if (Text(context, "name") != kWorldName)
        return;
    const std::string frameId = Text(Object(context, "auxData"), "frameId");
    auto it = context.find("id");
    if (frameId.empty() || it == context.end() || !it->is_number_integer())
        return;
    const int contextId = Int(context, "id");
    auto s = m_registry.session(event.sessionId);
    auto document = std::make_shared<ChromeDocument>(weak_from_this(), s, contextId, frameId, m_live);
    m_registry.addDocument(*s, contextId, frameId, document, Text(context, "origin"));
}

void Driver::contextDestroyed(const Event& event)
{
    m_registry.removeDocument(*event.session, Int(event.params, "executionContextId"));
}

void Driver::contextsCleared(const Event& event)
{
    m_registry.clearDocuments(*event.session);
}

void Driver::bindingCalled(const Event& event)
{
    SessionState& s = *event.session;
    if (m_bindingTap)
        m_bindingTap(Text(event.params, "name"), Text(event.params, "payload"));
    if (Text(event.params, "name") != kBindingName)
        return;
    auto it = s.documents.find(Int(event.params, "executionContextId"));
    if (it == s.documents.end())
        return;
    auto document = it->second;
    Json payload = fields::Parse(Text(event.params, "payload"));
    if (!payload.is_object())
        return;
    const auto kind = HookMessageOf(Text(payload, "k"));
    if (!kind)
        return;
    const std::string token = Text(payload, "tok");
    if (kind->message == HookMessage::Hello) {
        if (document->token.empty() && !token.empty()) {
            document->token = token;
            m_registry.rememberToken(token, document);
            if (document->href.empty())
                document->href = Text(payload, "href");
            // Its members as the hook found them: a page still loading need not be asked.
            if (payload.contains("doc"))
                document->takeLoaded(Json{{"doc", payload["doc"]}}, m_notifications.holds(*document));
        }
        return;
    }
    if (token != document->token)
        return;
    if (kind->records)
        document->currency().takeNotified(payload);
    switch (kind->message) {
    case HookMessage::Hover: {
        auto tab = s.tab.lock();
        if (!tab)
            return;
        std::weak_ptr<TabState> weakTab = tab;
        std::string text = Text(payload, "href");
        m_notifications.enqueue([weakTab, text] {
            if (auto t = weakTab.lock(); t && t->alive)
                t->listeners.each([&](WebBrowserEvents& sink) { sink.StatusTextChange(text); });
        });
        return;
    }
    case HookMessage::Submit: {
        // Told also when the document has gone meanwhile: the form's page went on at once.
        std::weak_ptr<ChromeDocument> weak = document;
        m_notifications.enqueue([weak, address = Text(payload, "href")] {
            if (auto d = weak.lock())
                d->listeners().each([&](HTMLDocumentEvents& sink) { sink.onsubmit(address); });
        },
                                weak);
        return;
    }
    case HookMessage::Loaded: {
        document->takeLoaded(payload, m_notifications.holds(*document));
        const Json& members = payload.contains("doc") ? payload["doc"] : Json();
        pageLoaded(s, document, members.is_array() && !members.empty() && members[0].is_string() ? members[0].get<std::string>() : "",
                   Bool(payload, "shown"));
        return;
    }
    case HookMessage::Added: {
        const auto& currency = document->currency();
        const Moment arrived{0, currency.answeredWrites(), currency.epoch()};
        std::weak_ptr<ChromeDocument> weak = document;
        m_notifications.enqueue([weak, arrived, records = payload.value("recs", Json::array()),
                                 peers = payload.value("peers", Json())] {
            auto d = weak.lock();
            if (!d || !d->alive)
                return;
            const auto fields = d->notifiedElements(records, peers, arrived);
            if (!fields.empty())
                d->listeners().each([&](HTMLDocumentEvents& sink) { sink.onfieldsadded(fields); });
        },
                                weak);
        return;
    }
    case HookMessage::Change:
        // Each change names its element with the record taken then; its delivery reads nothing else.
        notifyDocument(document, kind->message, {document->notifiedElement(payload), Bool(payload, "left")});
        return;
    case HookMessage::Hello:
    case HookMessage::ReadyState:
    case HookMessage::Activate:
    case HookMessage::FocusIn:
    case HookMessage::Click:
    case HookMessage::DblClick:
        notifyDocument(document, kind->message);
        return;
    }
}

void Driver::notifyDocument(const std::shared_ptr<ChromeDocument>& document, HookMessage kind, PropertyChange change)
{
    std::weak_ptr<ChromeDocument> weak = document;
    auto deliver = [weak](auto&& call) {
        if (auto d = weak.lock(); d && d->alive)
            d->listeners().each(call);
    };
    switch (kind) {
    case HookMessage::Click:
    case HookMessage::DblClick: {
        const bool dbl = kind == HookMessage::DblClick;
        m_notifications.enqueue([weak, deliver, dbl] {
            auto d = weak.lock();
            if (!d || !d->alive)
                return;
            bool carryOn = true;
            bool heard = false;
            deliver([&](HTMLDocumentEvents& sink) {
                heard = true;
                if (!(dbl ? sink.ondblclick() : sink.onclick()))
                    carryOn = false;
            });
            // The page acted on this event already; the answer decides what the hook does
            // with the next one.
            bool& cancel = dbl ? d->cancelDblClick : d->cancelClick;
            if (heard && cancel == carryOn && d->alive) {
                cancel = !carryOn;
                try {
                    d->postWrite(std::string("__vx.") + (dbl ? "cancelDblClick" : "cancelClick") + " = " +
                                     (cancel ? "true" : "false"),
                                 dbl ? "HTMLDocument.ondblclick" : "HTMLDocument.onclick", false);
                } catch (const Failure&) {
                }
            }
        },
                                weak);
        return;
    }
    case HookMessage::FocusIn:
        // A focus move changes the document's active element: a property change as well.
        m_notifications.enqueue([deliver] {
            deliver([](HTMLDocumentEvents& sink) { sink.onfocusin(); });
            deliver([](HTMLDocumentEvents& sink) { sink.onpropertychange({}); });
        },
                                weak);
        return;
    case HookMessage::Activate:
        m_notifications.enqueue([deliver] { deliver([](HTMLDocumentEvents& sink) { sink.onactivate(); }); }, weak);
        return;
    case HookMessage::Change:
        // Told also when the document has gone meanwhile (the user typed and closed the tab at
        // once): the element answers as the change left it, and what was typed is kept.
        m_notifications.enqueue(
            [weak, change] {
                if (auto d = weak.lock())
                    d->listeners().each([&](HTMLDocumentEvents& sink) { sink.onpropertychange(change); });
            },
            weak);
        return;
    case HookMessage::ReadyState:
        m_notifications.enqueue([deliver] { deliver([](HTMLDocumentEvents& sink) { sink.onreadystatechange(); }); },
                                weak);
        return;
    case HookMessage::Hello:
    case HookMessage::Loaded:
    case HookMessage::Added:
    case HookMessage::Hover:
    case HookMessage::Submit:
        return;  // told to the document's listeners otherwise (see bindingCalled)
    }
}

// ---------------------------------------------------------------- frames, dialogs, progress

void Driver::frameNavigated(const Event& event)
{
    const Json& frame = Object(event.params, "frame");
    const std::string frameId = Text(frame, "id");
    if (frameId.empty())
        return;
    const std::string url = Text(frame, "url") + Text(frame, "urlFragment");
    m_registry.frameNavigated(*event.tab, frameId, url, Text(frame, "parentId"), Text(frame, "securityOrigin"));
    // A frame's first, empty document that goes on to a document of its own origin hands it its
    // window, and with it the hook and the document the program holds: what was read of the
    // empty one no longer answers. Its address is the navigation's: asked of the page, it waits
    // for the page's thread, which a page creating many frames keeps busy for seconds.
    if (auto it = event.tab->frames.find(frameId); it != event.tab->frames.end())
        if (auto document = it->second.document.lock(); document && document->href == "about:blank") {
            document->href = IsHtmlAddress(url) ? url : std::string();
            document->currency().pageReacted();
        }
    event.session->crashed = false;
}

void Driver::frameDetached(const Event& event)
{
    if (Text(event.params, "reason", "remove") == "remove") {
        event.tab->framesLoading.erase(Text(event.params, "frameId"));
        event.tab->framesTold.erase(Text(event.params, "frameId"));
        m_registry.frameDetached(*event.tab, Text(event.params, "frameId"));
    }
}

void Driver::frameStartedLoading(const Event& event)
{
    TabState& tab = *event.tab;
    if (!event.session->isPage)
        return;
    const std::string frameId = Text(event.params, "frameId");
    if (frameId == tab.targetId) {
        tab.loading = true;
        ++tab.loadsBegun;
        if (tab.addressSent) {
            tab.addressToOpen.clear();
            tab.addressSent = false;
        }
        tab.framesLoading.clear();
        tab.completeTold.reset();
        tab.framesTold.clear();
        tab.loadedShown = {};
        tab.requestsStarted.clear();
        tab.requestsEnded.clear();
    } else if (!frameId.empty()) {
        tab.framesLoading.insert(frameId);
        tab.framesTold.erase(frameId);
    }
}

void Driver::frameStoppedLoading(const Event& event)
{
    TabState& tab = *event.tab;
    const std::string frameId = Text(event.params, "frameId");
    if (frameId.empty())
        return;
    tab.framesLoading.erase(frameId);
    if (auto told = tab.framesTold.find(frameId); told != tab.framesTold.end()) {
        // The frame's completion was announced when it told it had loaded.
        const auto document = told->second.lock();
        tab.framesTold.erase(told);
        if (auto frame = tab.frames.find(frameId); document && frame != tab.frames.end() && frame->second.document.lock() == document)
            return;
    }
    // A frame of another site completes on its own session (its loading started on its
    // parent's), and is announced as any frame of the page: before the page, or after it for one
    // loaded late (an advertisement, an entry form embedded once the page has loaded). The empty
    // document a frame shows before its first address, which the frame's own session announces,
    // is not.
    if (!event.session->isPage) {
        auto frame = tab.frames.find(frameId);
        auto t = event.session->tab.lock();
        if (t && frame != tab.frames.end() && IsHtmlAddress(frame->second.url))
            announceComplete(t, frameId, Announce::Complete);
        return;
    }
    if (frameId == tab.targetId) {
        tab.loading = false;
        const auto told = std::exchange(tab.completeTold, {}).lock();
        auto frame = tab.frames.find(frameId);
        if (told && frame != tab.frames.end() && frame->second.document.lock() == told) {
            // Its completion was announced when the page told it had loaded; whether it is the
            // page in front is asked now, as for any page.
            if (auto t = event.session->tab.lock())
                announceComplete(t, frameId, Announce::InFront);
            return;
        }
    }
    if (auto t = event.session->tab.lock())
        announceComplete(t, frameId, Announce::Both);
}

// A document of the page has loaded, as its own hook tells once its load handlers have run
// (bringing its members and fields along, which its fill then needs not ask for): its
// completion is announced now, a moment before the browser's stop-loading event would
// announce it, unless that has come already. The top-level document's waits while a frame of
// the page is still loading (a frame's completion comes first).
void Driver::pageLoaded(SessionState& session, const std::shared_ptr<ChromeDocument>& document, const std::string& url,
                        bool shown)
{
    auto tab = session.tab.lock();
    if (!session.isPage || !tab)
        return;
    const std::string frameId = document->frameId();
    if (frameId == tab->targetId)
        tab->loadedShown = {document, shown};
    auto frame = tab->frames.find(frameId);
    // (A frame's first, empty document, still shown while the address loads, is not it.)
    if (frame == tab->frames.end() || frame->second.document.lock() != document || frame->second.url != url)
        return;
    if (frameId != tab->targetId) {
        if (tab->framesLoading.erase(frameId) == 0)
            return;
        tab->framesTold[frameId] = document;
        announceComplete(tab, frameId, Announce::Complete);
        return;
    }
    if (!tab->loading || !tab->framesLoading.empty() || !tab->completeTold.expired())
        return;
    tab->completeTold = document;
    announceComplete(tab, tab->targetId, Announce::Complete);
}

void Driver::announceComplete(const std::shared_ptr<TabState>& tab, const std::string& frameId, Announce what)
{
    const bool top = frameId == tab->targetId;
    auto frame = tab->frames.find(frameId);
    std::string url = frame != tab->frames.end() ? frame->second.url : std::string();
    if (url.empty() && top)
        url = tab->url;
    std::weak_ptr<TabState> weakTab = tab;
    std::weak_ptr<Driver> self = weak_from_this();
    const bool told = top && what != Announce::InFront;
    if (told)
        ++tab->completionsQueued;
    const std::uint64_t load = tab->loadsBegun;
    m_notifications.enqueue([weakTab, self, frameId, url, top, what, told, load] {
        auto t = weakTab.lock();
        if (t && told)
            --t->completionsQueued;
        if (!t || !t->alive)
            return;
        // A completion of a load that another has followed since, or of the empty page a tab the
        // program opened shows until it goes to its address, is passed over: those who hear it
        // read the tab's document then, and would take the next one, still loading, for complete
        // (and fill it before its fields are there). The next load announces its own completion.
        if (t->loadsBegun != load || (top && !t->addressToOpen.empty()))
            return;
        WebBrowserPtr pDisp = top ? WebBrowserPtr(t->browser) : std::make_shared<FrameBrowser>(self, t, frameId);
        if (what != Announce::InFront)
            t->listeners.each([&](WebBrowserEvents& sink) { sink.DocumentComplete(pDisp, url); });
        if (auto driver = self.lock(); driver && top && t->alive && what != Announce::Complete)
            driver->activateIfInFront(*t);
    });
}

// A page that has loaded in the tab in front of its window (the user went to another address
// there, or followed a link) is the page in front now: its document hears so as onactivate,
// once those who watch it have heard of its completion. No event of the page tells it: the
// tab had the focus and stayed visible all along. The page is asked whether it is visible
// without waiting (a fill that started at its completion goes on meanwhile), past the
// document's own reads (a failed write of it stays for its next call); the answer is
// delivered from the event loop as any notification.
void Driver::activateIfInFront(TabState& tab)
{
    auto frame = tab.frames.find(tab.targetId);
    if (frame == tab.frames.end())
        return;
    auto document = frame->second.document.lock();
    const auto loadedShown = std::exchange(tab.loadedShown, {});
    if (!document || !document->alive || document->listeners().empty() || !running())
        return;
    // A page that told it had loaded a moment ago told whether it was shown; any other is asked
    // without waiting, and told from the event loop.
    if (loadedShown.document.lock() == document) {
        if (loadedShown.shown)
            announceActivated(document);
        return;
    }
    const SessionState& s = document->session();
    if (s.detached || s.crashed || tab.dialogOpen || now() < s.quietUntil)
        return;  // the page went away, or cannot answer now
    m_connection->post(
        "Runtime.evaluate",
        {{"expression", "document.visibilityState"}, {"contextId", document->contextId()}, {"returnByValue", true}},
        s.id, [this, weak = std::weak_ptr<ChromeDocument>(document)](const Json& answer) {
            if (fields::Text(fields::Object(fields::Object(answer, "result"), "result"), "value") == "visible")
                if (auto d = weak.lock())
                    announceActivated(d);
        });
}

void Driver::announceActivated(const std::shared_ptr<ChromeDocument>& document)
{
    std::weak_ptr<ChromeDocument> weak = document;
    m_notifications.enqueue([weak] {
        if (auto d = weak.lock(); d && d->alive)
            d->listeners().each([](HTMLDocumentEvents& sink) { sink.onactivate(); });
    });
}

// The page's scripts ran up to a dialog box, or run on after it: what the program read of the
// tab's documents is read again.
void Driver::scriptsRan(const TabState& tab)
{
    for (const auto& s : m_registry.sessionsOfTab(tab))
        for (auto& [contextId, document] : s->documents)
            document->currency().pageReacted();
}

void Driver::dialogOpening(const Event& event)
{
    event.tab->dialogOpen = true;
    scriptsRan(*event.tab);
}

void Driver::dialogClosed(const Event& event)
{
    event.tab->dialogOpen = false;
    scriptsRan(*event.tab);
}

void Driver::network(const Event& event)
{
    TabState& tab = *event.tab;
    if (!tab.loading)
        return;
    const std::string requestId = Text(event.params, "requestId");
    if (requestId.empty())
        return;
    if (event.method == "Network.requestWillBeSent")
        tab.requestsStarted.insert(requestId);
    else if (tab.requestsStarted.count(requestId))
        tab.requestsEnded.insert(requestId);
    else
        return;
    if (tab.progressQueued)
        return;
    tab.progressQueued = true;
    std::weak_ptr<TabState> weakTab = event.session->tab;
    m_notifications.enqueue([weakTab] {
        auto t = weakTab.lock();
        if (!t)
            return;
        t->progressQueued = false;
        if (!t->alive)
            return;
        const auto done = static_cast<std::int32_t>(t->requestsEnded.size());
        const auto all = static_cast<std::int32_t>(t->requestsStarted.size());
        t->listeners.each([&](WebBrowserEvents& sink) { sink.ProgressChange(done, all); });
    });
}

}  // namespace platform::chromium
