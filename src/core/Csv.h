#pragma once
// Comma-separated values as RFC 4180 has them, in UTF-8: fields separated by commas, rows ended
// by CRLF (LF and CR alone read as well), a field holding a comma, a quote or a line break
// enclosed in quotes, a quote inside doubled.
//
// What is written is also safe to open in a spreadsheet: a field beginning with a character a
// spreadsheet takes for the start of a formula (=, +, -, @, a tab or a carriage return) is
// quoted and prefixed with an apostrophe, which spreadsheets hide; so is one beginning with an
// apostrophe. A reader of such a file (Unguard) drops that one apostrophe again.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace Csv {

// One field as written: quoted where needed, guarded against formulas.
std::string Field(std::string_view value);
// A row of fields as written, ended by CRLF.
std::string Line(const std::vector<std::string>& fields);
// A field as read back from what Field wrote: one leading apostrophe dropped.
std::string Unguard(std::string_view field);

struct Row {
    std::size_t line = 0;  // the line the row begins on, from 1
    std::vector<std::string> fields;
};
struct Problem {
    std::size_t line = 0;
    std::string why;
};
struct Table {
    std::vector<Row> rows;
    std::vector<Problem> problems;  // rows left out, in line order
};

// The rows of the text. Empty lines are no rows. A row with a quote out of place or bytes that
// are not UTF-8 is left out and named among the problems; a quoted field left open at the end
// of the text ends the reading there. Time linear in the text's length, however long a line.
Table Read(std::string_view text);

}  // namespace Csv
