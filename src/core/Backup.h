#pragma once
// Back-up and restore of the data folder and the settings file as one .tar.gz archive.
//
// The archive holds "VANDRIX-BACKUP" (what made it), the data folder's files under "data/" and
// the settings file as "settings/" + its name. A restore accepts only regular files and
// folders under those names: an absolute name, a "..", a link or any other kind of entry
// makes the whole archive refused, as does damage anywhere in it; nothing changes then.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Backup {

// "Vandrix backup YYYY-MM-DD.tar.gz" for the date given as year, month, day.
std::string BackupFileName(int year, int month, int day);

// Writes the archive (replacing a file of that name only once it is complete). Failure 75
// with a description when a file cannot be read or the archive cannot be written.
void WriteBackup(const std::string& dataFolder, const std::string& settingsFile, const std::string& archivePath);

// What an archive holds, after it has been read to its end and checked.
struct Contents {
    std::vector<std::string> dataFiles;  // names inside the data folder
    bool hasSettings = false;
    int profiles = 0;   // profiles with at least one file
    int pages = 0;      // page files
    int shortcuts = 0;  // shortcut sections in the shortcuts files
};

// What a restore accepts: no entry is larger than any file the program writes, and the whole
// archive unpacks to no more than `mostBytes` (or ten times the data folder, when that is more)
// in no more than `mostEntries` entries. An archive beyond any of them is refused.
struct Limits {
    std::int64_t largestEntry = std::int64_t{64} * 1024 * 1024;
    std::int64_t mostBytes = std::int64_t{1024} * 1024 * 1024;
    std::int64_t mostEntries = 1'000'000;
};

// What the archive holds, read and checked as a restore does it (nothing kept).
Contents InspectBackup(const std::string& archivePath, const Limits& limits = {});

// Told how far the read has come (0 to 1); answers false to stop it (Failure 75).
using Progress = std::function<bool(double)>;

// A restore in two steps: the archive is read once, checked and unpacked into a folder beside
// the data folder (each entry streamed to its file, with the program's modes: folders 0700,
// files 0600); Commit then puts it in the data folder's place. Until then nothing the program
// uses has changed, and a restore that is not committed removes what it unpacked. Failure 75
// with a description the user can read when the archive is damaged, is no back-up of this
// program, holds an entry that would land outside the data folder, or is beyond the limits.
class StagedRestore {
public:
    StagedRestore(const std::string& archivePath, const std::string& dataFolder, const Limits& limits = {},
                  const Progress& progress = {});
    StagedRestore(const StagedRestore&) = delete;
    StagedRestore& operator=(const StagedRestore&) = delete;
    ~StagedRestore();

    const Contents& contents() const noexcept { return m_contents; }

    // Exchanges the unpacked folder and the data folder in one step and replaces the settings
    // file by the archive's copy; the old folder is removed only once the settings file is in
    // place too. Any failure leaves the data folder and the settings file as they were. Once.
    void Commit(const std::string& settingsFile);

private:
    std::string m_dataFolder;
    std::string m_stage;  // holds "data" (the new data folder) and "settings"
    Contents m_contents;
    bool m_committed = false;
};

// A staged restore committed at once.
Contents RestoreBackup(const std::string& archivePath, const std::string& dataFolder, const std::string& settingsFile);

}  // namespace Backup
