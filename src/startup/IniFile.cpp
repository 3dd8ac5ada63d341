/*
 * Parses INI text once into offsets of its section and key lines, then answers lookups and builds
 * edited copies from those offsets. FromBytes settles the encoding first, so the later steps see
 * only UTF-8. Find and WithValue both go through parsed(), findSection and findKey, which take
 * names already folded. The parse result and the lookup indexes are built lazily inside const
 * methods and stay with the document. WithValue returns new text and leaves the document
 * unchanged, so a later lookup sees the new value only in a document made from that text.
 */
#include "startup/IniFile.h"

#include <cstring>

#include "startup/TextRules.h"

namespace IniFile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// Sections with more keys than this get a hash index once the file is looked up repeatedly.
constexpr std::size_t kIndexedSectionKeys = 16;

constexpr bool IsControl(unsigned char c) noexcept { return c < 0x20 || c == 0x7F; }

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

// True when '%' followed by these two characters reads as one of the escapes this file writes
// (in either letter case, since names match without regard to case).
bool ReadsAsEscape(std::string_view name, std::size_t percentAt) noexcept
{
    // Both hex digits must be present, so the '%' in "50%" or "5%a" is plain text.
    if (percentAt + 2 >= name.size())
        return false;
    const int hi = HexValue(name[percentAt + 1]);
    const int lo = HexValue(name[percentAt + 2]);
    if (hi < 0 || lo < 0)
        return false;
    const int code = hi * 16 + lo;
    return IsControl(static_cast<unsigned char>(code)) || code == '=' || code == '['
           || code == ';' || code == '%';
}

// Works byte by byte. The key "a=b" becomes "a%3Db", and a key literally named "a%3Db" becomes
// "a%253Db", so the two never share a stored form.
std::string Escape(std::string_view name, bool isKey)
{
    const auto needsEscape = [&](std::size_t i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsControl(c))
            return true;
        if (c == '%')
            return ReadsAsEscape(name, i);
        // A section name may hold '=', ';' or even ']', because the parser takes everything up to
        // the last ']' on the line.
        if (!isKey)
            return false;
        // '[' and ';' change the meaning of a line only as its first character, whereas '=' would
        // end the key name anywhere.
        return c == '=' || (i == 0 && (c == '[' || c == ';'));
    };
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (!needsEscape(i)) {
            out += name[i];
            continue;
        }
        static constexpr char kHex[] = "0123456789ABCDEF";
        const unsigned char c = static_cast<unsigned char>(name[i]);
        out += '%';
        out += kHex[c >> 4];
        out += kHex[c & 15];
    }
    return out;
}

}  // namespace

std::string EscapeSectionName(std::string_view name) { return Escape(name, false); }
std::string EscapeKeyName(std::string_view name) { return Escape(name, true); }

Document Document::FromBytes(std::string bytes)
{
    Document doc;
    if (TextRules::IsValidUtf8(bytes)) {
        doc.m_text = std::move(bytes);
    } else {
        // The original bytes are kept beside the converted text because the conversion changes
        // them, and originalBytes() must still return what was read.
        doc.m_text = TextRules::Cp1252ToUtf8(bytes);
        doc.m_original = std::move(bytes);
        doc.m_fromCp1252 = true;
    }
    return doc;
}

std::string_view Document::lineEnd() const noexcept
{
    const std::size_t at = m_text.find_first_of("\r\n");
    if (at == std::string::npos)
        return "\r\n";
    if (m_text[at] == '\n')
        return "\n";
    // A CR counts as CRLF only when an LF follows directly; a CR that is the last byte of the text
    // is a line end of its own.
    return (at + 1 < m_text.size() && m_text[at + 1] == '\n') ? std::string_view("\r\n")
                                                               : std::string_view("\r");
}

