/*
 * Words the notice about due contests and keeps a contest from being announced twice on one day.
 * TakeUnannounced compares the day recorded for each contest of a list with today, and records
 * today for those it returns. Text turns names into the notice, with its opening from CountText.
 */
#include "DueNotices.h"

#include "MGeneric.h"
#include "MMain.h"

namespace DueNotices {

std::string CountText(int count)
{
    if (count <= 0)
        return "No contests are due";
    if (count == 1)
        return "1 contest is due";
    return std::to_string(count) + " contests are due";
}

std::string Text(const std::vector<std::string>& names)
{
    if (names.empty())
        return "";
    std::string text = CountText(static_cast<int>(names.size())) + ": ";
    const std::size_t named = std::min(names.size(), kNamesShown);
    for (std::size_t i = 0; i < named; ++i)
        text += (i ? ", " : "") + names[i];
    if (names.size() > named)
        text += " and " + std::to_string(names.size() - named) + " more";
    return text;
}

std::string AnnouncedFile() { return MMain::g_sUserFolder + "/Announced.ini"; }

std::vector<Contest> TakeUnannounced(const std::string& file, long today, const std::string& list,
                                     const std::vector<Contest>& due)
{
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole string
    // becomes the section.
    const std::string section = list.substr(list.find_last_of('/') + 1);
    const std::string day = std::to_string(today);
    const std::string yesterday = std::to_string(today - 1);
    const MGeneric::IniSnapshot announced(file);
    std::vector<Contest> fresh, stillDue;
    for (const Contest& c : due) {
        const std::string key = std::to_string(c.number);
        const std::string told = announced.Read(section, key, "");
        if (told == day)
            continue;
        // Held on its way to the file: a start-up with many due contests writes it once.
        MGeneric::WriteINILater(section, key, day, file);
        (told == yesterday ? stillDue : fresh).push_back(c);
    }
    // Contests never announced, or last announced two or more days ago, are already in fresh;
    // yesterday's go behind them.
    fresh.insert(fresh.end(), stillDue.begin(), stillDue.end());
    return fresh;
}

}  // namespace DueNotices
