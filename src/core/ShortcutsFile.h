#pragma once
// The shortcuts file of a profile: one INI file holding section "Shortcuts" (key "Max", the
// highest number in use) and one section "Shortcut<n>" per shortcut. A shortcut exists when
// 1 <= n <= Max and its trimmed "Title" is not empty; an empty title is a free slot that the
// next new shortcut reuses, unless the profile's entry log (Entries.h) holds entries of that
// number: those stay the removed shortcut's. Max only grows. Every read and write goes through
// MGeneric::ReadINI / WriteINI, so values read back are trimmed and cut to 255 characters.
//
// Failures (a number past the 32-bit range) are thrown as Failure; callers report them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Shortcuts {

// "Shortcut" + number in plain decimal ("Shortcut12").
std::string SectionName(std::int32_t number);

// "Max" of section "Shortcuts" (default "0") read as stored numbers are read: missing or
// text gives 0, a negative value stays negative, a value past 32 bits is Failure 6.
std::int32_t ReadMax(const std::string& file);

// Writes number as the new Max when the stored Max is less than it; never lowers Max.
void RaiseMax(const std::string& file, std::int32_t number);

struct Listed {
    std::int32_t number;
    std::string title;  // trimmed, never empty
    bool operator==(const Listed&) const = default;
};

// The existing shortcuts, ascending by number: every n from 1 to Max whose trimmed Title is
// not empty. Sections above Max are left out.
std::vector<Listed> ListShortcuts(const std::string& file);

// The first number from `from` upward whose trimmed Title is empty and that has no entries in
// the entry log (Max plays no part).
// Past INT32_MAX: Failure 6.
std::int32_t FirstFreeNumber(const std::string& file, std::int32_t from = 1);
// The first `count` such numbers from 1 upward, for adding that many shortcuts at once.
std::vector<std::int32_t> FreeNumbers(const std::string& file, std::size_t count);

// The eight keys a saved shortcut holds, as text, written as given (nothing trimmed).
struct Fields {
    std::string Title;
    std::string URL;
    std::string Remind;
    std::string StartDate;
    std::string Expires;
    std::string LastVisit;
    std::string Source;
    std::string Notes;
};

// Writes the eight keys to the shortcut's section in the order Title, URL, Remind,
// StartDate, Expires, LastVisit, Source, Notes, then raises Max to number. A failure part
// way leaves the keys written so far.
void SaveShortcut(const std::string& file, std::int32_t number, const Fields& fields);

// A stored "Remind" as the editor's index: -1 (nothing chosen) to 3 (every month). Text, a
// number past 32 bits and a number outside that range read as 0 (never), so a hand-edited
// file shows and computes as Never until the user saves another choice.
std::int32_t ReadRemind(std::string_view text);

// What a removal changed, so that it can be put back.
struct Removal {
    std::string file;
    std::int32_t number = 0;
    std::string title;   // the title as stored before (trimmed)
    std::string before;  // the file's bytes before the removal and after it
    std::string after;
};

// Empties the Title; every other key, every other section and Max stay as they are.
Removal RemoveShortcut(const std::string& file, std::int32_t number);

// Puts a removed shortcut back under its number with all its keys: when the file is as the
// removal left it, its bytes become those from before exactly; otherwise (the file written
// since) the title is written back into the slot. False, writing nothing, when the slot holds
// a shortcut again or the removal removed nothing. A file that cannot be written: Failure 75.
bool RestoreShortcut(const Removal& removal);

// Copies Title, URL, Remind, StartDate and Expires of shortcut `number` in fromFile into
// the first free slot (without entries) of toFile (scanning 1 to Max + 1 of toFile), then raises toFile's
// Max. Writes nothing and returns false when toFile already holds a shortcut of the same
// title (SameText). Keys of a reused slot other than those five are left in place.
// The title compared is a_sTitle when given (the list row's text), else the stored title.
bool CopyShortcut(const std::string& fromFile, std::int32_t number, const std::string& toFile,
                  const std::optional<std::string>& a_sTitle = std::nullopt);

// A shortcut's address as it is opened and stored. An address typed without a scheme is a web
// address: "localhost:8080/contest.html" and "www.example.com" get "http://" in front (a host
// with a port is no scheme). Only http, https and file addresses are opened; any other scheme
// ("javascript:", "about:", "xdg-open:") is refused, and `refusal` then says why (empty when
// the address is fine). Blanks around the address are dropped; an empty address stays empty.
struct CheckedAddress {
    std::string url;
    std::string refusal;
};
CheckedAddress CheckAddress(std::string_view typed);

// Whether the scheme (without its colon, in any case) is one the program opens: http, https or
// file.
bool IsWebScheme(std::string_view scheme);

}  // namespace Shortcuts
