/*
 * Runs a Chromium browser as a child process, speaks the DevTools protocol with it over two pipes,
 * and presents its windows and frames as tabs and documents. Protocol messages arrive through
 * onEvent, which keeps the tab, session, frame and token records up to date and puts listener
 * notifications in a queue. Listeners run later, from dispatchPending, so the event loop has to
 * call it whenever the epoll descriptor becomes readable or the wakeup fires. Reads go out as
 * calls that wait for an answer, while writes are batched per document and sent without waiting;
 * their failures are stored on the document and surface at a later operation. Calls flush the
 * batch first, so the page sees operations in the order the program made them. When the browser
 * ends, onClosed empties the records, and ensureStarted launches a new process on demand.
 */
#include "chromium/Engine.h"

#include <poll.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>

#include "chromium/HookScript.h"
#include "chromium/Launcher.h"
#include "chromium/ObjectModel.h"
#include "Failure.h"

namespace platform::chromium {

// Does not return. Callers rely on this: ensureStarted, for instance, dereferences the browser
// path right after the check that may come here. The message reads "member: why", so the program
// sees which operation failed.
void Fail(const char* member, const std::string& why, std::int32_t number)
{
    throw Failure(number, std::string(member) + ": " + why);
}

bool IsHtmlAddress(const std::string& url)
{
    auto colon = url.find(':');
    if (colon == std::string::npos)
        return false;
    std::string scheme = url.substr(0, colon);
    // The parameter is unsigned char because std::tolower is undefined for negative values, which
    // a plain char can hold for bytes above 127.
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    return scheme == "http" || scheme == "https" || scheme == "file";
}

namespace {

// Prefers the exception's description, then a thrown string, then the protocol's general text. An
// error's description carries its stack on the following lines, so only the first is kept:
// "TypeError: x" followed by "at f" gives "TypeError: x".
std::string ExceptionText(const Json& details)
{
    if (auto e = details.find("exception"); e != details.end() && e->is_object()) {
        std::string text = e->value("description", std::string());
        if (text.empty() && e->contains("value") && (*e)["value"].is_string())
            text = (*e)["value"].get<std::string>();
        if (auto nl = text.find('\n'); nl != std::string::npos)
            text.resize(nl);
        if (!text.empty())
            return text;
    }
    return details.value("text", std::string("script error"));
}

// What the program read of the session's documents is read again before it answers.
void ReadAgain(SessionState& s)
{
    for (auto& [contextId, document] : s.documents)
        document->pageReacted();
}

// The value a call's answer carries (nullptr when it carries none); `failure` says why the
// call failed, if it did.
const Json* AnswerValue(const Json& answer, std::string& failure)
{
    // An answer fails in two ways: the protocol refuses the command ("error"), or the script
    // throws ("exceptionDetails" inside the result). Both fill `failure`. An answer that merely
    // has no value, such as undefined, also gives nullptr but leaves `failure` as it was, so
    // callers must look at both.
    if (auto error = answer.find("error"); error != answer.end()) {
        failure = error->value("message", std::string("protocol error"));
        return nullptr;
    }
    auto result = answer.find("result");
    if (result == answer.end())
        return nullptr;
    if (result->contains("exceptionDetails")) {
        failure = ExceptionText((*result)["exceptionDetails"]);
        return nullptr;
    }
    auto value = result->find("result");
    // The pointer leads into `answer` itself and is valid only as long as that message is.
    return value != result->end() && value->contains("value") ? &(*value)["value"] : nullptr;
}

// Cuts to tenths and drops a zero tenth: 1500 ms gives "1.5 s", and both 2000 ms and 2050 ms give
// "2 s".
std::string Seconds(std::chrono::milliseconds ms)
{
    auto whole = ms.count() / 1000;
    auto tenths = (ms.count() % 1000) / 100;
    return std::to_string(whole) + (tenths ? "." + std::to_string(tenths) : "") + " s";
}

}  // namespace

// Gathers every wake-up source in one epoll set, so that a single descriptor tells when there is
// work: the event descriptor for queued notifications, the timer for the age of a write batch, and
// later the browser's pipe and exit descriptor. The close-on-exec flags keep these descriptors out
// of the spawned browser.
Engine::Engine(Settings settings) : m_settings(std::move(settings))
{
    m_epoll = ::epoll_create1(EPOLL_CLOEXEC);
    m_eventFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = m_eventFd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_eventFd, &ev);
    // Non-blocking because dispatchPending reads it every round, whether it has expired or not. It
    // stays disarmed until queueWrite starts a batch.
    m_timerFd = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC | TFD_NONBLOCK);
    epoll_event timer{};
    timer.events = EPOLLIN;
    timer.data.fd = m_timerFd;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_timerFd, &timer);
}

Engine::~Engine()
{
    if (m_connection)
        m_connection->close();  // the browser ends when its end of the pipe closes
    // If closing the connection has already run onClosed, the pid is in m_children and m_pid is
    // -1; otherwise it is added here, so the loop below ends the process in either case.
    if (m_pid > 0)
        m_children.push_back(m_pid);
    for (int child : m_children) {
        EndChild(child, std::chrono::seconds(3));
        forgetExitFd(child);
    }
    ::close(m_eventFd);
    ::close(m_timerFd);
    ::close(m_epoll);
}

// ---------------------------------------------------------------- the browser process