// Scans the text in one pass and keeps the result for later calls. Entries holds section and key
// lines in file order, so the keys of a section are exactly the entries between its header and the
// next one. Positions are offsets, not pointers, so they stay right when the document and its
// string are moved.
const Document::Parsed& Document::parsed() const
{
    if (m_parsed)
        return *m_parsed;
    auto result = std::make_shared<Parsed>();
    const char* const base = m_text.data();
    const std::size_t size = m_text.size();
    // A byte order mark is stepped over, otherwise a '[' right after it would not be seen as the
    // start of the first line.
    std::size_t pos = (std::string_view(m_text).substr(0, 3) == kUtf8Bom) ? 3 : 0;
    // The next CR is found once and reused until passed: CR-only files are rare, and two memchr
    // calls per line keep the scan as fast as the bytes can be read.
    const char* nextCr = nullptr;
    bool inSection = false;
    while (pos < size) {
        const char* lf = static_cast<const char*>(std::memchr(base + pos, '\n', size - pos));
        if (nextCr == nullptr || nextCr < base + pos) {
            nextCr = static_cast<const char*>(std::memchr(base + pos, '\r', size - pos));
            if (nextCr == nullptr)
                nextCr = base + size;
        }
        // The line ends at whichever comes first, LF or CR; without either it runs to the end of
        // the text, and next then lies past the end and stops the loop.
        const char* stop = lf ? lf : base + size;
        if (nextCr < stop)
            stop = nextCr;
        const std::size_t lineEnd = static_cast<std::size_t>(stop - base);
        std::size_t next = lineEnd + 1;
        // CRLF is one terminator, so both bytes are skipped.
        if (lineEnd < size && base[lineEnd] == '\r' && lineEnd + 1 < size && base[lineEnd + 1] == '\n')
            next = lineEnd + 2;

        std::size_t b = pos, e = lineEnd;
        while (b < e && TextRules::IsBlank(base[b]))
            ++b;
        while (e > b && TextRules::IsBlank(base[e - 1]))
            --e;
        if (b < e) {
            if (base[b] == '[') {
                // Searches backwards for the last ']': "[a]b] x" names the section "a]b". Without
                // a ']' the name runs to the end of the trimmed line, so "[abc" names "abc".
                std::size_t close = e;
                while (close > b + 1 && base[close - 1] != ']')
                    --close;
                std::size_t nb = b + 1, ne = (close > b + 1) ? close - 1 : e;
                while (nb < ne && TextRules::IsBlank(base[nb]))
                    ++nb;
                while (ne > nb && TextRules::IsBlank(base[ne - 1]))
                    --ne;
                result->sections.push_back(static_cast<std::uint32_t>(result->entries.size()));
                result->entries.push_back({static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(lineEnd),
                                           static_cast<std::uint32_t>(nb), static_cast<std::uint32_t>(ne), 0, true});
                inSection = true;
            } else if (base[b] != ';' && inSection) {
                // Only the first '=' splits the line, so "a=b=c" has the name "a" and the value
                // "b=c". A line without '=' gets no entry but remains in the text.
                const char* eq = static_cast<const char*>(std::memchr(base + b, '=', e - b));
                if (eq) {
                    std::size_t ne = static_cast<std::size_t>(eq - base);
                    while (ne > b && TextRules::IsBlank(base[ne - 1]))
                        --ne;
                    result->entries.push_back({static_cast<std::uint32_t>(pos), static_cast<std::uint32_t>(lineEnd),
                                               static_cast<std::uint32_t>(b), static_cast<std::uint32_t>(ne),
                                               static_cast<std::uint32_t>(eq - base + 1), false});
                }
            }
        }
        pos = next;
    }
    // One index place per section, so that a section's slot number also selects its key index.
    result->keyIndex.resize(result->sections.size());
    m_parsed = std::move(result);
    return *m_parsed;
}

