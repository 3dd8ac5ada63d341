/*
 * Checks how the program finds and creates its data folder, how files of earlier editions are
 * carried over inside it, and how exceptions become error reports. The folder tests steer the code
 * through environment variables, which are put back when each scope ends. The conversion tests
 * write old-style files, run the conversions and read the results from disk. The profile source is
 * state shared by the whole process, so the test that sets it also clears it.
 */
#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "Environment.h"
#include "MGeneric.h"
#include "MMain.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using testsupport::DataFolder;
using testsupport::ErrorRecorder;
using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

// Sets an environment variable for the life of the object (nullopt: unset).
class ScopedEnv {
public:
    // Keeps the name as a bare pointer, so the caller's string must outlive the object; the tests
    // pass literals.
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name)
    {
        // The old value is copied before the variable is changed, because setenv may invalidate
        // the pointer that getenv returned.
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv()
    {
        // A variable that was set but empty is restored as empty, and one that was absent is
        // removed again; the optional keeps the two apart.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }
    // A copy would restore the variable a second time, possibly after a later object had changed
    // it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

// The user's data folder for each environment: $XDG_DATA_HOME only when it is an absolute path,
// else $HOME/.local/share, and the passwd entry's home when HOME names none.
TEST(DataHome, FollowsTheXdgRule)
{
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    // Copied at once, since getpwuid returns storage that a later passwd lookup may overwrite.
    const std::string passwdData = std::string(entry->pw_dir) + "/.local/share";
    const struct {
        std::optional<std::string> xdg, home;
        std::string expected;
        const char* why;
    } cases[] = {
        {"/data/xdg", "/home/ann", "/data/xdg", "an absolute XDG_DATA_HOME counts"},
        {"/data/xdg//", "/home/ann", "/data/xdg", "without its trailing slashes"},
        {"relative/xdg", "/home/ann", "/home/ann/.local/share", "a relative XDG_DATA_HOME is ignored"},
        {"", "/home/ann", "/home/ann/.local/share", "an empty XDG_DATA_HOME counts as unset"},
        {std::nullopt, "/home/ann/", "/home/ann/.local/share", "HOME with a trailing slash"},
        {std::nullopt, "/", "/.local/share", "HOME at the root"},
        {std::nullopt, std::nullopt, passwdData, "HOME unset: the passwd entry's home"},
        {"relative", "", passwdData, "HOME empty: the passwd entry's home"},
        {std::nullopt, "home/ann", passwdData, "a relative HOME is ignored"},
    };
    for (const auto& c : cases) {
        // Both variables are set for every row, even where only one decides the outcome, so the
        // environment the tests were started in cannot leak into a result.
        ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
        ScopedEnv home("HOME", c.home);
        EXPECT_EQ(Environment::DataHome(), c.expected) << c.why;
    }
}

TEST(GetUserFolder, FollowsTheUsersDataHome)
{
    TempDir dir;
    {
        ScopedEnv xdg("XDG_DATA_HOME", dir / "xdg");
        // The xdg folder does not exist yet, so the call has to create the parent as well as the
        // data folder.
        const std::string folder = MMain::GetUserFolder();
        EXPECT_EQ(folder, dir / "xdg/Vandrix Data");
        EXPECT_TRUE(fs::is_directory(folder));
        EXPECT_TRUE(fs::is_empty(folder)) << "the folder holds no files until the first write";
        EXPECT_EQ(FileMode(folder), 0700u) << "the data folder is readable by the user alone";
        EXPECT_EQ(MMain::GetUserFolder(), folder) << "an existing folder is no failure";
    }
    {
        // An empty string rather than nullopt: the variable is present with no value, which is a
        // different state from unset.
        ScopedEnv xdg("XDG_DATA_HOME", std::string());
        ScopedEnv home("HOME", dir / "home");
        EXPECT_EQ(MMain::GetUserFolder(), dir / "home/.local/share/Vandrix Data") << "an empty XDG_DATA_HOME counts as unset";
        EXPECT_TRUE(fs::is_directory(dir / "home/.local/share/Vandrix Data"));
    }
    {
        ScopedEnv xdg("XDG_DATA_HOME", "relative/xdg");
        ScopedEnv home("HOME", dir / "home");
        EXPECT_EQ(MMain::GetUserFolder(), dir / "home/.local/share/Vandrix Data") << "a relative XDG_DATA_HOME is ignored";
        // A relative path would be resolved against the working directory, so that is where a
        // wrongly created folder would appear.
        EXPECT_FALSE(fs::exists("relative/xdg"));
    }
}

TEST(GetProfilePrefix, MapsIndicesAndFollowsTheProfileBox)
{
    // Clears whatever source an earlier test may have left, so that the first checks really see no
    // selection.
    MMain::SetCurrentProfileSource(nullptr);
    EXPECT_EQ(MMain::CurrentProfileIndex(), -1);
    EXPECT_EQ(MMain::GetProfilePrefix(), "z") << "nothing selected";
    const char* const letters[] = {"z", "v", "w", "x", "y"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(MMain::GetProfilePrefix(i), letters[i]);
    // The valid indices are 0 to 4; the first one past them gives an empty prefix, not the z used
    // when nothing is selected.
    EXPECT_EQ(MMain::GetProfilePrefix(5), "");
    int selected = 2;
    MMain::SetCurrentProfileSource([&] { return selected; });
    // An index of -1 asks the source: it answers 2, and letters[2] is w.
    EXPECT_EQ(MMain::GetProfilePrefix(-1), "w");
    EXPECT_EQ(MMain::GetProfilePrefix(4), "y") << "an explicit index wins over the selection";
    // The source is asked again at each call, so changing the captured variable is enough to
    // change the prefix.
    selected = -1;
    EXPECT_EQ(MMain::GetProfilePrefix(), "z");
    // The source refers to a local variable and must be removed before the test returns, or later
    // calls would read a dead object.
    MMain::SetCurrentProfileSource(nullptr);
}

TEST(LegacyConversion, MovesTheEarlierEditionsFilesAndNames)
{
    DataFolder data;
    WriteFile(data.file("ANY.INI"), "[Any]\r\nname=Ann\r\n");
    WriteFile(data.file("Shortcuts.ini"),
              "[Profiles]\r\nProfile1=Me\r\nProfile2=Spouse\r\n[1]\r\nTitle=Contest\r\n");
    // The files go first: the names are taken from zShortcuts.ini, which exists here only once
    // Shortcuts.ini has been renamed.
    MMain::ConvertLegacyFileNames();
    MMain::ConvertLegacyProfileNames();
    EXPECT_FALSE(fs::exists(data.file("ANY.INI")));
    EXPECT_EQ(ReadFile(data.file("zAny.ini")), "[Any]\r\nname=Ann\r\n") << "the letter case of old names does not matter";
    EXPECT_EQ(ReadFile(data.file("Profiles.ini")), "[Profiles]\r\nProfile1=Me\r\nProfile2=Spouse\r\n");
    // The moved names are emptied but their keys stay, and the shortcut section is untouched.
    EXPECT_EQ(ReadFile(data.file("zShortcuts.ini")), "[Profiles]\r\nProfile1=\r\nProfile2=\r\n[1]\r\nTitle=Contest\r\n");

    // A second start changes nothing.
    const auto before = fs::last_write_time(data.file("Profiles.ini"));
    MMain::ConvertLegacyFileNames();
    MMain::ConvertLegacyProfileNames();
    // An unchanged time shows that the file was not rewritten. The emptied names in zShortcuts.ini
    // must not be carried over the real ones.
    EXPECT_EQ(fs::last_write_time(data.file("Profiles.ini")), before);
    EXPECT_EQ(ReadFile(data.file("zShortcuts.ini")), "[Profiles]\r\nProfile1=\r\nProfile2=\r\n[1]\r\nTitle=Contest\r\n");
}

TEST(LegacyConversion, NamesGoToTheDataFoldersNamesFileAndStayWhenItCannotBeWritten)
{
    DataFolder data;
    MMain::g_sProfilesFile.clear();  // start-up may not have set it yet
    WriteFile(data.file("zShortcuts.ini"), "[Profiles]\r\nProfile1=Me\r\n");
    MMain::ConvertLegacyProfileNames();
    // With no path set, the names file is looked for in the data folder.
    EXPECT_EQ(ReadFile(data.file("Profiles.ini")), "[Profiles]\r\nProfile1=Me\r\n");

    fs::remove(data.file("Profiles.ini"));
    fs::create_directory(data.file("Profiles.ini"));  // a names file that cannot be written
    // Written again because the first conversion has already emptied the name in it.
    WriteFile(data.file("zShortcuts.ini"), "[Profiles]\r\nProfile1=Me\r\n");
    MMain::ConvertLegacyProfileNames();
    EXPECT_EQ(ReadFile(data.file("zShortcuts.ini")), "[Profiles]\r\nProfile1=Me\r\n")
        << "a name that could not be moved is not emptied in its old place";
}

TEST(LegacyConversion, NeverReplacesAnExistingProfileFile)
{
    DataFolder data;
    WriteFile(data.file("Any.ini"), "old");
    // Differs from the target zAny.ini only in letter case. On a case-sensitive file system these
    // are separate files, so the conversion has to ignore case when it looks for an existing one,
    // or a third file would appear.
    WriteFile(data.file("ZANY.ini"), "new");
    MMain::ConvertLegacyFileNames();
    EXPECT_EQ(ReadFile(data.file("Any.ini")), "old") << "the rename fails and the old file stays";
    EXPECT_EQ(ReadFile(data.file("ZANY.ini")), "new");
    EXPECT_FALSE(fs::exists(data.file("zAny.ini")));
}

TEST(ReportError, ShowsTheTextWithTheProgramTitle)
{
    ErrorRecorder errors;
    MMain::ReportError(Failure(Failure::Overflow), "SetLastVisit");
    ASSERT_EQ(errors.count(), 1u);
    // The procedure's name, a blank line, then the number and its text; the failure was built from
    // the number alone, so the text follows from it.
    EXPECT_EQ(errors.reports()[0].first, "An error occured in procedure SetLastVisit.\r\n\r\n6 Overflow");
    EXPECT_EQ(errors.reports()[0].second, "Vandrix");
    EXPECT_TRUE(errors.reported("SetLastVisit"));
}

TEST(ReportError, TurnsOtherExceptionsIntoFailures)
{
    EXPECT_EQ(MMain::ToFailure(Failure(91, "gone")).description(), "gone");
    // Particular exception types get numbers of their own, out_of_range and bad_alloc among them,
    // so they have to be told apart before the general case, which keeps only the message.
    EXPECT_EQ(MMain::ToFailure(std::out_of_range("index")).number(), Failure::SubscriptOutOfRange);
    EXPECT_EQ(MMain::ToFailure(std::bad_alloc()).number(), 7);
    const Failure other = MMain::ToFailure(std::runtime_error("broken"));
    EXPECT_EQ(other.description(), "broken");
}

}  // namespace
