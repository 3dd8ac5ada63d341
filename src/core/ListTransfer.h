#pragma once
// A profile's list and entry log as comma-separated values (Csv.h), for spreadsheets and for
// moving a list between machines: the export of both, and the import of a list, planned first
// (what will be added, what is left out and why) and carried out once the user agrees.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ListTransfer {

// The header row of an exported list; an imported table names its columns so (any order, any
// letter case; "URL" for "Address" too).
inline constexpr const char* kListColumns[] = {"Title", "Address", "Start", "End", "Reminder"};

// The list of the shortcuts file: a header row, then one row per shortcut in number order; the
// reminder as "never", "daily", "weekly" or "monthly", the dates as stored.
std::string ExportList(const std::string& shortcutsFile);
// The entry log beside it (Entries::FileFor): "Date,Time,Title,Address", newest first; an entry
// of a shortcut removed since has empty title and address.
std::string ExportEntries(const std::string& shortcutsFile);

// A shortcut to be added, its fields as they will be stored.
struct Item {
    std::size_t line = 0;
    std::string title, url, start, end, remind;
    bool operator==(const Item& other) const
    {
        return title == other.title && url == other.url && start == other.start && end == other.end &&
               remind == other.remind;
    }
};
struct Skipped {
    std::size_t line = 0;
    std::string why;
};
struct Plan {
    std::vector<Item> add;
    std::vector<Skipped> already;  // addresses in the list already (or twice in the file)
    std::vector<Skipped> bad;      // rows that do not read, named by their line
};

// What importing the text into the shortcuts file would do. The text is a table with a header
// row as ExportList writes it, or a plain list of addresses, one a line (each its own title).
Plan PlanImport(const std::string& shortcutsFile, std::string_view text);
// Adds the plan's shortcuts, each in the first free slot. Answers how many were added.
std::size_t Apply(const std::string& shortcutsFile, const Plan& plan);

}  // namespace ListTransfer
