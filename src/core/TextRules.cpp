/*
 * Trims, case-folds and re-encodes text held as UTF-8 bytes. Folding maps one- and two-byte
 * characters to capitals of the same byte length, so FoldCase can overwrite a copy in place and
 * EqualsFolded can compare position by position without allocating. ValidSequenceAt judges what
 * counts as valid UTF-8: IsValidUtf8 runs it where its block skips stop, and ToValidUtf8 uses it
 * to choose between copying a sequence and reading a byte as Windows-1252. The trimming functions
 * and FirstChars return views into the caller's text, which must outlive them.
 */
#include "TextRules.h"

#include <array>
#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace TextRules {

std::string_view TrimLeadingBlanks(std::string_view text) noexcept
{
    std::size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    return text.substr(i);
}

std::string_view TrimTrailingBlanks(std::string_view text) noexcept
{
    std::size_t n = text.size();
    while (n > 0 && IsBlank(text[n - 1]))
        --n;
    return text.substr(0, n);
}

std::string_view TrimBlanks(std::string_view text) noexcept
{
    return TrimTrailingBlanks(TrimLeadingBlanks(text));
}

std::string_view TrimSpaces(std::string_view text) noexcept
{
    // A text of spaces alone gives an empty view; past that check find_last_not_of must find
    // something, so the length cannot wrap.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string LowerAscii(std::string text)
{
    // Goes by byte range rather than tolower, so the locale plays no part and UTF-8 bytes from
    // 0x80 up stay as they are.
    for (char& c : text)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return text;
}

namespace {

// Upper case of a two-byte code point (U+0080 to U+07FF), or the code point itself. Only pairs
// whose both members take two bytes are mapped.
char32_t UpperOfTwoByte(char32_t c) noexcept
{
    // 0xF7 is the division sign; subtracting 0x20 would turn it into the multiplication sign 0xD7.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return c - 0x20;
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x100 && c <= 0x17F) {
        if (c == 0x131)
            return c;  // dotless i: its capital is the one-byte I, which this fold cannot give
        // Pairs lie side by side here, but which member is the capital flips between ranges:
        // U+0101 is odd and becomes U+0100, while U+013A is even and becomes U+0139. Code points
        // in neither range, such as U+0138 and U+017F, stay as they are.
        const bool evenIsUpper = (c <= 0x137) || (c >= 0x14A && c <= 0x177);
        const bool oddIsUpper = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (evenIsUpper && (c & 1))
            return c - 1;
        if (oddIsUpper && !(c & 1))
            return c - 1;
        return c;
    }
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return c - 0x20;
    // Final sigma shares its capital with the ordinary sigma; 0x20 below it lies U+03A2, which is
    // no letter.
    if (c == 0x3C2)
        return 0x3A3;
    if (c >= 0x430 && c <= 0x44F)
        return c - 0x20;
    if (c >= 0x450 && c <= 0x45F)
        return c - 0x50;
    return c;
}

inline bool IsContinuation(unsigned char b) noexcept { return (b & 0xC0) == 0x80; }

// Folds the character at text[i] into out[0..1]; returns its byte length (1 or 2) when it is
// ASCII or a two-byte character, 0 otherwise (the byte is then compared as it stands).
inline std::size_t FoldAt(std::string_view text, std::size_t i, char out[2]) noexcept
{
    const unsigned char b = static_cast<unsigned char>(text[i]);
    if (b < 0x80) {
        out[0] = (b >= 'a' && b <= 'z') ? static_cast<char>(b - 32) : static_cast<char>(b);
        return 1;
    }
    // Lead bytes 0xC0 and 0xC1 could only start overlong forms, so two-byte characters begin at
    // 0xC2. Example: C3 A9 gives 0x03 << 6 | 0x29 = U+00E9, which folds to U+00C9 and is written
    // as C3 89.
    if (b >= 0xC2 && b <= 0xDF && i + 1 < text.size() && IsContinuation(static_cast<unsigned char>(text[i + 1]))) {
        const char32_t c = ((b & 0x1Fu) << 6) | (static_cast<unsigned char>(text[i + 1]) & 0x3Fu);
        const char32_t u = UpperOfTwoByte(c);
        out[0] = static_cast<char>(0xC0 | (u >> 6));
        out[1] = static_cast<char>(0x80 | (u & 0x3F));
        return 2;
    }
    return 0;
}

constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Byte 0x80 becomes U+20AC through the table and is written as E2 82 AC. Bytes from 0xA0 up equal
// their code point and take two bytes.
void AppendCp1252(std::string& out, unsigned char b)
{
    char32_t c = b;
    if (b >= 0x80 && b <= 0x9F)
        c = kCp1252High[b - 0x80];
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// Length of the valid UTF-8 sequence at bytes[i], or 0 when it is invalid there.
std::size_t ValidSequenceAt(std::string_view bytes, std::size_t i) noexcept
{
    // The lead byte is read unchecked, so i must be below bytes.size(); `left` guards the
    // continuation bytes.
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(bytes[k]); };
    const unsigned char b = at(i);
    const std::size_t left = bytes.size() - i;
    if (b < 0x80)
        return 1;
    if (b >= 0xC2 && b <= 0xDF)
        return (left >= 2 && IsContinuation(at(i + 1))) ? 2 : 0;
    if (b >= 0xE0 && b <= 0xEF) {
        if (left < 3 || !IsContinuation(at(i + 1)) || !IsContinuation(at(i + 2)))
            return 0;
        if (b == 0xE0 && at(i + 1) < 0xA0)
            return 0;  // overlong
        if (b == 0xED && at(i + 1) >= 0xA0)
            return 0;  // surrogate
        return 3;
    }
    if (b >= 0xF0 && b <= 0xF4) {
        if (left < 4 || !IsContinuation(at(i + 1)) || !IsContinuation(at(i + 2)) || !IsContinuation(at(i + 3)))
            return 0;
        if (b == 0xF0 && at(i + 1) < 0x90)
            return 0;  // overlong
        if (b == 0xF4 && at(i + 1) >= 0x90)
            return 0;  // beyond U+10FFFF
        return 4;
    }
    return 0;
}

}  // namespace

