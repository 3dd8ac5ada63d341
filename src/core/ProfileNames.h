#pragma once
// The profile names file (MMain::g_sProfilesFile): section "Profiles", keys "Profile1" to
// "Profile5". A missing key stands for the default name "Profile <n>"; a key with an empty
// value is an empty name.

#include <string>
#include <string_view>

namespace Profiles {

inline constexpr int kProfileCount = 5;

// "Profile " + number ("Profile 3").
std::string DefaultProfileName(int number);

// The name of profile number (1 to 5), trimmed as every read is.
std::string ReadProfileName(int number);

// Stores name unchanged (not trimmed) for profile number (1 to 5).
void WriteProfileName(int number, std::string_view name);

}  // namespace Profiles
