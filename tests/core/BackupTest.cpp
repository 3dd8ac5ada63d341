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
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using testsupport::ReadFile;
using testsupport::WriteFile;

// Every file and folder under the root: kind, mode, bytes and modification time.
std::map<std::string, std::string> Snapshot(const std::string& root)
{
    // Keyed by the path relative to the root and kept sorted, so two snapshots compare equal
    // whatever order the file system lists its entries in.
    std::map<std::string, std::string> all;
    // A missing folder gives an empty map; the directory iterator would throw on it.
    if (!fs::exists(root))
        return all;
    // The walk does not descend into linked folders, and lstat describes a link itself, so nothing
    // outside the root enters the snapshot.
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        struct stat st {};
        ::lstat(entry.path().c_str(), &st);
        // Times to the second, as tar keeps them.
        std::string record = std::to_string(st.st_mode) + " " + std::to_string(st.st_mtim.tv_sec);
        // Only plain files have bytes to compare. A folder is recorded by mode and time alone, so
        // a restore must bring back folder times as well.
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
    // One level only: this looks for stray siblings, not for changes inside them.
    for (const auto& entry : fs::directory_iterator(root))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified, and callers compare whole lists.
    std::ranges::sort(names);
    return names;
}

// A data folder, a settings file and an archive path under one temporary root. The root must stay
// the first member, because the paths after it are built from it during initialization.
struct Fixture {
    testsupport::TempDir root;
    std::string data = root / "Vandrix Data";
    std::string settings = root / "config/Vandrix/Vandrix.conf";
    std::string archive = root / "backup.tar.gz";

    Fixture()
    {
        fs::create_directories(data + "/sub folder");
        fs::create_directories(fs::path(settings).parent_path());
        WriteFile(data + "/zAny.ini", "[Any]\r\nemail=jane@example.org\r\n");
        WriteFile(data + "/zShortcuts.ini", "[Shortcuts]\r\nMax=2\r\n[Shortcut1]\r\nTitle=Win\r\n[Shortcut2]\r\nTitle=More\r\n");
        WriteFile(data + "/zSHOP!WIN!FORM.ASPID=5.ini", "[shop/win/form.asp?id=5]\r\nwhy=a<VBLF>b\r\n");
        // Bytes that are not valid UTF-8 and a control character: the back-up has to treat
        // contents as raw bytes, not as text.
        WriteFile(data + "/vA.ini", "[a]\r\nx=\xff\xfe binary \x01\r\n");
        WriteFile(data + "/zSite rules.ini", "[Sites]\r\nbank.example=NoFill\r\n");
        WriteFile(data + "/Profiles.ini", "[Profiles]\r\nProfile1=Jane \xc3\xa9\r\n");
        // An empty file in a subfolder, under a name full of characters that an escaping or
        // INI-minded routine might alter.
        WriteFile(data + "/sub folder/odd name %41 [x];=.txt", "");
        ::chmod((data + "/vA.ini").c_str(), 0640);
        // Plain line feeds here, against the carriage return pairs in the data files; a restore
        // must keep each as it was.
        WriteFile(settings, "[Settings]\nAutojump=1\nProfile=2\n");
        ::symlink("/etc/passwd", (data + "/link.ini").c_str());
    }
};

TEST(Backup, RoundTripGivesTheSameFolderByteForByte)
{
    Fixture f;
    EXPECT_EQ(Backup::BackupFileName(2024, 3, 9), "Vandrix backup 2024-03-09.tar.gz");
    // Back-ups leave links out, so with the link in place the snapshot taken next could never
    // equal the restored folder.
    fs::remove(f.data + "/link.ini");
    const auto before = Snapshot(f.data);
    const std::string settingsBefore = ReadFile(f.settings);
    Backup::WriteBackup(f.data, f.settings, f.archive);

    const Backup::Contents contents = Backup::InspectBackup(f.archive);
    EXPECT_EQ(contents.profiles, 2);
    EXPECT_EQ(contents.pages, 2);
    EXPECT_EQ(contents.shortcuts, 2);
    EXPECT_TRUE(contents.hasSettings);
    // The fixture writes six files at the top of the data folder and one in the subfolder, 6 + 1 =
    // 7; folders are not counted.
    EXPECT_EQ(contents.dataFiles.size(), 7u);

    // The first restore starts with no data folder at all, so it has to create one, while the
    // settings file exists with other contents and must be overwritten.
    fs::remove_all(f.data);
    WriteFile(f.settings, "changed");
    Backup::RestoreBackup(f.archive, f.data, f.settings);
    EXPECT_EQ(Snapshot(f.data), before);
    EXPECT_EQ(ReadFile(f.settings), settingsBefore);

    // Over a folder that exists: it is replaced, and the old one does not stay beside it.
    WriteFile(f.data + "/zNEW.ini", "[new]\r\n");
    // One extra file and one altered file: the extra must vanish and the altered one return to its
    // old bytes, which merging the archive into the folder would not achieve.
    WriteFile(f.data + "/zAny.ini", "[Any]\r\nemail=other\r\n");
    Backup::RestoreBackup(f.archive, f.data, f.settings);
    EXPECT_EQ(Snapshot(f.data), before);
    // The exact list also catches a temporary folder left behind by the restore.
    EXPECT_EQ(Beside(f.root.path()), (std::vector<std::string>{"Vandrix Data", "backup.tar.gz", "config"}));
}

TEST(Backup, LinksInTheDataFolderAreLeftOut)
{
    Fixture f;
    Backup::WriteBackup(f.data, f.settings, f.archive);
    const auto files = Backup::InspectBackup(f.archive).dataFiles;
    EXPECT_EQ(std::ranges::count(files, "link.ini"), 0);
}

