// Back-up and restore on real folders: a round trip gives the same folder byte for byte, and
// an archive that is damaged, foreign or reaches outside the data folder changes nothing.
#include <gtest/gtest.h>

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>

#include "Backup.h"
#include "Failure.h"
#include "support/HostileArchives.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Entry;
using testsupport::MakeArchive;
using testsupport::MakeZeroBomb;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Every file and folder under the root: kind, mode (or the kind alone), bytes and modification time.
std::map<std::string, std::string> Snapshot(const std::string& root, bool modes = true)
{
    // Keyed by path relative to the root, so the order in which the folder is walked does not
    // matter to a comparison. A root that does not exist gives an empty map, not an error.
    std::map<std::string, std::string> all;
    if (!fs::exists(root))
        return all;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // lstat describes a link itself, not its target, so a link swapped for a file shows up as
        // a change of kind.
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        // Times to the second, as tar keeps them.
        std::string record = std::to_string(modes ? st.st_mode : st.st_mode & S_IFMT) + " " + std::to_string(st.st_mtim.tv_sec);
        // Only a plain file's bytes are added. Reading a link here would follow it and record
        // bytes from outside the root.
        if (S_ISREG(st.st_mode))
            record += " " + ReadFile(entry.path().string());
        all[fs::relative(entry.path(), root).string()] = record;
    }
    return all;
}

// The folders beside the data folder (a restore leaves none of its own behind).
std::vector<std::string> Beside(const std::string& root)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    // The directory iterator promises no order, and callers compare this list with ==.
    std::ranges::sort(names);
    return names;
}

// Folders 0700, files 0600, the folder itself included.
void ExpectProgramModes(const std::string& root)
{
    struct stat st {};
    // A failed ASSERT leaves this helper only; the test that called it runs on.
    ASSERT_EQ(::lstat(root.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u) << root;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        ::lstat(entry.path().c_str(), &st);
        // The mask 07777 drops the file kind and keeps the permissions with the set-id and sticky
        // bits, so one of those left on a file fails here as well.
        EXPECT_EQ(st.st_mode & 07777, S_ISDIR(st.st_mode) ? 0700u : 0600u) << entry.path();
    }
}

// The root must stay the first member: members are initialised in the order they are declared, and
// the three paths are built from it.
struct Fixture {
    testsupport::TempDir root;
    std::string data = root / "Vandrix Data";
    std::string settings = root / "config/Vandrix/Vandrix.conf";
    std::string archive = root / "backup.tar.gz";

    Fixture()
    {
        // Creating the sub folder creates the data folder on the way; the files written below need
        // both.
        fs::create_directories(data + "/sub folder");
        fs::create_directories(fs::path(settings).parent_path());
        WriteFile(data + "/zAny.ini", "[Any]\r\nemail=jane@example.org\r\n");
        WriteFile(data + "/zShortcuts.ini", "[Shortcuts]\r\nMax=2\r\n[Shortcut1]\r\nTitle=Win\r\n[Shortcut2]\r\nTitle=More\r\n");
        WriteFile(data + "/zSHOP!WIN!FORM.ASPID=5.ini", "[shop/win/form.asp?id=5]\r\nwhy=a<VBLF>b\r\n");
        // The bytes ff fe are not UTF-8 and 01 is a control character, so any conversion of text
        // between backup and restore would change this file and show in the snapshot.
        WriteFile(data + "/vA.ini", "[a]\r\nx=\xff\xfe binary \x01\r\n");
        WriteFile(data + "/zSite rules.ini", "[Sites]\r\nbank.example=NoFill\r\n");
        WriteFile(data + "/Profiles.ini", "[Profiles]\r\nProfile1=Jane \xc3\xa9\r\n");
        // An empty file whose name holds a blank, a percent sign, brackets, a semicolon and an
        // equals sign. The chmod after it gives another file 0640, a mode that ExpectProgramModes
        // would refuse if a restore brought it back.
        WriteFile(data + "/sub folder/odd name %41 [x];=.txt", "");
        ::chmod((data + "/vA.ini").c_str(), 0640);
        WriteFile(settings, "[Settings]\nAutojump=1\nProfile=2\n");
        ::symlink("/etc/passwd", (data + "/link.ini").c_str());
    }
};

