#include "chromium/Driver.h"

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <utility>

#include "Failure.h"
#include "MMain.h"
#include "ProfileNames.h"
#include "ShortcutsFile.h"
#include "chromium/Answers.h"
#include "chromium/JsonFields.h"
#include "chromium/Launcher.h"
#include "chromium/ObjectModel.h"

namespace platform::chromium {

void Fail(const char* member, const std::string& why, std::int32_t number)
{
    throw Failure(number, std::string(member) + ": " + why);
}

void FailGone(const char* member, const std::string& why)
{
    Fail(member, why, Failure::Disconnected);
}

bool IsHtmlAddress(const std::string& url)
{
    const auto colon = url.find(':');
    return colon != std::string::npos && Shortcuts::IsWebScheme(std::string_view(url).substr(0, colon));
}

namespace {

// What the program read of the session's documents is read again before it answers.
void ReadAgain(SessionState& s)
{
    for (auto& [contextId, document] : s.documents)
        document->currency().pageReacted();
}

// The objects the driver holds while it finds or judges a frame's element.
constexpr const char* kFrameObjects = "vandrix-frames";

// Lets go of those objects of a session once the work with them is done.
class FrameObjects {
public:
    FrameObjects(Driver& driver, SessionState& session) : m_driver(driver), m_session(session) {}
    FrameObjects(const FrameObjects&) = delete;
    FrameObjects& operator=(const FrameObjects&) = delete;
    ~FrameObjects() { m_driver.postRaw(m_session, "Runtime.releaseObjectGroup", {{"objectGroup", kFrameObjects}}); }

private:
    Driver& m_driver;
    SessionState& m_session;
};

std::string Seconds(std::chrono::milliseconds ms)
{
    auto whole = ms.count() / 1000;
    auto tenths = (ms.count() % 1000) / 100;
    return std::to_string(whole) + (tenths ? "." + std::to_string(tenths) : "") + " s";
}

// A browser program that could not be started is as a file not found.
[[noreturn]] void FailStart(const char* member, const StartFailure& failure)
{
    Fail(member, failure.what(),
         failure.step() == StartFailure::Step::Spawn ? Failure::FileNotFound : Failure::Automation);
}

// The identity's name in the browser: the profile's name (its default one when it has none).
std::string IdentityName(int profile)
{
    if (MMain::g_sProfilesFile.empty())
        return Profiles::DefaultProfileName(profile + 1);
    try {
        const std::string name = Profiles::ReadProfileName(profile + 1);
        return name.empty() ? Profiles::DefaultProfileName(profile + 1) : name;
    } catch (const std::exception&) {
        return Profiles::DefaultProfileName(profile + 1);
    }
}

}  // namespace

Driver::Driver(Settings settings) : m_settings(std::move(settings))
{
    if (m_settings.traceMessages > 0)
        m_trace = std::make_unique<ProtocolTrace>(m_settings.traceMessages);
}

Driver::~Driver()
{
    if (m_connection)
        m_connection->close();  // the browser ends when its end of the pipe closes
}

// ---------------------------------------------------------------- the browser process

namespace {
// How long a start waits for the browser's own first window; a browser that shows none
// (started with --no-startup-window) is used without it after that.
constexpr std::chrono::seconds kStartWindowWait{10};
}  // namespace

void Driver::ensureStarted(const char* member)
{
    // A browser that has died since the pipe was last read must not count as running.
    drain();
    if (running() && m_process.exited())
        m_connection->close();
    if (running())
        return;
    m_process.endLeftovers();
    auto program = FindBrowser(m_settings.browserPath);
    if (!program)
        FailStart(member, StartFailure(StartFailure::Step::Spawn,
                                       m_settings.browserPath.empty()
                                           ? "no browser found (chromium, chromium-browser, google-chrome-stable, google-chrome)"
                                           : "no program " + m_settings.browserPath));
    const LaunchSettings launch = launchSettings();
    std::error_code ec;
    std::filesystem::create_directories(launch.profileFolder, ec);
    for (int profile = 0; profile < kIdentityCount; ++profile)
        PrepareProfile(launch.profileFolder, profile, IdentityName(profile));

    // What the last browser's identities had open is read before the new one tells of its tabs.
    const IdentityTabs toRestore = ReadIdentityTabs(launch.profileFolder);
    m_restoring = true;
    struct Restored {
        bool& restoring;
        ~Restored() { restoring = false; }
    } restored{m_restoring};
    try {
        BrowserProcess process = m_process.start(*program, BrowserArguments(launch), m_settings.quiet);
        open(std::make_unique<Transport>(process.toBrowser, process.fromBrowser, *m_settings.time),
             now() + m_settings.startTimeout);
    } catch (const StartFailure& failure) {
        FailStart(member, failure);
    }
    // The browser opens a window of its own as it starts (the tabs it brings back, or its
    // new-tab page), a moment after its first answer or seconds later on a busy machine. The
    // first address goes into that window: opened before it is there, it would get a window of
    // its own, and the browser's window, mapped later, would take the focus from it.
    waitForAnswers([this] { return !liveTabs().empty(); }, now() + kStartWindowWait);
    restoreIdentityTabs(toRestore);
}

LaunchSettings Driver::launchSettings() const
{
    LaunchSettings launch;
    launch.profileFolder = m_settings.profileFolder.empty() ? DefaultProfileFolder() : m_settings.profileFolder;
    launch.asRoot = ::geteuid() == 0;
    if (const char* words = std::getenv("VANDRIX_BROWSER_ARGS"))
        launch.environmentArgs = words;
    launch.extraArgs = m_settings.extraArgs;
    return launch;
}

void Driver::connect(std::unique_ptr<Transport> transport)
{
    try {
        open(std::move(transport), now() + m_settings.startTimeout);
    } catch (const StartFailure& failure) {
        FailStart("Connect", failure);
    }
}

void Driver::open(std::unique_ptr<Transport> transport, Clock::time_point deadline)
{
    if (m_connection)
        m_closedConnections.push_back(std::move(m_connection));
    const int readFd = transport->readFd();
    m_connection = std::make_unique<Connection>(
        std::move(transport), [this](const Json& message) { onEvent(message); }, [this] { onClosed(); });
    m_connection->trace(m_trace.get());
    m_loop.watch(readFd);
    try {
        m_connection->call("Target.setDiscoverTargets", {{"discover", true}}, "", deadline);
        m_connection->call("Target.setAutoAttach",
                           {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}, {"filter", Json::array({{{"type", "page"}}})}},
                           "", deadline);
    } catch (const CallError& e) {
        m_connection->close();
        m_process.endLeftovers();  // a browser that does not answer is not left running
        throw StartFailure(StartFailure::Step::FirstAnswer, e.what());
    }
}

