/*
 * Packs a data folder and a settings file into a gzip-compressed tar, and puts them back through a
 * staging folder. WriteBackup sends each item through WriteEntry into a temporary file that is
 * renamed at the end. Restoring goes the other way: the StagedRestore constructor makes the stage
 * and has Unpack fill it, with StreamEntry writing the files and Count gathering the Contents;
 * Commit then swaps folders. Problems that stop the work go through Fail, which throws, so
 * clean-up rests on destructors and on the constructor's catch block. InspectBackup and
 * RestoreBackup are thin users of StagedRestore.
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
// Unpack compares the marker entry with this text byte for byte, so changing it makes archives
// written with the former text be refused.
constexpr std::string_view kMarkerText = "Vandrix backup 1\n";
constexpr std::string_view kDataFolder = "data/";
constexpr std::string_view kSettingsFolder = "settings/";
constexpr std::int32_t kBackupFailure = Failure::PathFileAccess;

[[noreturn]] void Fail(const std::string& description) { throw Failure(kBackupFailure, description); }

struct ArchiveCloser {
    void operator()(archive* a) const { archive_free(a); }
};
using ArchivePtr = std::unique_ptr<archive, ArchiveCloser>;
struct EntryCloser {
    void operator()(archive_entry* e) const { archive_entry_free(e); }
};

// Reads until read() answers 0 rather than trusting a size asked for beforehand, so a file that
// grows or shrinks meanwhile still gives a consistent string. An empty file gives an empty string.
std::string ReadWholeFile(const std::string& path)
{
    std::string bytes;
    // O_NOFOLLOW makes the open fail when the last part of the path is a link, which matters if a
    // file WriteBackup saw as regular has been replaced since.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        Fail("The file \"" + path + "\" cannot be read: " + std::strerror(errno));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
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

// A null `bytes` means a folder, while a pointer to an empty string means an empty file. A null
// `st` means there is no file on disk to copy from: the mode becomes 0600 or 0700 and no time is
// stored, as for the marker.
void WriteEntry(archive* a, const std::string& name, const struct stat* st, const std::string* bytes)
{
    std::unique_ptr<archive_entry, EntryCloser> entry(archive_entry_new());
    archive_entry_set_pathname_utf8(entry.get(), name.c_str());
    archive_entry_set_filetype(entry.get(), bytes ? AE_IFREG : AE_IFDIR);
    archive_entry_set_perm(entry.get(), st ? (st->st_mode & 07777) : (bytes ? 0600 : 0700));
    if (st)
        archive_entry_set_mtime(entry.get(), st->st_mtim.tv_sec, st->st_mtim.tv_nsec);
    // The size has to be set before the header is written, because a tar header states how many
    // bytes follow it.
    archive_entry_set_size(entry.get(), bytes ? static_cast<la_int64_t>(bytes->size()) : 0);
    if (archive_write_header(a, entry.get()) != ARCHIVE_OK || (bytes && !bytes->empty() && archive_write_data(a, bytes->data(), bytes->size()) < 0))
        Fail(std::string("The back-up cannot be written: ") + archive_error_string(a));
}

// A name inside the data folder: relative, no empty, "." or ".." parts.
bool IsSafeRelative(std::string_view name)
{
    if (name.empty())
        return true;
    if (name.front() == '/' || name.find('\\') != std::string_view::npos || name.find('\0') != std::string_view::npos)
        return false;
    // Walks the parts between slashes. The loop runs while pos <= size so that a trailing slash is
    // seen as an empty last part: "a/" gives "a", then pos 2 equals the size, the part is empty
    // and the name is refused. Unpack therefore takes the slash off a folder's name first.
    std::size_t pos = 0;
    while (pos <= name.size()) {
        const std::size_t end = std::min(name.find('/', pos), name.size());
        const std::string_view part = name.substr(pos, end - pos);
        if (part.empty() || part == "." || part == "..")
            return false;
        pos = end + 1;
    }
    return true;
}

// Rounds up, so a limit that is not a whole number of MiB is not shown as less than it is: 1 byte
// gives "1 MiB", 67108864 bytes give "64 MiB" and 67108865 give "65 MiB".
std::string MiB(std::int64_t bytes) { return std::to_string((bytes + 1024 * 1024 - 1) / (1024 * 1024)) + " MiB"; }

// The bytes of the regular files under the folder (0 when there is none).
std::int64_t FolderBytes(const std::string& folder)
{
    // An error ends the walk and the sum so far is returned. That is enough here, since the
    // StagedRestore constructor uses it only to raise a limit, not to lower one.
    std::int64_t total = 0;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (struct stat st{}; ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += st.st_size;
    return total;
}

// Makes the folder and those above it inside `root`, each 0700.
void MakeFolders(const std::string& root, std::string_view name)
{
    // Makes one level per turn, from the top: "a/b" makes root/a, then root/a/b. An empty name
    // makes nothing. `root` itself must exist already.
    std::size_t pos = 0;
    while (pos < name.size()) {
        const std::size_t end = std::min(name.find('/', pos), name.size());
        const std::string path = root + "/" + std::string(name.substr(0, end));
        struct stat st {};
        // A folder that is there already is accepted, because several entries share parents and a
        // folder's own entry may come after its files. lstat does not follow links, so a link or a
        // file in that place is a failure.
        if (::mkdir(path.c_str(), 0700) != 0 && !(errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)))
            Fail("The folder \"" + path + "\" cannot be made: " + std::strerror(errno));
        pos = end + 1;
    }
}

// The archive's entry streamed to a new file (mode 0600) at path; `keep` receives its bytes too
// when given. Counts the bytes into `total` and stops past the limits.
void StreamEntry(archive* a, const std::string& path, const std::string& name, const Limits& limits, std::int64_t& total, std::string* keep)
{
    // O_EXCL demands that the path is new; Unpack refuses repeated names before it gets here, so
    // an existing file means something is wrong and must not be overwritten.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        Fail("The file \"" + path + "\" cannot be written: " + std::strerror(errno));
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closer{fd};
    std::int64_t size = 0;
    char buffer[65536];
    for (;;) {
        const la_ssize_t n = archive_read_data(a, buffer, sizeof buffer);
        if (n < 0)
            Fail("The back-up is damaged: " + std::string(archive_error_string(a)));
        if (n == 0)
            break;
        // Both limits are checked on the bytes that really came out, before they are written, so
        // the chunk that crosses a limit does not reach the disk. `size` starts anew for each
        // entry while `total` belongs to the caller and runs on over the streamed entries.
        size += n;
        total += n;
        if (size > limits.largestEntry)
            Fail("The back-up holds \"" + name + "\", larger than any file Vandrix writes (" + MiB(limits.largestEntry) + "); it is not restored.");
        if (total > limits.mostBytes)
            Fail("The back-up unpacks to more than " + MiB(limits.mostBytes) + "; it is not restored.");
        if (keep)
            keep->append(buffer, static_cast<std::size_t>(n));
        // write() may take fewer bytes than it was offered, so the rest of the chunk is offered
        // again from `done` onwards.
        for (std::size_t done = 0; done < static_cast<std::size_t>(n);) {
            const ssize_t w = ::write(fd, buffer + done, static_cast<std::size_t>(n) - done);
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0)
                Fail("The file \"" + path + "\" cannot be written: " + std::strerror(errno));
            done += static_cast<std::size_t>(w);
        }
    }
    // The mode given to open() is cut by the process's umask; this sets 0600 whatever the umask
    // is.
    if (::fchmod(fd, 0600) != 0)
        Fail("The file \"" + path + "\" cannot be written: " + std::strerror(errno));
}

void SetTimes(const std::string& path, archive_entry* entry)
{
    if (!archive_entry_mtime_is_set(entry))
        return;
    // UTIME_OMIT leaves the access time alone and only the modification time is set. The result is
    // not looked at: a file whose time cannot be set is still restored.
    const timespec times[2] = {{0, UTIME_OMIT}, {static_cast<time_t>(archive_entry_mtime(entry)), archive_entry_mtime_nsec(entry)}};
    ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Counts a data file into what the archive holds: its profile, a page file, the shortcuts of a
// shortcuts file.
void Count(Contents& contents, std::set<char>& profiles, const std::string& name, const std::string& shortcutsBytes)
{
    contents.dataFiles.push_back(name);
    // Files in subfolders are listed but not looked at further; profiles, pages and shortcuts are
    // counted from top-level names only.
    if (name.find('/') != std::string::npos || name.empty())
        return;
    const char prefix = name.front();
    if (std::string_view("zvwxy").find(prefix) == std::string_view::npos)
        return;
    const std::string rest = name.substr(1);
    // `profiles` is a set, so "zAny.ini" and "zShortcuts.ini" together count as one profile, z. A
    // name with a known first letter but an unknown rest adds no profile.
    const bool page = Remembered::IsPageFileName(name, std::string(1, prefix));
    if (page || rest == "Any.ini" || rest == "Shortcuts.ini" || rest == "Site rules.ini")
        profiles.insert(prefix);
    contents.pages += page ? 1 : 0;
    if (rest != "Shortcuts.ini")
        return;
    const IniFile::Document doc = IniFile::Document::FromBytes(shortcutsBytes);
    // Entries() is walked entry by entry, so a section with several filled values turns up several
    // times; the set makes it count once. "Shortcut12" folds to "SHORTCUT12" and counts through
    // its digits "12", "Shortcut" alone is too short, and a section with nothing but blank values
    // is not counted.
    std::set<std::string> numbered;
    for (const auto& entry : doc.Entries()) {
        const std::string folded = TextRules::FoldCase(entry.section);
        if (folded.size() > 8 && folded.starts_with("SHORTCUT") && std::ranges::all_of(folded.substr(8), [](char c) { return c >= '0' && c <= '9'; }) && !TextRules::TrimBlanks(entry.value).empty())
            numbered.insert(folded);
    }
    contents.shortcuts += static_cast<int>(numbered.size());
}

// Reads the archive once, checking each entry and streaming it into `stage`: the data folder's
// entries under stage/data, the settings file as stage/settings.
Contents Unpack(const std::string& archivePath, const std::string& stage, Limits limits, const Progress& progress)
{
    ArchivePtr a(archive_read_new());
    archive_read_support_filter_gzip(a.get());
    archive_read_support_format_tar(a.get());
    if (archive_read_open_filename(a.get(), archivePath.c_str(), 65536) != ARCHIVE_OK)
        Fail("The file \"" + archivePath + "\" is damaged or is no back-up of Vandrix (" + archive_error_string(a.get()) + ").");
    struct stat archiveStat {};
    // Progress is the compressed bytes consumed over the file's size. The fallback of 1.0 avoids a
    // division by zero when the size is unknown or 0, and the min() below keeps the share from
    // passing 1.
    const double archiveBytes = ::stat(archivePath.c_str(), &archiveStat) == 0 && archiveStat.st_size > 0 ? static_cast<double>(archiveStat.st_size) : 1.0;
    const std::string data = stage + "/data";
    Contents contents;
    std::set<char> profiles;
    std::string marker;
    bool marked = false;
    std::set<std::string> seen;
    // Folder times wait here until all entries are unpacked, since each file created in a folder
    // moves that folder's modification time.
    std::vector<std::pair<std::string, timespec>> folderTimes;
    std::int64_t total = 0;
    std::int64_t entries = 0;
    archive_entry* entry = nullptr;
    for (;;) {
        if (progress && !progress(std::min(1.0, static_cast<double>(archive_filter_bytes(a.get(), -1)) / archiveBytes)))
            Fail("The restore was stopped.");
        const int rc = archive_read_next_header(a.get(), &entry);
        if (rc == ARCHIVE_EOF)
            break;
        // Warnings from the library are refused as well, since anything but ARCHIVE_OK ends the
        // restore.
        if (rc != ARCHIVE_OK)
            Fail("The back-up is damaged: " + std::string(archive_error_string(a.get())));
        if (++entries > limits.mostEntries)
            Fail("The back-up holds more than " + std::to_string(limits.mostEntries) + " entries; it is not restored.");
        const char* rawName = archive_entry_pathname_utf8(entry);
        // The UTF-8 form is null when the stored name cannot be converted; the name as stored is
        // used then and goes through the same checks.
        if (!rawName)
            rawName = archive_entry_pathname(entry);
        std::string name = rawName ? rawName : "";
        if (name.size() > 4096)
            Fail("The back-up holds a name of more than 4096 bytes; it is not restored.");
        const auto type = archive_entry_filetype(entry);
        if (archive_entry_hardlink(entry) || archive_entry_symlink(entry) || (type != AE_IFREG && type != AE_IFDIR))
            Fail("The back-up holds \"" + name + "\", which is no plain file or folder; it is not restored.");
        const bool folder = type == AE_IFDIR;
        // With the slash gone, a folder "data/x/" and a file "data/x" have the same name, so the
        // duplicate check below catches that pair too.
        if (folder && name.ends_with('/'))
            name.pop_back();
        // This is the size the header claims, checked to refuse early. StreamEntry counts the real
        // bytes again, which also covers entries that state no size.
        if (!folder && archive_entry_size_is_set(entry) && archive_entry_size(entry) > limits.largestEntry)
            Fail("The back-up holds \"" + name + "\", larger than any file Vandrix writes (" + MiB(limits.largestEntry) + "); it is not restored.");
        if (!seen.insert(name).second)
            Fail("The back-up holds \"" + name + "\" twice; it is not restored.");
        if (name == kMarkerName && !folder) {
            // One byte more than the expected text is asked for, 18 for a text of 17, so that a
            // longer marker comes back with another length and does not match. A read error leaves
            // an empty marker, which does not match either.
            marker.assign(kMarkerText.size() + 1, '\0');
            const la_ssize_t n = archive_read_data(a.get(), marker.data(), marker.size());
            marker.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
            marked = marker == kMarkerText;
        } else if (name + "/" == kDataFolder && folder) {
        } else if (name.starts_with(kDataFolder) && IsSafeRelative(name.substr(kDataFolder.size()))) {
            const std::string inside = name.substr(kDataFolder.size());
            const std::string path = data + "/" + inside;
            const std::size_t slash = inside.rfind('/');
            // For a file only the part before the last slash is made: "a/b.ini" makes "a", and
            // "b.ini" makes nothing. Archives need not list a folder before its files.
            MakeFolders(data, folder ? std::string_view(inside) : std::string_view(inside).substr(0, slash == std::string::npos ? 0 : slash));
            if (folder) {
                if (archive_entry_mtime_is_set(entry))
                    folderTimes.emplace_back(path, timespec{static_cast<time_t>(archive_entry_mtime(entry)), archive_entry_mtime_nsec(entry)});
                continue;
            }
            std::string shortcuts;
            // Only a shortcuts file is also kept in memory, because Count has to parse it; other
            // files pass through the buffer to the disk.
            const bool isShortcuts = inside.find('/') == std::string::npos && inside.size() > 1 && inside.substr(1) == "Shortcuts.ini";
            StreamEntry(a.get(), path, name, limits, total, isShortcuts ? &shortcuts : nullptr);
            SetTimes(path, entry);
            Count(contents, profiles, inside, shortcuts);
        } else if (name.starts_with(kSettingsFolder) && !folder && name.find('/', kSettingsFolder.size()) == std::string::npos && IsSafeRelative(name.substr(kSettingsFolder.size()))) {
            // The duplicate check catches only equal names; two settings files with different
            // names would otherwise both aim at stage/settings.
            if (contents.hasSettings)
                Fail("The back-up holds more than one settings file; it is not restored.");
            contents.hasSettings = true;
            StreamEntry(a.get(), stage + "/settings", name, limits, total, nullptr);
        } else {
            Fail("The back-up holds \"" + name + "\", which would land outside the data folder; it is not restored.");
        }
    }
    // Checked after the last entry, so the marker may stand anywhere in the archive.
    if (!marked)
        Fail("The file \"" + archivePath + "\" is no back-up of Vandrix.");
    contents.profiles = static_cast<int>(profiles.size());
    if (progress)
        progress(1.0);
    // Deepest first, so that making a folder's content does not move the folder's time again.
    std::ranges::sort(folderTimes, std::greater<>{}, [](const auto& f) { return f.first; });
    // Descending text order puts "x/sub" before "x", because a longer path with the same beginning
    // compares greater.
    for (const auto& [path, time] : folderTimes) {
        const timespec times[2] = {{0, UTIME_OMIT}, time};
        ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
    }
    // StreamEntry does not sync its files one by one; this asks for the whole file system to be
    // flushed once, before Commit can put the new folder in place. A failure here is not reported.
    if (const int dir = ::open(data.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::syncfs(dir);
        ::close(dir);
    }
    return contents;
}

// Makes a new folder in the same parent, so that it normally shares a file system with `path` and
// can be renamed onto it. With ".restore-" the path "/home/u/data" gives "/home/u/.data.restore-"
// and six characters chosen by mkdtemp, which creates the folder with mode 0700.
std::string TemporaryBeside(const std::string& path, const char* what)
{
    const fs::path p(path);
    std::string pattern = (p.parent_path() / ("." + p.filename().string() + what + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data()))
        Fail("No room beside \"" + path + "\" to restore into: " + std::strerror(errno));
    return pattern;
}

}  // namespace

std::string BackupFileName(int year, int month, int day)
{
    char text[64];
    std::snprintf(text, sizeof text, "Vandrix backup %04d-%02d-%02d.tar.gz", year, month, day);
    return text;
}

void WriteBackup(const std::string& dataFolder, const std::string& settingsFile, const std::string& archivePath)
{
    const fs::path target(archivePath);
    std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        Fail("The back-up \"" + archivePath + "\" cannot be written: " + std::strerror(errno));
    // Removes the temporary file on every way out by exception; `keep` is set only after the
    // rename, when the temporary name no longer exists.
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
    // Its length is what is cut from each path found: with "/d/data/" the path "/d/data/a/b.ini"
    // becomes "data/a/b.ini".
    const std::string root = fs::path(dataFolder).string() + "/";
    std::error_code ec;
    for (fs::recursive_directory_iterator it(dataFolder, ec), end; !ec && it != end; it.increment(ec))
        paths.push_back(it->path());
    // A walk that broke off must not pass for a complete one, so it fails the back-up instead of
    // archiving the paths found so far.
    if (ec)
        Fail("The data folder \"" + dataFolder + "\" cannot be read: " + ec.message());
    // Sorting gives a stable order whatever the directory order is, and puts each folder ahead of
    // what is in it.
    std::ranges::sort(paths);
    for (const fs::path& path : paths) {
        if (::lstat(path.c_str(), &st) != 0)
            continue;  // gone meanwhile
        const std::string name = std::string(kDataFolder) + path.string().substr(root.size());
        if (S_ISDIR(st.st_mode)) {
            WriteEntry(a.get(), name + "/", &st, nullptr);
        } else if (S_ISREG(st.st_mode)) {
            // The file is read whole before its header is written, so the size in the header fits
            // the data even when the file changes after the lstat above.
            const std::string bytes = ReadWholeFile(path.string());
            WriteEntry(a.get(), name, &st, &bytes);
        }
        // Links and other kinds of file are no data of the program's and are left out.
    }
    // A settings file that is not there is no failure; the archive then has no settings entry and
    // Commit leaves the settings alone.
    if (::stat(settingsFile.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const std::string bytes = ReadWholeFile(settingsFile);
        WriteEntry(a.get(), std::string(kSettingsFolder) + fs::path(settingsFile).filename().string(), &st, &bytes);
    }
    // Closing writes what is still buffered and the end of the archive, so a full disk may show
    // only here. The descriptor stays open, as archive_write_open_fd leaves it to the caller, and
    // is synced below.
    if (archive_write_close(a.get()) != ARCHIVE_OK)
        Fail(std::string("The back-up cannot be written: ") + archive_error_string(a.get()));
    a.reset();
    // The data must be on disk before the rename, or a crash could leave the final name on an
    // incomplete archive. The close() below is evaluated first, so the descriptor is closed even
    // when the sync failed.
    const bool ok = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !ok || ::rename(temp.c_str(), archivePath.c_str()) != 0)
        Fail("The back-up \"" + archivePath + "\" cannot be written: " + std::strerror(errno));
    removeTemp.keep = true;
}

StagedRestore::StagedRestore(const std::string& archivePath, const std::string& dataFolder, const Limits& limits, const Progress& progress)
    : m_dataFolder(dataFolder), m_stage(TemporaryBeside(dataFolder, ".restore-"))
{
    // A destructor does not run for an object whose constructor throws, so the stage has to be
    // removed here.
    try {
        Limits bounded = limits;
        // A data folder of 200 MiB raises the default of 1024 MiB to 2000 MiB; one of 50 MiB
        // leaves it at 1024.
        bounded.mostBytes = std::max(bounded.mostBytes, 10 * FolderBytes(dataFolder));
        if (::mkdir((m_stage + "/data").c_str(), 0700) != 0)
            Fail("No room beside \"" + dataFolder + "\" to restore into: " + std::strerror(errno));
        m_contents = Unpack(archivePath, m_stage, bounded, progress);
    } catch (...) {
        std::error_code ec;
        fs::remove_all(m_stage, ec);
        throw;
    }
}

// Clears the stage of a restore that was not committed. After a successful Commit the stage is
// gone already and removing it again does nothing.
StagedRestore::~StagedRestore()
{
    std::error_code ec;
    fs::remove_all(m_stage, ec);
}

void StagedRestore::Commit(const std::string& settingsFile)
{
    if (m_committed)
        Fail("The back-up was restored already.");
    const std::string fresh = m_stage + "/data";
    std::error_code ec;
    // The old folder goes to the fresh one's place in the same step as the fresh one to its.
    const bool hadFolder = fs::exists(m_dataFolder, ec);
    // An exchange needs both names to exist, so a plain rename serves when there is no data folder
    // yet. After an exchange `fresh` names the old folder, which is what makes the way back below
    // possible.
    const bool swapped = hadFolder
                             ? ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, m_dataFolder.c_str(), RENAME_EXCHANGE) == 0
                             : ::rename(fresh.c_str(), m_dataFolder.c_str()) == 0;
    if (!swapped)
        Fail("The data folder \"" + m_dataFolder + "\" cannot be replaced: " + std::strerror(errno));
    m_committed = true;
    // The settings come after the folder because a folder swap can be reversed by a second rename,
    // while overwritten settings could not be fetched back.
    if (m_contents.hasSettings) {
        std::string bytes;
        bool read = true;
        try {
            bytes = ReadWholeFile(m_stage + "/settings");
        } catch (const Failure&) {
            read = false;
        }
        std::error_code made;
        fs::create_directories(fs::path(settingsFile).parent_path(), made);
        if (!read || !IniFile::Save(settingsFile, std::move(bytes))) {
            if (hadFolder)
                ::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, m_dataFolder.c_str(), RENAME_EXCHANGE);
            else
                ::rename(m_dataFolder.c_str(), fresh.c_str());
            // The stage is to hold the unpacked data again after the way back, so Commit may be
            // called once more.
            m_committed = false;
            Fail("The settings file \"" + settingsFile + "\" cannot be replaced; nothing was restored.");
        }
    }
    // The old data folder, now in the stage, goes with it.
    fs::remove_all(m_stage, ec);
    IniFile::ClearCache();
}

Contents InspectBackup(const std::string& archivePath, const Limits& limits)
{
    // The named folder serves only to place the stage in the temporary directory. When it does not
    // exist it adds 0 bytes, so the limits stay as given. The archive is really unpacked there,
    // which takes the disk space of a restore, and the destructor removes it after the contents
    // were copied out.
    const StagedRestore staged(archivePath, (fs::temp_directory_path() / "vandrix-inspect").string(), limits);
    return staged.contents();
}

Contents RestoreBackup(const std::string& archivePath, const std::string& dataFolder, const std::string& settingsFile)
{
    StagedRestore staged(archivePath, dataFolder);
    staged.Commit(settingsFile);
    return staged.contents();
}

}  // namespace Backup
