/*
 * Packs a data folder and an optional settings file into one gzip-compressed tar archive, and
 * lists or restores such an archive. Writing goes to a temporary file beside the target, which
 * takes the target's name once it is complete. Reading turns the archive into a list of checked
 * items in memory, from which both the summary and the restore are made, so a damaged archive is
 * refused before the disk is touched. A restore builds a fresh folder beside the data folder,
 * swaps the two, saves the settings and then drops the old data. Failures are thrown as Failure.
 */
#include "Backup.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>

#include "Failure.h"
#include "IniFile.h"
#include "Remembered.h"
#include "TextRules.h"

namespace Backup {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMarkerName = "VANDRIX-BACKUP";
// Compared byte for byte when an archive is read, so changing this text makes archives already
// written unreadable.
constexpr std::string_view kMarkerText = "Vandrix backup 1\n";
// The trailing slash matters: prefix checks then cannot match a name such as "database", and
// ReadArchive adds a slash to a folder's name before comparing.
constexpr std::string_view kDataFolder = "data/";
constexpr std::string_view kSettingsFolder = "settings/";
constexpr std::int32_t kBackupFailure = Failure::PathFileAccess;

[[noreturn]] void Fail(const std::string& description) { throw Failure(kBackupFailure, description); }

// Frees handles for reading and for writing alike, also when Fail throws halfway.
struct ArchiveCloser {
    void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;
struct EntryCloser {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Returns the content in one string because WriteEntry must know the exact size before it writes
// the header. O_NOFOLLOW refuses a path whose last part is a symbolic link.
std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        Fail("The file \"" + path + "\" cannot be read: " + std::strerror(errno));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any byte arrived; nothing is lost by trying again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            Fail("The file \"" + path + "\" cannot be read: " + std::strerror(errno));
        }
        if (n == 0)
            break;
        bytes.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return bytes;
}

// A null bytes means a folder, a non-null one a file, even if empty. A null st means there is no
// file on disk behind the entry, as for the marker: it gets mode 0600 (0700 for a folder) and no
// time.
void WriteEntry(archive* a, const std::string& name, const struct stat* st, const std::string* bytes)
{
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), bytes ? AE_IFREG : AE_IFDIR);
    archive_entry_set_perm(entry.get(), st ? (st->st_mode & 07777) : (bytes ? 0600 : 0700));
    if (st)
        archive_entry_set_mtime(entry.get(), st->st_mtim.tv_sec, st->st_mtim.tv_nsec);
    // The tar header comes before the data and holds its length, so the size is set before the
    // header is written.
    archive_entry_set_size(entry.get(), bytes ? static_cast<la_int64_t>(bytes->size()) : 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK || (bytes && !bytes->empty() && archive_write_data(a, bytes->data(), bytes->size()) < 0))
        Fail(std::string("The back-up cannot be written: ") + archive_error_string(a));
}

// One entry of an archive, read whole and checked.
struct Item {
    // The archive's "data/" or "settings/" prefix is already removed.
    std::string name;  // inside its folder ("" for the folder itself)
    bool folder = false;
    bool settings = false;
    mode_t mode = 0600;
    std::int64_t mtimeSec = 0;
    long mtimeNsec = 0;
    // False when the archive gives no time; the restored file or folder then keeps the time of its
    // writing.
    bool hasTime = false;
    std::string bytes;
};

