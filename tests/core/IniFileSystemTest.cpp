// INI files as the file system holds them: atomic replacement, modes, the cache of parsed files,
// and files or folders that cannot be used.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "IniFile.h"
#include "MGeneric.h"
#include "support/TestSupport.h"

namespace fs = std::filesystem;
using MGeneric::ReadINI;
using MGeneric::WriteINI;
using testsupport::FileMode;
using testsupport::ReadFile;
using testsupport::TempDir;
using testsupport::WriteFile;

namespace {

std::size_t EntriesIn(const std::string& folder)
{
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// Gives the folder the mode, then runs `body` in a child process as a user bound by
// permissions (root ignores them, so a root test runs the body as "nobody"); the test passes
// when the body returns true.
template <class Body>
void ExpectWithFolderMode(const std::string& folder, mode_t mode, Body body)
{
    ::chmod(folder.c_str(), mode);
    EXPECT_EXIT(
        {
            if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
                std::_Exit(2);
            std::_Exit(body() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    ::chmod(folder.c_str(), 0700);
}

// A write under a file-size limit fails part way, as it would on a full disk.
bool WriteFailsUnderSizeLimit(const std::string& file, std::size_t valueSize)
{
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = 1000;
    ::setrlimit(RLIMIT_FSIZE, &limit);
    return WriteINI("S", "k", std::string(valueSize, 'n'), file) == 0;
}

class IniFiles : public ::testing::Test {
protected:
    TempDir dir;
    std::string file = dir / "page.ini";
};

TEST_F(IniFiles, NewFilesAreForTheUserAloneAndExistingFilesKeepTheirMode)
{
    const mode_t oldMask = ::umask(0);
    WriteINI("S", "k", "v", file);
    EXPECT_EQ(FileMode(file), 0600u) << "a new data file is readable by the user alone";
    ::umask(oldMask);
    ::chmod(file.c_str(), 0640);
    WriteINI("S", "k", "w", file);
    EXPECT_EQ(FileMode(file), 0640u) << "a file that exists keeps its mode";
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "no temporary file is left behind";
}

TEST_F(IniFiles, WritesGoThroughASymbolicLink)
{
    const std::string target = dir / "real.ini";
    WriteFile(target, "[S]\nk=1\n");
    fs::create_symlink(target, file);
    WriteINI("S", "k", "2", file);
    EXPECT_TRUE(fs::is_symlink(file)) << "the link stays a link";
    EXPECT_EQ(ReadFile(target), "[S]\nk=2\n");
}

TEST_F(IniFiles, EveryReadSeesTheFileAsItIsNow)
{
    WriteFile(file, "[S]\nk=1\n");
    EXPECT_EQ(ReadINI("S", "k", "", file), "1");
    WriteFile(file, "[S]\nk=2\n");  // same size, same inode, within the same clock tick
    EXPECT_EQ(ReadINI("S", "k", "", file), "2") << "an in-place rewrite of the same size";

    const std::string other = dir / "other.ini";
    WriteFile(other, "[S]\nk=3\n");
    fs::rename(other, file);
    EXPECT_EQ(ReadINI("S", "k", "", file), "3") << "a file renamed over it";

    // A rewrite that restores the old modification time is still seen (its change time moves).
    struct stat before {};
    ::stat(file.c_str(), &before);
    WriteFile(file, "[S]\nk=4\n");
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
    EXPECT_EQ(ReadINI("S", "k", "", file), "4");

    WriteINI("S", "k", "5", file);
    EXPECT_EQ(ReadINI("S", "k", "", file), "5") << "the program's own write";
    fs::remove(file);
    EXPECT_EQ(ReadINI("S", "k", "gone", file), "gone") << "a deleted file";
}

TEST_F(IniFiles, CachedFilesAreTrustedOnlyOnceTheirTimeStampIsSettled)
{
    // A file modified long ago: the cached copy answers without rereading, and a rewrite with
    // the same size is seen because its modification time moves on.
    WriteFile(file, "[S]\nk=1\n");
    const timespec old[2] = {{1'000'000'000, 0}, {1'000'000'000, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), old, 0);
    EXPECT_EQ(ReadINI("S", "k", "", file), "1");
    EXPECT_EQ(ReadINI("S", "k", "", file), "1");
    WriteFile(file, "[S]\nk=2\n");
    EXPECT_EQ(ReadINI("S", "k", "", file), "2");
}

TEST_F(IniFiles, AWriteThatFailsLeavesTheOldFileWhole)
{
    const std::string original = "[S]\r\nk=" + std::string(4000, 'o') + "\r\n";
    WriteFile(file, original);
    // A file-size limit makes the write fail part way, as a full disk would.
    EXPECT_EXIT(std::_Exit(WriteFailsUnderSizeLimit(file, 5000) ? 0 : 1), ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(ReadFile(file), original);
    EXPECT_EQ(EntriesIn(dir.path()), 1u) << "the temporary file is removed";
    EXPECT_EQ(ReadINI("S", "k", "", file), std::string(255, 'o'));
}

TEST_F(IniFiles, FolderWithoutWritePermission)
{
    WriteFile(file, "[S]\r\nk=1\r\n");
    ::chmod(file.c_str(), 0644);
    const std::string folder = dir.path();
    const std::string path = file;
    ExpectWithFolderMode(folder, 0555, [&] {
        return ReadINI("S", "k", "", path) == "1" && WriteINI("S", "k", "2", path) == 0 && WriteINI("S", "new", "x", folder + "/new.ini") == 0;
    });
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=1\r\n");
    EXPECT_EQ(EntriesIn(dir.path()), 1u);
}

TEST_F(IniFiles, FileWithoutReadPermissionIsNeverReplaced)
{
    WriteFile(file, "[S]\r\nk=1\r\n");
    ::chmod(file.c_str(), 0222);  // writable, not readable
    const std::string path = file;
    ExpectWithFolderMode(dir.path(), 0777, [&] {
        return ReadINI("S", "k", "dflt", path) == "dflt" && WriteINI("S", "k", "2", path) == 0;
    });
    ::chmod(file.c_str(), 0600);
    EXPECT_EQ(ReadFile(file), "[S]\r\nk=1\r\n") << "a file that cannot be read is never rewritten";
}

TEST_F(IniFiles, ThingsThatAreNoUsableFile)
{
    const std::string missingFolder = dir / "no such folder/page.ini";
    EXPECT_EQ(ReadINI("S", "k", "dflt", missingFolder), "dflt");
    EXPECT_EQ(WriteINI("S", "k", "v", missingFolder), 0);
    EXPECT_FALSE(fs::exists(dir / "no such folder")) << "a write creates no folder";

    const std::string folderAsFile = dir / "folder.ini";
    fs::create_directory(folderAsFile);
    EXPECT_EQ(ReadINI("S", "k", "dflt", folderAsFile), "dflt");
    EXPECT_EQ(WriteINI("S", "k", "v", folderAsFile), 0);
    EXPECT_TRUE(fs::is_directory(folderAsFile));

    const std::string fifo = dir / "fifo.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(ReadINI("S", "k", "dflt", fifo), "dflt") << "a FIFO never blocks the reader";
    EXPECT_EQ(WriteINI("S", "k", "v", fifo), 0);
    EXPECT_EQ(fs::status(fifo).type(), fs::file_type::fifo);

    const std::string empty = dir / "empty.ini";
    WriteFile(empty, "");
    EXPECT_EQ(ReadINI("S", "k", "dflt", empty), "dflt");
    WriteINI("S", "k", "v", empty);
    EXPECT_EQ(ReadFile(empty), "[S]\r\nk=v\r\n");
}

TEST_F(IniFiles, HugeFilesAndLines)
{
    // 15 MB, as large as the program's files get: a section of long lines with the key at the
    // very end.
    std::string big = "[S]\n";
    const std::string filler = "filler=" + std::string(1000, 'f') + "\n";
    while (big.size() < 15u * 1024 * 1024)
        big += filler;
    big += "last=found\n";
    WriteFile(file, big);
    EXPECT_EQ(ReadINI("S", "last", "", file), "found");
    WriteINI("S", "added", "1", file);
    EXPECT_EQ(ReadINI("S", "added", "", file), "1");
    EXPECT_EQ(fs::file_size(file), big.size() + std::string("added=1\n").size());

    // Past 16 MiB, more than the program writes: never read, never replaced, told once for each
    // state of the file; and the program writes no such file itself.
    testsupport::ErrorRecorder errors;
    while (big.size() <= 16u * 1024 * 1024)
        big += filler;
    WriteFile(file, big);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(ReadINI("S", "last", "default", file), "default");
        WriteINI("S", "added", "2", file);
    }
    EXPECT_EQ(ReadFile(file), big);
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_NE(errors.reports()[0].first.find("larger than 16 MiB"), std::string::npos) << errors.reports()[0].first;
    WriteFile(file, big + "more=1\n");
    EXPECT_EQ(ReadINI("S", "more", "default", file), "default");
    EXPECT_EQ(errors.count(), 2u) << "the changed file is told of again";
    std::string why;
    EXPECT_FALSE(IniFile::Save(dir / "new.ini", big, &why));
    EXPECT_NE(why.find("16 MiB"), std::string::npos) << why;
    EXPECT_FALSE(fs::exists(dir / "new.ini"));

    // Lines of 100,000 characters: as a value, a key name and a line without '='.
    const std::string longLine(100000, 'x');
    const std::string lines = "[T]\n" + longLine + "\nv=" + longLine + "\n" + longLine + "=named\nafter=ok\n";
    WriteFile(file, lines);
    EXPECT_EQ(ReadINI("T", "v", "", file), std::string(255, 'x'));
    EXPECT_EQ(ReadINI("T", longLine, "", file), "named");
    EXPECT_EQ(ReadINI("T", "after", "", file), "ok");
    WriteINI("T", "after", "changed", file);
    EXPECT_EQ(ReadFile(file), "[T]\n" + longLine + "\nv=" + longLine + "\n" + longLine + "=named\nafter=changed\n");
}

}  // namespace
