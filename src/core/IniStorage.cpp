// Whole-file reads and atomic writes of INI files, with the cache of parsed files.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <list>
#include <unordered_map>
#include <utility>

#include "Failure.h"
#include "IniFile.h"
#include "MMain.h"

namespace IniFile {

namespace {

// More than the program ever writes into one file: a larger one is no file of its own making,
// and is neither read (which would hold up the program's window) nor replaced.
constexpr off_t kMaxFileBytes = off_t{16} * 1024 * 1024;
// Files up to this size stay parsed in memory, within a total budget.
constexpr std::size_t kMaxCachedFileBytes = 8 * 1024 * 1024;
constexpr std::size_t kCacheBudgetBytes = 48 * 1024 * 1024;
// Every shortcut has a visit record of its own, and a rebuild of the list reads all of them:
// the cache holds the records of a list of a few thousand shortcuts.
constexpr std::size_t kMaxCachedFiles = 4096;
std::int64_t Ns(const timespec& t) { return std::int64_t{t.tv_sec} * 1'000'000'000 + t.tv_nsec; }

// File systems record modification times in ticks: the kernel's coarse clock where times carry
// nanoseconds, whole seconds (two on FAT) where they do not. A file modified within one tick
// of being read may change again without its time changing, so such a cached copy is confirmed
// against the bytes until the tick has passed.
std::int64_t TimestampGranularityNs(std::int64_t mtime)
{
    if (mtime % 1'000'000'000 == 0)
        return 2'000'000'000;
    static const std::int64_t tick = [] {
        timespec res{};
        if (clock_getres(CLOCK_REALTIME_COARSE, &res) != 0 || Ns(res) <= 0)
            return std::int64_t{10'000'000};
        return Ns(res);
    }();
    return tick;
}

std::int64_t RealNowNs()
{
    timespec t{};
    clock_gettime(CLOCK_REALTIME, &t);
    return Ns(t);
}

struct Identity {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    std::int64_t mtime = 0;
    std::int64_t ctime = 0;
    bool operator==(const Identity&) const = default;
};

Identity IdentityOf(const struct stat& st)
{
    return {st.st_dev, st.st_ino, st.st_size, Ns(st.st_mtim), Ns(st.st_ctim)};
}

struct CacheEntry {
    Identity identity;
    std::int64_t readAt = 0;  // real time just before the bytes were read
    bool own = false;         // the program wrote these bytes itself
    std::shared_ptr<const Document> doc;
    std::list<std::string>::iterator useOrder;
};

class Cache {
public:
    CacheEntry* find(const std::string& path)
    {
        const auto it = m_entries.find(path);
        if (it == m_entries.end())
            return nullptr;
        m_order.splice(m_order.begin(), m_order, it->second.useOrder);
        return &it->second;
    }
    void put(const std::string& path, Identity identity, std::int64_t readAt,
             std::shared_ptr<const Document> doc, bool own = false)
    {
        erase(path);
        const std::size_t bytes = doc->text().size() + doc->originalBytes().size();
        if (bytes > kMaxCachedFileBytes)
            return;
        m_order.push_front(path);
        m_entries[path] = {identity, readAt, own, std::move(doc), m_order.begin()};
        m_bytes += bytes;
        while (!m_order.empty() && (m_bytes > kCacheBudgetBytes || m_entries.size() > kMaxCachedFiles))
            erase(m_order.back());
    }
    void erase(const std::string& path)
    {
        const auto it = m_entries.find(path);
        if (it == m_entries.end())
            return;
        m_bytes -= it->second.doc->text().size() + it->second.doc->originalBytes().size();
        m_order.erase(it->second.useOrder);
        m_entries.erase(it);
    }
    void clear()
    {
        m_entries.clear();
        m_order.clear();
        m_bytes = 0;
        m_refused.clear();
    }
    // True the first time the file, as it is now, is refused.
    bool refuseFirst(const std::string& path, const Identity& identity)
    {
        const auto [it, added] = m_refused.try_emplace(path, identity);
        if (!added && it->second == identity)
            return false;
        it->second = identity;
        return true;
    }

private:
    std::unordered_map<std::string, Identity> m_refused;
    std::unordered_map<std::string, CacheEntry> m_entries;
    std::list<std::string> m_order;  // most recently used first
    std::size_t m_bytes = 0;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

enum class ReadOutcome { Missing,
                         Unreadable,
                         TooLarge,
                         Read };

// Reads a regular file whole. O_NONBLOCK keeps a FIFO planted under a data file's name from
// blocking the program; anything but a regular file counts as unreadable.
ReadOutcome ReadWhole(const std::string& path, std::string& bytes, Identity& identity)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.get() < 0)
        return (errno == ENOENT || errno == ENOTDIR) ? ReadOutcome::Missing : ReadOutcome::Unreadable;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return ReadOutcome::Unreadable;
    // The identity from before the read: a change during the read moves the file's times past
    // it, so the next check reads the file again.
    identity = IdentityOf(st);
    if (st.st_size > kMaxFileBytes)
        return ReadOutcome::TooLarge;
    // One byte more than the file holds, so that the end of the file shows without a second
    // buffer; a file that grew meanwhile gets more room.
    bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t done = 0;
    while (true) {
        if (done == bytes.size())
            bytes.resize(bytes.size() * 2);
        const ssize_t n = ::read(fd.get(), bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return ReadOutcome::Unreadable;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
        if (done > static_cast<std::size_t>(kMaxFileBytes))
            return ReadOutcome::TooLarge;
    }
    bytes.resize(done);
    return ReadOutcome::Read;
}

bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

LoadResult Load(const std::string& path)
{
    Cache& cache = TheCache();
    if (CacheEntry* entry = cache.find(path)) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && IdentityOf(st) == entry->identity) {
            if (entry->own || entry->identity.mtime + TimestampGranularityNs(entry->identity.mtime) < entry->readAt)
                return {FileState::Read, entry->doc};
            // Modified too recently to trust the time stamp: confirm by content.
            const std::int64_t readAt = RealNowNs();
            std::string bytes;
            Identity identity;
            if (ReadWhole(path, bytes, identity) == ReadOutcome::Read && identity == entry->identity && bytes == entry->doc->originalBytes()) {
                entry->readAt = readAt;
                return {FileState::Read, entry->doc};
            }
        }
        cache.erase(path);
    }
    const std::int64_t readAt = RealNowNs();
    std::string bytes;
    Identity identity;
    switch (ReadWhole(path, bytes, identity)) {
    case ReadOutcome::Missing: return {FileState::Missing, nullptr};
    case ReadOutcome::Unreadable: return {FileState::Unreadable, nullptr};
    case ReadOutcome::TooLarge:
        // Told once for each state of the file; the program goes on without its content.
        if (cache.refuseFirst(path, identity))
            MMain::ReportError(Failure(Failure::PathFileAccess, "The file \"" + path + "\" is larger than " + std::to_string(kMaxFileBytes / (1024 * 1024)) + " MiB, more than Vandrix ever writes into one file. It is not read, and it is kept as it is."), "IniFile.Load");
        return {FileState::Unreadable, nullptr};
    case ReadOutcome::Read: break;
    }
    auto doc = std::make_shared<const Document>(Document::FromBytes(std::move(bytes)));
    cache.put(path, identity, readAt, doc);
    return {FileState::Read, std::move(doc)};
}

bool Save(const std::string& path, std::string text, std::string* why)
{
    const auto fail = [why](const char* what) {
        if (why)
            *why = what ? std::string(what) : std::string(std::strerror(errno));
        return false;
    };
    // Write through a symbolic link to the file it names, as an in-place write would.
    std::string target = path;
    struct stat st {};
    bool exists = ::lstat(path.c_str(), &st) == 0;
    if (exists && S_ISLNK(st.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr)
            return fail(nullptr);
        target = resolved;
        exists = ::stat(target.c_str(), &st) == 0;
    }
    if (exists && !S_ISREG(st.st_mode))
        return fail("the file is no regular file");
    if (exists && ::access(target.c_str(), W_OK) != 0)
        return fail(nullptr);
    if (text.size() > static_cast<std::size_t>(kMaxFileBytes))
        return fail("the file would be larger than 16 MiB");

    const std::size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : target.substr(0, slash);
    const std::string base = slash == std::string::npos ? target : target.substr(slash + 1);
    std::string temp = folder + "/." + base + ".XXXXXX";
    // mkstemp creates the file with mode 0600.
    Fd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return fail(nullptr);
    // The parsed copy of what is written is made, and the old one dropped, before the write:
    // done after it, they would leave the memory of the next read cold. A file that was looked
    // up often keeps its index, so that the next read costs no more than a read of an
    // unchanged file.
    const CacheEntry* before = TheCache().find(path);
    const bool wasIndexed = before && before->doc->indexed();
    TheCache().erase(path);
    auto doc = std::make_shared<const Document>(Document::FromBytes(std::move(text)));
    if (wasIndexed)
        doc->PrepareIndex();
    struct stat written {};
    const bool ok = (!exists || ::fchmod(fd.get(), st.st_mode & 07777) == 0) && WriteAll(fd.get(), doc->originalBytes()) && ::fsync(fd.get()) == 0 && ::fstat(fd.get(), &written) == 0;
    const int error = errno;
    const int raw = fd.release();
    const bool closed = ::close(raw) == 0;
    if (!closed || !ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        if (!ok)
            errno = error;
        fail(nullptr);
        ::unlink(temp.c_str());
        return false;
    }
    // The renamed file keeps the temporary file's inode and times: cache what was written.
    Identity identity = IdentityOf(written);
    struct stat after {};
    if (::stat(target.c_str(), &after) == 0)
        identity = IdentityOf(after);  // rename changes the change time on some file systems
    TheCache().put(path, identity, RealNowNs(), std::move(doc), true);
    return true;
}

void ClearCache() { TheCache().clear(); }

}  // namespace IniFile
