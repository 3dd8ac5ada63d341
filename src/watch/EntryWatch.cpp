#include "EntryWatch.h"

#include <exception>

#include "DateTime.h"
#include "Entries.h"
#include "MGeneric.h"
#include "MMain.h"
#include "ShortcutsFile.h"

namespace watch {

std::string ProfileListOf(const std::string&, int a_iProfile)
{
    if (a_iProfile < 0 || a_iProfile == MMain::CurrentProfileIndex())
        return MMain::g_sShortcutsFile;
    return MMain::g_sUserFolder + "/" + MMain::GetProfilePrefix(a_iProfile) + "Shortcuts.ini";
}

std::int32_t RecordEntry(WatchHost& host, const std::string& a_sURL, const std::string& a_sPageURL, int a_iProfile)
{
    if (host.IsPaused())
        return 0;
    try {
        const std::string list = ProfileListOf(a_sPageURL, a_iProfile);
        if (list.empty())
            return 0;
        std::int32_t number = Entries::ShortcutOf(list, a_sURL);
        if (number == 0 && a_sPageURL != a_sURL)
            number = Entries::ShortcutOf(list, a_sPageURL);
        if (number == 0)
            return 0;
        if (Entries::Record(Entries::FileFor(list), number, DateTime::Now())) {
            const std::string section = Shortcuts::SectionName(number);
            host.SetStatus("Entered " + MGeneric::ReadINI(section, "Title", "", list));
            host.IEHolder_UpdateShortcut(0, MGeneric::ReadINI(section, "URL", "", list));
        }
        return number;
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "RecordEntry");
        return 0;
    }
}

}  // namespace watch
