#pragma once
// General helpers: INI access and text comparison, plus number reading.
//
// Every read and write of a data file goes through ReadINI and WriteINI. Names (sections and
// keys) match without regard to case; a read returns at most 255 characters, trimmed; the
// default comes back only for a missing key. Writes are atomic (temporary file + rename).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace IniFile {
class Document;
}

namespace MGeneric {

// The value of key in section of file, at most 255 characters, trimmed; a_sDefault (trimmed)
// when the file, the section or the key is missing. `file` is a full path.
std::string ReadINI(std::string_view section, std::string_view key, std::string_view a_sDefault,
                    const std::string& file);

// Several reads of one file as it stands when the snapshot is taken: the file is checked and
// parsed once. Read gives what ReadINI would give for the same file at that moment.
class IniSnapshot {
public:
    explicit IniSnapshot(const std::string& file);
    std::string Read(std::string_view section, std::string_view key, std::string_view a_sDefault) const;

private:
    std::string m_file;  // values held on their way to it come first
    std::shared_ptr<const IniFile::Document> m_doc;
};

// Writes value under key in section of file, creating file and section when missing.
// Returns non-zero when the value was written; a failed write is silent and leaves the file
// as it was.
std::int32_t WriteINI(std::string_view section, std::string_view key, std::string_view value,
                      const std::string& file);

// WriteINI for values that change often (typing): the value is held in memory, seen by
// ReadINI at once, and reaches the file within two seconds (or at WriteBehind::Flush); see
// WriteBehind.h. False when the value is not stored because the file or the journal failed.
bool WriteINILater(std::string_view section, std::string_view key, std::string_view value,
                   const std::string& file);

// A stored value stays on its one line: each carriage return becomes "<VBCR>" and each line
// feed "<VBLF>". Unmarking reads the markers without regard to case; anything else, a cut
// marker included, stays as it is.
std::string MarkLineBreaks(std::string_view value);
std::string UnmarkLineBreaks(std::string_view stored);

// True when both texts are equal after upper-casing and trimming spaces.
bool SameText(std::string_view a, std::string_view b);

// The number at the start of the text, as the classic Val reads it (blanks, tabs and line
// feeds ignored anywhere, optional minus, digits, '.', exponent; 0 when there is none).
double Val(std::string_view text);

// Rounds half to even into a 32-bit integer; outside 32 bits: Failure 6 (Overflow).
std::int32_t CLng(double value);

// CLng(Val(text)): how stored numbers (Max, Remind, Visits, settings) are read.
std::int32_t ValLong(std::string_view text);

}  // namespace MGeneric
