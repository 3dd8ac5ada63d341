#include "chromium/Connection.h"

#include <cstdio>
#include <optional>
#include <utility>

#include "chromium/JsonFields.h"

namespace platform::chromium {

std::string SessionName(const std::string& sessionId)
{
    return sessionId.empty() ? "the browser" : "session " + sessionId.substr(0, 8);
}

CallError::CallError(Kind kind, const std::string& method, const std::string& sessionId, const std::string& why)
    : std::runtime_error(method + " on " + SessionName(sessionId) + ": " + why), m_kind(kind), m_method(method), m_sessionId(sessionId)
{
}

// ---------------------------------------------------------------- the trace

namespace {

// The length of the first `length` bytes of `text`, less the start of a character they cut.
std::size_t WholeCharacters(const std::string& text, std::size_t length)
{
    if (length >= text.size())
        return text.size();
    while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80)
        --length;
    return length;
}

// Writes `value` as JSON, each text cut to ProtocolTrace::kValueLength, until `out` holds
// `limit` characters: the cost stays the same however large the message.
void Excerpt(const Json& value, std::string& out, std::size_t limit)
{
    if (out.size() >= limit)
        return;
    const auto text = [&out](const std::string& s) {
        const std::size_t kept = WholeCharacters(s, ProtocolTrace::kValueLength);
        std::string quoted = Json(s.substr(0, kept)).dump(-1, ' ', false, Json::error_handler_t::replace);
        if (kept < s.size())
            quoted.insert(quoted.size() - 1, "...");
        out += quoted;
    };
    if (value.is_string()) {
        text(value.get_ref<const std::string&>());
    } else if (value.is_object()) {
        out += '{';
        bool first = true;
        for (auto it = value.begin(); it != value.end() && out.size() < limit; ++it) {
            if (!first)
                out += ',';
            first = false;
            text(it.key());
            out += ':';
            Excerpt(*it, out, limit);
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (std::size_t i = 0; i < value.size() && out.size() < limit; ++i) {
            if (i > 0)
                out += ',';
            Excerpt(value[i], out, limit);
        }
        out += ']';
    } else {
        out += value.dump();
    }
}

std::string Content(const Json& value)
{
    std::string out;
    Excerpt(value, out, ProtocolTrace::kContentLength);
    if (out.size() > ProtocolTrace::kContentLength) {
        out.resize(WholeCharacters(out, ProtocolTrace::kContentLength));
        out += "...";
    }
    return out;
}

}  // namespace

void ProtocolTrace::record(Entry entry)
{
    entry.number = ++m_count;
    if (m_capacity == 0)
        return;
    if (m_entries.size() == m_capacity)
        m_entries.pop_front();
    m_entries.push_back(std::move(entry));
}

void ProtocolTrace::sent(int id, const std::string& method, const std::string& sessionId, std::size_t size,
                         const Json& params)
{
    record({0, Clock::now() - m_start, true, id, method, sessionId, size, Content(params)});
}

void ProtocolTrace::received(const Json& message, const std::string& method, std::size_t size)
{
    const int id = fields::Int(message, "id");
    const char* part = message.contains("error") ? "error" : id ? "result"
                                                                : "params";
    const auto content = message.find(part);
    record({0, Clock::now() - m_start, false, id, id ? method : fields::Text(message, "method"),
            fields::Text(message, "sessionId"), size, content == message.end() ? std::string() : Content(*content)});
}

std::string ProtocolTrace::text(std::size_t most, std::uint64_t since) const
{
    std::size_t first = m_entries.size();
    while (first > 0 && m_entries.size() - first < most && m_entries[first - 1].number > since)
        --first;
    std::string out;
    for (std::size_t i = first; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        char head[64];
        std::snprintf(head, sizeof head, "%10.3f s %s ", std::chrono::duration<double>(e.at).count(),
                      e.sent ? "->" : "<-");
        out += head;
        if (e.id)
            out += "#" + std::to_string(e.id) + " ";
        out += e.method + " (" + SessionName(e.sessionId) + ", " + std::to_string(e.size) + " B) " + e.content + "\n";
    }
    return out;
}

// ---------------------------------------------------------------- the connection

Connection::Connection(std::unique_ptr<Transport> transport, EventHandler onEvent, std::function<void()> onClosed)
    : m_transport(std::move(transport)), m_onEvent(std::move(onEvent)), m_onClosed(std::move(onClosed))
{
}

int Connection::post(const std::string& method, const Json& params, const std::string& sessionId,
                     AnswerHandler onAnswer)
{
    const int id = m_nextId++;
    Json message = {{"id", id}, {"method", method}, {"params", params.is_null() ? Json::object() : params}};
    if (!sessionId.empty())
        message["sessionId"] = sessionId;
    // The trace names an answer by its call's method.
    if (onAnswer || m_trace)
        m_pending.emplace(id, Pending{method, sessionId, std::move(onAnswer)});
    const std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    if (m_trace)
        m_trace->sent(id, method, sessionId, text.size(), message["params"]);
    m_transport->send(text);
    if (!m_transport->isOpen())
        closed();
    return id;
}

Json Connection::call(const std::string& method, const Json& params, const std::string& sessionId,
                      Clock::time_point deadline, const std::function<void()>& check, AnswerHandler onLate)
{
    const auto fail = [&](CallError::Kind kind, const std::string& why) {
        return CallError(kind, method, sessionId, why);
    };
    if (!isOpen())
        throw fail(CallError::Kind::Closed, "the browser has closed");
    std::optional<Json> answer;
    const int id = post(method, params, sessionId, [&answer](const Json& message) { answer = message; });

    // Whatever ends the wait, the answer slot on this stack frame must not outlive it.
    struct Forget {
        Connection& connection;
        int id;
        std::optional<Json>& answer;
        AnswerHandler& onLate;
        ~Forget()
        {
            auto it = connection.m_pending.find(id);
            if (it == connection.m_pending.end())
                return;
            if (onLate && !answer)
                it->second.onAnswer = std::move(onLate);
            else if (connection.m_trace)
                it->second.onAnswer = {};
            else
                connection.m_pending.erase(it);
        }
    } forget{*this, id, answer, onLate};

    while (!answer) {
        if (!isOpen())
            throw fail(CallError::Kind::Closed, "the browser has closed");
        if (m_transport->time().now() >= deadline)
            throw fail(CallError::Kind::Timeout, "no answer in time");
        for (const auto& text : m_transport->receive(deadline))
            handle(text);
        if (!answer && check)
            check();
        if (!m_transport->isOpen())
            closed();
    }
    if (const auto error = answer->find("error"); error != answer->end()) {
        if (fields::Int(*error, "code") == kClosedCode)
            throw fail(CallError::Kind::Closed, fields::Text(*error, "message"));
        std::string text = fields::Text(*error, "message", "protocol error");
        if (error->contains("data") && (*error)["data"].is_string())
            text += " (" + (*error)["data"].get<std::string>() + ")";
        throw fail(CallError::Kind::Protocol, text);
    }
    auto result = answer->find("result");
    return result == answer->end() ? Json::object() : *result;
}

bool Connection::pumpUntil(const std::function<bool()>& done, Clock::time_point deadline)
{
    while (!done()) {
        if (!isOpen() || m_transport->time().now() >= deadline)
            return done();
        pump(deadline);
    }
    return true;
}

void Connection::pump(Clock::time_point deadline)
{
    if (!isOpen())
        return;
    for (const auto& text : m_transport->receive(deadline))
        handle(text);
    if (!m_transport->isOpen())
        closed();
}

void Connection::handle(const std::string& text)
{
    Json message = fields::Parse(text);
    if (message.is_discarded() || !message.is_object()) {
        if (m_trace)
            m_trace->received(Json{{"method", "(not a JSON object)"}, {"params", text}}, "", text.size());
        return;
    }
    if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        auto it = m_pending.find(id->get<int>());
        if (m_trace)
            m_trace->received(message, it == m_pending.end() ? "(no call waits)" : it->second.method, text.size());
        if (it == m_pending.end())
            return;  // a late answer, or one nobody waits for
        AnswerHandler handler = std::move(it->second.onAnswer);
        m_pending.erase(it);
        if (handler)
            handler(message);
        return;
    }
    if (m_trace)
        m_trace->received(message, "", text.size());
    if (message.contains("method")) {
        try {
            m_onEvent(message);
        } catch (const Json::exception&) {
            // An event of an unexpected shape changes nothing.
        }
    }
}

void Connection::close()
{
    m_transport->close();
    closed();
}

void Connection::closed()
{
    // Also for what was posted after the end was reported: no answer comes for it.
    failPending();
    if (m_closedReported)
        return;
    m_closedReported = true;
    if (m_trace)
        m_trace->received(Json{{"method", "(the pipe has closed)"}}, "", 0);
    if (m_onClosed)
        m_onClosed();
    failPending();
}

void Connection::failPending()
{
    // A handler may post again: what it posts is failed by the post itself.
    auto pending = std::exchange(m_pending, {});
    for (auto& [id, call] : pending)
        if (call.onAnswer)
            call.onAnswer(Json{{"id", id}, {"error", {{"code", kClosedCode}, {"message", "the browser has closed"}}}});
}

}  // namespace platform::chromium
