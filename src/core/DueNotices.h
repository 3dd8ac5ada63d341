#pragma once
// What the user is told about due contests: the texts, and which contests were already
// announced on a day, so that each due contest is announced once per day, also when the
// program is started again that day.

#include <cstdint>
#include <string>
#include <vector>

namespace DueNotices {

struct Contest {
    std::int32_t number = 0;  // the shortcut's number in its list
    std::string title;
};

// The most contests a notice names; the rest are counted.
inline constexpr std::size_t kNamesShown = 3;

// "1 contest is due: Win a Mixer", "3 contests are due: A, B, C",
// "16 contests are due: A, B, C and 13 more"; empty text for none. The names in the order given.
std::string Text(const std::vector<std::string>& names);
// "No contests are due", "1 contest is due", "3 contests are due".
std::string CountText(int count);

// The file in the data folder that keeps which contests were announced on which day: a
// section per list (its file name), a key per contest number, the day as its value.
std::string AnnouncedFile();

// The contests of `due` not yet announced on `today` for the list `list` (its file), as
// `file` records them, the newly due first (those not announced the day before), each group
// in the order of `due`; they count as announced from now on, also for the next start.
std::vector<Contest> TakeUnannounced(const std::string& file, long today, const std::string& list,
                                     const std::vector<Contest>& due);

}  // namespace DueNotices