void Driver::onClosed()
{
    // Every window goes with the browser; the next operation that needs one starts it again.
    for (const auto& tab : m_registry.clear()) {
        const std::int32_t hwnd = tab->hwnd;
        m_notifications.enqueue(
            [this, hwnd] { m_shellListeners.each([hwnd](ShellWindowsEvents& sink) { sink.WindowRevoked(hwnd); }); });
    }
    m_identities.clear();
    m_process.ended();
}

// ---------------------------------------------------------------- calls

void Driver::drain()
{
    if (m_connection)
        m_connection->poll();
}

void Driver::waitForAnswers(const std::function<bool()>& done, Clock::time_point deadline)
{
    if (m_connection && running())
        m_connection->pumpUntil(done, deadline);
}

void Driver::checkUsable(const SessionState& s, const char* member, bool raw) const
{
    if (!running())
        FailGone(member, "the browser has closed");
    if (s.detached)
        FailGone(member, s.isPage ? "the window has been closed" : "the frame has gone away");
    if (s.crashed)
        Fail(member, "the page has crashed");
    if (raw)
        return;
    if (auto tab = s.tab.lock(); tab && tab->dialogOpen)
        Fail(member, "the page shows a dialog box");
    if (now() < s.quietUntil)
        Fail(member, "the page does not answer");
}

