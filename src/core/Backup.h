#pragma once
// Back-up and restore of the data folder and the settings file as one .tar.gz archive.
//
// The archive holds "VANDRIX-BACKUP" (what made it), the data folder's files under "data/" and
// the settings file as "settings/" + its name. A restore accepts only regular files and
// folders under those names: an absolute name, a "..", a link or any other kind of entry
// makes the whole archive refused, as does damage anywhere in it; nothing changes then.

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
// Failure 75 with a description the user can read when the archive is damaged, is no
// back-up of this program, or holds an entry that would land outside the data folder.
Contents InspectBackup(const std::string& archivePath);

// Replaces the data folder by the archive's and the settings file by its copy. The archive is
// checked and unpacked beside the data folder first; the two folders are then exchanged in
// one step, and the old one is removed only once the settings file is in place too. Any
// failure leaves the data folder and the settings file as they were (Failure 75).
Contents RestoreBackup(const std::string& archivePath, const std::string& dataFolder, const std::string& settingsFile);

}  // namespace Backup