std::ptrdiff_t Document::findSection(std::string_view folded) const
{
    const Parsed& p = parsed();
    // The first two lookups scan the list, and only from the third on is building the index worth
    // its cost.
    if (p.lookups >= 2 && !p.sectionIndex) {
        auto index = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
        index->reserve(p.sections.size());
        for (std::size_t slot = 0; slot < p.sections.size(); ++slot)
            index->emplace(TextRules::FoldCase(nameOf(p.entries[p.sections[slot]])),
                           static_cast<std::uint32_t>(slot));
        p.sectionIndex = std::move(index);
    }
    if (p.sectionIndex) {
        const auto it = p.sectionIndex->find(std::string(folded));
        return it == p.sectionIndex->end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
    for (std::size_t slot = 0; slot < p.sections.size(); ++slot)
        if (TextRules::EqualsFolded(nameOf(p.entries[p.sections[slot]]), folded))
            return static_cast<std::ptrdiff_t>(slot);
    return -1;
}

std::ptrdiff_t Document::findKey(std::size_t slot, std::string_view folded) const
{
    const Parsed& p = parsed();
    const std::size_t first = p.sections[slot] + 1;
    // The last section has no header after it and runs to the end of the entries. An empty section
    // gives first == end and finds nothing.
    const std::size_t end = slot + 1 < p.sections.size() ? p.sections[slot + 1] : p.entries.size();
    auto& index = p.keyIndex[slot];
    // With 16 keys or fewer the scan stays in use however often the file is asked.
    if (!index && p.lookups >= 2 && end - first > kIndexedSectionKeys) {
        index = std::make_unique<std::unordered_map<std::string, std::uint32_t>>();
        index->reserve(end - first);
        for (std::size_t i = first; i < end; ++i)
            index->emplace(TextRules::FoldCase(nameOf(p.entries[i])), static_cast<std::uint32_t>(i));
    }
    if (index) {
        const auto it = index->find(std::string(folded));
        return it == index->end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
    }
    for (std::size_t i = first; i < end; ++i)
        if (TextRules::EqualsFolded(nameOf(p.entries[i]), folded))
            return static_cast<std::ptrdiff_t>(i);
    return -1;
}

// The view points into this document's text, so it must not outlive the document. A key line with
// nothing after '=' gives an empty view, not nothing.
std::optional<std::string_view> Document::Find(std::string_view section, std::string_view key) const
{
    const Parsed& p = parsed();
    const std::ptrdiff_t slot = findSection(TextRules::FoldCase(section));
    std::optional<std::string_view> result;
    if (slot >= 0) {
        const std::ptrdiff_t at = findKey(static_cast<std::size_t>(slot), TextRules::FoldCase(key));
        if (at >= 0) {
            const Entry& e = p.entries[static_cast<std::size_t>(at)];
            result = std::string_view(m_text).substr(e.valueBegin, e.lineEnd - e.valueBegin);
        }
    }
    // Counted after the search and on misses too; this count is what switches findSection and
    // findKey over to their indexes.
    ++p.lookups;
    return result;
}

std::string Document::WithValue(std::string_view section, std::string_view key,
                                std::string_view value) const
{
    const Parsed& p = parsed();
    const std::string_view eol = lineEnd();
    std::string out;
    const std::ptrdiff_t slot = findSection(TextRules::FoldCase(section));
    if (slot < 0) {
        out.reserve(m_text.size() + section.size() + key.size() + value.size() + 8);
        out = m_text;
        // An unterminated last line is closed first, or the new header would be glued onto it.
        if (!out.empty() && out.back() != '\n' && out.back() != '\r')
            out += eol;
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
        return out;
    }
    const std::ptrdiff_t at = findKey(static_cast<std::size_t>(slot), TextRules::FoldCase(key));
    const std::string_view text(m_text);
    if (at >= 0) {
        const Entry& e = p.entries[static_cast<std::size_t>(at)];
        out.reserve(m_text.size() + value.size());
        // Replaces only the bytes between '=' and the line end: setting 5 on " Size = 3" gives "
        // Size =5", with the old spelling and indentation of the name kept.
        out.append(text.substr(0, e.valueBegin)).append(value).append(text.substr(e.lineEnd));
        return out;
    }
    // After the last key line of the section (or its header), keeping that line's terminator.
    const std::size_t sectionEnd = static_cast<std::size_t>(slot) + 1 < p.sections.size()
                                       ? p.sections[static_cast<std::size_t>(slot) + 1]
                                       : p.entries.size();
    // When the section has no keys, this entry is the header itself. Inserting before the
    // terminator lets the old one close the new line: "x=1\r\n" plus y=2 becomes "x=1\r\ny=2\r\n".
    // Comments and blank lines after the last key end up below the new line.
    const std::size_t insertAt = p.entries[sectionEnd - 1].lineEnd;
    out.reserve(m_text.size() + key.size() + value.size() + 4);
    out.append(text.substr(0, insertAt)).append(eol).append(key).append("=").append(value);
    out.append(text.substr(insertAt));
    return out;
}

}  // namespace IniFile
