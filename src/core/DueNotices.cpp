/*
 * Words the messages about due contests and filters out those already announced for the same list
 * on the same day.
 */
#include "DueNotices.h"

namespace DueNotices {

std::string CountText(int count)
{
    if (count <= 0)
        return "No contests are due";
    if (count == 1)
        return "1 contest is due";
    return std::to_string(count) + " contests are due";
}

std::string Text(const std::vector<Contest>& due)
{
    if (due.empty())
        return "";
    std::string text = CountText(static_cast<int>(due.size())) + ": ";
    for (std::size_t i = 0; i < due.size(); ++i)
        text += (i ? ", " : "") + due[i].title;
    return text;
}

std::vector<Contest> Announced::Take(long today, const std::string& list, const std::vector<Contest>& due)
{
    if (today != m_day) {
        m_day = today;
        m_announced.clear();
    }
    std::vector<Contest> fresh;
    // insert reports true just for a new pair of list and number, so a number repeated in due is
    // taken once, while the same number in another list counts separately.
    for (const Contest& c : due)
        if (m_announced.insert({list, c.number}).second)
            fresh.push_back(c);
    return fresh;
}

}  // namespace DueNotices
