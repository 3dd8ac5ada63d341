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
#include <utility>
#include <vector>

namespace IniFile {

// The on-disk forms of names; `name` is valid UTF-8 and already trimmed.
std::string EscapeSectionName(std::string_view name);
std::string EscapeKeyName(std::string_view name);
// A name as it was given, from its on-disk form (the reverse of both escapes).
std::string UnescapeName(std::string_view onDisk);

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

    // Every key that a lookup finds (the first of its name in the first section of its name),
    // in file order: section and key in their on-disk form, and the raw value.
    struct Entry {
        std::string_view section, key, value;
    };
    std::vector<Entry> Entries() const;

    // The whole file without the line of the key (the one Find finds); the text unchanged when
    // there is no such key.
    std::string WithoutKey(std::string_view section, std::string_view key) const;

    // The names of the file's section headers in file order, trimmed as lookups see them and
    // in their escaped on-disk form.
    std::vector<std::string_view> SectionNames() const;

    // Builds the index of names now (a file that was looked up often before it was rewritten
    // keeps answering at once afterwards); true when the document has one.
    void PrepareIndex() const;
    bool indexed() const noexcept { return m_index != nullptr; }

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
    // One line: its content [begin, end) without the terminator.
    struct Line {
        std::size_t begin, end;
    };
    // Where a key lives: its value [valueBegin, lineEnd), or, when it is missing from its
    // section, where a new key line goes (insertAt, after the last key line or the header).
    struct Location {
        bool sectionFound = false;
        bool keyFound = false;
        std::size_t valueBegin = 0, lineEnd = 0, insertAt = 0;
    };
    // The first section and key of each name, built once a file is looked up repeatedly.
    struct Index {
        struct Keys {
            std::unordered_map<std::string, std::pair<std::uint32_t, std::uint32_t>> values;
        };
        std::unordered_map<std::string, Keys> sections;
    };

    std::size_t firstLine() const noexcept;
    // The trimmed name of a section header line, or nothing when the line is no header.
    std::optional<std::string_view> sectionName(const Line& line) const noexcept;
    // Scans the text for the key (names already escaped and folded).
    Location locate(std::string_view foldedSection, std::string_view foldedKey, bool wantInsertPoint) const;
    Location locateKeyBySearch(std::size_t bodyStart, std::string_view foldedKey, Location where) const;
    // True when only blanks stand between the start of at's line (no earlier than lineStart) and at.
    bool startsLine(std::size_t at, std::size_t lineStart) const noexcept;
    void buildIndex() const;

    std::string m_text;
    std::string m_original;
    bool m_fromCp1252 = false;
    mutable unsigned m_lookups = 0;
    mutable std::shared_ptr<const Index> m_index;
};

// Reading and writing whole files. Parsed files are kept in memory, and every call first checks
// that the file is unchanged (identity, size, modification and change times) and rereads it
// otherwise. What the program wrote itself is trusted as it stands; a file another program
// wrote is confirmed against its bytes while its time stamp is younger than the file system's
// time stamp granularity (it could change again without its time changing).
enum class FileState { Missing,
                       Unreadable,
                       Read };
struct LoadResult {
    FileState state = FileState::Missing;
    std::shared_ptr<const Document> doc;  // set when state is Read
};
LoadResult Load(const std::string& path);

// Replaces the file's content atomically: a temporary file in the same folder (mode 0600, or the
// mode of the file it replaces), flushed to disk and renamed over the file. False when anything
// failed; the file is then as it was, and `why` (when given) says what failed.
bool Save(const std::string& path, std::string text, std::string* why = nullptr);

// Forgets every parsed file, so that the next call reads the file again (tests and benchmarks
// that measure or compare a first read).
void ClearCache();

}  // namespace IniFile