Json Driver::sessionCall(SessionState& s, const std::string& method, const Json& params, const char* member, bool raw,
                         bool afterWrites)
{
    checkUsable(s, member, raw);
    if (afterWrites)
        flushWrites();  // a call comes after the writes made before it
    // While the call waits, a dialog may open or the page may go: the call ends at once then.
    auto usable = [this, &s, member, raw] {
        checkUsable(s, member, true);
        if (!raw)
            if (auto tab = s.tab.lock(); tab && tab->dialogOpen)
                Fail(member, "the page shows a dialog box");
    };

    std::weak_ptr<SessionState> weak = m_registry.session(s.id);
    Json result;
    try {
        result = m_connection->call(method, params, s.id, now() + m_settings.callTimeout, usable,
                                    [weak](const Json&) {
                                        if (auto late = weak.lock())
                                            late->quietUntil = {};
                                    });
    } catch (const CallError& e) {
        if (e.kind() == CallError::Kind::Timeout) {
            // A page script that never returns holds the page: stop it, and fail calls to the
            // page at once until it answers again (its late answer) or a timeout has passed.
            s.quietUntil = now() + m_settings.callTimeout;
            ReadAgain(s);
            if (running())
                m_connection->post("Runtime.terminateExecution", Json::object(), s.id);
            Fail(member, "the page did not answer within " + Seconds(m_settings.callTimeout));
        }
        // An answer refused because the page went meanwhile (its session ended, the browser
        // closed) tells of a page gone, whatever its words.
        drain();
        if (e.kind() == CallError::Kind::Closed || s.detached)
            FailGone(member, e.what());
        Fail(member, e.what());
    }
    return result;
}

Json Driver::browserCall(const std::string& method, const Json& params, const char* member)
{
    if (!running())
        FailGone(member, "the browser has closed");
    try {
        return m_connection->call(method, params, "", now() + m_settings.callTimeout);
    } catch (const CallError& e) {
        Fail(member, e.what());
    }
}

void Driver::postRaw(SessionState& s, const std::string& method, const Json& params)
{
    flushWrites();
    if (running())
        m_connection->post(method, params, s.id);
}

Json Driver::evaluate(ChromeDocument& document, const std::string& expression, const char* member, bool afterWrites)
{
    if (!document.alive)
        FailGone(member, "the document has gone away");
    Json r;
    try {
        r = sessionCall(document.session(), "Runtime.evaluate",
                        {{"expression", expression}, {"contextId", document.contextId()}, {"returnByValue", true}},
                        member, false, afterWrites);
    } catch (const Failure& failure) {
        // A context destroyed under the call (the frame removed, the page navigated) fails it
        // with the protocol's words: the document has gone away all the same.
        if (failure.number() != Failure::Disconnected && !document.alive)
            FailGone(member, "the document has gone away");
        throw;
    }
    document.throwWriteFailure();
    if (auto details = r.find("exceptionDetails"); details != r.end()) {
        drain();
        if (!document.alive)
            FailGone(member, "the document has gone away");
        Fail(member, ExceptionText(*details));
    }
    auto value = r.find("result");
    if (value == r.end() || !value->is_object() || !value->contains("value"))
        return Json();
    return (*value)["value"];
}

void Driver::postWrite(ChromeDocument& document, const std::string& expression, const char* member, bool changesValues,
                       WriteAnswer onAnswer)
{
    post(document, "Runtime.evaluate",
         {{"expression", expression}, {"contextId", document.contextId()}, {"returnByValue", true}}, member,
         changesValues, std::move(onAnswer));
}

void Driver::checkWrite(ChromeDocument& document, const char* member)
{
    drain();  // answers of earlier writes
    if (!document.alive)
        FailGone(member, "the document has gone away");
    checkUsable(document.session(), member, false);
    document.throwWriteFailure();
}

void Driver::queueWrite(ChromeDocument& document, Json write, const char* member, WriteAnswer onAnswer)
{
    checkWrite(document, member);
    m_batcher.queue(document, std::move(write), member, std::move(onAnswer));
}

void Driver::post(ChromeDocument& document, const char* method, Json params, const char* member, bool changesValues,
                  WriteAnswer onAnswer)
{
    SessionState& s = document.session();
    checkWrite(document, member);
    flushWrites();
    std::weak_ptr<ChromeDocument> weak = document.shared_from_this();
    std::string what = member;
    m_connection->post(method, params, s.id, [weak, what, onAnswer = std::move(onAnswer)](const Json& answer) {
        auto target = weak.lock();
        if (!target || !target->alive)
            return;
        std::string failure;
        const Json* value = AnswerValue(answer, failure);
        if (!failure.empty())
            target->writeFailures.push_back(what + ": " + failure);
        if (onAnswer)
            onAnswer(value);
    });
    if (changesValues)
        document.currency().wrote();
}