void Engine::ensureStarted()
{
    // A browser that has died since the pipe was last read must not count as running.
    drain();
    // The pipe can stay open after the process has died, when a helper still holds it. Closing the
    // connection here makes the next check see the browser as not running.
    if (running() && m_pid > 0 && exited(m_pid))
        m_connection->close();
    if (running())
        return;
    // Earlier browser processes are ended before a new one starts, since the new one may be given
    // the same profile folder.
    endLeftoverChildren();
    auto program = FindBrowser(m_settings.browserPath);
    if (!program)
        Fail("OpenAddress", "no browser found (chromium, chromium-browser, google-chrome-stable, google-chrome)",
             Failure::FileNotFound);
    LaunchSettings launch;
    launch.profileFolder = m_settings.profileFolder.empty() ? DefaultProfileFolder() : m_settings.profileFolder;
    launch.asRoot = ::geteuid() == 0;
    if (const char* words = std::getenv("VANDRIX_BROWSER_ARGS"))
        launch.environmentArgs = words;
    launch.extraArgs = m_settings.extraArgs;
    // With an error_code, create_directories does not throw; a folder that already exists is no
    // error either.
    std::error_code ec;
    std::filesystem::create_directories(launch.profileFolder, ec);
    PrepareProfile(launch.profileFolder);

    BrowserProcess process;
    try {
        process = SpawnBrowser(*program, BrowserArguments(launch), m_settings.quiet);
    } catch (const std::exception& e) {
        Fail("OpenAddress", e.what(), Failure::FileNotFound);
    }
    // The old connection is set aside instead of destroyed, so code still on the stack inside it
    // keeps a valid object.
    if (m_connection)
        m_closedConnections.push_back(std::move(m_connection));
    m_pid = process.pid;
    // A process descriptor becomes readable when its process exits, which wakes the epoll set even
    // if the pipe stays open. Where the kernel cannot supply one, no entry is made, exited()
    // answers false, and the end is noticed through the pipe alone.
    if (int exitFd = static_cast<int>(::syscall(SYS_pidfd_open, process.pid, 0)); exitFd >= 0) {
        m_exitFds[process.pid] = exitFd;
        epoll_event exitEvent{};
        exitEvent.events = EPOLLIN;
        exitEvent.data.fd = exitFd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, exitFd, &exitEvent);
    }
    m_connection = std::make_unique<Connection>(
        std::make_unique<Transport>(process.toBrowser, process.fromBrowser),
        [this](const Json& message) { onEvent(message); }, [this] { onClosed(); });
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = process.fromBrowser;
    ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, process.fromBrowser, &ev);

    try {
        // One deadline covers both calls, so the start as a whole is limited to startTimeout, not
        // each step.
        const auto deadline = Clock::now() + m_settings.startTimeout;
        m_connection->call("Target.setDiscoverTargets", {{"discover", true}}, "", deadline);
        // New pages are held before their first script until attached() has installed the hook and
        // released them. With "flatten", all sessions share this one pipe and are told apart by
        // the sessionId in each message.
        m_connection->call("Target.setAutoAttach",
                           {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true},
                            {"filter", Json::array({{{"type", "page"}}})}},
                           "", deadline);
    } catch (const CallError& e) {
        // The close has to come first: onClosed moves the pid into m_children, which is where
        // endLeftoverChildren looks for processes to end.
        m_connection->close();
        endLeftoverChildren();  // a browser that does not answer is not left running
        Fail("OpenAddress", std::string("the browser did not start: ") + e.what());
    }
}

// Only sends the signal. The records are cleared later, when the end is noticed through the pipe
// or the exit descriptor, and the process is reaped there too.
void Engine::killBrowser()
{
    if (m_pid > 0)
        ::kill(m_pid, SIGKILL);
}

// Collects ended children without blocking. waitpid gives 0 for a child that still runs, which is
// kept; the child's own pid, or an error such as a child already collected elsewhere, removes it
// from the list.
void Engine::reapChildren()
{
    std::erase_if(m_children, [this](int child) {
        int status = 0;
        pid_t r = ::waitpid(child, &status, WNOHANG);
        if (r != child && r >= 0)
            return false;
        forgetExitFd(child);
        return true;
    });
}

// Unlike reapChildren this one waits, allowing each child two seconds, and leaves the list empty.
void Engine::endLeftoverChildren()
{
    for (int child : m_children) {
        EndChild(child, std::chrono::seconds(2));
        forgetExitFd(child);
    }
    m_children.clear();
}

// Polls with a zero timeout, so it never blocks. A pid without an exit descriptor counts as still
// running.
bool Engine::exited(int pid) const
{
    auto it = m_exitFds.find(pid);
    if (it == m_exitFds.end())
        return false;
    pollfd p{it->second, POLLIN, 0};
    return ::poll(&p, 1, 0) > 0;
}

// Does nothing for a pid that has no descriptor, so callers need not check. The entry must go
// together with the descriptor, because the kernel may hand out the same pid and the same
// descriptor number again.
void Engine::forgetExitFd(int pid)
{
    if (auto it = m_exitFds.find(pid); it != m_exitFds.end()) {
        ::close(it->second);  // leaves the epoll set with it
        m_exitFds.erase(it);
    }
}

void Engine::onClosed()
{
    // Every window goes with the browser; the next operation that needs one starts it again.
    for (auto& tab : std::vector<std::shared_ptr<TabState>>(m_tabs))
        revokeTab(tab);
    // Covers sessions that no listed tab reached. A session that revokeTab has already ended comes
    // through here unharmed, since its document list is empty by then.
    for (auto& [id, s] : m_sessions)
        endSession(*s);
    m_sessions.clear();
    m_tabs.clear();
    m_tokens.clear();
    if (m_pid > 0)
        m_children.push_back(m_pid);
    // Marks the process as handed over to m_children, so that neither the destructor nor a second
    // close adds it again.
    m_pid = -1;
    reapChildren();
}

// ---------------------------------------------------------------- calls

void Engine::drain()
{
    if (m_connection)
        m_connection->poll();
}

// Throws for the first obstacle found, from the widest to the narrowest: browser, window or frame,
// page, then dialog box and quiet period. Raw calls skip the last two, so they can still be made
// while a dialog box is open or the page is not answering.
void Engine::checkUsable(const SessionState& s, const char* member, bool raw) const
{
    if (!running())
        Fail(member, "the browser has closed");
    if (s.detached)
        Fail(member, s.isPage ? "the window has been closed" : "the frame has gone away");
    if (s.crashed)
        Fail(member, "the page has crashed");
    if (raw)
        return;
    if (auto tab = s.tab.lock(); tab && tab->dialogOpen)
        Fail(member, "the page shows a dialog box");
    if (Clock::now() < s.quietUntil)
        Fail(member, "the page does not answer");
}