std::string FoldCase(std::string_view text)
{
    std::string out(text);
    char buf[2];
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t n = FoldAt(text, i, buf);
        if (n == 0) {
            ++i;
            continue;
        }
        // A character folds to as many bytes as it had, so the copy is overwritten at the same
        // offset. Bytes that do not decode keep their value.
        std::memcpy(&out[i], buf, n);
        i += n;
    }
    return out;
}

bool EqualsFolded(std::string_view text, std::string_view folded) noexcept
{
    if (text.size() != folded.size())
        return false;
    // Names are mostly ASCII: compare eight bytes at a time, upper-casing them together.
    constexpr std::uint64_t kHighs = 0x8080808080808080ull;
    // i carries over to the character loop below, which finishes a block holding a non-ASCII byte
    // and a tail under eight bytes. The blocks passed are pure ASCII, so i is at a character
    // start.
    std::size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
        std::uint64_t a, b;
        std::memcpy(&a, text.data() + i, 8);
        std::memcpy(&b, folded.data() + i, 8);
        if ((a | b) & kHighs)
            break;
        // For bytes below 0x80 the sums keep within their byte: the high bit shows 'a' or above,
        // and '{' or above.
        const std::uint64_t lower = (a + 0x1F1F1F1F1F1F1F1Full) & ~(a + 0x0505050505050505ull) & kHighs;
        // A marked high bit moved down two places is 0x20, the gap between small letters and
        // capitals: for 'a', 0x61 + 0x1F = 0x80 sets the mark and 0x61 ^ 0x20 = 0x41. For '{',
        // 0x7B + 0x05 = 0x80 cancels it.
        if ((a ^ (lower >> 2)) != b)
            return false;
    }
    char buf[2];
    while (i < text.size()) {
        const std::size_t n = FoldAt(text, i, buf);
        if (n == 0) {
            if (text[i] != folded[i])
                return false;
            ++i;
            continue;
        }
        // The lengths are equal, so folded[i + 1] exists whenever text has a second byte there.
        if (buf[0] != folded[i] || (n == 2 && buf[1] != folded[i + 1]))
            return false;
        i += n;
    }
    return true;
}

bool IsValidUtf8(std::string_view bytes) noexcept
{
    std::size_t i = 0;
    const std::size_t size = bytes.size();
    while (i < size) {
        // Data files are mostly ASCII: skip plain bytes 64 or 32 at a time.
#if defined(__SSE2__)
        while (i + 64 <= size) {
            const auto* p = reinterpret_cast<const __m128i*>(bytes.data() + i);
            const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(p), _mm_loadu_si128(p + 1)),
                                             _mm_or_si128(_mm_loadu_si128(p + 2), _mm_loadu_si128(p + 3)));
            // The mask gathers the top bit of each byte, so non-zero means a non-ASCII byte among
            // the 64.
            if (_mm_movemask_epi8(any))
                break;
            i += 64;
        }
#endif
        while (i + 32 <= size) {
            std::uint64_t chunk[4];
            std::memcpy(chunk, bytes.data() + i, 32);
            if ((chunk[0] | chunk[1] | chunk[2] | chunk[3]) & 0x8080808080808080ull)
                break;
            i += 32;
        }
        // The skips may stop exactly at the end, where ValidSequenceAt would have no byte to read.
        if (i >= size)
            break;
        const std::size_t n = ValidSequenceAt(bytes, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

std::string Cp1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes)
        AppendCp1252(out, static_cast<unsigned char>(c));
    return out;
}

std::string ToValidUtf8(std::string_view bytes)
{
    if (IsValidUtf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    // After an invalid byte the scan resumes at the very next one, so valid sequences around it
    // survive: E9 20 C3 A9 becomes C3 A9 20 C3 A9.
    for (std::size_t i = 0; i < bytes.size();) {
        const std::size_t n = ValidSequenceAt(bytes, i);
        if (n == 0) {
            AppendCp1252(out, static_cast<unsigned char>(bytes[i]));
            ++i;
        } else {
            out.append(bytes.substr(i, n));
            i += n;
        }
    }
    return out;
}

std::string_view FirstChars(std::string_view text, std::size_t count) noexcept
{
    std::size_t i = 0;
    for (std::size_t chars = 0; i < text.size() && chars < count; ++chars) {
        // Each round takes one byte and the continuation bytes after it, so the cut falls between
        // characters. A count past the end returns the whole text.
        ++i;
        while (i < text.size() && IsContinuation(static_cast<unsigned char>(text[i])))
            ++i;
    }
    return text.substr(0, i);
}

}  // namespace TextRules
