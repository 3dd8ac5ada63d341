// The INI reader over any bytes: parsing, section names, lookups by scan and by index, and the
// edit of one key. Beside the sanitizers' findings it stops on a broken promise: the index and
// the scan answer a lookup alike, and a key written is the key read back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "IniFile.h"
#include "TextRules.h"

namespace {

// A name as the callers pass it, in its escaped on-disk form: such a name never starts with '['
// or ';' (a header or a comment) and holds no control characters.
bool IsOnDiskKeyName(std::string_view name)
{
    if (name.empty() || name.front() == '[' || name.front() == ';')
        return false;
    for (char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

// The names of the key lines as a lookup would pass them: before the first '=', trimmed.
std::vector<std::string_view> KeyNames(std::string_view text)
{
    std::vector<std::string_view> names;
    std::size_t start = 0;
    while (start < text.size() && names.size() < 8) {
        std::size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos)
            end = text.size();
        const std::string_view line = text.substr(start, end - start);
        if (const std::size_t eq = line.find('='); eq != std::string_view::npos)
            if (const std::string_view name = TextRules::TrimBlanks(line.substr(0, eq)); IsOnDiskKeyName(name))
                names.push_back(name);
        start = end + 1;
    }
    return names;
}

void Check(bool promise)
{
    if (!promise)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const IniFile::Document doc = IniFile::Document::FromBytes(bytes);
    Check(TextRules::IsValidUtf8(doc.text()));

    std::vector<std::string_view> sections = doc.SectionNames();
    if (sections.size() > 8)
        sections.resize(8);
    sections.push_back("");
    const std::vector<std::string_view> keys = KeyNames(doc.text());

    // The first few lookups scan the text, later ones use the index: a fresh document always
    // scans, so both ways are compared on every query.
    for (std::string_view section : sections) {
        for (std::string_view key : keys) {
            const auto indexed = doc.Find(section, key);
            const IniFile::Document fresh = IniFile::Document::FromBytes(bytes);
            Check(indexed == fresh.Find(section, key));
        }
    }

    // Any name from outside, stored through its escaped form, reads back what was written.
    const std::string_view half(bytes.data(), bytes.size() / 2);
    const std::string section = IniFile::EscapeSectionName(TextRules::TrimBlanks(TextRules::ToValidUtf8(half)));
    const std::string key = IniFile::EscapeKeyName(
        TextRules::TrimBlanks(TextRules::ToValidUtf8(std::string_view(bytes).substr(half.size()))));
    if (section.empty() || key.empty() || section.size() > 64 || key.size() > 64)
        return 0;
    const IniFile::Document written = IniFile::Document::FromBytes(doc.WithValue(section, key, "value"));
    Check(written.Find(section, key) == std::optional<std::string_view>("value"));
    return 0;
}
