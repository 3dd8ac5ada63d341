#pragma once
// Entries as the watchers hear of them: a form the user sent on a contest's page is recorded in
// the entry log of the page's profile.

#include <cstdint>
#include <string>

#include "WatchHost.h"

namespace watch {

// The shortcuts file of the profile a page belongs to: `a_iProfile`, the profile of the page's
// browser identity (PageProfile), or the selected profile's list when it is negative. Every
// lookup of a page's profile for its entries goes through here.
std::string ProfileListOf(const std::string& a_sPageURL, int a_iProfile = -1);

// The user sent a form of the document at a_sURL in the window showing a_sPageURL: when either
// address is a shortcut's of the page's profile (Entries::SameContest), today's entry of that
// shortcut is recorded and its row redrawn. Nothing while paused. Answers the shortcut's
// number, 0 when nothing was recorded. Failures are reported.
std::int32_t RecordEntry(WatchHost& host, const std::string& a_sURL, const std::string& a_sPageURL,
                         int a_iProfile = -1);

}  // namespace watch
