/*
 * Turns a profile's shortcuts and entry log into comma-separated text, and turns such text, or a
 * bare list of addresses, back into shortcuts. Import takes two steps: PlanImport sorts the rows
 * into those to add, those already listed and those that cannot be used, and Apply then saves the
 * first group. Both kinds of input become the same Csv::Row values plus a Columns record saying
 * which field holds what, so ItemOf checks them alike. Both exports read the shortcuts file
 * through one snapshot each.
 */
#include "ListTransfer.h"

#include <algorithm>
#include <array>
#include <optional>

#include "Csv.h"
#include "DateTime.h"
#include "Entries.h"
#include "MGeneric.h"
#include "ShortcutsFile.h"
#include "TextRules.h"

namespace ListTransfer {

namespace {

// The position of a word is the number stored for it: "weekly" is stored as "2". ExportList
// indexes by that number and ReminderCell searches for it, so changing the order changes the
// meaning of stored data.
constexpr std::array<const char*, 4> kReminders = {"never", "daily", "weekly", "monthly"};
// What a stored value holds at most (longer ones would be read back cut).
constexpr std::size_t kMostCharacters = 255;

// Counts every byte that does not continue a UTF-8 sequence (10xxxxxx), so "é", two bytes long,
// counts as one character.
std::size_t Characters(std::string_view text)
{
    return static_cast<std::size_t>(
        std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Line breaks and tabs become spaces (a stored value is one line); blanks around are dropped.
std::string OneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Each character is replaced by itself, so a CRLF inside the text leaves two spaces.
    for (char c : text)
        out += c == '\r' || c == '\n' || c == '\t' ? ' ' : c;
    return std::string(TextRules::TrimBlanks(out));
}

// The stored form of a date cell: "" for none; nothing when it does not read as a date.
std::optional<std::string> DateCell(const std::string& cell)
{
    // An empty text and nullopt are different answers: ItemOf accepts the first as "no date" and
    // refuses the row for the second.
    if (cell.empty())
        return std::string();
    const auto date = DateTime::Parse(cell);
    if (!date)
        return std::nullopt;
    return DateTime::ToStorageText(*date);
}

// Accepts the word or its number and gives the number as text: "Weekly" and "2" both give "2", and
// an empty cell gives "0". "02" matches neither form and gives nothing.
std::optional<std::string> ReminderCell(const std::string& cell)
{
    if (cell.empty())
        return std::string("0");
    for (std::size_t i = 0; i < kReminders.size(); ++i)
        if (TextRules::EqualsNoCase(cell, kReminders[i]) || cell == std::to_string(i))
            return std::to_string(i);
    return std::nullopt;
}

// Field positions counted from 0; -1 marks a column the table does not have, which Cell reads as
// empty.
struct Columns {
    int title = -1, url = -1, start = -1, end = -1, remind = -1;
};

// The columns a header row names; nothing when it names no title or no address.
std::optional<Columns> HeaderOf(const std::vector<std::string>& fields)
{
    Columns columns;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::string name = OneLine(fields[i]);
        int* column = TextRules::EqualsNoCase(name, "Title")                                             ? &columns.title
                      : TextRules::EqualsNoCase(name, "Address") || TextRules::EqualsNoCase(name, "URL") ? &columns.url
                      : TextRules::EqualsNoCase(name, "Start")                                           ? &columns.start
                      : TextRules::EqualsNoCase(name, "End")                                             ? &columns.end
                      : TextRules::EqualsNoCase(name, "Reminder")                                        ? &columns.remind
                                                                                                         : nullptr;
        // The first column of a name wins: in "Title,URL,Address" the address comes from field 1
        // and field 2 is ignored.
        if (column && *column < 0)
            *column = static_cast<int>(i);
    }
    // This test also tells a table from a plain list: without both columns PlanImport takes every
    // line, the first included, as an address.
    if (columns.title < 0 || columns.url < 0)
        return std::nullopt;
    return columns;
}

// A row shorter than the header is no error here: its absent fields read as empty, so a missing
// end becomes no date and a missing reminder "never".
std::string Cell(const std::vector<std::string>& fields, int column)
{
    return column >= 0 && static_cast<std::size_t>(column) < fields.size() ? OneLine(Csv::Unguard(fields[column])) : "";
}

// The row as a shortcut, or why it cannot be one.
std::optional<Item> ItemOf(const Csv::Row& row, const Columns& columns, std::string& why)
{
    Item item;
    item.line = row.line;
    const Shortcuts::CheckedAddress address = Shortcuts::CheckAddress(Cell(row.fields, columns.url));
    item.url = address.url;
    // In a plain list both columns are field 0. The title is then the address as CheckAddress
    // returned it, not the raw cell.
    item.title = columns.title == columns.url ? item.url : Cell(row.fields, columns.title);
    const auto start = DateCell(Cell(row.fields, columns.start));
    const auto end = DateCell(Cell(row.fields, columns.end));
    const auto remind = ReminderCell(Cell(row.fields, columns.remind));
    // The first test that fits gives the reason, so a row with neither address nor title is
    // reported as "no address".
    if (item.url.empty())
        why = "no address";
    else if (!address.refusal.empty())
        why = address.refusal;
    else if (item.title.empty())
        why = "no title";
    else if (Characters(item.title) > kMostCharacters || Characters(item.url) > kMostCharacters)
        why = "a title or address longer than 255 characters";
    else if (!start || !end)
        why = "a start or end that is not a date";
    else if (!remind)
        why = "a reminder other than never, daily, weekly or monthly";
    // The caller must pass why empty, since any text in it counts as a refusal. Past this point
    // start, end and remind surely hold values, which the dereferences below rely on.
    if (!why.empty())
        return std::nullopt;
    item.start = *start;
    item.end = *end;
    item.remind = *remind;
    return item;
}

}  // namespace

std::string ExportList(const std::string& shortcutsFile)
{
    std::string out = Csv::Line({std::begin(kListColumns), std::end(kListColumns)});
    const MGeneric::IniSnapshot snapshot(shortcutsFile);
    for (const Shortcuts::Listed& shortcut : Shortcuts::ListShortcuts(shortcutsFile)) {
        const std::string section = Shortcuts::SectionName(shortcut.number);
        // A negative number would wrap to a huge index in the cast below, so it is exported as
        // "never".
        const std::int32_t remind = std::max(0, Shortcuts::ReadRemind(snapshot.Read(section, "Remind", "")));
        out += Csv::Line({shortcut.title, snapshot.Read(section, "URL", ""), snapshot.Read(section, "StartDate", ""),
                          snapshot.Read(section, "Expires", ""), kReminders[static_cast<std::size_t>(remind)]});
    }
    return out;
}

std::string ExportEntries(const std::string& shortcutsFile)
{
    std::string out = Csv::Line({"Date", "Time", "Title", "Address"});
    const MGeneric::IniSnapshot snapshot(shortcutsFile);
    const Entries::Log log = Entries::Log::Read(Entries::FileFor(shortcutsFile));
    for (const Entries::Entry& entry : log.entries()) {
        // Title and address are looked up by the entry's number in the shortcuts file as it is
        // now, so older entries show the present title.
        const std::string section = Shortcuts::SectionName(entry.number);
        out += Csv::Line({Entries::DayText(entry.day), Entries::TimeText(entry.second), snapshot.Read(section, "Title", ""),
                          snapshot.Read(section, "URL", "")});
    }
    return out;
}

namespace {

// A plain list: each line that is not empty is an address as it stands, commas and quotes and
// all (CRLF, LF and CR end lines).
std::vector<Csv::Row> PlainLines(std::string_view text, std::vector<Skipped>& bad)
{
    std::vector<Csv::Row> rows;
    std::size_t line = 1;
    for (std::size_t at = 0; at < text.size();) {
        // Without a further line break find_first_of gives npos, which the minimum turns into the
        // end of the text.
        const std::size_t end = std::min(text.find_first_of("\r\n", at), text.size());
        const std::string_view content = text.substr(at, end - at);
        if (!TextRules::TrimBlanks(content).empty()) {
            if (TextRules::IsValidUtf8(content))
                rows.push_back({line, {std::string(content)}});
            else
                bad.push_back({line, "text that is not UTF-8"});
        }
        // CRLF is stepped over as one break: in "a\r\nb" end is 1 and the next line starts at 3.
        // After a last line without a break this passes the end of the text, which ends the loop.
        at = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
        // Blank lines are counted though they give no row, so reported numbers match the lines of
        // the text.
        ++line;
    }
    return rows;
}

}  // namespace

Plan PlanImport(const std::string& shortcutsFile, std::string_view text)
{
    Plan plan;
    // A UTF-8 byte order mark, as spreadsheets write one.
    if (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    // The text is parsed as a table before its kind is known. If no header turns up, these rows
    // and problems are dropped and PlainLines reads the raw text again, keeping commas and quotes.
    Csv::Table table = Csv::Read(text);
    std::optional<Columns> header;
    if (!table.rows.empty())
        header = HeaderOf(table.rows.front().fields);
    std::vector<Csv::Row> rows;
    Columns columns{0, 0, -1, -1, -1};  // a plain list: the whole line is the address
    if (header) {
        columns = *header;
        // Skips the header row; a header is found only when there is a first row, so begin() + 1
        // is within range.
        rows.assign(std::make_move_iterator(table.rows.begin() + 1), std::make_move_iterator(table.rows.end()));
        for (const Csv::Problem& problem : table.problems)
            plan.bad.push_back({problem.line, problem.why});
    } else {
        rows = PlainLines(text, plan.bad);
    }
    // Starts with the addresses already stored and grows with each accepted row, so a repeat
    // within the text is caught as well.
    std::vector<std::string> known;
    {
        const MGeneric::IniSnapshot snapshot(shortcutsFile);
        for (const Shortcuts::Listed& shortcut : Shortcuts::ListShortcuts(shortcutsFile))
            known.push_back(snapshot.Read(Shortcuts::SectionName(shortcut.number), "URL", ""));
    }
    for (const Csv::Row& row : rows) {
        std::string why;
        const auto item = ItemOf(row, columns, why);
        if (!item) {
            plan.bad.push_back({row.line, why});
            continue;
        }
        // SameText ignores letter case and surrounding spaces, so addresses differing only in
        // these count as one.
        const auto same = [&](const std::string& url) { return MGeneric::SameText(url, item->url); };
        if (std::any_of(known.begin(), known.end(), same)) {
            plan.already.push_back({row.line, item->url});
            continue;
        }
        known.push_back(item->url);
        plan.add.push_back(*item);
    }
    const auto byLine = [](const Skipped& a, const Skipped& b) { return a.line < b.line; };
    std::stable_sort(plan.bad.begin(), plan.bad.end(), byLine);
    return plan;
}

std::size_t Apply(const std::string& shortcutsFile, const Plan& plan)
{
    // All numbers are fetched before the first save, and item i takes numbers[i], so there must be
    // one for each item. Duplicates were settled in PlanImport and are not looked for again.
    const std::vector<std::int32_t> numbers = Shortcuts::FreeNumbers(shortcutsFile, plan.add.size());
    for (std::size_t i = 0; i < plan.add.size(); ++i) {
        const Item& item = plan.add[i];
        Shortcuts::SaveShortcut(shortcutsFile, numbers[i], {item.title, item.url, item.remind, item.start, item.end, "", "", ""});
    }
    return plan.add.size();
}

}  // namespace ListTransfer
