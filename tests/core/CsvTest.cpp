// Comma-separated values: the reader and writer on hostile text, and a profile's list out to a
// spreadsheet and back.
#include <gtest/gtest.h>

#include <random>

#include "Csv.h"
#include "Entries.h"
#include "ListTransfer.h"
#include "MGeneric.h"
#include "ShortcutsFile.h"
#include "support/TestSupport.h"

namespace {

// Keeps the fields and drops the line numbers, so that a whole table compares with a plain nested
// list.
std::vector<std::vector<std::string>> Fields(const Csv::Table& table)
{
    std::vector<std::vector<std::string>> out;
    for (const Csv::Row& row : table.rows)
        out.push_back(row.fields);
    return out;
}

}  // namespace

TEST(Csv, WrittenFieldsReadBackAsTheyWere)
{
    // The values mix separators, quotes, all three kinds of line break, outer blanks, formula
    // starts and values that begin with an apostrophe of their own.
    const std::vector<std::string> values = {
        "plain", "", "a,b", "say \"hi\"", "\"", "two\r\nlines", "one\nline\rmore", " blanks ", "Ünïcode ✓",
        "=HYPERLINK(\"http://evil.example\",\"x\")", "+1", "-2", "@SUM(A1)", "\tTab", "'quoted'", "'", "a=b"};
    const std::string text = Csv::Line(values) + Csv::Line({"second"});
    const Csv::Table table = Csv::Read(text);
    // The text after << is built only when the check fails, so front() is not called on an empty
    // list.
    ASSERT_TRUE(table.problems.empty()) << table.problems.front().why;
    ASSERT_EQ(table.rows.size(), 2u);
    std::vector<std::string> back;
    // Unguard takes off the apostrophe the writer puts before a formula start. It must leave a
    // value's own apostrophe alone, which "'quoted'" and "'" in the list check.
    for (const std::string& f : table.rows[0].fields)
        back.push_back(Csv::Unguard(f));
    EXPECT_EQ(back, values);
    EXPECT_EQ(table.rows[1].line, 5u) << "the first row's fields hold three line breaks: CRLF, LF and CR";
}

TEST(Csv, RowsOfAwkwardFieldsReadBackWhole)
{
    // Fields made of the characters that matter to the format, each row written and read back.
    const std::vector<std::string> pieces = {",", "\"", "\r", "\n", "\r\n", "=", "+", "-", "@", "'", "\t", " ", "a", "ü", ""};
    // The seed is fixed and the standard defines what mt19937 yields, so a round that fails fails
    // again on the next run.
    std::mt19937 random(2027);
    for (int round = 0; round < 2000; ++round) {
        // One to five fields of none to five pieces each. Pieces can join into something new: "\r"
        // followed by "\n" becomes one CRLF, and two quotes in a row look like an escaped one.
        std::vector<std::string> fields(1 + random() % 5);
        for (std::string& field : fields)
            for (int n = static_cast<int>(random() % 6); n > 0; --n)
                field += pieces[random() % pieces.size()];
        // The second row shows that the first one ended where it should. A quote left open would
        // swallow it, and the count of rows would be wrong.
        const Csv::Table table = Csv::Read(Csv::Line(fields) + Csv::Line({"next"}));
        ASSERT_TRUE(table.problems.empty()) << Csv::Line(fields);
        // A row of one empty field is an empty line, which is no row.
        const bool empty = fields.size() == 1 && fields[0].empty();
        // A single empty field leaves only "next", thus one row; two empty fields are written with
        // a comma between them and count as a row.
        ASSERT_EQ(table.rows.size(), empty ? 1u : 2u) << Csv::Line(fields);
        if (empty)
            continue;
        std::vector<std::string> back;
        for (const std::string& f : table.rows[0].fields)
            back.push_back(Csv::Unguard(f));
        ASSERT_EQ(back, fields) << Csv::Line(fields);
    }
}

TEST(Csv, FormulasAreQuotedAndPrefixedForSpreadsheets)
{
    // Three things happen to one field: the apostrophe goes in front of the equals sign, each
    // inner quote is doubled, and the whole is put in quotes.
    EXPECT_EQ(Csv::Field("=HYPERLINK(\"http://x\")"), "\"'=HYPERLINK(\"\"http://x\"\")\"");
    EXPECT_EQ(Csv::Field("+1"), "\"'+1\"");
    EXPECT_EQ(Csv::Field("-1"), "\"'-1\"");
    EXPECT_EQ(Csv::Field("@A1"), "\"'@A1\"");
    // A minus inside the text starts no formula, so this field is written bare. The comma in the
    // next one calls for quotes but for no apostrophe.
    EXPECT_EQ(Csv::Field("a-1"), "a-1");
    EXPECT_EQ(Csv::Field("x,y"), "\"x,y\"");
}