bool Driver::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = now() + timeout;
    for (;;) {
        dispatchPending();
        if (done())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
        if (left.count() <= 0)
            return false;
        m_loop.wait(std::min(left, std::chrono::milliseconds(50)));
    }
}

// ---------------------------------------------------------------- notifications

void Driver::dispatchPending()
{
    m_loop.takeSignal();
    // Writes held back for a batch go once the event loop turns after their time is up.
    if (m_loop.timerExpired())
        flushWrites();
    drain();
    // The browser's process ended while something else (a helper process of its own) still
    // holds its pipe open: the browser is gone all the same.
    if (running() && m_process.exited())
        m_connection->close();
    m_process.reap();
    m_notifications.dispatch();
}

// ---------------------------------------------------------------- windows

std::vector<std::shared_ptr<TabState>> Driver::liveTabs()
{
    drain();
    std::vector<std::shared_ptr<TabState>> tabs;
    for (const auto& tab : m_registry.tabs())
        if (tab->alive)
            tabs.push_back(tab);
    return tabs;
}

void Driver::openAddress(const std::string& address, int profile)
{
    // An address typed without its scheme is a web address (the caller refuses the schemes
    // the program does not open).
    const std::string url = Shortcuts::CheckAddress(address).url;
    const auto deadline = [this] { return now() + m_settings.callTimeout; };
    // A new tab in front, in the window of the identity the user was in last (the browser's own
    // choice for a tab it opens); a window of its own only when the identity has none. A window
    // that comes with this opening (the browser started for it) is maximized.
    const char* member = "OpenAddress";
    // Whether the browser was started for this opening: then the page it opens is the first
    // document of its start.
    bool started = false;
    const bool loadWhenHooked = IsHtmlAddress(url);
    const auto create = [&] {
        const Connection* before = running() ? m_connection.get() : nullptr;
        ensureStarted(member);
        started = m_connection.get() != before;
        const std::shared_ptr<TabState> sibling = profile < 0 ? nullptr : tabOf(profile);
        const bool noWindow = profile < 0 ? liveTabs().empty() : !sibling;
        // An identity without a window (or not met yet in this browser) is opened by the browser
        // program itself, started again with the identity's profile: it hands a page of the
        // program's own to the running browser, which the address then replaces. (A browser
        // that has shown the first identity only opens its window itself: the one it started
        // in, and a browser without windows takes no hand-over.)
        if (profile >= 0 && noWindow && (profile > 0 || !liveTabs().empty() || m_identities.othersMet()))
            return std::pair{handOver(profile, member), true};
        Json params = {{"url", loadWhenHooked ? "about:blank" : url}, {"newWindow", noWindow}, {"background", false}};
        // Empty at first: a web page's address is loaded once the hook is in place
        // (openWhenHooked). The browser's own pages run no script of a page's.
        try {
            if (sibling) {
                // The browser opens a tab in the window of the identity it used last, and finds
                // an identity's context only then: one of its tabs is brought to the front first.
                m_connection->call("Target.activateTarget", {{"targetId", sibling->targetId}}, "", deadline());
                params["browserContextId"] = sibling->browserContextId;
            }
            Json created = m_connection->call("Target.createTarget", params, "", deadline());
            return std::pair{fields::Text(created, "targetId"), noWindow || started};
        } catch (const CallError& e) {
            // A tab that closed meanwhile, or a context the browser does not find after all: the
            // identity is reached as one without a window.
            if (!sibling || e.kind() != CallError::Kind::Protocol)
                throw;
            return std::pair{handOver(profile, member), true};
        }
    };
    try {
        std::pair<std::string, bool> created;
        try {
            created = create();
        } catch (const CallError& e) {
            // The browser ended before its end was seen: this opening starts it again.
            if (e.kind() != CallError::Kind::Closed)
                throw;
            created = create();
        }
        const auto& [targetId, newWindow] = created;
        if (auto tab = m_registry.tabByTarget(targetId); tab && (loadWhenHooked || HandOverProfile(tab->url))) {
            tab->addressToOpen = url;
            openWhenHooked(*tab);
        }
        // The tab in front of its window, and its window in front of the others.
        m_connection->call("Target.activateTarget", {{"targetId", targetId}}, "", deadline());
        if (newWindow) {
            Json window = m_connection->call("Browser.getWindowForTarget", {{"targetId", targetId}}, "", deadline());
            m_connection->call("Browser.setWindowBounds",
                               {{"windowId", fields::Int(window, "windowId")}, {"bounds", {{"windowState", "maximized"}}}},
                               "", deadline());
        }
    } catch (const CallError& e) {
        if (started)
            FailStart(member, StartFailure(StartFailure::Step::FirstDocument, e.what()));
        Fail(member, e.what());
    }
}