TEST(Backup, RoundTripGivesTheSameFolderByteForByte)
{
    Fixture f;
    EXPECT_EQ(Backup::BackupFileName(2024, 3, 9), "Vandrix backup 2024-03-09.tar.gz");
    // The back-up leaves links out, so with this one in the first snapshot the restored folder
    // could not equal it.
    fs::remove(f.data + "/link.ini");
    const auto before = Snapshot(f.data);
    const std::string settingsBefore = ReadFile(f.settings);
    Backup::WriteBackup(f.data, f.settings, f.archive);

    // Seven data files are six .ini files at the top and the empty one in the sub folder. The
    // settings file is told by hasSettings and is not among them.
    const Backup::Contents contents = Backup::InspectBackup(f.archive);
    EXPECT_EQ(contents.profiles, 2);
    EXPECT_EQ(contents.pages, 2);
    EXPECT_EQ(contents.shortcuts, 2);
    EXPECT_TRUE(contents.hasSettings);
    EXPECT_EQ(contents.dataFiles.size(), 7u);

    // With the data gone and the settings overwritten, whatever matches afterwards can only have
    // come from the archive.
    fs::remove_all(f.data);
    WriteFile(f.settings, "changed");
    Backup::RestoreBackup(f.archive, f.data, f.settings);
    // The same bytes and times; the modes are the program's own, whatever the archive says.
    EXPECT_EQ(Snapshot(f.data, false), [&] {
        // The expected side is the first snapshot with each mode cut down to its kind, which is
        // the form Snapshot gives when modes is false.
        auto kinds = before;
        for (auto& [name, record] : kinds) {
            // The mode is the number before the first blank. A plain file of mode 0640 was
            // recorded as 33184 (octal 100640) and becomes 32768 (octal 100000); the time and
            // bytes after the blank stay.
            const auto mode = static_cast<mode_t>(std::stoul(record.substr(0, record.find(' '))));
            record = std::to_string(mode & S_IFMT) + record.substr(record.find(' '));
        }
        return kinds;
    }());
    ExpectProgramModes(f.data);
    EXPECT_EQ(ReadFile(f.settings), settingsBefore);

    // Over a folder that exists: it is replaced, and the old one does not stay beside it.
    WriteFile(f.data + "/zNEW.ini", "[new]\r\n");
    // One file is added and one altered before the second restore. A restore that merged into the
    // folder would leave zNEW.ini and make the count one too high.
    WriteFile(f.data + "/zAny.ini", "[Any]\r\nemail=other\r\n");
    Backup::RestoreBackup(f.archive, f.data, f.settings);
    EXPECT_EQ(Snapshot(f.data, false).size(), before.size());
    EXPECT_EQ(ReadFile(f.data + "/zAny.ini"), "[Any]\r\nemail=jane@example.org\r\n");
    EXPECT_FALSE(fs::exists(f.data + "/zNEW.ini"));
    // Beside sorts by byte value, so the capital V comes before the small letters.
    EXPECT_EQ(Beside(f.root.path()), (std::vector<std::string>{"Vandrix Data", "backup.tar.gz", "config"}));
}

TEST(Backup, LinksInTheDataFolderAreLeftOut)
{
    // The link made by the fixture stays in place this time, so the back-up has to pass over it
    // without failing.
    Fixture f;
    Backup::WriteBackup(f.data, f.settings, f.archive);
    const auto files = Backup::InspectBackup(f.archive).dataFiles;
    EXPECT_EQ(std::ranges::count(files, "link.ini"), 0);
}

