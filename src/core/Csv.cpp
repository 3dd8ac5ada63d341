/*
 * Writes and reads comma-separated text, with a guard against values that a spreadsheet would run
 * as formulas. Line joins values passed through Field, which quotes and guards them. Read splits
 * text into rows and puts rows it cannot accept into a list of problems with their line numbers.
 * It leaves the guard in place, so a caller who wants the original value passes the field through
 * Unguard.
 */
#include "Csv.h"

#include "TextRules.h"

namespace Csv {

namespace {

bool StartsFormula(char c) { return c == '=' || c == '+' || c == '-' || c == '@' || c == '\t' || c == '\r'; }

}  // namespace

std::string Field(std::string_view value)
{
    // A value that already begins with an apostrophe is guarded too, so that Unguard can tell the
    // two apart: "=1" is written as "'=1" and "'x" as "''x", and taking one apostrophe off gives
    // back each original.
    const bool guard = !value.empty() && (StartsFormula(value.front()) || value.front() == '\'');
    const bool quote = guard || value.find_first_of(",\"\r\n") != std::string_view::npos;
    if (!quote)
        return std::string(value);
    std::string out;
    out.reserve(value.size() + 4);
    out += '"';
    if (guard)
        out += '\'';
    for (char c : value) {
        if (c == '"')
            out += '"';
        out += c;
    }
    out += '"';
    return out;
}

std::string Line(const std::vector<std::string>& fields)
{
    std::string out;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            out += ',';
        out += Field(fields[i]);
    }
    out += "\r\n";
    return out;
}

std::string Unguard(std::string_view field)
{
    // Takes off one apostrophe, and only where Field would have put one: "'=1" becomes "=1", while
    // "'abc" and a lone "'" stay as they are.
    if (field.size() > 1 && field.front() == '\'' && (StartsFormula(field[1]) || field[1] == '\''))
        field.remove_prefix(1);
    return std::string(field);
}

// A faulty row does not end the reading, except for a quote that is never closed, since no later
// row start can be told then. Rows read before it are kept.
Table Read(std::string_view text)
{
    Table table;
    std::size_t line = 1;
    std::size_t i = 0;
    const std::size_t n = text.size();
    // A line end at i (CRLF, LF or CR): its length, 0 when there is none.
    const auto lineEnd = [&](std::size_t at) -> std::size_t {
        if (at >= n)
            return 0;
        if (text[at] == '\r')
            return at + 1 < n && text[at + 1] == '\n' ? 2 : 1;
        return text[at] == '\n' ? 1 : 0;
    };
    while (i < n) {
        if (const std::size_t end = lineEnd(i)) {
            i += end;
            ++line;
            continue;  // an empty line
        }
        Row row;
        row.line = line;
        std::string why;
        bool open = false;
        // Fields, up to the row's line end or the end of the text.
        for (;;) {
            std::string field;
            if (i < n && text[i] == '"') {
                ++i;
                bool closed = false;
                while (i < n) {
                    // A run without quotes at once, however long.
                    const std::size_t quote = text.find('"', i);
                    const std::size_t stop = quote == std::string_view::npos ? n : quote;
                    for (std::size_t j = i; j < stop; ++j)
                        if (text[j] == '\n' || (text[j] == '\r' && (j + 1 >= stop || text[j + 1] != '\n')))
                            ++line;
                    field.append(text.substr(i, stop - i));
                    i = stop;
                    if (i >= n)
                        break;
                    // Two quotes stand for one in the value and the field goes on; a single quote
                    // closes it.
                    if (i + 1 < n && text[i + 1] == '"') {
                        field += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                if (!closed) {
                    open = true;
                    break;
                }
                // Only the first reason found in a row is kept, here and below, so a row gives at
                // most one problem.
                if (i < n && text[i] != ',' && !lineEnd(i) && why.empty())
                    why = "text after a closing quote";
            } else {
                const std::size_t stop = text.find_first_of(",\r\n", i);
                const std::string_view plain = text.substr(i, (stop == std::string_view::npos ? n : stop) - i);
                if (plain.find('"') != std::string_view::npos && why.empty())
                    why = "a quote inside a field that does not begin with one";
                field.assign(plain);
                i += plain.size();
            }
            // Text after a closing quote up to the next comma or line end belongs to no field.
            while (i < n && text[i] != ',' && !lineEnd(i))
                ++i;
            row.fields.push_back(std::move(field));
            // After a comma another field is always read, even at the end of the text, so "a,"
            // gives two fields, the second one empty.
            if (i < n && text[i] == ',') {
                ++i;
                continue;
            }
            break;
        }
        if (open) {
            table.problems.push_back({row.line, "a quoted field is never closed"});
            return table;
        }
        // Has to come before the row is judged, so that the next row starts in the right place and
        // with the right number even when this one is refused.
        if (const std::size_t end = lineEnd(i)) {
            i += end;
            ++line;
        }
        if (why.empty())
            for (const std::string& f : row.fields)
                if (!TextRules::IsValidUtf8(f)) {
                    why = "text that is not UTF-8";
                    break;
                }
        if (why.empty())
            table.rows.push_back(std::move(row));
        else
            table.problems.push_back({row.line, why});
    }
    return table;
}

}  // namespace Csv
