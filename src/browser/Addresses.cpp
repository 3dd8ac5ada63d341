#include "Addresses.h"

#include <vector>

#include "TextRules.h"

namespace platform {

namespace {

// The length of the UTF-8 sequence that a lead byte begins, 0 for a byte that begins none.
std::size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 0;
}

// Bytes that stay escaped even though they are text: the escape character itself, the
// fragment mark (an address cut at a decoded one would lose its end) and control characters
// (blanks the data files would trim or break lines at).
bool StaysEscaped(unsigned char byte) { return byte == '%' || byte == '#' || byte < 0x20 || byte == 0x7F; }

}  // namespace

std::string DecodePercentRuns(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    const auto escapeAt = [&](std::size_t at) {
        return at + 2 < text.size() && text[at] == '%' && TextRules::HexValue(text[at + 1]) >= 0 && TextRules::HexValue(text[at + 2]) >= 0;
    };
    // Positions in `out` of '%' characters that began no escape in the text.
    std::vector<std::size_t> barePercents;
    std::size_t i = 0;
    while (i < text.size()) {
        if (!escapeAt(i)) {
            if (text[i] == '%')
                barePercents.push_back(out.size());
            out += text[i++];
            continue;
        }
        // A run of escapes: each sequence in it that spells a character is decoded, every
        // other byte keeps its escape.
        const std::size_t start = i;
        std::string bytes;
        while (escapeAt(i)) {
            bytes += static_cast<char>(TextRules::HexValue(text[i + 1]) * 16 + TextRules::HexValue(text[i + 2]));
            i += 3;
        }
        for (std::size_t k = 0; k < bytes.size();) {
            const auto byte = static_cast<unsigned char>(bytes[k]);
            const std::size_t length = SequenceLength(byte);
            const bool lastOfText = k + 1 == bytes.size() && i == text.size();
            if (length > 0 && k + length <= bytes.size() && !StaysEscaped(byte) && !(byte == ' ' && lastOfText) && TextRules::IsValidUtf8(std::string_view(bytes).substr(k, length))) {
                out.append(bytes, k, length);
                k += length;
            } else {
                out.append(text, start + 3 * k, 3);
                ++k;
            }
        }
    }
    // A bare '%' that decoded text has put before two hex digits would read as an escape.
    for (auto at = barePercents.rbegin(); at != barePercents.rend(); ++at)
        if (*at + 2 < out.size() && TextRules::HexValue(out[*at + 1]) >= 0 && TextRules::HexValue(out[*at + 2]) >= 0)
            out.insert(*at + 1, "25");
    return out;
}

}  // namespace platform
