/*
 * Reads INI text held in one string and answers lookups with views into it, while edits return a
 * new text and leave the document's own unchanged. FromBytes settles the encoding first. After
 * that, locate walks the lines with LineCursor to the first section of a name and then to its
 * first matching key, and Find, WithValue and WithoutKey cut the text at the offsets it returns.
 * After repeated lookups Find turns to an index built from Entries, which follows the same
 * first-match rule. Names are matched as they stand in the text, so escaping and unescaping them
 * is a separate step.
 */
#include "IniFile.h"

#include <algorithm>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <cstring>

#include "TextRules.h"

namespace IniFile {

namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
// A file gets an index of its names after this many lookups by scanning.
constexpr unsigned kScansBeforeIndex = 4;
// Larger texts are always scanned. The limit also keeps the index's offsets well within the 32
// bits they are stored in.
constexpr std::size_t kMaxIndexedBytes = 16 * 1024 * 1024;

// Walks the lines of a text. Line breaks are found 64 bytes at a time as a bit mask, so the
// walk costs a few instructions per line, whatever the lines' lengths.
class LineCursor {
public:
    LineCursor(std::string_view text, std::size_t start)
        : m_base(text.data()), m_size(text.size()), m_pos(start), m_block(start & ~std::size_t{63})
    {
        // Clears the bits before start, so that a break ahead of it is not reported: with start 70
        // the block begins at 64 and the low 6 bits are dropped.
        m_mask = maskAt(m_block) & (~std::uint64_t{0} << (start - m_block));
    }

    // The next line: its content [begin, end) and where the one after it starts.
    bool next(std::size_t& begin, std::size_t& end)
    {
        if (m_pos >= m_size)
            return false;
        begin = m_pos;
        end = nextBreak();
        // A last line without a break ends at the text's size, which puts m_pos one past it; the
        // test at the top takes that as the end as well.
        m_pos = end + 1;
        // The LF has its own bit in the mask, possibly in the next block. Unless it is consumed
        // here, the next call would end its line at this LF, before the line's start.
        if (end + 1 < m_size && m_base[end] == '\r' && m_base[end + 1] == '\n') {
            nextBreak();  // the LF of the CRLF
            m_pos = end + 2;
        }
        return true;
    }
    std::size_t position() const noexcept { return m_pos; }

private:
    std::size_t nextBreak() noexcept
    {
        while (m_mask == 0) {
            m_block += 64;
            if (m_block >= m_size)
                return m_size;
            m_mask = maskAt(m_block);
        }
        const std::size_t at = m_block + static_cast<std::size_t>(std::countr_zero(m_mask));
        // Drops the lowest set bit, which is the break being returned: a mask of 10100 in binary
        // gives offset 2 and leaves 10000 for the next call.
        m_mask &= m_mask - 1;
        return at;
    }

    // Bit i set when byte block + i is a CR or an LF.
    std::uint64_t maskAt(std::size_t block) const noexcept
    {
        std::uint64_t mask = 0;
#if defined(__SSE2__)
        // The four 16-byte loads need a whole block inside the text. A shorter last block goes to
        // the byte loop below, which stops at the text's end.
        if (block + 64 <= m_size) {
            const __m128i lf = _mm_set1_epi8('\n');
            const __m128i cr = _mm_set1_epi8('\r');
            for (int part = 0; part < 4; ++part) {
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(m_base + block + 16 * part));
                const auto bits = static_cast<unsigned>(
                    _mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(bytes, lf), _mm_cmpeq_epi8(bytes, cr))));
                mask |= std::uint64_t{bits} << (16 * part);
            }
            return mask;
        }
#endif
        const std::size_t stop = std::min(block + 64, m_size);
        for (std::size_t i = block; i < stop; ++i)
            if (m_base[i] == '\n' || m_base[i] == '\r')
                mask |= std::uint64_t{1} << (i - block);
        return mask;
    }

    const char* m_base;
    std::size_t m_size;
    std::size_t m_pos;
    std::size_t m_block;
    std::uint64_t m_mask = 0;
};