TEST(Csv, HostileRowsAreNamedByTheirLine)
{
    const std::string text = "a,b\r\n"
                             "\r\n"                   // line 2: empty, no row
                             "\"open,\"x\"\r\n"       // line 3: text after a closing quote
                             "c,d\"e\r\n"             // line 4: a quote inside a plain field
                             "\"multi\nline\",f\r\n"  // lines 5 and 6
                             "bad\xff\xfe utf8,g\n"   // line 7
                             "\"\"\"\",h\r"           // line 8: a field of one quote, CR ending
                             "last";                  // line 9, no line end
    const Csv::Table table = Csv::Read(text);
    const std::vector<std::vector<std::string>> expected = {{"a", "b"}, {"multi\nline", "f"}, {"\"", "h"}, {"last"}};
    EXPECT_EQ(Fields(table), expected);
    ASSERT_EQ(table.problems.size(), 3u);
    EXPECT_EQ(table.problems[0].line, 3u);
    EXPECT_EQ(table.problems[1].line, 4u);
    EXPECT_EQ(table.problems[2].line, 7u);
    EXPECT_EQ(table.problems[2].why, "text that is not UTF-8");
    EXPECT_EQ(table.rows[1].line, 5u);
    EXPECT_EQ(table.rows[3].line, 9u);

    const Csv::Table open = Csv::Read("a\n\"never closed,\nb\nc\n");
    EXPECT_EQ(Fields(open), (std::vector<std::vector<std::string>>{{"a"}}));
    ASSERT_EQ(open.problems.size(), 1u);
    EXPECT_EQ(open.problems[0].line, 2u);
}

TEST(Csv, TenMegabyteLinesReadWhole)
{
    const std::string big(10 * 1024 * 1024, 'x');
    // Between the outer quotes stand 10,485,758 more. That number is even, so they pair up and
    // read back as 5,242,879 quotes.
    const std::string quoted = "\"" + std::string(10 * 1024 * 1024 - 2, '"') + "\"";  // doubled quotes throughout
    const Csv::Table table = Csv::Read(big + "," + quoted + "\r\nnext\r\n");
    ASSERT_TRUE(table.problems.empty());
    ASSERT_EQ(table.rows.size(), 2u);
    EXPECT_EQ(table.rows[0].fields[0].size(), big.size());
    EXPECT_EQ(table.rows[0].fields[1], std::string((10 * 1024 * 1024 - 2) / 2, '"'));
    EXPECT_EQ(table.rows[1].line, 2u);
}

namespace {

// Gives each test an empty folder and the path of a list in it. The folder has to be declared
// before the path that is built from it.
class TransferTest : public ::testing::Test {
protected:
    testsupport::TempDir dir;
    const std::string list = dir / "zShortcuts.ini";

    // Reads the list straight from its INI sections, not through the export, so a mistake in the
    // CSV code cannot hide itself in the comparison.
    std::vector<ListTransfer::Item> Stored() const
    {
        std::vector<ListTransfer::Item> items;
        for (const Shortcuts::Listed& s : Shortcuts::ListShortcuts(list)) {
            const std::string section = Shortcuts::SectionName(s.number);
            // The first value is 0 for every item and the section number is left out, so two lists
            // are equal when their contents and order are, whatever slots they use.
            items.push_back({0, s.title, MGeneric::ReadINI(section, "URL", "", list), MGeneric::ReadINI(section, "StartDate", "", list),
                             MGeneric::ReadINI(section, "Expires", "", list), MGeneric::ReadINI(section, "Remind", "", list)});
        }
        return items;
    }
};

}  // namespace

TEST_F(TransferTest, ExportWipeImportGivesTheSameList)
{
    // The titles and addresses hold commas, quotes and formula starts, and slot 3 is left free.
    Shortcuts::SaveShortcut(list, 1, {"Win a Mixer, \"Deluxe\"", "http://a.example/mixer", "1", "2027-01-01", "2027-03-31", "", "", ""});
    Shortcuts::SaveShortcut(list, 2, {"=HYPERLINK(\"http://evil.example\")", "https://b.example/c?x=1,2", "2", "2027-01-02 08:30:00", "", "", "", ""});
    Shortcuts::SaveShortcut(list, 4, {"-Minus & @at", "http://c.example/", "3", "", "", "", "", ""});
    Shortcuts::SaveShortcut(list, 5, {"Never", "http://d.example/", "0", "", "", "", "", ""});
    const std::vector<ListTransfer::Item> before = Stored();
    const std::string csv = ListTransfer::ExportList(list);
    EXPECT_NE(csv.find("\"'=HYPERLINK("), std::string::npos) << csv;
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "Title,Address,Start,End,Reminder");

    // Without the list no address is known, so the plan has to add all four rows.
    std::filesystem::remove(list);
    // PlanImport only sorts the rows into add, already and bad; Apply is what writes to the list.
    const ListTransfer::Plan plan = ListTransfer::PlanImport(list, csv);
    EXPECT_TRUE(plan.bad.empty()) << plan.bad.front().line << " " << plan.bad.front().why;
    EXPECT_TRUE(Shortcuts::ListShortcuts(list).empty()) << "nothing is added before the user agrees";
    EXPECT_EQ(ListTransfer::Apply(list, plan), 4u);
    EXPECT_EQ(Stored(), before);

    const ListTransfer::Plan again = ListTransfer::PlanImport(list, csv);
    EXPECT_TRUE(again.add.empty());
    EXPECT_EQ(again.already.size(), 4u) << "every address is in the list already";
}

