#include "chromium/JsonFields.h"

#include <optional>

namespace platform::chromium::fields {

namespace {

// The code unit of the escape \uXXXX at `at`, when there is one.
std::optional<unsigned> EscapedUnit(std::string_view text, std::size_t at)
{
    if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u')
        return std::nullopt;
    unsigned unit = 0;
    for (std::size_t i = at + 2; i < at + 6; ++i) {
        const char c = text[i];
        const int digit = c >= '0' && c <= '9'   ? c - '0'
                          : c >= 'a' && c <= 'f' ? c - 'a' + 10
                          : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                 : -1;
        if (digit < 0)
            return std::nullopt;
        unit = unit * 16 + static_cast<unsigned>(digit);
    }
    return unit;
}

bool IsHigh(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLow(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::string WithoutLoneSurrogates(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            out += text[i++];
            continue;
        }
        const auto unit = EscapedUnit(text, i);
        if (!unit || !(IsHigh(*unit) || IsLow(*unit))) {
            // Any other escape, \\ included, goes as it is: what follows it is text again.
            const std::size_t length = unit ? 6 : std::min<std::size_t>(2, text.size() - i);
            out.append(text.substr(i, length));
            i += length;
            continue;
        }
        if (IsHigh(*unit)) {
            if (const auto next = EscapedUnit(text, i + 6); next && IsLow(*next)) {
                out.append(text.substr(i, 12));
                i += 12;
                continue;
            }
        }
        out += "\\ufffd";
        i += 6;
    }
    return out;
}

}  // namespace platform::chromium::fields
