#pragma once
// The INI engine behind MGeneric::ReadINI and WriteINI: the text of one file, parsed into its
// section and key lines, and the edit of one key, which keeps every other byte of the file.
//
// Lines end in CRLF, LF or CR; every line, name and value is trimmed of blanks. A section line
// starts with '[' and runs to the last ']' on it; ';' starts a comment; the first '=' splits a
// key line into name and value. Lines before the first section and other lines are kept but
// never match. Only the first matching section, and in it the first matching key, are used.
//
// Section and key names from outside are stored through EscapeSectionName / EscapeKeyName:
// names without special characters stay exactly as given; otherwise only the characters that
// would change the file's structure become %XX (hex of the byte), and a '%' that would read as
// such an escape becomes %25. Lookups compare escaped names, so both sides use the same form.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace IniFile {

// The on-disk forms of names; `name` is valid UTF-8 and already trimmed.
std::string EscapeSectionName(std::string_view name);
std::string EscapeKeyName(std::string_view name);

class Document {
public:
    Document() = default;
    // The file's bytes: UTF-8, or Windows-1252 when they are not valid UTF-8.
    static Document FromBytes(std::string bytes);

    // The raw value of the key (everything after the first '=', untrimmed); nothing when the
    // section or the key is missing. Names are in their escaped on-disk form.
    std::optional<std::string_view> Find(std::string_view section, std::string_view key) const;

    // The whole file with the key set to `value` (one line, already valid UTF-8): an existing key
    // keeps its line with the value replaced, a new key goes after the last key of its section,
    // a new section goes at the end of the file.
    std::string WithValue(std::string_view section, std::string_view key,
                          std::string_view value) const;

    const std::string& text() const noexcept { return m_text; }
    // The bytes the file held when it was read (differs from text() after a conversion).
    std::string_view originalBytes() const noexcept
    {
        return m_fromCp1252 ? std::string_view(m_original) : std::string_view(m_text);
    }
    bool fromCp1252() const noexcept { return m_fromCp1252; }
    // The line end the file uses (its first one), CRLF for a file without any.
    std::string_view lineEnd() const noexcept;

private:
    struct Entry {
        std::uint32_t lineBegin, lineEnd;  // the line without its terminator
        std::uint32_t nameBegin, nameEnd;  // trimmed name
        std::uint32_t valueBegin;          // after '=' (key lines); valueEnd is lineEnd
        bool isSection;
    };
    struct Parsed {
        std::vector<Entry> entries;
        std::vector<std::uint32_t> sections;  // indices of section entries, in file order
        // Built after repeated lookups: folded name -> first matching index.
        mutable std::unique_ptr<std::unordered_map<std::string, std::uint32_t>> sectionIndex;
        mutable std::vector<std::unique_ptr<std::unordered_map<std::string, std::uint32_t>>> keyIndex;
        mutable unsigned lookups = 0;
    };

    const Parsed& parsed() const;
    std::string_view nameOf(const Entry& e) const
    {
        return std::string_view(m_text).substr(e.nameBegin, e.nameEnd - e.nameBegin);
    }
    // Index into sections of the first section called `folded`, or -1.
    std::ptrdiff_t findSection(std::string_view folded) const;
    // Index into entries of the first key called `folded` in that section, or -1.
    std::ptrdiff_t findKey(std::size_t sectionSlot, std::string_view folded) const;
    void buildIndex() const;

    std::string m_text;
    std::string m_original;
    bool m_fromCp1252 = false;
    mutable std::shared_ptr<Parsed> m_parsed;
};

// Reading and writing whole files. Parsed files are kept in memory, and every call first checks
// that the file is unchanged (identity, size, modification time) and rereads it otherwise.
enum class FileState { Missing, Unreadable, Read };
struct LoadResult {
    FileState state = FileState::Missing;
    std::shared_ptr<const Document> doc;  // set when state is Read
};
LoadResult Load(const std::string& path);

// Replaces the file's content atomically: a temporary file in the same folder (mode 0600, or the
// mode of the file it replaces), flushed to disk and renamed over the file. False when anything
// failed; the file is then as it was.
bool Save(const std::string& path, std::string text);

// Forgets every parsed file (tests that change files behind the program's back in ways the
// checks cannot see, such as a rewrite within the same clock tick, call it).
void ClearCache();

}  // namespace IniFile
