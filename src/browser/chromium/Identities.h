#pragma once
// Which of the program's profiles each browser identity is: the one place that knows a page's
// person. The browser names an identity by its browser context, whose id changes at every
// start; the program learns it from the pages as they appear.

#include <map>
#include <string>
#include <vector>

namespace platform::chromium {

class IdentityMap {
public:
    // A page target as it appears (or changes its address): the address of a hand-over names
    // its profile (HandOverProfile); a context known already keeps its profile; the first
    // other context met after the browser's start is the first profile's (the browser starts in its
    // identity). Answers the page's profile, -1 when its identity is none of the program's (one
    // the user opened from the browser's own profile menu).
    int note(const std::string& contextId, const std::string& url);
    int profileOf(const std::string& contextId) const;
    // The context of the profile's identity ("" while none of its pages has been seen).
    std::string contextOf(int profile) const;
    // Whether a page of an identity other than the first has been met in this browser.
    bool othersMet() const;
    // The browser has ended: the next one names its contexts anew.
    void clear() { m_profiles.clear(); }

private:
    std::map<std::string, int> m_profiles;  // by context id
};

// The addresses of the tabs each identity other than the first had open, kept in the browser
// folder so that they come back at the next start (the browser itself brings back only the
// first identity's): "<folder>/Vandrix identity tabs.json".
using IdentityTabs = std::map<int, std::vector<std::string>>;
IdentityTabs ReadIdentityTabs(const std::string& browserFolder);
bool SaveIdentityTabs(const std::string& browserFolder, const IdentityTabs& tabs);

}  // namespace platform::chromium