// Sends one command to the session and waits for its answer, at most callTimeout. While it waits,
// incoming events are handled and may change the records, which is why `usable` is checked again
// during the wait. Every CallError leaves here as a Failure that names the member.
Json Engine::sessionCall(SessionState& s, const std::string& method, const Json& params, const char* member, bool raw)
{
    checkUsable(s, member, raw);
    flushWrites();  // a call comes after the writes made before it
    // While the call waits, a dialog may open or the page may go: the call ends at once then.
    auto usable = [this, &s, member, raw] {
        // Passes raw as true to leave out the quiet period, which is meant to stop new calls and
        // not one already waiting. The dialog check is left out along with it and is therefore
        // repeated below.
        checkUsable(s, member, true);
        if (!raw)
            if (auto tab = s.tab.lock(); tab && tab->dialogOpen)
                Fail(member, "the page shows a dialog box");
    };

    // An answer may come long after the timeout, when the session is gone, so the callback holds
    // it weakly. Resetting quietUntil to the clock's epoch puts it in the past, and calls are let
    // through again at once.
    std::weak_ptr<SessionState> weak;
    if (auto it = m_sessions.find(s.id); it != m_sessions.end())
        weak = it->second;
    Json result;
    try {
        result = m_connection->call(method, params, s.id, Clock::now() + m_settings.callTimeout, usable,
                                    [weak](const Json&) {
                                        if (auto late = weak.lock())
                                            late->quietUntil = {};
                                    });
    } catch (const CallError& e) {
        if (e.kind() == CallError::Kind::Timeout) {
            // A page script that never returns holds the page: stop it, and fail calls to the
            // page at once until it answers again (its late answer) or a timeout has passed.
            s.quietUntil = Clock::now() + m_settings.callTimeout;
            // The script that held the page may have changed anything before it is stopped, so
            // earlier readings can no longer be relied on.
            ReadAgain(s);
            // Posted without waiting, because the page has just failed to answer within the
            // timeout and a second wait could last as long again.
            if (running())
                m_connection->post("Runtime.terminateExecution", Json::object(), s.id);
            Fail(member, "the page did not answer within " + Seconds(m_settings.callTimeout));
        }
        Fail(member, e.what());
    }
    return result;
}

// Sends without waiting and without checkUsable; if the browser is closed the command is dropped
// silently. Held writes go first to keep the order.
void Engine::postRaw(SessionState& s, const std::string& method, const Json& params)
{
    flushWrites();
    if (running())
        m_connection->post(method, params, s.id);
}

// Runs the expression in the document's own script context and returns a copy of its value as
// JSON. A result with no value, such as undefined, comes back as a null Json and not as an error.
Json Engine::evaluate(ChromeDocument& document, const std::string& expression, const char* member)
{
    if (!document.alive)
        Fail(member, "the document has gone away");
    Json r = sessionCall(document.session(), "Runtime.evaluate",
                         {{"expression", expression}, {"contextId", document.contextId()}, {"returnByValue", true}},
                         member);
    // sessionCall sent the held writes ahead of this expression, so their answers may be in by
    // now. A failed write is raised before this call's own result is looked at.
    document.throwWriteFailure();
    if (auto details = r.find("exceptionDetails"); details != r.end())
        Fail(member, ExceptionText(*details));
    auto value = r.find("result");
    if (value == r.end() || !value->contains("value"))
        return Json();
    return (*value)["value"];
}

// Sends an expression at once, unlike queueWrite, which may hold a write for a short time. The
// answer, if wanted, reaches onAnswer later.
void Engine::postWrite(ChromeDocument& document, const std::string& expression, const char* member, bool changesValues,
                       WriteAnswer onAnswer)
{
    post(document, "Runtime.evaluate",
         {{"expression", expression}, {"contextId", document.contextId()}, {"returnByValue", true}}, member,
         changesValues, std::move(onAnswer));
}

// Common gate for all writes. Draining first brings in the answers and events that have already
// arrived, so the checks after it work on the current state, including failures of earlier writes.
void Engine::checkWrite(ChromeDocument& document, const char* member)
{
    drain();  // answers of earlier writes
    if (!document.alive)
        Fail(member, "the document has gone away");
    checkUsable(document.session(), member, false);
    document.throwWriteFailure();
}

// Adds a write to the batch, which holds writes of one document only. A write for another document
// sends the current batch first, so order is kept across documents as well.
void Engine::queueWrite(ChromeDocument& document, Json write, const char* member, WriteAnswer onAnswer)
{
    checkWrite(document, member);
    if (m_batchDocument.lock().get() != &document)
        flushWrites();
    // The timer is set by the first write alone, so the batch's age counts from its oldest write
    // and a steady stream of writes cannot postpone it. kBatchAge must be above zero, which would
    // disarm the timer, and below one second, because it all goes into tv_nsec.
    if (m_batch.empty()) {
        m_batchDocument = document.weak_from_this();
        itimerspec in{};
        in.it_value.tv_nsec = std::chrono::duration_cast<std::chrono::nanoseconds>(kBatchAge).count();
        ::timerfd_settime(m_timerFd, 0, &in, nullptr);
    }
    m_batch.push_back({std::move(write), member, std::move(onAnswer)});
    // Counted when the write is queued, before it is sent or known to succeed.
    ++document.writeCount;
    if (m_batch.size() >= kBatchSize)
        flushWrites();
}