// A name inside the data folder: relative, no empty, "." or ".." parts.
bool IsSafeRelative(std::string_view name)
{
    // What remains of "data/" itself once the prefix is removed.
    if (name.empty())
        return true;
    if (name.front() == '/' || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    std::size_t pos = 0;
    // The comparison is <= so that a trailing slash is noticed: for "a/" the first part ends at 1,
    // pos becomes 2, which equals the size, and the empty part found there is refused. For "a/b"
    // pos goes 0, 2, 4 and the loop ends.
    while (pos <= name.size()) {
        const std::size_t end = std::min(name.find('/', pos), name.size());
        const std::string_view part = name.substr(pos, end - pos);
        if (part.empty() || part == "." || part == "..")
            return false;
        pos = end + 1;
    }
    return true;
}

// Loads all entries into memory and throws at the first one that is not acceptable, so callers get
// either a complete, checked list or nothing. The marker is checked but not returned. Memory use
// grows with the unpacked size of the archive.
std::vector<Item> ReadArchive(const std::string& archivePath)
{
    ArchivePtr a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK)
        Fail("The file \"" + archivePath + "\" is damaged or is no back-up of Vandrix (" + archive_error_string(a.get()) + ").");
    std::vector<Item> items;
    bool marked = false;
    std::set<std::string> seen;
    archive_entry* entry = nullptr;
    for (;;) {
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        // Warnings from libarchive count as damage too, since anything but ARCHIVE_OK ends the
        // reading.
        if (rc != ARCHIVE_OK)
            Fail("The back-up is damaged: " + std::string(archive_error_string(a.get())));
        // The UTF-8 form is null when the name cannot be converted; the raw bytes are used then.
        // An entry without a name becomes "" and is refused below as lying outside the data
        // folder.
        const char* rawName = archive_entry_pathname_utf8(entry);
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        std::string name = rawName ? rawName : "";
        const auto type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            Fail("The back-up holds \"" + name + "\", which is no plain file or folder; it is not restored.");
        Item item;
        item.folder = type == AE_IFDIR;
        // Tar folder names usually end in a slash. Without it, the empty last part would fail
        // IsSafeRelative, and a file "data/a" and a folder "data/a/" would not be seen as the same
        // name.
        if (item.folder && name.ends_with('/'))
            name.pop_back();
        // The marker and the data folder itself need no name, so these two branches leave
        // item.name empty.
        if (name == kMarkerName && !item.folder) {
        } else if (name + "/" == kDataFolder && item.folder) {
        } else if (name.starts_with(kDataFolder) && IsSafeRelative(name.substr(kDataFolder.size()))) {
            item.name = name.substr(kDataFolder.size());
        } else if (name.starts_with(kSettingsFolder) && !item.folder && name.find('/', kSettingsFolder.size()) == std::string::npos && IsSafeRelative(name.substr(kSettingsFolder.size()))) {
            item.name = name.substr(kSettingsFolder.size());
            item.settings = true;
        } else {
            Fail("The back-up holds \"" + name + "\", which would land outside the data folder; it is not restored.");
        }
        if (!seen.insert(name).second)
            Fail("The back-up holds \"" + name + "\" twice; it is not restored.");
        // Keeps the read, write and execute bits and drops set-user-ID, set-group-ID and sticky,
        // which WriteEntry does store.
        item.mode = archive_entry_perm(entry) & 0777;
        if ((item.hasTime = archive_entry_mtime_is_set(entry))) {
            item.mtimeSec = archive_entry_mtime(entry);
            item.mtimeNsec = archive_entry_mtime_nsec(entry);
        }
        if (!item.folder) {
            char buffer[65536];
            for (;;) {
                const la_ssize_t n = archive_read_data(a.get(), buffer, sizeof buffer);
                if (n < 0)
                    Fail("The back-up is damaged: " + std::string(archive_error_string(a.get())));
                if (n == 0)
                    break;
                item.bytes.append(buffer, static_cast<std::size_t>(n));
            }
        }
        // The marker may stand anywhere in the archive, so the verdict waits until all entries are
        // read.
        if (name == kMarkerName) {
            marked = item.bytes == kMarkerText;
            continue;
        }
        items.push_back(std::move(item));
    }
    if (!marked)
        Fail("The file \"" + archivePath + "\" is no back-up of Vandrix.");
    // A restore writes each settings item to the same path, so a second one would replace the
    // first.
    if (std::ranges::count_if(items, [](const Item& i) { return i.settings; }) > 1)
        Fail("The back-up holds more than one settings file; it is not restored.");
    return items;
}

// Counts from the items alone, without the disk. Files in subfolders are listed in dataFiles but
// add nothing to the profiles, pages or shortcuts.
Contents ContentsOf(const std::vector<Item>& items)
{
    Contents contents;
    std::set<char> profiles;
    for (const Item& item : items) {
        if (item.settings) {
            contents.hasSettings = true;
            continue;
        }
        if (item.folder)
            continue;
        contents.dataFiles.push_back(item.name);
        if (item.name.find('/') != std::string::npos || item.name.empty())
            continue;
        const char prefix = item.name.front();
        // The first letter of a top-level file tells its profile. "zAny.ini" and "zShortcuts.ini"
        // together make one profile, and "vAny.ini" adds a second.
        if (std::string_view("zvwxy").find(prefix) == std::string_view::npos)
            continue;
        const std::string rest = item.name.substr(1);
        const bool page = Remembered::IsPageFileName(item.name, std::string(1, prefix));
        if (page || rest == "Any.ini" || rest == "Shortcuts.ini" || rest == "Site rules.ini")
            profiles.insert(prefix);
        contents.pages += page ? 1 : 0;
        if (rest == "Shortcuts.ini") {
            const IniFile::Document doc = IniFile::Document::FromBytes(item.bytes);
            // Holds section names, so a shortcut with several entries counts once. The set is made
            // anew for each file: the same number in two profiles counts twice.
            std::set<std::string> numbered;
            for (const auto& entry : doc.Entries()) {
                const std::string folded = TextRules::FoldCase(entry.section);
                // "SHORTCUT" has 8 characters, so a longer name has at least one character left to
                // be tested as a digit. A section whose values are all blank is not counted:
                // SHORTCUT1 with two filled entries and SHORTCUT2 with a blank one give 1.
                if (folded.size() > 8 && folded.starts_with("SHORTCUT") && std::ranges::all_of(folded.substr(8), [](char c) { return c >= '0' && c <= '9'; }) && !TextRules::TrimBlanks(entry.value).empty())
                    numbered.insert(folded);
            }
            contents.shortcuts += static_cast<int>(numbered.size());
        }
    }
    contents.profiles = static_cast<int>(profiles.size());
    return contents;
}