TEST_F(TransferTest, ImportNamesBadRowsAndSkipsKnownAddresses)
{
    Shortcuts::SaveShortcut(list, 1, {"Known", "http://known.example/", "1", "", "", "", "", ""});
    // Columns are found by the names in the header, here in another order than the export's. The
    // notes column has no use in a list and does no harm.
    const std::string csv = "reminder,URL,title,notes\r\n"
                            "weekly,http://new.example/a,New A,x\r\n"        // 2
                            "daily,HTTP://KNOWN.EXAMPLE/,Known again,\r\n"   // 3: known
                            "daily,javascript:alert(1),Script,\r\n"          // 4: refused
                            "often,http://new.example/b,Bad reminder,\r\n"   // 5
                            "daily,,No address,\r\n"                         // 6
                            "daily,http://new.example/a,Twice,\r\n"          // 7: already in the file
                            "daily,new.example/c,\"Two\nlines\",\r\n"        // 8 and 9
                            "daily,http://new.example/d,\"bad\"quote,\r\n";  // 10
    const ListTransfer::Plan plan = ListTransfer::PlanImport(list, csv);
    ASSERT_EQ(plan.add.size(), 2u);
    EXPECT_EQ(plan.add[0].title, "New A");
    EXPECT_EQ(plan.add[0].remind, "2");
    EXPECT_EQ(plan.add[1].title, "Two lines");
    EXPECT_EQ(plan.add[1].url, "http://new.example/c");
    std::vector<std::size_t> bad, already;
    for (const auto& b : plan.bad)
        bad.push_back(b.line);
    for (const auto& a : plan.already)
        already.push_back(a.line);
    EXPECT_EQ(bad, (std::vector<std::size_t>{4, 5, 6, 10}));
    EXPECT_EQ(already, (std::vector<std::size_t>{3, 7}));
}

TEST_F(TransferTest, APlainListOfAddressesImportsOneALine)
{
    const ListTransfer::Plan plan = ListTransfer::PlanImport(
        list, "\xEF\xBB\xBFhttp://a.example/x\r\n\nb.example/y?a=1,2&q=\"x\"\rftp://c.example/\n\xff\n  \nhttp://d.example/");
    ASSERT_EQ(plan.add.size(), 3u);
    EXPECT_EQ(plan.add[0].title, "http://a.example/x");
    EXPECT_EQ(plan.add[1].url, "http://b.example/y?a=1,2&q=\"x\"") << "commas and quotes of a plain line are its own";
    EXPECT_EQ(plan.add[2].line, 7u);
    ASSERT_EQ(plan.bad.size(), 2u);
    EXPECT_EQ(plan.bad[0].line, 4u);
    EXPECT_EQ(plan.bad[1].line, 5u);
}

TEST_F(TransferTest, TheEntryLogExportsNewestFirst)
{
    Shortcuts::SaveShortcut(list, 1, {"=Contest", "http://a.example/", "1", "", "", "", "", ""});
    Entries::Record(Entries::FileFor(list), 1, DateTime::FromParts(2027, 1, 2, 9, 0, 0));
    Entries::Record(Entries::FileFor(list), 1, DateTime::FromParts(2027, 1, 3, 10, 0, 0));
    // Number 7 is not in the list, so its row keeps date and time and has an empty title and
    // address.
    Entries::Record(Entries::FileFor(list), 7, DateTime::FromParts(2027, 1, 3, 8, 0, 0));
    // Within one day the later time comes first, and titles are guarded against formulas as in the
    // list's export.
    EXPECT_EQ(ListTransfer::ExportEntries(list), "Date,Time,Title,Address\r\n"
                                                 "2027-01-03,10:00:00,\"'=Contest\",http://a.example/\r\n"
                                                 "2027-01-03,08:00:00,,\r\n"
                                                 "2027-01-02,09:00:00,\"'=Contest\",http://a.example/\r\n");
}