std::shared_ptr<TabState> Driver::tabOf(int profile)
{
    std::shared_ptr<TabState> last;
    for (const auto& tab : liveTabs())
        if (profileOf(*tab) == profile)
            last = tab;
    return last;
}

std::string Driver::handOver(int profile, const char* member)
{
    auto program = FindBrowser(m_settings.browserPath);
    if (!program)
        Fail(member, "no browser program to open the identity with", Failure::FileNotFound);
    const std::string marker = HandOverAddress(profile, ++m_handOvers);
    // No shell: the words go to the program as they are, the address after "--".
    const int helper = m_process.handOver(*program, HandOverArguments(launchSettings(), profile, marker));
    if (helper < 0)
        Fail(member, "the browser program could not be started for " + ProfileDirectory(profile));
    std::string targetId;
    bool refused = false;  // the helper ended without handing over (a browser that takes none)
    const auto shown = [&] {
        for (const auto& tab : m_registry.tabs())
            if (tab->alive && tab->url == marker)
                targetId = tab->targetId;
        int status = 0;
        if (targetId.empty() && ::waitpid(helper, &status, WNOHANG) == helper)
            refused = !WIFEXITED(status) || WEXITSTATUS(status) != 0;
        return !targetId.empty() || refused;
    };
    // The page comes while the helper ends (it is reaped with the browser's ended processes).
    if (!shown() && running())
        m_connection->pumpUntil(shown, now() + m_settings.startTimeout);
    if (targetId.empty()) {
        if (!refused)
            EndChild(helper, std::chrono::milliseconds(0));
        Fail(member, "the browser did not open a window of " + ProfileDirectory(profile) +
                         (refused ? " (it takes no hand-over: a browser without windows?)" : ""));
    }
    return targetId;
}

void Driver::noteIdentityTabs()
{
    if (m_restoring || !running())
        return;
    IdentityTabs open;
    for (const auto& tab : m_registry.tabs()) {
        const int profile = profileOf(*tab);
        const std::string url = tab->addressToOpen.empty() ? tab->url : tab->addressToOpen;
        if (tab->alive && profile > 0 && IsHtmlAddress(url))
            open[profile].push_back(url);
    }
    if (open == m_identityTabs)
        return;
    m_identityTabs = std::move(open);
    SaveIdentityTabs(launchSettings().profileFolder, m_identityTabs);
}

void Driver::restoreIdentityTabs(const IdentityTabs& tabs)
{
    m_identityTabs = tabs;
    for (const auto& [profile, urls] : tabs)
        for (const auto& url : urls) {
            try {
                openAddress(url, profile);
            } catch (const Failure&) {
                // A page that cannot come back is no reason for the browser not to start.
            }
        }
}

// A tab the program opened goes to its address once its page session has the hook registered:
// the browser runs it then before any script of the page. (The tab was attached as it was
// created; the registration is answered before or after the tab's creation.)
void Driver::openWhenHooked(TabState& tab)
{
    if (tab.addressToOpen.empty() || tab.addressSent || !tab.page || !tab.page->hookRegistered || !running())
        return;
    // The tab waits (it is busy) until the browser has begun the navigation: the empty page's
    // load is over already, and nothing of it is to be taken for the address's.
    tab.url = tab.addressToOpen;
    tab.addressSent = true;
    m_connection->post("Page.navigate", {{"url", tab.url}}, tab.page->id);
}

void Driver::closeWindow(std::int32_t hwnd)
{
    drain();
    auto tab = tabByHwnd(hwnd);
    if (!tab || !running())
        return;
    try {
        m_connection->call("Target.closeTarget", {{"targetId", tab->targetId}}, "", now() + m_settings.callTimeout);
    } catch (const CallError& e) {
        Fail("CloseWindow", e.what());
    }
}

