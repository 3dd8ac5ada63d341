/*
 * Turns a script call's answer message into either a pointer to its value or a one-line reason for
 * failure. A protocol error is looked for first, then a thrown exception, then the value.
 */
#include "chromium/Answers.h"

#include "chromium/JsonFields.h"

namespace platform::chromium {

std::string ExceptionText(const Json& details)
{
    const Json& exception = fields::Object(details, "exception");
    std::string text = fields::Text(exception, "description");
    // A thrown primitive, as in throw "x", has a value but no description.
    if (text.empty())
        text = fields::Text(exception, "value");
    if (auto nl = text.find('\n'); nl != std::string::npos)
        text.resize(nl);
    return text.empty() ? fields::Text(details, "text", "script error") : text;
}

// The pointer leads into `answer`, which must outlive it. `failure` is written only on an error,
// so callers clear it beforehand.
const Json* AnswerValue(const Json& answer, std::string& failure)
{
    if (auto error = answer.find("error"); error != answer.end()) {
        failure = fields::Text(*error, "message", "protocol error");
        return nullptr;
    }
    auto result = answer.find("result");
    if (result == answer.end() || !result->is_object())
        return nullptr;
    if (auto details = result->find("exceptionDetails"); details != result->end()) {
        failure = ExceptionText(*details);
        return nullptr;
    }
    auto value = result->find("result");
    if (value == result->end() || !value->is_object())
        return nullptr;
    auto inner = value->find("value");
    return inner != value->end() ? &*inner : nullptr;
}

}  // namespace platform::chromium