// Expects a name already passed by IsSafeRelative, because it is joined to the folder unchecked.
// An existing folder is accepted, an existing file is a failure.
void WriteItem(const std::string& folder, const Item& item)
{
    const std::string path = item.name.empty() ? folder : folder + "/" + item.name;
    if (item.folder) {
        // EEXIST is normal: the top folder was made by mkdtemp, and parents may have been made for
        // an earlier file. The owner's bits are added so that files can still be created inside a
        // folder stored as read-only.
        if ((::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) || ::chmod(path.c_str(), item.mode | 0700) != 0)
            Fail("The folder \"" + path + "\" cannot be made: " + std::strerror(errno));
        return;
    }
    std::error_code ec;
    // An archive may list a file before its folder, or not list the folder at all. An error here
    // shows itself when the open below fails.
    fs::create_directories(fs::path(path).parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        Fail("The file \"" + path + "\" cannot be written: " + std::strerror(errno));
    std::size_t done = 0;
    bool ok = true;
    while (ok && done < item.bytes.size()) {
        const ssize_t n = ::write(fd, item.bytes.data() + done, item.bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        // A write that returns 0 counts as a failure, so the loop cannot spin without progress.
        ok = n > 0;
        done += ok ? static_cast<std::size_t>(n) : 0;
    }
    ok = ok && ::fchmod(fd, item.mode | 0600) == 0;
    if (ok && item.hasTime) {
        // The first element is the access time, which UTIME_OMIT leaves alone; the second is the
        // modification time.
        const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(item.mtimeSec), item.mtimeNsec}};
        ok = ::futimens(fd, times) == 0;
    }
    // close stands first so that the descriptor is released even when an earlier step failed.
    ok = ::close(fd) == 0 && ok;
    if (!ok)
        Fail("The file \"" + path + "\" cannot be written: " + std::strerror(errno));
}

// Must run after all items are written, because creating a file in a folder changes that folder's
// modification time.
void SetFolderTimes(const std::string& folder, const std::vector<Item>& items)
{
    for (const Item& item : items)
        if (item.folder && item.hasTime) {
            const std::string path = item.name.empty() ? folder : folder + "/" + item.name;
            const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(item.mtimeSec), item.mtimeNsec}};
            ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
}