void Driver::activateTab(const TabState& tab, const char* member)
{
    if (!running())
        return;
    try {
        m_connection->call("Target.activateTarget", {{"targetId", tab.targetId}}, "", now() + m_settings.callTimeout);
    } catch (const CallError& e) {
        Fail(member, e.what());
    }
    // The tab is in front of its window now. Its page hears no event of it when it was shown
    // all along (the only tab of its window, which the browser keeps visible and focused while
    // the tab in front elsewhere was the active page): it is told here.
    if (auto frame = tab.frames.find(tab.targetId); frame != tab.frames.end())
        if (auto document = frame->second.document.lock(); document && document->alive)
            announceActivated(document);
}

// ---------------------------------------------------------------- documents

DocumentPtr Driver::documentOf(const std::shared_ptr<TabState>& tab, const std::string& frameId, const char* member)
{
    drain();
    const auto deadline = now() + m_settings.callTimeout;
    for (;;) {
        if (!tab->alive)
            FailGone(member, "the window has been closed");
        std::shared_ptr<ChromeDocument> document;
        std::string url;
        const bool top = frameId == tab->targetId;
        if (auto it = tab->frames.find(frameId); it != tab->frames.end()) {
            document = it->second.document.lock();
            url = it->second.url;
        } else if (!top) {
            // A frame is known from its navigation on: one no longer known was removed by its
            // page (as widgets remove theirs right after they load), and no document comes.
            FailGone(member, "the frame has gone away");
        }
        if (url.empty() && top)
            url = tab->url;
        if (document && document->alive)
            return htmlDocument(document, member);
        if (!url.empty() && !IsHtmlAddress(url))
            return nullptr;
        if (!running() || now() >= deadline)
            Fail(member, "the document is not available");
        // Until the frame shows a live document: the one it showed before may still be held by
        // the program after its page has gone.
        m_connection->pumpUntil(
            [&] {
                if (!tab->alive)
                    return true;
                auto it = tab->frames.find(frameId);
                if (it == tab->frames.end())
                    return frameId != tab->targetId;
                auto document = it->second.document.lock();
                return document && document->alive;
            },
            deadline);
    }
}

DocumentPtr Driver::htmlDocument(const std::shared_ptr<ChromeDocument>& document, const char* member)
{
    if (document->href.empty()) {
        Json href = evaluate(*document, "location.href", member);
        document->href = href.is_string() ? href.get<std::string>() : std::string("about:blank");
    }
    return IsHtmlAddress(document->href) ? document : nullptr;
}

DocumentPtr Driver::frameDocument(ChromeDocument& parent, std::int32_t index, const char* member, const Json* read)
{
    const auto deadline = now() + m_settings.callTimeout;
    for (;;) {
        Json r = read ? *std::exchange(read, nullptr) : evaluate(parent, "__vx.frame(" + std::to_string(index) + ")", member);
        if (!r.is_object())
            Fail(member, "the frame cannot be read");
        if (r.contains("gone"))
            FailGone(member, "the frame has gone away");
        if (r.contains("refused")) {
            // Another site's document: the frame its element holds is known by its id, and its
            // document by the frame (it may still be on its way).
            const std::string frameId = frameIdOf(parent, index, member);
            auto tab = parent.session().tab.lock();
            if (frameId.empty() || !tab)
                Fail(member, "Permission denied", Failure::PermissionDenied);
            const auto shown = [&]() -> std::shared_ptr<ChromeDocument> {
                auto it = tab->frames.find(frameId);
                auto document = it == tab->frames.end() ? nullptr : it->second.document.lock();
                return document && document->alive ? document : nullptr;
            };
            if (auto document = shown())
                return htmlDocument(document, member);
            m_connection->pumpUntil([&] { return shown() != nullptr; },
                                    std::min(deadline, now() + std::chrono::milliseconds(50)));
            if (now() >= deadline)
                Fail(member, "the frame's document is not available");
            continue;
        }
        const std::string href = fields::Text(r, "href");
        if (!IsHtmlAddress(href))
            return nullptr;
        if (const std::string token = fields::Text(r, "tok"); !token.empty()) {
            if (auto document = m_registry.documentByToken(token)) {
                if (document->href.empty())
                    document->href = href;
                return document;
            }
            // Waited for in short turns, each followed by a new look at the frame: a frame its
            // page removes meanwhile never announces its document, and fails at once.
            m_connection->pumpUntil([&] { return m_registry.documentByToken(token) != nullptr; },
                                    std::min(deadline, now() + std::chrono::milliseconds(50)));
            if (auto document = m_registry.documentByToken(token))
                return document;
        }
        if (now() >= deadline)
            Fail(member, "the frame's document is not available");
        // The frame's document is still being set up: look again shortly.
        m_connection->pumpUntil([] { return false; }, std::min(deadline, now() + std::chrono::milliseconds(20)));
    }
}