// Archives made by hand: entries of every kind at any name.
struct Entry {
    std::string name;
    // A libarchive file type, or 0, which is this helper's own mark for a hard link.
    unsigned type = AE_IFREG;
    std::string bytes;
    // The link's target, read only for symbolic and hard links; the default lets other entries be
    // written with three fields.
    std::string link = {};
};
// Writes the entries as a gzipped tar in the order given and with their names untouched, so a name
// such as ../evil.ini ends up in the archive exactly as listed.
void MakeArchive(const std::string& path, const std::vector<Entry>& entries)
{
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open_filename(a, path.c_str());
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_filetype(entry, e.type);
        archive_entry_set_perm(entry, 0644);
        // The size has to be set before the header is written, since a tar header states it ahead
        // of the data.
        archive_entry_set_size(entry, static_cast<la_int64_t>(e.bytes.size()));
        if (e.type == AE_IFLNK)
            archive_entry_set_symlink(entry, e.link.c_str());
        // libarchive has no file type for hard links: such an entry is a regular one with a link
        // target, and its size is 0 because no data follows.
        if (e.type == 0) {
            archive_entry_set_filetype(entry, AE_IFREG);
            archive_entry_set_hardlink(entry, e.link.c_str());
            archive_entry_set_size(entry, 0);
        }
        archive_write_header(a, entry);
        if (!e.bytes.empty())
            archive_write_data(a, e.bytes.data(), e.bytes.size());
        archive_entry_free(entry);
    }
    // Closing writes the end of the archive and flushes the compressed stream; before that the
    // file is incomplete.
    archive_write_close(a);
    archive_write_free(a);
}

TEST(Backup, DamagedForeignOrEscapingArchivesAreRefusedWithNothingChanged)
{
    Fixture f;
    // With this entry first, an archive passes as a back-up of the program, so the cases that use
    // it are refused for what follows it.
    const Entry marker{"VANDRIX-BACKUP", AE_IFREG, "Vandrix backup 1\n"};
    // A harmless entry placed ahead of a bad one. A restore that unpacked while reading would
    // already have written zA.ini on meeting the bad entry, and the snapshot would show it.
    const Entry page{"data/zA.ini", AE_IFREG, "[a]\r\nx=1\r\n"};
    std::string good = f.root / "good.tar.gz";
    Backup::WriteBackup(f.data, f.settings, good);
    const std::string goodBytes = ReadFile(good);

    struct Case {
        const char* what;
        std::function<void(const std::string&)> make;
        // Text that must occur somewhere in the failure's description.
        const char* says;
    };
    const std::vector<Case> cases = {
        {"cut short", [&](const std::string& p) { WriteFile(p, goodBytes.substr(0, goodBytes.size() * 2 / 3)); }, "damaged"},
        {"bytes changed", [&](const std::string& p) {
             std::string b = goodBytes;
             // Sixteen bytes in the middle are altered. XOR with a non-zero value changes each of
             // them for certain, and the length stays the same, so only the contents can give the
             // damage away.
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
             MakeArchive(p, {marker, page, {"data/zB.ini", AE_IFLNK, "", "/etc/passwd"}});
         },
         "no plain file"},
        {"hard link", [&](const std::string& p) { MakeArchive(p, {marker, page, {"data/zB.ini", 0, "", "/etc/passwd"}}); }, "no plain file"},
        {"device", [&](const std::string& p) { MakeArchive(p, {marker, {"data/zB.ini", AE_IFCHR, ""}}); }, "no plain file"},
        {"two settings files", [&](const std::string& p) {
             // Either file would do alone; it is the second one that makes the archive ambiguous.
             MakeArchive(p, {marker, {"settings/a.conf", AE_IFREG, "a"}, {"settings/b.conf", AE_IFREG, "b"}});
         },
         "more than one"},
        {"settings file in a folder", [&](const std::string& p) {
             // The two steps up cancel x and then settings, leaving a.conf at the top, although
             // the name begins with the permitted folder.
             MakeArchive(p, {marker, {"settings/x/../../a.conf", AE_IFREG, "a"}});
         },
         "outside"},
    };
    const auto before = Snapshot(f.data);
    const std::string settingsBefore = ReadFile(f.settings);
    // Listed after good.tar.gz was written and before any case file exists, so the former belongs
    // to the expected names and the latter must be deleted before comparing.
    const auto around = Beside(f.root.path());
    for (const auto& c : cases) {
        const std::string path = f.root / "case.tar.gz";
        c.make(path);
        try {
            Backup::RestoreBackup(path, f.data, f.settings);
            // Records the failure without leaving the test, so the remaining cases still run.
            ADD_FAILURE() << c.what << ": restored";
        } catch (const Failure& failure) {
            EXPECT_NE(failure.description().find(c.says), std::string::npos) << c.what << ": " << failure.description();
        }
        // Inspecting has to refuse the same archives, not just restoring.
        EXPECT_THROW(Backup::InspectBackup(path), Failure) << c.what;
        fs::remove(path);
        EXPECT_EQ(Snapshot(f.data), before) << c.what;
        EXPECT_EQ(ReadFile(f.settings), settingsBefore) << c.what;
        EXPECT_EQ(Beside(f.root.path()), around) << c.what;
        // This is where data/../evil.ini would land if the data folder's path were simply put in
        // place of data.
        EXPECT_FALSE(fs::exists(f.root / "evil.ini")) << c.what;
    }
}

}  // namespace