// Sends the held writes as one script call and hands each its own part of the answer. Does nothing
// when none are held, so callers flush freely before anything that must come after the writes.
void Engine::flushWrites()
{
    if (m_batch.empty())
        return;
    // The batch is taken out of the member before anything is sent, so a flush that happens
    // meanwhile finds it empty and cannot send the same writes twice.
    auto batch = std::move(m_batch);
    m_batch.clear();
    auto document = m_batchDocument.lock();
    m_batchDocument.reset();
    const itimerspec off{};
    ::timerfd_settime(m_timerFd, 0, &off, nullptr);
    // Writes to a document that has gone, or to a browser that has closed, are answered by
    // nobody, as any call to them would be.
    if (!document || !document->alive || !running())
        return;
    // Moves only the expressions out of the records. The member names and handlers stay in `batch`
    // for use when the answer comes, at the same positions.
    Json writes = Json::array();
    for (auto& w : batch)
        writes.push_back(std::move(w.write));
    std::weak_ptr<ChromeDocument> weak = document;
    auto handlers = std::make_shared<std::vector<PendingWrite>>(std::move(batch));
    m_connection->post(
        "Runtime.callFunctionOn",
        {{"functionDeclaration", "function (w) { return __vx.batch(w); }"},
         {"executionContextId", document->contextId()},
         {"arguments", Json::array({{{"value", std::move(writes)}}})},
         {"returnByValue", true}},
        document->session().id, [weak, handlers](const Json& answer) {
            auto target = weak.lock();
            if (!target || !target->alive)
                return;
            std::string failure;
            const Json* results = AnswerValue(answer, failure);
            // Answers are matched by position, each a pair of success and value. For three writes
            // answered by [[true, 5], [false, "no"]], the first handler gets 5, the second records
            // "no" as its failure, and the third records "the write was not answered"; the last
            // two handlers get nullptr. If the whole call failed, every write records that
            // failure.
            for (std::size_t i = 0; i < handlers->size(); ++i) {
                auto& w = (*handlers)[i];
                const Json* one = results && results->is_array() && i < results->size() ? &(*results)[i] : nullptr;
                if (one && one->is_array() && one->size() == 2 && (*one)[0] == true) {
                    if (w.onAnswer)
                        w.onAnswer(&(*one)[1]);
                    continue;
                }
                const std::string why = one && one->is_array() && one->size() == 2 && (*one)[1].is_string()
                                            ? (*one)[1].get<std::string>()
                                            : failure.empty() ? std::string("the write was not answered") : failure;
                target->writeFailures.push_back(w.member + ": " + why);
                if (w.onAnswer)
                    w.onAnswer(nullptr);
            }
        });
}

// Sends a single command for the document without waiting. The held batch goes out first, since
// this command would otherwise overtake writes made before it.
void Engine::post(ChromeDocument& document, const char* method, Json params, const char* member, bool changesValues,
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
        // The handler is called on failure as well, with nullptr. It gets the same nullptr when
        // the script succeeded without a value, so it cannot tell the two apart; the failure
        // itself is kept in writeFailures.
        const Json* value = AnswerValue(answer, failure);
        if (!failure.empty())
            target->writeFailures.push_back(what + ": " + failure);
        if (onAnswer)
            onAnswer(value);
    });
    if (changesValues)
        ++document.writeCount;
}

// Keeps the engine working, listeners included, until done() holds. The condition is tested before
// the time, so even a zero timeout gives one round and one test. Each wait lasts at most 50 ms, so
// a condition that no descriptor announces is still noticed: with 120 ms left and nothing
// arriving, it waits about 50, 50 and 20 ms.
bool Engine::pumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        dispatchPending();
        if (done())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return false;
        pollfd p{m_epoll, POLLIN, 0};
        ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 50)));
    }
}

// ---------------------------------------------------------------- notifications

void Engine::signal()
{
    // The event descriptor is written once and then left alone until dispatchPending reads it and
    // clears the flag. The wakeup callback, in contrast, runs at every signal.
    if (!m_signalled) {
        m_signalled = true;
        std::uint64_t one = 1;
        [[maybe_unused]] auto n = ::write(m_eventFd, &one, sizeof one);
    }
    if (m_wakeup)
        m_wakeup();
}

// Stores the notification for dispatchPending and never runs it here, so listeners are not called
// in the middle of handling a protocol message. Only the step from empty to filled signals; later
// entries are covered by that signal. `document` names the document the notification tells of, and
// is empty for window events.
void Engine::enqueue(std::function<void()> notification, std::weak_ptr<ChromeDocument> document)
{
    const bool wasEmpty = m_queue.empty();
    m_queue.push_back({std::move(notification), std::move(document)});
    if (wasEmpty)
        signal();
}

void Engine::dispatchPending()
{
    // Cleared before the pipe is read, so a notification queued by drain() below can signal again.
    if (m_signalled) {
        std::uint64_t value = 0;
        [[maybe_unused]] auto n = ::read(m_eventFd, &value, sizeof value);
        m_signalled = false;
    }
    // Writes held back for a batch go once the event loop turns after their time is up.
    if (std::uint64_t expirations = 0; ::read(m_timerFd, &expirations, sizeof expirations) > 0)
        flushWrites();
    drain();
    // The browser's process ended while something else (a helper process of its own) still
    // holds its pipe open: the browser is gone all the same.
    if (running() && m_pid > 0 && exited(m_pid))
        m_connection->close();
    reapChildren();
    if (m_queue.empty())
        return;
    ++m_dispatchGeneration;
    // The documents this round tells of: what the program read of them is out of date, and the
    // records that came with their notifications answer for the round.
    const auto count = m_queue.size();
    for (std::size_t i = 0; i < count; ++i)
        if (auto document = m_queue[i].document.lock())
            document->delivering(m_dispatchGeneration);
    // Only what is queued now: notifications raised while these are handled wait for the
    // next round, so that the event loop keeps turning.
    for (auto left = count; left > 0 && !m_queue.empty(); --left) {
        // Taken off the queue before it runs, because a listener may call back into the engine and
        // start another round from inside this one. That round can empty the queue, which is why
        // the loop also tests for it.
        auto notification = std::move(m_queue.front().run);
        m_queue.pop_front();
        try {
            notification();
        } catch (...) {
            // A listener's failure is its own; the others still hear of their events.
        }
    }
    // Entries added while the queue was not empty raised no signal of their own, so the remainder
    // must be announced here or it would wait for some unrelated event.
    if (!m_queue.empty())
        signal();
}

// ---------------------------------------------------------------- windows