// The first eight bytes of a folded name, to rule out most lines with one comparison.
struct Prefix {
    explicit Prefix(std::string_view folded) : length(std::min<std::size_t>(folded.size(), 8))
    {
        std::memcpy(&bytes, folded.data(), length);
        // Shifting a 64-bit value by 64 is undefined, so a full prefix has its own case. A
        // three-byte name gives the mask 0xFFFFFF; an empty one gives 0, which lets every line
        // through.
        mask = length == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * length)) - 1;
        ascii = (bytes & 0x8080808080808080ull) == 0;
    }
    // False only when the text at p (with at least eight bytes) cannot start with the name.
    bool mayMatch(const char* p) const noexcept
    {
        // The arithmetic below changes the case of ASCII letters only, so other names go straight
        // to the full comparison.
        if (!ascii)
            return true;
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        const std::uint64_t highs = 0x8080808080808080ull;
        const std::uint64_t low = word & ~highs;
        // Sets the high bit of each byte that holds a to z; shifted right by 2 it becomes 0x20,
        // the difference between the cases. For 'k' (0x6B), adding 0x1F gives 0x8A with the high
        // bit set and adding 0x05 gives 0x70 without it, so the byte turns into 'K' (0x4B). The
        // folded name must therefore be in upper case. No sum carries into the next byte, because
        // the high bits were removed first.
        const std::uint64_t lower = (low + 0x1F1F1F1F1F1F1F1Full) & ~(low + 0x0505050505050505ull) & highs & ~word;
        return ((word ^ (lower >> 2)) & mask) == bytes;
    }
    std::uint64_t bytes = 0, mask = 0;
    std::size_t length;
    bool ascii;
};

constexpr bool IsControl(unsigned char c) noexcept { return c < 0x20 || c == 0x7F; }

// True when '%' followed by these two characters reads as one of the escapes this file writes
// (in either letter case, since names match without regard to case).
bool ReadsAsEscape(std::string_view name, std::size_t percentAt) noexcept
{
    if (percentAt + 2 >= name.size())
        return false;
    const int hi = TextRules::HexValue(name[percentAt + 1]);
    const int lo = TextRules::HexValue(name[percentAt + 2]);
    if (hi < 0 || lo < 0)
        return false;
    const int code = hi * 16 + lo;
    // One set serves both sections and keys, since UnescapeName is not told which kind of name it
    // reads.
    return IsControl(static_cast<unsigned char>(code)) || code == '=' || code == '[' || code == ';' || code == '%';
}

