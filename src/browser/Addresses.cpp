#include "Addresses.h"

#include "TextRules.h"

namespace platform {

std::string DecodePercentRuns(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto escapeAt = [&](std::size_t at) {
        return at + 2 < text.size() && text[at] == '%' && TextRules::HexValue(text[at + 1]) >= 0
               && TextRules::HexValue(text[at + 2]) >= 0;
    };
    std::size_t i = 0;
    while (i < text.size()) {
        if (!escapeAt(i)) {
            out += text[i++];
            continue;
        }
        // A run of escapes, decoded as a whole.
        const std::size_t start = i;
        std::string bytes;
        while (escapeAt(i)) {
            bytes += static_cast<char>(TextRules::HexValue(text[i + 1]) * 16 + TextRules::HexValue(text[i + 2]));
            i += 3;
        }
        if (TextRules::IsValidUtf8(bytes))
            out += bytes;
        else
            out.append(text, start, i - start);
    }
    return out;
}

}  // namespace platform