std::vector<std::shared_ptr<TabState>> Engine::liveTabs()
{
    drain();
    std::vector<std::shared_ptr<TabState>> tabs;
    for (const auto& tab : m_tabs)
        if (tab->alive)
            tabs.push_back(tab);
    return tabs;
}

std::shared_ptr<TabState> Engine::tabByHwnd(std::int32_t hwnd)
{
    for (const auto& tab : m_tabs)
        if (tab->alive && tab->hwnd == hwnd)
            return tab;
    return nullptr;
}

std::shared_ptr<TabState> Engine::tabByTarget(const std::string& targetId)
{
    for (const auto& tab : m_tabs)
        if (tab->targetId == targetId)
            return tab;
    return nullptr;
}

std::shared_ptr<SessionState> Engine::session(const std::string& sessionId)
{
    auto it = m_sessions.find(sessionId);
    return it == m_sessions.end() ? nullptr : it->second;
}

// Finds or creates the tab of a page target. A new page is reported both as created and as
// attached, so whichever comes first makes the tab and the other gets the same one;
// WindowRegistered is queued just once.
std::shared_ptr<TabState> Engine::ensureTab(const Json& info)
{
    const std::string targetId = info.value("targetId", std::string());
    if (auto tab = tabByTarget(targetId))
        return tab;
    auto tab = std::make_shared<TabState>();
    // Numbers only count up, so a handle kept from a closed window does not lead to a newer one.
    tab->hwnd = m_nextHwnd++;
    tab->targetId = targetId;
    tab->url = info.value("url", std::string());
    tab->browser = std::make_shared<TabBrowser>(weak_from_this(), tab);
    m_tabs.push_back(tab);
    const std::int32_t hwnd = tab->hwnd;
    // Captures the number and not the tab, so the event is delivered even if the window has closed
    // by then. Capturing `this` is sound because the queue belongs to the engine.
    enqueue([this, hwnd] { m_shellListeners.each([hwnd](ShellWindowsEvents& sink) { sink.WindowRegistered(hwnd); }); });
    return tab;
}

// Ends a tab once; repeated calls return at the first test. `tab` must be a pointer of the
// caller's own and not a reference into m_tabs, because the erase would change it before hwnd is
// read. For the same reason a caller looping over the tabs needs a copy of the list.
void Engine::revokeTab(const std::shared_ptr<TabState>& tab)
{
    if (!tab->alive)
        return;
    tab->alive = false;
    if (tab->page)
        endSession(*tab->page);
    // Frames of another site have sessions of their own, tied to the tab only through s->tab, so
    // they are looked up here.
    for (auto& [id, s] : m_sessions)
        if (s->tab.lock() == tab)
            endSession(*s);
    std::erase(m_tabs, tab);
    const std::int32_t hwnd = tab->hwnd;
    enqueue([this, hwnd] { m_shellListeners.each([hwnd](ShellWindowsEvents& sink) { sink.WindowRevoked(hwnd); }); });
}

// Marks the session and its documents as gone, so that objects the program still holds fail with a
// clear message. It leaves m_sessions alone, which lets callers use it while looping over that
// map; removing the entry is up to them.
void Engine::endSession(SessionState& s)
{
    s.detached = true;
    for (auto& [id, document] : s.documents) {
        document->alive = false;
        forgetToken(*document);
    }
    s.documents.clear();
}

// Removes the token only if it still belongs to this document or to one that no longer exists. If
// another live document has registered the same token since, its entry stays.
void Engine::forgetToken(const ChromeDocument& document)
{
    if (auto it = m_tokens.find(document.token); it != m_tokens.end()) {
        auto known = it->second.lock();
        if (!known || known.get() == &document)
            m_tokens.erase(it);
    }
}

void Engine::openAddress(const std::string& address)
{
    ensureStarted();
    std::string url = address;
    // An address typed without its scheme ("www.example.com/contest") is a web address.
    auto colon = url.find(':');
    auto slash = url.find('/');
    if (colon == std::string::npos || (slash != std::string::npos && slash < colon))
        url = "http://" + url;
    // A function and not a value, so each call below gets the full timeout of its own.
    const auto deadline = [this] { return Clock::now() + m_settings.callTimeout; };
    try {
        Json created;
        try {
            created = m_connection->call("Target.createTarget", {{"url", url}, {"newWindow", true}}, "", deadline());
        } catch (const CallError& e) {
            // The browser ended before its end was seen: this opening starts it again.
            if (e.kind() != CallError::Kind::Closed)
                throw;
            // Tried again just once; if the second attempt fails as well, the outer handler
            // reports it.
            ensureStarted();
            created = m_connection->call("Target.createTarget", {{"url", url}, {"newWindow", true}}, "", deadline());
        }
        const std::string targetId = created.value("targetId", std::string());
        Json window = m_connection->call("Browser.getWindowForTarget", {{"targetId", targetId}}, "", deadline());
        m_connection->call("Browser.setWindowBounds",
                           {{"windowId", window.value("windowId", 0)}, {"bounds", {{"windowState", "maximized"}}}}, "",
                           deadline());
    } catch (const CallError& e) {
        Fail("OpenAddress", e.what());
    }
}

// An unknown handle or a closed browser is no error, as there is nothing left to close. The tab is
// not removed here but when the browser reports its target as destroyed.
void Engine::closeWindow(std::int32_t hwnd)
{
    drain();
    auto tab = tabByHwnd(hwnd);
    if (!tab || !running())
        return;
    try {
        m_connection->call("Target.closeTarget", {{"targetId", tab->targetId}}, "", Clock::now() + m_settings.callTimeout);
    } catch (const CallError& e) {
        Fail("CloseWindow", e.what());
    }
}

// ---------------------------------------------------------------- documents