std::string Escape(std::string_view name, bool isKey)
{
    const auto needsEscape = [&](std::size_t i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (IsControl(c))
            return true;
        // A '%' is escaped only where it would read back as an escape: "100%" stays as it is,
        // while "a%3Db" becomes "a%253Db".
        if (c == '%')
            return ReadsAsEscape(name, i);
        if (!isKey)
            return false;
        // An '=' would end the key early, and a leading '[' or ';' would turn the line into a
        // header or a comment. Further inside a key those two have no special meaning.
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

std::string UnescapeName(std::string_view onDisk)
{
    std::string out;
    out.reserve(onDisk.size());
    for (std::size_t i = 0; i < onDisk.size(); ++i) {
        if (onDisk[i] == '%' && ReadsAsEscape(onDisk, i)) {
            out += static_cast<char>(TextRules::HexValue(onDisk[i + 1]) * 16 + TextRules::HexValue(onDisk[i + 2]));
            // Together with the loop's own step this passes the whole escape, so a decoded '%' is
            // never read again: "a%253Db" gives "a%3Db", not "a=b". Sequences that Escape does not
            // write, such as "%41", stay as they are.
            i += 2;
        } else {
            out += onDisk[i];
        }
    }
    return out;
}

Document Document::FromBytes(std::string bytes)
{
    Document doc;
    // The choice holds for the whole file: a single invalid sequence makes all of it count as
    // Windows-1252. A byte order mark stays in the text, and firstLine steps over it.
    if (TextRules::IsValidUtf8(bytes)) {
        doc.m_text = std::move(bytes);
    } else {
        doc.m_text = TextRules::Cp1252ToUtf8(bytes);
        // Must follow the conversion, because the move gives the bytes away.
        doc.m_original = std::move(bytes);
        doc.m_fromCp1252 = true;
    }
    return doc;
}

std::string_view Document::lineEnd() const noexcept
{
    // The first break decides for the whole text, even when later lines end differently. A text
    // without breaks gets CRLF.
    const std::size_t at = m_text.find_first_of("\r\n");
    if (at == std::string::npos)
        return "\r\n";
    if (m_text[at] == '\n')
        return "\n";
    return (at + 1 < m_text.size() && m_text[at + 1] == '\n') ? std::string_view("\r\n")
                                                              : std::string_view("\r");
}

std::size_t Document::firstLine() const noexcept
{
    return std::string_view(m_text).substr(0, 3) == kUtf8Bom ? 3 : 0;
}

std::optional<std::string_view> Document::sectionName(const Line& line) const noexcept
{
    const std::string_view content = TextRules::TrimBlanks(std::string_view(m_text).substr(line.begin, line.end - line.begin));
    if (content.empty() || content[0] != '[')
        return std::nullopt;
    // The last ']' closes the name, so "[a]b] x" names "a]b" and the text after it is ignored.
    // Without a ']' the rest of the line is the name.
    const std::size_t close = content.rfind(']');
    const std::string_view inner = close == 0 || close == std::string_view::npos ? content.substr(1)
                                                                                 : content.substr(1, close - 1);
    return TextRules::TrimBlanks(inner);
}

// Takes names that are already folded and returns offsets into m_text. The value runs from just
// after the '=' to the line's end, blanks included. insertAt begins at the end of the header line
// and moves on only when wantInsertPoint is set.
Document::Location Document::locate(std::string_view foldedSection, std::string_view foldedKey,
                                    bool wantInsertPoint) const
{
    Location where;
    const char* const base = m_text.data();
    LineCursor lines(m_text, firstLine());
    Line line{};
    // The first section of the name.
    while (lines.next(line.begin, line.end)) {
        if (const auto name = sectionName(line); name && TextRules::EqualsFolded(*name, foldedSection)) {
            where.sectionFound = true;
            where.insertAt = line.end;
            break;
        }
    }
    if (!where.sectionFound)
        return where;
#if defined(__SSE2__)
    // The fast search compares single ASCII bytes at both ends of the key, so it needs a key that
    // has them. It also skips the lines in between, and so cannot tell where a new key would go.
    if (!wantInsertPoint && !foldedKey.empty() && static_cast<unsigned char>(foldedKey.front()) < 0x80 && static_cast<unsigned char>(foldedKey.back()) < 0x80)
        return locateKeyBySearch(lines.position(), foldedKey, where);
#endif
    // Its first key of the name: the trimmed text before the first '=' on a line.
    const Prefix prefix(foldedKey);
    while (lines.next(line.begin, line.end)) {
        std::size_t b = line.begin;
        while (b < line.end && TextRules::IsBlank(base[b]))
            ++b;
        if (b == line.end || base[b] == ';')
            continue;
        if (base[b] == '[')
            break;  // the next section
        // The line must be longer than the key to leave room for '='. mayMatch reads eight bytes,
        // so shorter lines bypass it and are compared directly.
        if (line.end - b > foldedKey.size() && (line.end - b < 8 || prefix.mayMatch(base + b)) && TextRules::EqualsFolded(std::string_view(base + b, foldedKey.size()), foldedKey)) {
            std::size_t q = b + foldedKey.size();
            while (q < line.end && TextRules::IsBlank(base[q]))
                ++q;
            if (q < line.end && base[q] == '=') {
                where.keyFound = true;
                where.valueBegin = q + 1;
                where.lineEnd = line.end;
                return where;
            }
        }
        // Remembers the last line with an '=', so that a new key lands after the existing ones and
        // ahead of blank lines or comments that close the section.
        if (wantInsertPoint && std::memchr(base + b, '=', line.end - b))
            where.insertAt = line.end;
    }
    return where;
}

bool Document::startsLine(std::size_t at, std::size_t lineStart) const noexcept
{
    // Breaks are tested before blanks, so the walk back cannot cross into the line above, and
    // lineStart keeps it from leaving the section's body.
    while (at > lineStart && m_text[at - 1] != '\r' && m_text[at - 1] != '\n' && TextRules::IsBlank(m_text[at - 1]))
        --at;
    return at == lineStart || m_text[at - 1] == '\r' || m_text[at - 1] == '\n';
}

#if defined(__SSE2__)
// Finds the key without walking every line: sixteen positions at a time are tested for the key's
// first and last bytes (ASCII, compared with bit 5 cleared from both sides, which only lets
// more positions through), and each position that passes is checked in full. The first key that
// checks out counts when no section header comes before it.
Document::Location Document::locateKeyBySearch(std::size_t bodyStart, std::string_view foldedKey,
                                               Location where) const
{
    const char* const base = m_text.data();
    const std::size_t size = m_text.size();
    const std::size_t last = foldedKey.size() - 1;
    // Sets bit 5, so that 'K' (0x4B) and 'k' (0x6B) both become 0x6B. Some unrelated pairs, such
    // as '[' and '{', become equal too; keyAt sorts those out.
    const auto caseless = [](char c) { return static_cast<char>(c | 0x20); };
    const __m128i bit5 = _mm_set1_epi8(0x20);
    const __m128i first16 = _mm_set1_epi8(caseless(foldedKey.front()));
    const __m128i last16 = _mm_set1_epi8(caseless(foldedKey.back()));

    // Checks one candidate in full and fills in where on success. The key must open its line apart
    // from blanks, match when folded, and be followed by optional blanks and an '='.
    const auto keyAt = [&](std::size_t p) -> bool {
        if (!startsLine(p, bodyStart) || !TextRules::EqualsFolded(std::string_view(base + p, foldedKey.size()), foldedKey))
            return false;
        std::size_t q = p + foldedKey.size();
        while (q < size && base[q] != '\r' && base[q] != '\n' && TextRules::IsBlank(base[q]))
            ++q;
        if (q >= size || base[q] != '=')
            return false;
        // A header between the section's start and the key ends the section first.
        for (const char* open = static_cast<const char*>(std::memchr(base + bodyStart, '[', p - bodyStart)); open;
             open = static_cast<const char*>(std::memchr(open + 1, '[', static_cast<std::size_t>(base + p - open - 1)))) {
            if (startsLine(static_cast<std::size_t>(open - base), bodyStart))
                return false;
        }
        where.keyFound = true;
        where.valueBegin = q + 1;
        std::size_t end = q + 1;
        while (end < size && base[end] != '\r' && base[end] != '\n')
            ++end;
        where.lineEnd = end;
        return true;
    };

    std::size_t p = bodyStart;
    // The second load starts last bytes further on, so the bound includes last to keep both loads
    // inside the text. Bit i of candidates stands for a key starting at p + i, and taking the
    // lowest bit first keeps the text's order.
    for (; p + last + 16 <= size; p += 16) {
        const __m128i a = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p)), bit5);
        const __m128i b = _mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(base + p + last)), bit5);
        auto candidates = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first16), _mm_cmpeq_epi8(b, last16))));
        while (candidates) {
            const std::size_t at = p + static_cast<std::size_t>(std::countr_zero(candidates));
            candidates &= candidates - 1;
            if (keyAt(at))
                return where;
            if (where.keyFound)
                break;
        }
        if (where.keyFound)
            break;
    }
    // Tests the remaining starts one by one. When the header was the text's last line, bodyStart
    // can lie past the end and neither loop runs.
    for (; p + last < size; ++p)
        if (caseless(base[p]) == caseless(foldedKey.front()) && caseless(base[p + last]) == caseless(foldedKey.back()) && keyAt(p))
            return where;
    return where;
}
#endif

