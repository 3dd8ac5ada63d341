#include "chromium/WriteBatcher.h"

#include "chromium/Answers.h"
#include "chromium/EventLoop.h"
#include "chromium/JsonFields.h"
#include "chromium/ObjectModel.h"

namespace platform::chromium {

void WriteBatcher::queue(ChromeDocument& document, Json write, const char* member, WriteAnswer onAnswer)
{
    if (m_document.lock().get() != &document)
        flush();
    if (m_batch.empty()) {
        m_document = document.weak_from_this();
        // Armed by the first write only, so later ones do not put off the sending.
        m_loop.armTimer(kBatchAge);
    }
    m_batch.push_back({std::move(write), member, std::move(onAnswer)});
    document.currency().wrote();
    if (m_batch.size() >= kBatchSize)
        flush();
}

void WriteBatcher::flush()
{
    if (m_batch.empty())
        return;
    auto batch = std::move(m_batch);
    m_batch.clear();
    auto document = m_document.lock();
    m_document.reset();
    m_loop.disarmTimer();
    Connection* connection = m_connection();
    if (!document || !document->alive || !connection)
        return;
    Json writes = Json::array();
    for (auto& w : batch)
        writes.push_back(std::move(w.write));
    std::weak_ptr<ChromeDocument> weak = document;
    auto handlers = std::make_shared<std::vector<PendingWrite>>(std::move(batch));
    connection->post(
        "Runtime.callFunctionOn",
        {{"functionDeclaration", "function (w) { return JSON.stringify(__vx.batch(JSON.parse(w))); }"},
         {"executionContextId", document->contextId()},
         {"arguments", Json::array({{{"value", writes.dump(-1, ' ', false, Json::error_handler_t::replace)}}})},
         {"returnByValue", true}},
        document->session().id, [weak, handlers](const Json& answer) {
            auto target = weak.lock();
            if (!target || !target->alive)
                return;
            std::string failure;
            const Json* results = AnswerValue(answer, failure);
            Json parsed;
            if (results && results->is_string()) {
                parsed = fields::Parse(results->get_ref<const std::string&>());
                results = &parsed;
            }
            for (std::size_t i = 0; i < handlers->size(); ++i) {
                auto& w = (*handlers)[i];
                const Json* one = results && results->is_array() && i < results->size() ? &(*results)[i] : nullptr;
                const bool pair = one && one->is_array() && one->size() == 2;
                if (pair && (*one)[0] == true) {
                    if (w.onAnswer)
                        w.onAnswer(&(*one)[1]);
                    continue;
                }
                const std::string why = pair && (*one)[1].is_string() ? (*one)[1].get<std::string>()
                                        : failure.empty()             ? std::string("the write was not answered")
                                                                      : failure;
                target->writeFailures.push_back(w.member + ": " + why);
                if (w.onAnswer)
                    w.onAnswer(nullptr);
            }
        });
}

}  // namespace platform::chromium
