/*
 * Checks how numbered shortcuts are kept in an INI file: a [Shortcuts] section holds Max, and each
 * shortcut has its own section named after its number. The tests write such a file as raw text in
 * a temporary folder, hand its path to the functions under test, and check the result or read the
 * keys back. The file is the only state passed between calls, so a later check sees what an
 * earlier save, removal or copy left there. A slot whose title is blank counts as free, and
 * listing, numbering and copying all build on that rule. The last test needs no file and covers
 * how a typed address is completed or refused.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "Failure.h"
#include "MGeneric.h"
#include "ShortcutsFile.h"
#include "core/KeyOrder.h"
#include "support/TestSupport.h"

using keyorder::KeysOf;
using Shortcuts::Listed;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// 2147483647, the last number a shortcut can have; one step further overflows.
constexpr std::int32_t kInt32Max = std::numeric_limits<std::int32_t>::max();

// The default "<missing>" keeps two cases apart: a key stored empty reads as "", while a key or
// section that is absent reads as "<missing>".
std::string Read(const std::string& file, const std::string& section, const std::string& key)
{
    return MGeneric::ReadINI(section, key, "<missing>", file);
}

// The number of the Failure that fn throws; 0 when it throws none.
std::int32_t FailureNumber(const std::function<void()>& fn)
{
    // Only Failure is caught. An exception of another type leaves this function and fails the test
    // instead of passing for a number.
    try {
        fn();
    } catch (const Failure& f) {
        return f.number();
    }
    return 0;
}

// Builds one section as text: header, Title, URL, then extra exactly as given, so extra must be
// made of whole lines that end in a line break. An empty title still writes the line "Title=",
// which is what an emptied slot looks like in the file.
std::string Section(std::int32_t n, const std::string& title, const std::string& extra = "")
{
    return "[Shortcut" + std::to_string(n) + "]\nTitle=" + title + "\nURL=http://example.com/" + std::to_string(n) + "\n" + extra;
}

// Keeps the order of the list, so comparing with an expected vector checks the sorting as well as
// which shortcuts are there.
std::vector<std::int32_t> Numbers(const std::vector<Listed>& listed)
{
    std::vector<std::int32_t> numbers;
    for (const auto& entry : listed)
        numbers.push_back(entry.number);
    return numbers;
}

}  // namespace

TEST(ShortcutsFile, SectionNames)
{
    // The number is added without padding, which is why [Shortcut007] is not shortcut 7 in the
    // listing test below.
    EXPECT_EQ(Shortcuts::SectionName(12), "Shortcut12");
    EXPECT_EQ(Shortcuts::SectionName(1), "Shortcut1");
}

TEST(ShortcutsFile, ReadsMaxAsStoredNumbersAreRead)
{
    TempDir dir;
    const std::string file = dir / "zShortcuts.ini";
    EXPECT_EQ(Shortcuts::ReadMax(file), 0) << "a missing file has Max 0";

    // A number at the start counts and the text after it is ignored, so 12abc gives 12; with no
    // number at the start the result is 0. Halves round to the even neighbour: 2.5 gives 2 and 3.5
    // gives 4. Rounding halves up would break the first of these, cutting off the fraction would
    // break the second.
    const struct {
        const char* stored;
        std::int32_t max;
    } cases[] = {
        {"0", 0},
        {"7", 7},
        {"-3", -3},
        {"abc", 0},
        {"12abc", 12},
        {"2.5", 2},
        {"3.5", 4},
        {"", 0},
        {"2147483647", kInt32Max},
    };
    for (const auto& c : cases) {
        WriteFile(file, std::string("[Shortcuts]\nMax=") + c.stored + "\n");
        EXPECT_EQ(Shortcuts::ReadMax(file), c.max) << "Max=" << c.stored;
    }

    // The value does not fit 32 bits, and it must fail with the overflow number instead of being
    // wrapped or capped at the largest value.
    WriteFile(file, "[Shortcuts]\nMax=99999999999\n");
    EXPECT_EQ(FailureNumber([&] { Shortcuts::ReadMax(file); }), Failure::Overflow) << "a Max past 32 bits";
}

TEST(ShortcutsFile, ListsExistingShortcutsInNumberOrder)
{
    TempDir dir;
    const std::string file = dir / "zShortcuts.ini";
    // A shortcut is listed when its number lies in 1..Max and its title is not blank. A Max that
    // is missing, text, zero or negative leaves that range empty, so section 1 stays out although
    // it has a title. Expected numbers ascend even where the file holds them the other way round,
    // as with 5 before 2. The case with Max 2147483647 is only practical if the listing walks the
    // sections present and not every number up to Max.
    const struct {
        const char* name;
        std::string content;
        std::vector<std::int32_t> numbers;
    } cases[] = {
        {"missing file", "", {}},
        {"gaps below Max", "[Shortcuts]\nMax=5\n" + Section(5, "Five") + Section(2, "Two"), {2, 5}},
        {"Max missing", Section(1, "One"), {}},
        {"Max 0", "[Shortcuts]\nMax=0\n" + Section(1, "One"), {}},
        {"Max negative", "[Shortcuts]\nMax=-4\n" + Section(1, "One"), {}},
        {"Max text", "[Shortcuts]\nMax=lots\n" + Section(1, "One"), {}},
        {"title of spaces", "[Shortcuts]\nMax=3\n" + Section(1, "   ") + Section(2, "Two") + Section(3, ""), {2}},
        {"section above Max", "[Shortcuts]\nMax=2\n" + Section(1, "One") + Section(3, "Three"), {1}},
        {"section names in any case", "[Shortcuts]\nMax=2\n[shortcut2]\nTitle=Two\n[SHORTCUT1]\nTitle=One\n", {1, 2}},
        {"leading zeros name another section", "[Shortcuts]\nMax=9\n[Shortcut007]\nTitle=Seven\n", {}},
        {"CR line ends", "[Shortcuts]\rMax=2\r[Shortcut2]\rTitle=Two\r", {2}},
        {"huge Max, few sections", "[Shortcuts]\nMax=2147483647\n" + Section(3, "Three") + Section(1, "One"), {1, 3}},
        // Saved by an editor that marks UTF-8 files, or with odd blanks before a header.
        {"byte order mark before the first section", "\xEF\xBB\xBF" + Section(1, "One") + "[Shortcuts]\nMax=2\n", {1}},
        {"form feed before a header", "[Shortcuts]\nMax=2\n\f" + Section(2, "Two"), {2}},
    };
    for (const auto& c : cases) {
        // Empty content stands for no file at all. Removing a file that is not there is no error,
        // which matters for the first case, when nothing has been written yet.
        if (c.content.empty())
            std::filesystem::remove(file);
        else
            WriteFile(file, c.content);
        EXPECT_EQ(Numbers(Shortcuts::ListShortcuts(file)), c.numbers) << c.name;
    }

    WriteFile(file, "[Shortcuts]\nMax=2\n" + Section(2, "  Padded title  "));
    EXPECT_EQ(Shortcuts::ListShortcuts(file), (std::vector<Listed>{{2, "Padded title"}})) << "titles are trimmed";

    // Section 1 could be listed on its own, but without a usable Max there is no upper bound, so
    // the call throws instead of returning a partial list.
    WriteFile(file, "[Shortcuts]\nMax=99999999999\n" + Section(1, "One"));
    EXPECT_THROW(Shortcuts::ListShortcuts(file), Failure) << "a Max past 32 bits fails the listing";
}

TEST(ShortcutsFile, ListsTenThousandShortcuts)
{
    TempDir dir;
    const std::string file = dir / "zShortcuts.ini";
    std::string content = "[Shortcuts]\nMax=10000\n";
    // Each section carries four keys, so the listing has to pick the titles out of a file of some
    // size.
    for (int n = 1; n <= 10000; ++n)
        content += Section(n, "Contest " + std::to_string(n), "Remind=1\nStartDate=2024-01-01\n");
    WriteFile(file, content);

    const auto listed = Shortcuts::ListShortcuts(file);
    // This has to be an ASSERT: front() and back() below are undefined on an empty vector.
    ASSERT_EQ(listed.size(), 10000u) << "no limit on the number of rows";
    EXPECT_EQ(listed.front(), (Listed{1, "Contest 1"}));
    EXPECT_EQ(listed.back(), (Listed{10000, "Contest 10000"}));
    // All numbers from 1 to 10000 have titles, so the first free one is the next after them.
    EXPECT_EQ(Shortcuts::FirstFreeNumber(file), 10001);
}

TEST(ShortcutsFile, FirstFreeNumberReusesEmptiedSlots)
{
    TempDir dir;
    const std::string file = dir / "zShortcuts.ini";
    // The temporary folder starts without the file, so the search begins at 1 and finds that
    // number free at once.
    EXPECT_EQ(Shortcuts::FirstFreeNumber(file), 1) << "missing file";

    // The answer is the lowest number whose section is absent or has a blank title. Max is not
    // consulted: with Max 9 and only shortcut 1 titled the answer is 2, and with Max 2 but three
    // titled sections it is 4, since taking 3 would overwrite a shortcut that the list merely does
    // not show.
    const struct {
        const char* name;
        std::string content;
        std::int32_t number;
    } cases[] = {
        {"emptied slot 3", "[Shortcuts]\nMax=4\n" + Section(1, "A") + Section(2, "B") + Section(3, "") + Section(4, "D"), 3},
        {"title of spaces is free", "[Shortcuts]\nMax=2\n" + Section(1, "    ") + Section(2, "B"), 1},
        {"Max plays no part", "[Shortcuts]\nMax=9\n" + Section(1, "A"), 2},
        {"titled section above Max is in use", "[Shortcuts]\nMax=2\n" + Section(1, "A") + Section(2, "B") + Section(3, "C"), 4},
        {"byte order mark before a titled first section", "\xEF\xBB\xBF" + Section(1, "A") + "[Shortcuts]\nMax=1\n", 2},
    };
    for (const auto& c : cases) {
        WriteFile(file, c.content);
        EXPECT_EQ(Shortcuts::FirstFreeNumber(file), c.number) << c.name;
    }

    // The second argument is where the search starts. Only 2147483647 is taken, so a search from
    // 2147483646 returns its own start. A search from the last number finds it in use and has no
    // number left to try, so it must fail and not wrap round to a negative one.
    WriteFile(file, Section(kInt32Max, "Last"));
    EXPECT_EQ(Shortcuts::FirstFreeNumber(file, kInt32Max - 1), kInt32Max - 1);
    EXPECT_EQ(FailureNumber([&] { Shortcuts::FirstFreeNumber(file, kInt32Max); }), Failure::Overflow)
        << "no number past the 32-bit range";
}

TEST(ShortcutsFile, SaveWritesEightKeysInOrderAndRaisesMax)
{
    TempDir dir;
    const std::string file = dir / "zShortcuts.ini";
    // The values stand in the order of the eight keys checked below. The title has a blank on each
    // side so that trimming during the save would show.
    const Shortcuts::Fields fields{" Spaced title ", "http://a.example/ x", "2", "2026-01-31", "2027-01-31",
                                   "never", "Newspaper", "Weekly draw"};

    Shortcuts::SaveShortcut(file, 1, fields);
    EXPECT_EQ(KeysOf(file, "Shortcut1"),
              (std::vector<std::string>{"Title", "URL", "Remind", "StartDate", "Expires", "LastVisit", "Source", "Notes"}))
        << ReadFile(file);
    EXPECT_EQ(Read(file, "Shortcuts", "Max"), "1") << "the first save creates Max";
    EXPECT_EQ(Read(file, "Shortcut1", "Remind"), "2");
    EXPECT_EQ(Read(file, "Shortcut1", "Notes"), "Weekly draw");
    // Looks at the raw text of the file, so the check does not depend on how a reader treats
    // blanks around a value.
    EXPECT_NE(ReadFile(file).find("Title= Spaced title "), std::string::npos) << "the title is written as typed";

    // Max becomes the larger of the stored Max and the saved number: 5 and 7 give 7, 9 and 3 stay
    // at 9. A stored text counts as 0 and a negative value is simply smaller, so the saved number
    // wins in both cases.
    const struct {
        const char* storedMax;
        std::int32_t number;
        const char* max;
    } cases[] = {
        {"5", 7, "7"},    // editing a shortcut above Max raises Max
        {"9", 3, "9"},    // never lowered
        {"abc", 2, "2"},  // unreadable Max counts as 0
        {"-5", 1, "1"},
    };
    for (const auto& c : cases) {
        // The file is written anew for each case with nothing but Max, so neither a section nor a
        // Max from the case before can affect the result.
        WriteFile(file, std::string("[Shortcuts]\nMax=") + c.storedMax + "\n");
        Shortcuts::SaveShortcut(file, c.number, fields);
        EXPECT_EQ(Read(file, "Shortcuts", "Max"), c.max) << "stored Max " << c.storedMax << ", saved " << c.number;
    }
}

TEST(ShortcutsFile, RemoveEmptiesOnlyTheTitle)
{
    TempDir dir;
    const std::string file = dir / "zShortcuts.ini";
    WriteFile(file, "[Shortcuts]\nMax=3\n" + Section(1, "A") + Section(2, "B", "Source=Paper\nNotes=n\n") + Section(3, "C"));

    // Removal blanks the title and moves nothing, so shortcuts 1 and 3 keep their numbers and slot
    // 2 becomes the first free one.
    Shortcuts::RemoveShortcut(file, 2);
    EXPECT_EQ(Read(file, "Shortcut2", "Title"), "") << "the Title key stays, empty";
    EXPECT_EQ(Read(file, "Shortcut2", "Source"), "Paper");
    EXPECT_EQ(Read(file, "Shortcut2", "URL"), "http://example.com/2");
    EXPECT_EQ(Read(file, "Shortcuts", "Max"), "3");
    EXPECT_EQ(Numbers(Shortcuts::ListShortcuts(file)), (std::vector<std::int32_t>{1, 3}));
    EXPECT_EQ(Shortcuts::FirstFreeNumber(file), 2);

    // Max is an upper bound for the listing and not a count. It may point at an emptied slot,
    // because the listing skips blank titles.
    Shortcuts::RemoveShortcut(file, 3);
    EXPECT_EQ(Read(file, "Shortcuts", "Max"), "3") << "removing the highest does not lower Max";
    EXPECT_EQ(Numbers(Shortcuts::ListShortcuts(file)), (std::vector<std::int32_t>{1}));
}

TEST(ShortcutsFile, CopyWritesFiveKeysToTheFirstFreeSlot)
{
    TempDir dir;
    const std::string from = dir / "zShortcuts.ini";
    const std::string to = dir / "vShortcuts.ini";
    // The source sits in slot 4 with nothing below it, so a copy that kept its number would show
    // up at once. LastVisit, Source and Notes are filled in because they are the keys a copy must
    // leave behind.
    WriteFile(from, "[Shortcuts]\nMax=4\n" + Section(4, "  Big Prize  ",
                                                     "Remind=3\nStartDate=2026-01-31\nExpires=2026-12-31\nLastVisit=never\nSource=Paper\nNotes=" + std::string(300, 'n') + "\n"));

    // Into a missing file.
    EXPECT_TRUE(Shortcuts::CopyShortcut(from, 4, to));
    EXPECT_EQ(KeysOf(to, "Shortcut1"), (std::vector<std::string>{"Title", "URL", "Remind", "StartDate", "Expires"}));
    EXPECT_EQ(Read(to, "Shortcut1", "Title"), "Big Prize");
    EXPECT_EQ(Read(to, "Shortcut1", "Remind"), "3");
    EXPECT_EQ(Read(to, "Shortcut1", "Expires"), "2026-12-31");
    EXPECT_EQ(Read(to, "Shortcuts", "Max"), "1");

    // The same title in any case or spacing: nothing is written.
    for (const char* title : {"Big Prize", "BIG PRIZE", "   big prize "}) {
        // Slot 3, at Max + 1, is free, so a refusal can only come from the matching title in slot
        // 2 and not from lack of room.
        const std::string before = "[Shortcuts]\nMax=2\n" + Section(1, "Other") + Section(2, title);
        WriteFile(to, before);
        EXPECT_FALSE(Shortcuts::CopyShortcut(from, 4, to)) << title;
        EXPECT_EQ(ReadFile(to), before) << "a refused copy leaves the file untouched";
    }
    // The title compared is the one the list shows, when given: the file may have changed since.
    WriteFile(to, "[Shortcuts]\nMax=1\n" + Section(1, "Shown Title"));
    // The fourth argument takes the place of the stored title in the comparison. "shown title"
    // equals slot 1 apart from case and is refused, though the stored title is a different one;
    // "Another" matches nothing, so the copy goes ahead.
    EXPECT_FALSE(Shortcuts::CopyShortcut(from, 4, to, "shown title"));
    EXPECT_TRUE(Shortcuts::CopyShortcut(from, 4, to, "Another"));
    EXPECT_EQ(Read(to, "Shortcut2", "Title"), "Big Prize") << "the stored keys are copied";
    // The same title in the slot at Max + 1 still counts; one further up does not.
    WriteFile(to, "[Shortcuts]\nMax=1\n" + Section(1, "Other") + Section(2, "big prize"));
    EXPECT_FALSE(Shortcuts::CopyShortcut(from, 4, to));
    // Max 1 scans slots 1 and 2. The same title in slot 3 is not seen, and the copy goes to the
    // empty slot 1, which leaves the title in the file twice.
    WriteFile(to, "[Shortcuts]\nMax=1\n" + Section(1, "") + Section(3, "big prize"));
    EXPECT_TRUE(Shortcuts::CopyShortcut(from, 4, to));
    EXPECT_EQ(Read(to, "Shortcut1", "Title"), "Big Prize");

    // The scan limit is Max + 1 rounded as a whole, halves to even: a Max of 1.5 scans to 2, one
    // of 2.5 to 4. A title past the limit neither refuses the copy nor blocks the free slot.
    const struct {
        // Kept as text because the fraction has to reach the file unchanged.
        const char* max;
        std::string sections;
        // The section the copy must land in, or nullptr when the copy must be refused.
        const char* copiedTo;
    } limits[] = {
        {"1.5", Section(1, "A") + Section(2, "") + Section(3, "big prize"), "Shortcut2"},
        {"2.5", Section(1, "A") + Section(2, "B") + Section(3, "C") + Section(4, "big prize"), nullptr},
    };
    // One is added before rounding. Max 1.5 gives 2.5, which rounds to 2, so the title in slot 3
    // is not compared and the copy lands in slot 2. Max 2.5 gives 3.5, which rounds to 4, so slot
    // 4 is compared and matches. Rounding Max first would give limits of 3 in both cases and turn
    // both results round.
    for (const auto& c : limits) {
        const std::string before = std::string("[Shortcuts]\nMax=") + c.max + "\n" + c.sections;
        WriteFile(to, before);
        EXPECT_EQ(Shortcuts::CopyShortcut(from, 4, to), c.copiedTo != nullptr) << "Max " << c.max;
        if (c.copiedTo)
            EXPECT_EQ(Read(to, c.copiedTo, "Title"), "Big Prize") << "Max " << c.max;
        else
            EXPECT_EQ(ReadFile(to), before) << "Max " << c.max << ": the same title lies within the scan";
    }

    // A reused slot keeps the keys the copy does not write.
    WriteFile(to, "[Shortcuts]\nMax=3\n" + Section(1, "A") + Section(2, "", "LastVisit=1/2/2025 3:07 PM\nSource=Old\nNotes=Old notes\n") + Section(3, "C"));
    // Slot 2 is the first free one. Its URL is among the five copied keys and is replaced, while
    // Source and LastVisit still hold what the earlier shortcut left there.
    EXPECT_TRUE(Shortcuts::CopyShortcut(from, 4, to));
    EXPECT_EQ(Read(to, "Shortcut2", "Title"), "Big Prize");
    EXPECT_EQ(Read(to, "Shortcut2", "URL"), "http://example.com/4");
    EXPECT_EQ(Read(to, "Shortcut2", "Source"), "Old");
    EXPECT_EQ(Read(to, "Shortcut2", "LastVisit"), "1/2/2025 3:07 PM");
    EXPECT_EQ(Read(to, "Shortcuts", "Max"), "3");

    // Every slot up to Max in use: the copy takes Max + 1 and raises Max.
    WriteFile(to, "[Shortcuts]\nMax=2\n" + Section(1, "A") + Section(2, "B"));
    EXPECT_TRUE(Shortcuts::CopyShortcut(from, 4, to));
    EXPECT_EQ(Read(to, "Shortcut3", "Title"), "Big Prize");
    EXPECT_EQ(Read(to, "Shortcuts", "Max"), "3");
}

TEST(ShortcutsFile, CopyIntoOddTargetsStaysListed)
{
    TempDir dir;
    const std::string from = dir / "zShortcuts.ini";
    const std::string to = dir / "vShortcuts.ini";
    WriteFile(from, "[Shortcuts]\nMax=1\n" + Section(1, "Prize"));

    // No free slot in 1..Max+1 (titled sections above Max), or a negative Max: the copy goes
    // to the next free number and Max follows, so the copy is listed.
    WriteFile(to, "[Shortcuts]\nMax=1\n" + Section(1, "A") + Section(2, "B") + Section(3, "C"));
    // Max 1 covers slots 1 and 2, both titled, and slot 3 is titled too, so the copy takes 4.
    // Raising Max to 4 also brings shortcuts 2 and 3, until now above Max, into the list.
    EXPECT_TRUE(Shortcuts::CopyShortcut(from, 1, to));
    EXPECT_EQ(Read(to, "Shortcut4", "Title"), "Prize");
    EXPECT_EQ(Numbers(Shortcuts::ListShortcuts(to)), (std::vector<std::int32_t>{1, 2, 3, 4}));

    WriteFile(to, "[Shortcuts]\nMax=-7\n");
    EXPECT_TRUE(Shortcuts::CopyShortcut(from, 1, to));
    // A negative Max must not lead the copy to slot 0 or below, because the listing starts at 1.
    EXPECT_EQ(Read(to, "Shortcut0", "Title"), "<missing>");
    EXPECT_EQ(Numbers(Shortcuts::ListShortcuts(to)), (std::vector<std::int32_t>{1}));

    // A Max of two billion: the scan is bounded by the sections present.
    WriteFile(to, "[Shortcuts]\nMax=2000000000\n" + Section(1, "A"));
    EXPECT_TRUE(Shortcuts::CopyShortcut(from, 1, to));
    EXPECT_EQ(Read(to, "Shortcut2", "Title"), "Prize");

    // Max + 1 past 32 bits fails before anything is written.
    WriteFile(to, "[Shortcuts]\nMax=2147483647\n");
    // Slot 1 is free here, so the failure comes from working out the scan limit and not from lack
    // of room.
    EXPECT_THROW(Shortcuts::CopyShortcut(from, 1, to), Failure);
    EXPECT_EQ(Read(to, "Shortcut1", "Title"), "<missing>");

    // A shortcut without a title matches any free slot: nothing is copied.
    WriteFile(to, "[Shortcuts]\nMax=0\n");
    // The source has no section 9, so its title reads as empty. Max 0 scans slot 1 alone, which is
    // absent and reads as empty too, so the two count as the same title.
    EXPECT_FALSE(Shortcuts::CopyShortcut(from, 9, to));
}

TEST(CheckAddress, AddsTheWebSchemeAndRefusesOthers)
{
    struct Case {
        const char* typed;
        const char* url;  // as opened and stored
        // Whether a message must come back; the address itself is checked in both cases.
        bool refused;
    };
    // An address without a scheme gets the web scheme in front; one that starts with two slashes
    // gets only the part before them. Digits after a colon are a port, so localhost:8080 is a host
    // and not a scheme called localhost. The schemes http, https and file pass as typed, capitals
    // included, and blanks at the ends are dropped. Empty input stays empty and is not refused.
    const Case cases[] = {
        {"localhost:8080/contest.html", "http://localhost:8080/contest.html", false},  // a port is no scheme
        {"www.example.com/contest", "http://www.example.com/contest", false},
        {"example.com:81", "http://example.com:81", false},
        {"  contest.example  ", "http://contest.example", false},
        {"//contest.example/x", "http://contest.example/x", false},
        {"http://contest.example/", "http://contest.example/", false},
        {"HTTPS://Contest.example/", "HTTPS://Contest.example/", false},
        {"file:///home/jane/contest.html", "file:///home/jane/contest.html", false},
        {"", "", false},
        {"javascript:alert(1)", "javascript:alert(1)", true},
        {"xdg-open:contest", "xdg-open:contest", true},
        {"about:blank", "about:blank", true},
        {"mailto:win@example.com", "mailto:win@example.com", true},
        {"chrome://settings", "chrome://settings", true},
    };
    for (const Case& c : cases) {
        const Shortcuts::CheckedAddress checked = Shortcuts::CheckAddress(c.typed);
        // A refused address is still returned as typed, so callers must look at refusal and not at
        // an empty url to tell the two outcomes apart.
        EXPECT_EQ(checked.url, c.url) << c.typed;
        EXPECT_EQ(!checked.refusal.empty(), c.refused) << c.typed << ": " << checked.refusal;
    }
    // The message has to quote the scheme it refused, colon included, as well as name the schemes
    // that are accepted.
    const std::string refusal = Shortcuts::CheckAddress("xdg-open:contest").refusal;
    EXPECT_NE(refusal.find("\"xdg-open:\""), std::string::npos) << refusal;
    EXPECT_NE(refusal.find("only http, https and file"), std::string::npos) << "the message says why: " << refusal;
}
