#pragma once
// What the user is told about due contests: the texts, and which contests were already
// announced on a day, so that each due contest is announced once per day.

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace DueNotices {

struct Contest {
    std::int32_t number = 0;  // the shortcut's number in its list
    std::string title;
};

// "1 contest is due: Win a Mixer", "2 contests are due: Weekly Cash Giveaway, Win a Mixer";
// empty text for none.
std::string Text(const std::vector<Contest>& due);
// "No contests are due", "1 contest is due", "3 contests are due".
std::string CountText(int count);

class Announced {
public:
    // The contests of `due` not yet announced on `today` for the list `list` (its file); they
    // count as announced from now on. A new day forgets what was announced before it.
    std::vector<Contest> Take(long today, const std::string& list, const std::vector<Contest>& due);

private:
    long m_day = 0;
    std::set<std::pair<std::string, std::int32_t>> m_announced;
};

}  // namespace DueNotices
