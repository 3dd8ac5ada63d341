#pragma once
// Reading the answers of Runtime.evaluate and Runtime.callFunctionOn.

#include <string>

#include "chromium/Connection.h"

namespace platform::chromium {

// The one line that says why a script failed, from its exceptionDetails.
std::string ExceptionText(const Json& details);

// The value a call's answer message carries (nullptr when it carries none); `failure` says
// why the call failed, if it did.
const Json* AnswerValue(const Json& answer, std::string& failure);

}  // namespace platform::chromium
