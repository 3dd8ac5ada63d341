/*
 * Turns a profile number into an INI key and a default name, and reads or writes that entry in the
 * file named by g_sProfilesFile.
 */
#include "ProfileNames.h"

#include "MGeneric.h"
#include "MMain.h"

namespace Profiles {

namespace {

constexpr std::string_view kSection = "Profiles";

std::string Key(int number)
{
    // Has no blank, unlike the default name: 3 gives "Profile3" here.
    return "Profile" + std::to_string(number);
}

}  // namespace

std::string DefaultProfileName(int number)
{
    return "Profile " + std::to_string(number);
}

std::string ReadProfileName(int number)
{
    return MGeneric::ReadINI(kSection, Key(number), DefaultProfileName(number), MMain::g_sProfilesFile);
}

void WriteProfileName(int number, std::string_view name)
{
    MGeneric::WriteINI(kSection, Key(number), name, MMain::g_sProfilesFile);
}

}  // namespace Profiles
