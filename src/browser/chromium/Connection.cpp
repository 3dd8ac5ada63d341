#include "chromium/Connection.h"

#include <optional>

#include "chromium/JsonFields.h"

namespace platform::chromium {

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
    if (onAnswer)
        m_pending.emplace(id, std::move(onAnswer));
    m_transport->send(message.dump(-1, ' ', false, Json::error_handler_t::replace));
    if (!m_transport->isOpen())
        closed();
    return id;
}

Json Connection::call(const std::string& method, const Json& params, const std::string& sessionId,
                      Clock::time_point deadline, const std::function<void()>& check, AnswerHandler onLate)
{
    if (!isOpen())
        throw CallError(CallError::Kind::Closed, "the browser has closed");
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
                it->second = std::move(onLate);
            else
                connection.m_pending.erase(it);
        }
    } forget{*this, id, answer, onLate};

    while (!answer) {
        if (!isOpen())
            throw CallError(CallError::Kind::Closed, "the browser has closed");
        if (m_transport->time().now() >= deadline)
            throw CallError(CallError::Kind::Timeout, "no answer in time");
        for (const auto& text : m_transport->receive(deadline))
            handle(text);
        if (!answer && check)
            check();
        if (!m_transport->isOpen())
            closed();
    }
    if (const auto error = answer->find("error"); error != answer->end()) {
        std::string text = error->value("message", std::string("protocol error"));
        if (error->contains("data") && (*error)["data"].is_string())
            text += " (" + (*error)["data"].get<std::string>() + ")";
        throw CallError(CallError::Kind::Protocol, text);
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
    if (message.is_discarded() || !message.is_object())
        return;
    if (auto id = message.find("id"); id != message.end() && id->is_number_integer()) {
        auto it = m_pending.find(id->get<int>());
        if (it == m_pending.end())
            return;  // a late answer, or one nobody waits for
        AnswerHandler handler = std::move(it->second);
        m_pending.erase(it);
        handler(message);
        return;
    }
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
    if (m_closedReported)
        return;
    m_closedReported = true;
    m_pending.clear();
    if (m_onClosed)
        m_onClosed();
}

}  // namespace platform::chromium