TEST(Backup, DamagedForeignEscapingOrOversizedArchivesAreRefusedWithNothingChanged)
{
    Fixture f;
    // A valid marker and a valid page. Most cases put them before the faulty entry, so the refusal
    // must come from that entry and not from a missing marker.
    const Entry marker{"VANDRIX-BACKUP", AE_IFREG, "Vandrix backup 1\n"};
    const Entry page{"data/zA.ini", AE_IFREG, "[a]\r\nx=1\r\n"};
    std::string good = f.root / "good.tar.gz";
    Backup::WriteBackup(f.data, f.settings, good);
    const std::string goodBytes = ReadFile(good);

    // One archive to refuse: make writes it to the path it is given, and says is a part of the
    // text the Failure must carry. Cases that name no limits run with the defaults of
    // Backup::Limits.
    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        const char* says;
        Backup::Limits limits = {};
    };
    const std::string mib(std::size_t{1} << 20, 'x');
    // Low bounds let small archives pass them: 1 MiB for one entry, 3 MiB in all and 50 entries.
    const Backup::Limits small{.largestEntry = 1 << 20, .mostBytes = 3 << 20, .mostEntries = 50};
    // The lambdas hold goodBytes, marker, page and mib by reference. They run in the loop below,
    // while those locals are still alive.
    const std::vector<Case> cases = {
        {"cut short", [&](const std::string& p) { WriteFile(p, goodBytes.substr(0, goodBytes.size() * 2 / 3)); }, "damaged"},
        {"bytes changed", [&](const std::string& p) {
             std::string b = goodBytes;
             // Sixteen bytes in the middle are changed. XOR with a value other than zero changes
             // each of them for certain, whatever it was.
             for (std::size_t i = b.size() / 2; i < b.size() / 2 + 16; ++i)
                 b[i] = static_cast<char>(b[i] ^ 0x5A);
             WriteFile(p, b);
         },
         "damaged"},
        {"no archive", [](const std::string& p) { WriteFile(p, "just some text\n"); }, "no back-up of Vandrix"},
        {"empty file", [](const std::string& p) { WriteFile(p, ""); }, ""},
        {"foreign tar", [&](const std::string& p) { MakeArchive(p, {page}); }, "no back-up of Vandrix"},
        {"wrong marker", [&](const std::string& p) { MakeArchive(p, {{"VANDRIX-BACKUP", AE_IFREG, "x"}, page}); }, "no back-up of Vandrix"},
        {"dot-dot", [&](const std::string& p) { MakeArchive(p, {marker, page, {"data/../evil.ini", AE_IFREG, "x"}}); }, "outside the data folder"},
        {"dot-dot at the start", [&](const std::string& p) { MakeArchive(p, {marker, {"../evil.ini", AE_IFREG, "x"}}); }, "outside"},
        {"absolute", [&](const std::string& p) { MakeArchive(p, {marker, {"/tmp/evil.ini", AE_IFREG, "x"}}); }, "outside"},
        {"other top folder", [&](const std::string& p) { MakeArchive(p, {marker, {"etc/evil.ini", AE_IFREG, "x"}}); }, "outside"},
        {"symbolic link", [&](const std::string& p) {
             // The fourth value is the link's target. The name itself lies properly under data/,
             // so only the kind of the entry can get it refused.
             MakeArchive(p, {marker, page, {"data/zB.ini", AE_IFLNK, "", "/etc/passwd"}});
         },
         "no plain file"},
        {"hard link", [&](const std::string& p) { MakeArchive(p, {marker, page, {"data/zB.ini", 0, "", "/etc/passwd"}}); }, "no plain file"},
        {"device", [&](const std::string& p) { MakeArchive(p, {marker, {"data/zB.ini", AE_IFCHR, ""}}); }, "no plain file"},
        {"two settings files", [&](const std::string& p) {
             // Either settings file would do alone; it is the second one that is refused.
             MakeArchive(p, {marker, {"settings/a.conf", AE_IFREG, "a"}, {"settings/b.conf", AE_IFREG, "b"}});
         },
         "more than one"},
        {"settings file in a folder", [&](const std::string& p) {
             // The name begins with settings/ but climbs out again: x is undone by the first
             // dot-dot and settings by the second, which leaves a.conf at the top.
             MakeArchive(p, {marker, {"settings/x/../../a.conf", AE_IFREG, "a"}});
         },
         "outside"},
        {"10 GiB of zeros packed small", MakeZeroBomb, "larger than any file Vandrix writes (64 MiB)"},
        {"an entry over the largest file", [&](const std::string& p) { MakeArchive(p, {marker, {"data/zBig.ini", AE_IFREG, mib + "x"}}); }, "\"data/zBig.ini\", larger than any file", small},
        {"more bytes than the bound", [&](const std::string& p) {
             // Four entries of exactly 1 MiB make 4 MiB. None is over the bound for one entry, so
             // only the bound of 3 MiB on the sum can refuse them.
             std::vector<Entry> entries{marker};
             for (int i = 0; i < 4; ++i)
                 entries.push_back({"data/z" + std::to_string(i) + ".ini", AE_IFREG, mib});
             MakeArchive(p, entries);
         },
         "unpacks to more than 3 MiB", small},
        {"more entries than the bound", [&](const std::string& p) {
             // Sixty entries of one byte and the marker make 61, over the bound of 50 while far
             // below both bounds on bytes.
             std::vector<Entry> entries{marker};
             for (int i = 0; i < 60; ++i)
                 entries.push_back({"data/z" + std::to_string(i) + ".ini", AE_IFREG, "x"});
             MakeArchive(p, entries);
         },
         "more than 50 entries", small},
        {"a name with markup", [&](const std::string& p) { MakeArchive(p, {marker, {"<h1 style='color:red'>Restore finished</h1><img src='/etc/x.png'>", AE_IFREG, "x"}}); }, "\"<h1 style='color:red'>Restore finished</h1><img src='/etc/x.png'>\", which would land outside"},
    };
    // Taken once, with modes and with good.tar.gz already in the root, then compared after each
    // case, so a change is reported under the case that made it.
    const auto before = Snapshot(f.data);
    const std::string settingsBefore = ReadFile(f.settings);
    const auto around = Beside(f.root.path());
    for (const auto& c : cases) {
        const std::string path = f.root / "case.tar.gz";
        c.make(path);
        try {
            // Both steps are in one expression, so a refusal may come from reading the archive or
            // from the commit. The staged object is gone again before the checks below look for
            // leftovers.
            Backup::StagedRestore(path, f.data, c.limits).Commit(f.settings);
            ADD_FAILURE() << c.what << ": restored";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.description().find(c.says), std::string::npos) << c.what << ": " << failure.description();
        }
        EXPECT_THROW(Backup::InspectBackup(path, c.limits), Failure) << c.what;
        // The archive lies beside the data folder and has to go before Beside is compared.
        fs::remove(path);
        EXPECT_EQ(Snapshot(f.data), before) << c.what;
        EXPECT_EQ(ReadFile(f.settings), settingsBefore) << c.what;
        EXPECT_EQ(Beside(f.root.path()), around) << c.what;
        // One step up from the data folder leads here, which is where the dot-dot names would have
        // landed.
        EXPECT_FALSE(fs::exists(f.root / "evil.ini")) << c.what;
    }
}

