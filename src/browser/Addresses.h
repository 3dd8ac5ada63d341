#pragma once
// What both object models do alike with a page's address.

#include <string>

namespace platform {

// Decodes percent-escapes run by run: a run of escapes that spells valid UTF-8 is replaced by
// its text, any other run is left as it stands.
std::string DecodePercentRuns(const std::string& text);

}  // namespace platform
