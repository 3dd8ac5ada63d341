// Values held on their way to the files: reads see them at once, typing rewrites each file a few
// times instead of once per keystroke, a crash loses nothing the journal holds, and a file that
// cannot be written is reported once.

#include <gtest/gtest.h>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>

#include "IniFile.h"
#include "MGeneric.h"
#include "MMain.h"
#include "WriteBehind.h"
#include "support/TestSupport.h"

namespace {

using testsupport::DataFolder;
using testsupport::ErrorRecorder;
using testsupport::ReadFile;
using Clock = WriteBehind::Clock;

// A clock the test moves, and the event loop's timer: Tick runs whenever it is due.
class FakeLoop {
public:
    FakeLoop()
    {
        // The function captures this object, so the destructor has to take it out again before
        // m_now goes away.
        WriteBehind::SetClock([this] { return m_now; });
    }
    ~FakeLoop() { WriteBehind::SetClock(nullptr); }
    // Nothing else in this class changes m_now, so the test clock stands still between calls and
    // work falls due only in here.
    void advance(std::chrono::milliseconds by) { WriteBehind::RunUntil(m_now, m_now + by); }

private:
    // An hour past the zero point, so the clock never equals a default time_point.
    Clock::time_point m_now = Clock::time_point() + std::chrono::hours(1);
};

// A save that puts a new file in place of the old one gives the name another inode, so the number
// of different inodes seen tells how often a file was rewritten. 0 means there is no file.
ino_t InodeOf(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

std::string AnyFile(const DataFolder& data) { return data.file("zAny.ini"); }

}  // namespace

TEST(WriteBehind, TypingRewritesEachFileAFewTimesAndReadsSeeEveryKeystroke)
{
    DataFolder data;
    ErrorRecorder errors;
    FakeLoop loop;
    {
        // Fifty thousand entries make the shared file large, so rewriting it for each key would
        // show clearly in the byte count below.
        std::string any = "[Any]\r\n";
        for (int i = 0; i < 50000; ++i)
            any += "field" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
        std::ofstream(AnyFile(data), std::ios::binary) << any;
    }
    const std::string url = "http://contest.example/enter";
    const std::string page = data.file(MMain::URL2INIFile(url));
    const std::size_t sizes = ReadFile(AnyFile(data)).size();
    WriteBehind::Reset();
    // The shared file exists already, so its first inode is in the set from the start and is
    // subtracted in the check below. The page file does not exist yet; it can add a 0, which is
    // erased before counting.
    std::set<ino_t> anyVersions{InodeOf(AnyFile(data))}, pageVersions;
    const std::string name = "Jane Q. Public, 12 Long Road, Springfield";  // 40 characters and one more
    std::string typed;
    for (char c : name.substr(0, 40)) {
        typed += c;
        EXPECT_TRUE(MMain::SetValue(url, "fullname", typed));
        // Reads trim the value, so after a word and its following blank the expected text is the
        // word alone.
        EXPECT_EQ(MMain::GetValue(url, "fullname", ""), typed.substr(0, typed.find_last_not_of(' ') + 1))
            << "a read sees the keystroke at once";
        // Forty keys at this pace make four seconds on the test clock.
        loop.advance(std::chrono::milliseconds(100));  // 10 keys a second
        anyVersions.insert(InodeOf(AnyFile(data)));
        pageVersions.insert(InodeOf(page));
    }
    EXPECT_TRUE(MMain::FlushValues()) << "the focus leaves the field";
    anyVersions.insert(InodeOf(AnyFile(data)));
    pageVersions.insert(InodeOf(page));
    pageVersions.erase(0);
    EXPECT_LE(anyVersions.size() - 1, 5u) << "Any.ini rewrites";
    EXPECT_LE(pageVersions.size(), 5u) << "page file rewrites";
    const auto written = WriteBehind::Written();
    // Allows five rewrites of both files together; one rewrite for each key would come to about
    // eight times as much.
    EXPECT_LE(written.fileBytes, 5 * (sizes + ReadFile(page).size()));
    // With keys 100 ms apart and journal writes at least 250 ms apart, about every third key leads
    // to a write: 40 / 3 is 13 in whole numbers. The upper bound is 4000 / 250 = 16, and one more
    // for the first.
    EXPECT_GE(written.journalWrites, 40u / 3) << "the journal takes the keystrokes, at most every 250 ms";
    EXPECT_LE(written.journalWrites, 17u);
    EXPECT_NE(ReadFile(AnyFile(data)).find("fullname=" + typed + "\r\n"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(data.file(".vandrix-journal"))) << "emptied once the files hold everything";
    EXPECT_TRUE(errors.empty());
}

TEST(WriteBehind, AKilledRunLosesNothingTheJournalHeldAndLeavesNoTemporaryFiles)
{
    DataFolder data;
    FakeLoop loop;
    // An older value is already in the file, so recovery has to replace it and not merely fill a
    // gap.
    MGeneric::WriteINI("http://a/", "city", "Old Town", data.file(MMain::URL2INIFile("http://a/")));
    MMain::SetValue("http://a/", "city", "New Town");
    MMain::SetValue("http://a/", "notes", "two\r\nlines");
    // Longer than the 250 ms between journal writes, so city and notes are in the journal when the
    // run ends.
    loop.advance(std::chrono::milliseconds(300));
    MMain::SetValue("http://a/", "phone", "555");  // the last 250 ms: may be lost
    // The kill: nothing held reaches the files; a save was cut short and a journal line half written.
    WriteBehind::Reset();
    // Only a name with a leading dot and exactly six characters after the last dot is taken for a
    // save that was cut short. The next two files each miss one of these marks and must survive.
    std::ofstream(data.file(".zAny.ini.Ab3dE9")) << "half a save";
    std::ofstream(data.file(".zAny.ini.Ab3dE9x")) << "not ours";
    std::ofstream(data.file("notes.ini.Ab3dE9")) << "not ours";
    // A journal line holds file, section, key and value with tabs between them. This one has no
    // line end, so it must be ignored; otherwise city would come back as "Half".
    std::ofstream(data.file(".vandrix-journal"), std::ios::app) << "zA!.ini\thttp://a/\tcity\tHalf";

    WriteBehind::Recover(data.folder());
    const std::string page = data.file(MMain::URL2INIFile("http://a/"));
    // Drops what is cached in memory, so that the checks below read what recovery wrote to the
    // files.
    IniFile::ClearCache();
    EXPECT_EQ(MGeneric::ReadINI("http://a/", "city", "", page), "New Town") << ReadFile(page);
    EXPECT_EQ(MMain::GetValue("http://a/", "notes", ""), "two\r\nlines");
    EXPECT_EQ(MGeneric::ReadINI("Any", "city", "", AnyFile(data)), "New Town");
    EXPECT_FALSE(std::filesystem::exists(data.file(".zAny.ini.Ab3dE9"))) << "the cut save's temporary file";
    EXPECT_TRUE(std::filesystem::exists(data.file(".zAny.ini.Ab3dE9x")));
    EXPECT_TRUE(std::filesystem::exists(data.file("notes.ini.Ab3dE9")));
    EXPECT_FALSE(std::filesystem::exists(data.file(".vandrix-journal")));
}

TEST(WriteBehind, AReadRightAfterTheProgramsOwnWriteTrustsIt)
{
    DataFolder data;
    const std::string file = data.file("own.ini");
    MGeneric::WriteINI("S", "k", "one", file);
    EXPECT_EQ(MGeneric::ReadINI("S", "k", "", file), "one");
    // Another program replaces the file with bytes of the same size within the same tick: a
    // new file (another inode) is seen, whatever its time stamp.
    {
        // Written under another name and renamed into place, because overwriting the file directly
        // would keep its inode.
        std::ofstream(file + ".new", std::ios::binary) << "[S]\r\nk=two\r\n";
        std::filesystem::rename(file + ".new", file);
    }
    EXPECT_EQ(MGeneric::ReadINI("S", "k", "", file), "two");
}

namespace {

// A small file system of its own where the test may mount one (root), else nothing.
class SmallFileSystem {
public:
    SmallFileSystem()
    {
        // Mounting needs root. Without it the object stays unmounted, and the test below has to
        // break the folder in another way.
        if (::geteuid() != 0)
            return;
        // The size limit is what lets the test fill the file system with a small file.
        if (::mount("tmpfs", m_dir.path().c_str(), "tmpfs", 0, "size=256k,mode=0700") == 0)
            m_mounted = true;
    }
    ~SmallFileSystem()
    {
        // A lazy unmount goes through even while a file in there is still open. It has to happen
        // here, because m_dir is destroyed after this body.
        if (m_mounted)
            ::umount2(m_dir.path().c_str(), MNT_DETACH);
    }
    bool mounted() const { return m_mounted; }
    const std::string& path() const { return m_dir.path(); }
    bool remount(bool readOnly)
    {
        return ::mount("tmpfs", m_dir.path().c_str(), "tmpfs", MS_REMOUNT | (readOnly ? MS_RDONLY : 0),
                       "size=256k,mode=0700") == 0;
    }

private:
    testsupport::TempDir m_dir;
    bool m_mounted = false;
};

}  // namespace

TEST(WriteBehind, AFailingFolderIsReportedOnceAndNothingShowsAsStoredUntilWritesWorkAgain)
{
    DataFolder data;
    SmallFileSystem small;
    // With a mount, the user folder moves onto it, so that write errors come from the file system
    // itself.
    if (small.mounted())
        MMain::g_sUserFolder = small.path();
    const std::string folder = MMain::g_sUserFolder;
    const auto breakIt = [&](const char* how) {
        if (std::string(how) == "full") {
            // 400 KB do not fit into 256 KB, so this write stops partway and leaves no room. The
            // stream does not throw on that.
            std::ofstream(folder + "/filler", std::ios::binary) << std::string(400 * 1024, 'x');
        } else if (small.mounted()) {
            ASSERT_TRUE(small.remount(true));
        } else {
            std::filesystem::remove_all(folder);  // the folder cannot be found any more
        }
    };
    const auto mendIt = [&](const char* how) {
        if (std::string(how) == "full")
            std::filesystem::remove(folder + "/filler");
        else if (small.mounted())
            ASSERT_TRUE(small.remount(false));
        else
            std::filesystem::create_directories(folder);
    };
    // Without a mount this way removes the folder instead, and filling up is left out because it
    // needs the size limit.
    std::vector<const char*> ways = {"read-only"};
    if (small.mounted())
        ways.push_back("full");
    for (const char* how : ways) {
        SCOPED_TRACE(how);
        ErrorRecorder errors;
        // Drops values held from before, so the reports counted in this round belong to it alone.
        WriteBehind::Reset();
        breakIt(how);
        EXPECT_FALSE(MMain::SetValue("http://a/", "email", "ann@example.com")) << "not shown as stored";
        // Replaces the value held for the same field. Once writing works again, this later one
        // must reach the file.
        EXPECT_FALSE(MMain::SetValue("http://a/", "email", "ann@example.org"));
        EXPECT_FALSE(MMain::FlushValues());
        EXPECT_FALSE(MMain::FlushValues());
        // Four calls fail here, but a file that keeps failing is reported only the first time.
        // This is an ASSERT because the lines below index into the list.
        ASSERT_EQ(errors.reports().size(), 2u) << "once for each of the two files";
        EXPECT_NE(errors.reports()[0].first.find("zA!.ini"), std::string::npos) << errors.reports()[0].first;
        EXPECT_NE(errors.reports()[1].first.find("zAny.ini"), std::string::npos) << errors.reports()[1].first;
        EXPECT_TRUE(errors.reported("SetValue"));

        mendIt(how);
        EXPECT_TRUE(MMain::FlushValues()) << "the held values are written once the folder works";
        EXPECT_EQ(MGeneric::ReadINI("Any", "email", "", folder + "/zAny.ini"), "ann@example.org");
        // The successful writes end the failing state of both files, so the next failure is news
        // again: two more reports make four.
        EXPECT_TRUE(MMain::SetValue("http://a/", "email", "bob@example.org"));
        EXPECT_TRUE(MMain::FlushValues());
        breakIt(how);
        MMain::SetValue("http://a/", "email", "x@example.org");
        MMain::FlushValues();
        EXPECT_EQ(errors.reports().size(), 4u) << "reported again after a write succeeded";
        mendIt(how);
        // The last value may still be held; without this it could be written during the next
        // round.
        WriteBehind::Reset();
    }
}

TEST(WriteBehind, LongNamesAreNotRememberedAndLongValuesAreCut)
{
    DataFolder data;
    // 1024 bytes is the longest field name accepted; one byte more is refused and must not appear
    // in the shared file.
    EXPECT_FALSE(MMain::SetValue("http://a/", std::string(1025, 'n'), "v"));
    EXPECT_TRUE(MMain::SetValue("http://a/", std::string(1024, 'n'), "v"));
    EXPECT_TRUE(MMain::SetValue("http://a/", "big", std::string(100 * 1024, 'x') + "\xC3\xA9"));
    EXPECT_TRUE(MMain::FlushValues());
    const std::string any = ReadFile(data.file("zAny.ini"));
    EXPECT_EQ(any.find(std::string(1025, 'n')), std::string::npos);
    const auto at = any.find("big=");
    ASSERT_NE(at, std::string::npos);
    // Counts from "big=" to the line end and takes off those four characters, which leaves the
    // stored length of the value.
    EXPECT_EQ(any.find("\r\n", at) - at - 4, MMain::kMaxValueBytes);
    // Reading has a limit of its own: 255 characters come back, however much is stored.
    EXPECT_EQ(MMain::GetValue("http://a/", "big", "").size(), 255u);
}