void Document::buildIndex() const
{
    auto index = std::make_shared<Index>();
    for (const Entry& entry : Entries()) {
        // The entry's value is a view into m_text, so the pointer difference is its offset.
        // Offsets stay right even if the string's buffer moves, which views would not.
        const std::size_t valueBegin = static_cast<std::size_t>(entry.value.data() - m_text.data());
        // A section without keys gets no place in the index; Find then returns nothing, just as it
        // does for a missing section.
        index->sections[TextRules::FoldCase(entry.section)].values.try_emplace(
            TextRules::FoldCase(entry.key), static_cast<std::uint32_t>(valueBegin),
            static_cast<std::uint32_t>(valueBegin + entry.value.size()));
    }
    m_index = std::move(index);
}

void Document::PrepareIndex() const
{
    // Builds the index ahead of the lookups that would otherwise trigger it. An existing index is
    // kept.
    if (!m_index && m_text.size() <= kMaxIndexedBytes)
        buildIndex();
}

// Gives one name for each header in text order, so a repeated section appears repeatedly, though
// Entries takes keys from its first occurrence only.
std::vector<std::string_view> Document::SectionNames() const
{
    std::vector<std::string_view> names;
    LineCursor lines(m_text, firstLine());
    Line line{};
    while (lines.next(line.begin, line.end))
        if (const auto name = sectionName(line))
            names.push_back(*name);
    return names;
}

