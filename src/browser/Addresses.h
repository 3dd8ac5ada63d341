#pragma once
// What both object models do alike with a page's address.

#include <string>

namespace platform {

// Decodes percent-escapes: every escaped sequence that spells a character is replaced by it.
// A byte that is no character (invalid UTF-8), the escape character '%', the fragment mark '#',
// control characters and a space at the very end keep their escapes, and a bare '%' that
// would be read as an escape gets one. So two addresses decode to the same text only when
// they stand for the same characters: "/any/%C0%AF" and "/any/%25C0%25AF" stay apart.
std::string DecodePercentRuns(const std::string& text);

}  // namespace platform