std::string Driver::frameIdOf(ChromeDocument& parent, std::int32_t index, const char* member)
{
    SessionState& s = parent.session();
    const FrameObjects release(*this, s);
    Json owner = sessionCall(s, "Runtime.evaluate",
                             {{"expression", "__vx.frameOwner(" + std::to_string(index) + ")"},
                              {"contextId", parent.contextId()},
                              {"objectGroup", kFrameObjects}},
                             member);
    if (auto details = owner.find("exceptionDetails"); details != owner.end())
        Fail(member, ExceptionText(*details));
    if (fields::Text(fields::Object(owner, "result"), "type") == "boolean")
        FailGone(member, "the frame has gone away");
    const std::string objectId = fields::Text(fields::Object(owner, "result"), "objectId");
    if (objectId.empty())
        return "";
    Json node = sessionCall(s, "DOM.describeNode", {{"objectId", objectId}}, member);
    return fields::Text(fields::Object(node, "node"), "frameId");
}

Json Driver::judgeFrameElement(ChromeDocument& around, const std::string& frameId, const char* member)
{
    SessionState& s = around.session();
    const FrameObjects release(*this, s);
    Json owner = sessionCall(s, "DOM.getFrameOwner", {{"frameId", frameId}}, member);
    Json element = sessionCall(s, "DOM.resolveNode",
                               {{"backendNodeId", fields::Int(owner, "backendNodeId")},
                                {"executionContextId", around.contextId()},
                                {"objectGroup", kFrameObjects}},
                               member);
    Json seen = sessionCall(s, "Runtime.callFunctionOn",
                            {{"objectId", fields::Text(fields::Object(element, "object"), "objectId")},
                             {"functionDeclaration", "function () { return __vx.seenElement(this); }"},
                             {"returnByValue", true}},
                            member);
    const Json& result = fields::Object(seen, "result");
    return result.contains("value") ? result["value"] : Json();
}

bool Driver::frameSeen(ChromeDocument& document, const char* member)
{
    auto tab = document.session().tab.lock();
    if (!tab || !document.alive)
        return false;
    // Each frame's element is judged by the document around it, which sees on up to the top or
    // to the next frame whose parent is of another site: the next step judges that one.
    std::string frameId = document.frameId();
    for (std::size_t step = 0; step < tab->frames.size() && frameId != tab->targetId; ++step) {
        auto frame = tab->frames.find(frameId);
        if (frame == tab->frames.end())
            return false;
        const std::string parentId = frame->second.parentId;
        auto it = tab->frames.find(parentId);
        auto around = it == tab->frames.end() ? nullptr : it->second.document.lock();
        if (!around || !around->alive)
            return false;
        Json seen;
        try {
            seen = judgeFrameElement(*around, frameId, member);
        } catch (const Failure&) {
            return false;
        }
        if (seen != "frame")
            return seen == true;
        frameId = parentId;
    }
    return false;
}

bool Driver::seesToTop(const ChromeDocument& document) const
{
    auto tab = document.session().tab.lock();
    if (!tab)
        return false;
    std::string frameId = document.frameId();
    for (std::size_t step = 0; step < tab->frames.size() && frameId != tab->targetId; ++step) {
        auto frame = tab->frames.find(frameId);
        auto parent = frame == tab->frames.end() ? tab->frames.end() : tab->frames.find(frame->second.parentId);
        if (parent == tab->frames.end() || frame->second.origin.empty() || frame->second.origin == "null" ||
            frame->second.origin != parent->second.origin)
            return false;
        frameId = parent->first;
    }
    return frameId == tab->targetId;
}

}  // namespace platform::chromium
