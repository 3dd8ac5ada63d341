#pragma once
// Text rules shared by the INI access and the date and number readers: which characters count
// as blanks, comparison without regard to case, and the two encodings a data file may hold.

#include <cstddef>
#include <string>
#include <string_view>

namespace TextRules {

// Blanks as the INI reader trims them: space, 0x09-0x0D and 0x1A.
constexpr bool IsBlank(char c) noexcept
{
    return c == ' ' || (c >= '\t' && c <= '\r') || c == '\x1a';
}
std::string_view TrimBlanks(std::string_view text) noexcept;
std::string_view TrimLeadingBlanks(std::string_view text) noexcept;
std::string_view TrimTrailingBlanks(std::string_view text) noexcept;
// Trims spaces (' ') alone, as the browser-facing texts are trimmed.
std::string_view TrimSpaces(std::string_view text) noexcept;

// Lower-cases ASCII letters; every other byte stays (tag names, input types, schemes).
std::string LowerAscii(std::string text);

// Upper-cases ASCII, Latin-1, Latin Extended-A, Greek and Cyrillic letters. Every mapping keeps
// the byte length of the UTF-8 text, so two texts can only be equal without regard to case when
// their lengths are equal.
std::string FoldCase(std::string_view text);
// True when FoldCase(text) == folded, without building the folded copy.
bool EqualsFolded(std::string_view text, std::string_view folded) noexcept;
inline bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && EqualsFolded(a, FoldCase(b));
}

// UTF-8 checks and conversions.
bool IsValidUtf8(std::string_view bytes) noexcept;

// The value of a hexadecimal digit, -1 for any other character.
constexpr int HexValue(char c) noexcept
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}
// Every byte as its Windows-1252 character (the five unassigned bytes as the C1 controls).
std::string Cp1252ToUtf8(std::string_view bytes);
// Valid UTF-8 passes unchanged; each byte of an invalid sequence is read as Windows-1252, so
// text from outside can never make a file invalid UTF-8.
std::string ToValidUtf8(std::string_view bytes);

// The first `count` characters (code points) of valid UTF-8 text; never splits a character.
std::string_view FirstChars(std::string_view text, std::size_t count) noexcept;

}  // namespace TextRules