TEST(Backup, ArchiveModesAreNeverTakenAndManyEntriesAreReadOnceWithProgress)
{
    Fixture f;
    // Folders asking for 0777 and files for 0666, 100,000 of them.
    std::vector<Entry> entries{{"VANDRIX-BACKUP", AE_IFREG, "Vandrix backup 1\n"}, {"data/", AE_IFDIR, ""}, {"data/open/", AE_IFDIR, ""}};
    constexpr int kEntries = 100'000;
    for (int i = 0; i < kEntries; ++i)
        entries.push_back({"data/open/z" + std::to_string(i) + ".ini", AE_IFREG, "[a]\r\nx=" + std::to_string(i) + "\r\n"});
    entries.push_back({"settings/Vandrix.conf", AE_IFREG, "[Settings]\nProfile=3\n"});
    MakeArchive(f.archive, entries);

    std::vector<double> told;
    // The callback gets the part done so far and returns true to go on; AStoppedReadChangesNothing
    // shows what false does.
    Backup::StagedRestore staged(f.archive, f.data, {}, [&](double part) {
        told.push_back(part);
        return true;
    });
    // The two folder entries and the settings file are not counted as data files.
    EXPECT_EQ(staged.contents().dataFiles.size(), std::size_t{kEntries});
    EXPECT_TRUE(staged.contents().hasSettings);
    EXPECT_TRUE(fs::exists(f.data + "/zAny.ini")) << "nothing changes before the commit";
    // At least one report for each data file, never going back, and ending at exactly 1.
    EXPECT_GE(told.size(), std::size_t{kEntries});
    EXPECT_TRUE(std::ranges::is_sorted(told));
    EXPECT_DOUBLE_EQ(told.back(), 1.0);
    staged.Commit(f.settings);
    // Numbers start at 0, so z99999.ini is the last of the 100,000 data entries.
    EXPECT_EQ(ReadFile(f.data + "/open/z99999.ini"), "[a]\r\nx=99999\r\n");
    EXPECT_EQ(ReadFile(f.settings), "[Settings]\nProfile=3\n");
    // The archive holds no zAny.ini. Its absence shows that the commit replaces the folder and
    // does not add to it.
    EXPECT_FALSE(fs::exists(f.data + "/zAny.ini"));
    ExpectProgramModes(f.data);
}

TEST(Backup, AStoppedReadChangesNothing)
{
    Fixture f;
    Backup::WriteBackup(f.data, f.settings, f.archive);
    const auto before = Snapshot(f.data);
    const auto around = Beside(f.root.path());
    // Returning false at the first report makes the constructor throw, so there is no object left
    // to commit.
    EXPECT_THROW(Backup::StagedRestore(f.archive, f.data, {}, [](double) { return false; }), Failure);
    {
        // The inner block ends the object's life without a commit, before the folder is compared.
        // Whatever it had unpacked beside the data folder must be gone by then.
        const Backup::StagedRestore notCommitted(f.archive, f.data);
    }
    EXPECT_EQ(Snapshot(f.data), before);
    EXPECT_EQ(Beside(f.root.path()), around);
}

}  // namespace