DocumentPtr Engine::documentOf(const std::shared_ptr<TabState>& tab, const std::string& frameId, const char* member)
{
    drain();
    const auto deadline = Clock::now() + m_settings.callTimeout;
    // Each pass looks the frame up afresh, because waiting handles events that may replace its
    // document or close the window. The result is the live document, or nullptr for a frame whose
    // address is not an HTML one; running out of time is a failure.
    for (;;) {
        if (!tab->alive)
            Fail(member, "the window has been closed");
        std::shared_ptr<ChromeDocument> document;
        std::string url;
        if (auto it = tab->frames.find(frameId); it != tab->frames.end()) {
            document = it->second.document.lock();
            url = it->second.url;
        }
        // The main frame of a page has the same id as its target, so the tab's address can stand
        // in until the frame's own navigation is reported.
        if (url.empty() && frameId == tab->targetId)
            url = tab->url;
        if (document && document->alive) {
            // The page is asked for its address once and the answer is kept on the document.
            if (document->href.empty()) {
                Json href = evaluate(*document, "location.href", member);
                document->href = href.is_string() ? href.get<std::string>() : std::string("about:blank");
            }
            return IsHtmlAddress(document->href) ? document : nullptr;
        }
        // No document is expected for such an address, so the answer is given without waiting for
        // the deadline.
        if (!url.empty() && !IsHtmlAddress(url))
            return nullptr;
        if (!running() || Clock::now() >= deadline)
            Fail(member, "the document is not available");
        // Until the frame shows a live document: the one it showed before may still be held by
        // the program after its page has gone.
        m_connection->pumpUntil(
            [&] {
                if (!tab->alive)
                    return true;
                auto it = tab->frames.find(frameId);
                if (it == tab->frames.end())
                    return false;
                auto document = it->second.document.lock();
                return document && document->alive;
            },
            deadline);
    }
}

// m_tokens holds weak references and may still list a document that has been replaced, so `alive`
// is tested as well.
std::shared_ptr<ChromeDocument> Engine::documentByToken(const std::string& token)
{
    auto it = m_tokens.find(token);
    if (it == m_tokens.end())
        return nullptr;
    auto document = it->second.lock();
    return document && document->alive ? document : nullptr;
}

// Asks the parent's hook about its frame at `index` and finds the matching document by token: the
// hook in the frame announces the same token in its "hello" message. This ties a frame's position
// in the page to a document that may live in a different session.
DocumentPtr Engine::frameDocument(ChromeDocument& parent, std::int32_t index, const char* member)
{
    const auto deadline = Clock::now() + m_settings.callTimeout;
    for (;;) {
        Json r = evaluate(parent, "__vx.frame(" + std::to_string(index) + ")", member);
        if (!r.is_object())
            Fail(member, "the frame cannot be read");
        if (r.contains("refused"))
            Fail(member, "Permission denied", Failure::PermissionDenied);
        const std::string href = r.value("href", std::string());
        if (!IsHtmlAddress(href))
            return nullptr;
        // A missing token reads as null here, so the frame whose hook has not run yet goes on to
        // the short wait below.
        if (r["tok"].is_string()) {
            const std::string token = r["tok"].get<std::string>();
            if (auto document = documentByToken(token)) {
                if (document->href.empty())
                    document->href = href;
                return document;
            }
            // The parent may know the token before the frame's own "hello" has been read from the
            // pipe, so this waits for the registration.
            m_connection->pumpUntil([&] { return documentByToken(token) != nullptr; }, deadline);
            if (auto document = documentByToken(token))
                return document;
        }
        if (Clock::now() >= deadline)
            Fail(member, "the frame's document is not available");
        // The frame's document is still being set up: look again shortly.
        m_connection->pumpUntil([] { return false; }, std::min(deadline, Clock::now() + std::chrono::milliseconds(20)));
    }
}

// ---------------------------------------------------------------- events from the browser

void Engine::onEvent(const Json& message)
{
    // Target events come first and return, because they concern the browser's list of targets.
    // Everything after the session lookup belongs to one session, and messages for a session that
    // is unknown or already removed are dropped.
    const std::string method = message.value("method", std::string());
    const std::string sessionId = message.value("sessionId", std::string());
    static const Json empty = Json::object();
    const Json& params = message.contains("params") ? message["params"] : empty;

    if (method == "Target.targetCreated" || method == "Target.targetInfoChanged") {
        const Json& info = params["targetInfo"];
        if (info.value("type", std::string()) != "page")
            return;
        // Only a creation may make a tab. A late change notice for a closed window finds none and
        // is ignored, so it cannot bring the window back.
        auto tab = method == "Target.targetCreated" ? ensureTab(info) : tabByTarget(info.value("targetId", std::string()));
        if (tab)
            tab->url = info.value("url", tab->url);
        return;
    }
    if (method == "Target.targetDestroyed") {
        if (auto tab = tabByTarget(params.value("targetId", std::string())))
            revokeTab(tab);
        return;
    }
    if (method == "Target.attachedToTarget") {
        attached(sessionId, params);
        return;
    }
    if (method == "Target.detachedFromTarget") {
        // The local pointer keeps the session alive during the erase, whose key is a string inside
        // that very session.
        if (auto s = session(params.value("sessionId", std::string()))) {
            endSession(*s);
            m_sessions.erase(s->id);
        }
        return;
    }
    if (method == "Target.targetCrashed") {
        const std::string targetId = params.value("targetId", std::string());
        for (auto& [id, s] : m_sessions)
            if (s->targetId == targetId)
                crashed(*s);
        return;
    }

    auto s = session(sessionId);
    if (!s)
        return;
    auto tab = s->tab.lock();

    if (method == "Runtime.bindingCalled") {
        bindingCalled(*s, params);
    } else if (method == "Runtime.executionContextCreated") {
        contextCreated(*s, params["context"]);
    } else if (method == "Runtime.executionContextDestroyed") {
        contextGone(*s, params.value("executionContextId", 0));
    } else if (method == "Runtime.executionContextsCleared") {
        for (auto& [id, document] : s->documents) {
            document->alive = false;
            forgetToken(*document);
        }
        s->documents.clear();
    } else if (method == "Inspector.targetCrashed") {
        crashed(*s);
    } else if (!tab) {
        return;
    } else if (method == "Page.frameNavigated") {
        const Json& frame = params["frame"];
        // The entry is created on first sight, whether the navigation or the script context is
        // reported first.
        auto& state = tab->frames[frame.value("id", std::string())];
        state.url = frame.value("url", std::string()) + frame.value("urlFragment", std::string());
        state.parentId = frame.value("parentId", std::string());
        s->crashed = false;
    } else if (method == "Page.frameDetached") {
        // The other reason, "swap", means the frame goes on in a different process, so its record
        // must stay.
        if (params.value("reason", std::string("remove")) == "remove")
            tab->frames.erase(params.value("frameId", std::string()));
    } else if (method == "Page.frameStartedLoading") {
        // Only the page's main frame starts a new load; frames loading inside it add to the counts
        // already running.
        if (s->isPage && params.value("frameId", std::string()) == tab->targetId) {
            tab->loading = true;
            tab->requestsStarted.clear();
            tab->requestsEnded.clear();
        }
    } else if (method == "Page.frameStoppedLoading") {
        frameStoppedLoading(*s, params.value("frameId", std::string()));
    } else if (method == "Page.javascriptDialogOpening") {
        tab->dialogOpen = true;
        scriptsRan(*tab);
    } else if (method == "Page.javascriptDialogClosed") {
        tab->dialogOpen = false;
        scriptsRan(*tab);
    } else if (method.rfind("Network.", 0) == 0) {
        network(*s, method, params);
    }
}

