#pragma once
// The browser profile's preferences file, handled as the user's own file: read only when it is
// a regular file (never through a link, never a FIFO or device), of bounded size and nesting,
// and a JSON object; anything else is kept beside it under a name of its own rather than lost.

#include <functional>
#include <nlohmann/json.hpp>
#include <string>

namespace platform::chromium {

// Larger files and deeper nesting are no preferences the browser wrote.
inline constexpr long long kMaxPreferencesBytes = 16LL * 1024 * 1024;
inline constexpr int kMaxPreferencesDepth = 256;

struct PreferencesOutcome {
    bool written = false;  // the file now holds the settings
    // Where a file that could not be used was moved (beside it, ".broken-<date and time>"),
    // and why; empty when the file was used or there was none.
    std::string keptAs;
    std::string why;
};

// Reads the file at `path` (an object, or an empty one when the file is missing or unusable),
// lets `apply` set the program's keys in it and writes it back in one step. Never blocks on
// the file and never follows a link; an unusable file is renamed aside first, so the fresh
// file takes its place and the user's one is kept as it was.
PreferencesOutcome MergePreferences(const std::string& path, const std::function<void(nlohmann::json&)>& apply);

}  // namespace platform::chromium