std::vector<Document::Entry> Document::Entries() const
{
    std::vector<Entry> entries;
    const std::string_view text(m_text);
    std::unordered_map<std::string, std::unordered_map<std::string, bool>> seen;
    std::unordered_map<std::string, bool>* current = nullptr;  // null in repeats of a section
    std::string_view section;
    LineCursor lines(m_text, firstLine());
    Line line{};
    while (lines.next(line.begin, line.end)) {
        if (const auto name = sectionName(line)) {
            const auto [it, added] = seen.try_emplace(TextRules::FoldCase(*name));
            // The pointer stays valid while seen grows, because an unordered_map does not move its
            // elements when it rehashes.
            current = added ? &it->second : nullptr;
            section = *name;
            continue;
        }
        // Skips keys before the first header as well as those in a repeated section.
        if (!current)
            continue;
        const std::string_view content = TextRules::TrimLeadingBlanks(text.substr(line.begin, line.end - line.begin));
        if (content.empty() || content[0] == ';')
            continue;
        const std::size_t eq = content.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = TextRules::TrimTrailingBlanks(content.substr(0, eq));
        // Only the first key of a name is kept: with "x=1" and then "X=2" in a section, the entry
        // is x with the value "1".
        if (current->try_emplace(TextRules::FoldCase(key), true).second)
            entries.push_back({section, key, content.substr(eq + 1)});
    }
    return entries;
}

std::string Document::WithoutKey(std::string_view section, std::string_view key) const
{
    const Location where = locate(TextRules::FoldCase(section), TextRules::FoldCase(key), false);
    if (!where.keyFound)
        return m_text;
    // Walks back from the value to the start of the line, so that the key and any blanks before it
    // go too.
    std::size_t begin = where.valueBegin;
    while (begin > 0 && m_text[begin - 1] != '\n' && m_text[begin - 1] != '\r')
        --begin;
    // Takes the line's own terminator along, be it CR, LF or both, so no empty line is left:
    // removing x from "[A]\r\nx=1\r\ny=2" gives "[A]\r\ny=2".
    std::size_t end = where.lineEnd;
    if (end < m_text.size() && m_text[end] == '\r')
        ++end;
    if (end < m_text.size() && m_text[end] == '\n')
        ++end;
    return m_text.substr(0, begin) + m_text.substr(end);
}

// An empty value comes back as an empty view, which differs from nothing for a missing key. The
// view points into m_text and is valid only as long as that text is.
std::optional<std::string_view> Document::Find(std::string_view section, std::string_view key) const
{
    const std::string foldedSection = TextRules::FoldCase(section);
    const std::string foldedKey = TextRules::FoldCase(key);
    // A scan costs one pass over the text; a file looked up again and again gets an index.
    if (!m_index && ++m_lookups > kScansBeforeIndex && m_text.size() <= kMaxIndexedBytes)
        buildIndex();
    // With an index the text is not scanned again; a miss here is final.
    if (m_index) {
        const auto s = m_index->sections.find(foldedSection);
        if (s == m_index->sections.end())
            return std::nullopt;
        const auto k = s->second.values.find(foldedKey);
        if (k == s->second.values.end())
            return std::nullopt;
        return std::string_view(m_text).substr(k->second.first, k->second.second - k->second.first);
    }
    const Location where = locate(foldedSection, foldedKey, false);
    if (!where.keyFound)
        return std::nullopt;
    return std::string_view(m_text).substr(where.valueBegin, where.lineEnd - where.valueBegin);
}

// Section, key and value go in exactly as given, so names that need escaping must be escaped
// beforehand.
std::string Document::WithValue(std::string_view section, std::string_view key,
                                std::string_view value) const
{
    const std::string_view eol = lineEnd();
    const std::string_view text(m_text);
    const Location where = locate(TextRules::FoldCase(section), TextRules::FoldCase(key), true);
    std::string out;
    out.reserve(m_text.size() + section.size() + key.size() + value.size() + 8);
    if (!where.sectionFound) {
        out = m_text;
        // Ends an unfinished last line first, or the new header would be joined to it.
        if (!out.empty() && out.back() != '\n' && out.back() != '\r')
            out += eol;
        out.append("[").append(section).append("]").append(eol);
        out.append(key).append("=").append(value).append(eol);
    } else if (where.keyFound) {
        // Replaces only the value, so the key's spelling, the blanks before '=' and the line's
        // terminator stay as they were.
        out.append(text.substr(0, where.valueBegin)).append(value).append(text.substr(where.lineEnd));
    } else {
        // After the last key line of the section (or its header), keeping that line's terminator.
        out.append(text.substr(0, where.insertAt)).append(eol).append(key).append("=").append(value);
        // The rest begins with the terminator of the line before the insertion, which now ends the
        // new line: adding y=2 to "[A]\nx=1\n\n[B]" gives "[A]\nx=1\ny=2\n\n[B]".
        out.append(text.substr(where.insertAt));
    }
    return out;
}

}  // namespace IniFile