// Nothing the program read of a crashed page answers any more: its members fail as any call.
void Engine::crashed(SessionState& s)
{
    s.crashed = true;
    ReadAgain(s);
}

// The page's scripts ran up to a dialog box, or run on after it: what the program read of the
// tab's documents is read again.
void Engine::scriptsRan(const TabState& tab)
{
    for (auto& [id, session] : m_sessions)
        if (session->tab.lock().get() == &tab)
            ReadAgain(*session);
}

// Sets up a newly attached target. A page gets its own tab, and a frame of another site joins the
// tab of the session it was attached through.
void Engine::attached(const std::string& parentSession, const Json& params)
{
    const std::string sid = params.value("sessionId", std::string());
    const Json& info = params["targetInfo"];
    const std::string type = info.value("type", std::string());
    std::shared_ptr<TabState> tab;
    if (type == "page") {
        tab = ensureTab(info);
    } else if (type == "iframe") {
        if (auto parent = session(parentSession))
            tab = parent->tab.lock();
    }
    if (!tab) {
        // Workers and the like: let them run, and leave them alone.
        m_connection->post("Runtime.runIfWaitingForDebugger", Json::object(), sid);
        m_connection->post("Target.detachFromTarget", {{"sessionId", sid}}, parentSession);
        return;
    }
    auto s = std::make_shared<SessionState>();
    s->id = sid;
    s->targetId = info.value("targetId", std::string());
    s->isPage = type == "page";
    s->tab = tab;
    // Registered before the commands below are sent, because the events they cause are looked up
    // by this id.
    m_sessions[sid] = s;
    if (s->isPage)
        tab->page = s;

    // Sent in this order without waiting: the binding and the hook are in place before the
    // target's first script runs.
    auto& c = *m_connection;
    c.post("Runtime.enable", Json::object(), sid);
    c.post("Page.enable", Json::object(), sid);
    c.post("Page.setLifecycleEventsEnabled", {{"enabled", true}}, sid);
    c.post("Network.enable", Json::object(), sid);
    c.post("Runtime.addBinding", {{"name", kBindingName}, {"executionContextName", kWorldName}}, sid);
    // "runImmediately" also runs the hook in a document that already exists, such as that of a
    // page open before the session was attached.
    c.post("Page.addScriptToEvaluateOnNewDocument",
           {{"source", kHookScript}, {"worldName", kWorldName}, {"runImmediately", true}}, sid);
    // Asks for frames of this target that run in other processes. They come back to this method
    // with this session as their parent, and so on for frames nested deeper.
    c.post("Target.setAutoAttach", {{"autoAttach", true}, {"waitForDebuggerOnStart", true}, {"flatten", true}}, sid);
    c.post("Runtime.runIfWaitingForDebugger", Json::object(), sid);
}

// Makes a document only for the context of the engine's own script world; the page's own contexts
// are ignored. The hook runs in that world, so there is one such document for each document shown
// in a frame.
void Engine::contextCreated(SessionState& s, const Json& context)
{
    if (context.value("name", std::string()) != kWorldName)
        return;
    const Json& aux = context.contains("auxData") ? context["auxData"] : Json::object();
    const std::string frameId = aux.value("frameId", std::string());
    const int contextId = context.value("id", 0);
    auto sp = session(s.id);
    if (!sp || frameId.empty())
        return;
    auto document = std::make_shared<ChromeDocument>(weak_from_this(), sp, contextId, frameId);
    s.documents[contextId] = document;
    if (auto tab = s.tab.lock()) {
        auto& frame = tab->frames[frameId];
        // The previous document may belong to a different session, when the frame has moved to
        // another process, so it is marked here instead of waiting for that session to report it.
        if (auto old = frame.document.lock(); old && old != document)
            old->alive = false;
        frame.document = document;
    }
}

// An unknown id is normal, since contexts of other worlds were never recorded.
void Engine::contextGone(SessionState& s, int contextId)
{
    auto it = s.documents.find(contextId);
    if (it == s.documents.end())
        return;
    it->second->alive = false;
    forgetToken(*it->second);
    s.documents.erase(it);
}