// Makes an empty folder with the same parent as path, so that a later rename stays within one file
// system. For "/d/data" and ".restore-" the pattern is "/d/.data.restore-XXXXXX", and mkdtemp puts
// the real name in place of the X's.
std::string TemporaryBeside(const std::string& path, const char* what)
{
    const fs::path p(path);
    std::string pattern = (p.parent_path() / ("." + p.filename().string() + what + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        Fail("No room beside \"" + path + "\" to restore into: " + std::strerror(errno));
    return pattern;
}

}  // namespace

// Zero padding (month 3 gives "03") makes names sort by date.
std::string BackupFileName(int year, int month, int day)
{
    char text[64];
    std::snprintf(text, sizeof text, "Vandrix backup %04d-%02d-%02d.tar.gz", year, month, day);
    return text;
}

// Stores the marker first, then the data folder, then the settings file if there is one. An
// existing archive of that name stays untouched until the final rename.
void WriteBackup(const std::string& dataFolder, const std::string& settingsFile, const std::string& archivePath)
{
    const fs::path target(archivePath);
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail("The back-up \"" + archivePath + "\" cannot be written: " + std::strerror(errno));
    // Deletes the temporary file on every way out, exceptions included, until keep is set after
    // the rename.
    struct Remove {
        std::string path;
        bool keep = false;
        ~Remove()
        {
            if (!keep)
                ::unlink(path.c_str());
        }
    } removeTemp{temp};
    ArchivePtr a(archive_write_new());
    archive_write_add_filter_gzip(a.get());
    archive_write_set_format_pax_restricted(a.get());
    if (archive_write_open_fd(a.get(), fd) != ARCHIVE_OK) {
        ::close(fd);
        Fail(std::string("The back-up cannot be written: ") + archive_error_string(a.get()));
    }
    const std::string marker(kMarkerText);
    WriteEntry(a.get(), std::string(kMarkerName), nullptr, &marker);

    struct stat st {};
    if (::stat(dataFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        Fail("The data folder \"" + dataFolder + "\" cannot be read.");
    WriteEntry(a.get(), std::string(kDataFolder), &st, nullptr);
    std::vector<fs::path> paths;
    const std::string root = fs::path(dataFolder).string() + "/";
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path());
    if (ec)
        Fail("The data folder \"" + dataFolder + "\" cannot be read: " + ec.message());
    // Paths compare part by part, so a folder comes before its contents and is made first in a
    // restore.
    std::ranges::sort(paths);
    for (const fs::path& path : paths) {
        if (::lstat(path.c_str(), &st) != 0)
            continue;  // gone meanwhile
        // For the data folder "/d" the root "/d/" has 3 characters, and "/d/a/b.ini" is stored as
        // "data/a/b.ini".
        const std::string name = std::string(kDataFolder) + path.string().substr(root.size());
        if (S_ISDIR(st.st_mode)) {
            WriteEntry(a.get(), name + "/", &st, nullptr);
        } else if (S_ISREG(st.st_mode)) {
            const std::string bytes = ReadWholeFile(path.string());
            WriteEntry(a.get(), name, &st, &bytes);
        }
        // Links and other kinds of file are no data of the program's and are left out.
    }
    if (::stat(settingsFile.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string bytes = ReadWholeFile(settingsFile);
        WriteEntry(a.get(), std::string(kSettingsFolder) + fs::path(settingsFile).filename().string(), &st, &bytes);
    }
    // Closing writes the end of the tar and the rest of the compressed data, so a full disk may
    // show only here.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        Fail(std::string("The back-up cannot be written: ") + archive_error_string(a.get()));
    a.reset();
    // libarchive leaves a descriptor it was handed open, so it can still be synced. The sync comes
    // before the rename, so that the final name does not appear ahead of the data it stands for.
    const bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), archivePath.c_str()) != 0)
        Fail("The back-up \"" + archivePath + "\" cannot be written: " + std::strerror(errno));
    removeTemp.keep = true;
}

// Applies the same checks as a restore and writes nothing.
Contents InspectBackup(const std::string& archivePath) { return ContentsOf(ReadArchive(archivePath)); }

// Replaces the data folder as a whole: files that are not in the archive do not survive. Without a
// settings item, the present settings file stays as it is.
Contents RestoreBackup(const std::string& archivePath, const std::string& dataFolder, const std::string& settingsFile)
{
    const std::vector<Item> items = ReadArchive(archivePath);
    const Contents contents = ContentsOf(items);

    const std::string fresh = TemporaryBeside(dataFolder, ".restore-");
    std::error_code ec;
    try {
        for (const Item& item : items)
            if (!item.settings)
                WriteItem(fresh, item);
        SetFolderTimes(fresh, items);
        // Flushes the file system before the swap, while the old folder is still in place.
        if (const int dir = ::open(fresh.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
            ::syncfs(dir);
            ::close(dir);
        }
    } catch (...) {
        fs::remove_all(fresh, ec);
        throw;
    }

    // The old folder goes to the fresh one's place in the same step as the fresh one to its.
    const bool hadFolder = fs::exists(dataFolder, ec);
    // An exchange needs both names to exist, so a missing data folder takes a plain rename. After
    // an exchange, fresh names the old data, which is kept until the settings are saved.
    const bool swapped = hadFolder
                             ? ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dataFolder.c_str(), RENAME_EXCHANGE) == 0
                             : ::rename(fresh.c_str(), dataFolder.c_str()) == 0;
    if (!swapped) {
        // Copied first, because remove_all may change errno.
        const std::string reason = std::strerror(errno);
        fs::remove_all(fresh, ec);
        Fail("The data folder \"" + dataFolder + "\" cannot be replaced: " + reason);
    }
    for (const Item& item : items) {
        if (!item.settings)
            continue;
        std::error_code made;
        fs::create_directories(fs::path(settingsFile).parent_path(), made);
        if (!IniFile::Save(settingsFile, item.bytes)) {
            if (hadFolder)
                ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, dataFolder.c_str(), RENAME_EXCHANGE);
            fs::remove_all(hadFolder ? fresh : dataFolder, ec);
            Fail("The settings file \"" + settingsFile + "\" cannot be replaced; nothing was restored.");
        }
    }
    if (hadFolder)
        fs::remove_all(fresh, ec);  // the old data folder
    // Comes after data and settings are both in place, so that content cached from the replaced
    // files is dropped.
    IniFile::ClearCache();
    return contents;
}

}  // namespace Backup