// Receives messages from the hook. The context id selects the document, "k" tells the kind, and
// "tok" must match the token the document announced in its first "hello".
void Engine::bindingCalled(SessionState& s, const Json& params)
{
    if (params.value("name", std::string()) != kBindingName)
        return;
    auto it = s.documents.find(params.value("executionContextId", 0));
    if (it == s.documents.end())
        return;
    auto document = it->second;
    // With exceptions turned off, text that is not valid JSON gives a value that is no object, and
    // the next test drops it.
    Json payload = Json::parse(params.value("payload", std::string()), nullptr, false);
    if (!payload.is_object())
        return;
    const std::string kind = payload.value("k", std::string());
    const std::string token = payload.value("tok", std::string());
    if (kind == "hello") {
        if (document->token.empty()) {
            document->token = token;
            m_tokens[token] = document;
        }
        return;
    }
    if (token != document->token)
        return;
    if (kind == "hover") {
        auto tab = s.tab.lock();
        if (!tab)
            return;
        std::weak_ptr<TabState> weakTab = tab;
        std::string text = payload.value("href", std::string());
        enqueue([weakTab, text] {
            if (auto t = weakTab.lock(); t && t->alive)
                t->listeners.each([&](WebBrowserEvents& sink) { sink.StatusTextChange(text); });
        });
        return;
    }
    // The state sent along is handed over before the notification is queued, so the document has
    // it by the time a listener runs.
    if (kind == "change" || kind == "focusin")
        document->takeNotified(payload);
    notifyDocument(document, kind);
}

// Queues the listener calls that belong to a hook message; kinds not listed have no effect. The
// document is held weakly and tested again at delivery, so listeners hear nothing from a page that
// went away while the notification waited.
void Engine::notifyDocument(const std::shared_ptr<ChromeDocument>& document, const std::string& kind)
{
    std::weak_ptr<ChromeDocument> weak = document;
    auto deliver = [weak](auto&& call) {
        if (auto d = weak.lock(); d && d->alive)
            d->listeners().each(call);
    };
    if (kind == "click" || kind == "dblclick") {
        const bool dbl = kind == "dblclick";
        enqueue([weak, deliver, dbl] {
            auto d = weak.lock();
            if (!d || !d->alive)
                return;
            // One listener answering false is enough to cancel. `heard` separates "all agreed"
            // from "nobody listens", in which case the hook's setting is left alone.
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
            // `cancel` should be the opposite of `carryOn`, so equal values mean the hook has to
            // be told. Starting from cancel false, an answer of false makes it true and writes
            // "__vx.cancelClick = true"; the same answer next time writes nothing. `alive` is
            // tested again because a listener may have closed the page.
            if (heard && cancel == carryOn && d->alive) {
                cancel = !carryOn;
                try {
                    d->postWrite(std::string("__vx.") + (dbl ? "cancelDblClick" : "cancelClick") + " = " +
                                     (cancel ? "true" : "false"),
                                 dbl ? "HTMLDocument.ondblclick" : "HTMLDocument.onclick", false);
                } catch (const Failure&) {
                }
            }
        }, weak);
    } else if (kind == "focusin") {
        // A focus move changes the document's active element: a property change as well.
        enqueue([deliver] {
            deliver([](HTMLDocumentEvents& sink) { sink.onfocusin(); });
            deliver([](HTMLDocumentEvents& sink) { sink.onpropertychange(); });
        }, weak);
    } else if (kind == "activate") {
        enqueue([deliver] { deliver([](HTMLDocumentEvents& sink) { sink.onactivate(); }); }, weak);
    } else if (kind == "change") {
        enqueue([deliver] { deliver([](HTMLDocumentEvents& sink) { sink.onpropertychange(); }); }, weak);
    } else if (kind == "readystate") {
        enqueue([deliver] { deliver([](HTMLDocumentEvents& sink) { sink.onreadystatechange(); }); }, weak);
    }
}

void Engine::frameStoppedLoading(SessionState& s, const std::string& frameId)
{
    auto tab = s.tab.lock();
    // Frames of another site complete on their own session; only the page's are announced.
    if (!tab || !s.isPage)
        return;
    const bool top = frameId == tab->targetId;
    if (top)
        tab->loading = false;
    // Tests with count first, since operator[] alone would add a record for an unknown frame. The
    // address is taken now, so the event reports the load that finished even if the frame moves on
    // before delivery.
    std::string url = tab->frames.count(frameId) ? tab->frames[frameId].url : std::string();
    if (url.empty() && top)
        url = tab->url;
    std::weak_ptr<TabState> weakTab = tab;
    std::weak_ptr<Engine> self = weak_from_this();
    enqueue([weakTab, self, frameId, url, top] {
        auto t = weakTab.lock();
        if (!t || !t->alive)
            return;
        // The main frame is announced with the tab's own browser object and other frames with a
        // new one, which lets a listener tell the whole page from a part of it.
        WebBrowserPtr pDisp = top ? WebBrowserPtr(t->browser) : std::make_shared<FrameBrowser>(self, t, frameId);
        t->listeners.each([&](WebBrowserEvents& sink) { sink.DocumentComplete(pDisp, url); });
    });
}

// Counts the requests of the current load. The ids are kept in sets, so a redirect, which reports
// the same id again, counts once. Only requests started in this load can end in it, so the number
// done never exceeds the total.
void Engine::network(SessionState& s, const std::string& method, const Json& params)
{
    auto tab = s.tab.lock();
    if (!tab || !tab->loading)
        return;
    const std::string requestId = params.value("requestId", std::string());
    if (method == "Network.requestWillBeSent")
        tab->requestsStarted.insert(requestId);
    else if ((method == "Network.loadingFinished" || method == "Network.loadingFailed") &&
             tab->requestsStarted.count(requestId))
        tab->requestsEnded.insert(requestId);
    else
        return;
    // One notification at a time is enough, because it reads the counts when it runs: three
    // requests started and one finished before the next round give a single ProgressChange(1, 3).
    if (tab->progressQueued)
        return;
    tab->progressQueued = true;
    std::weak_ptr<TabState> weakTab = tab;
    enqueue([weakTab] {
        auto t = weakTab.lock();
        if (!t)
            return;
        // Cleared before the listeners run, so that requests reported meanwhile queue a further
        // notification.
        t->progressQueued = false;
        if (!t->alive)
            return;
        const auto done = static_cast<std::int32_t>(t->requestsEnded.size());
        const auto all = static_cast<std::int32_t>(t->requestsStarted.size());
        t->listeners.each([&](WebBrowserEvents& sink) { sink.ProgressChange(done, all); });
    });
}

}  // namespace platform::chromium
