/*
 * Holds changed INI values in memory and brings them to disk in two stages: appended to a journal
 * in the file's folder, then folded into the file itself. Hold stores a value under its file and
 * queues it for the journal, and Find answers from the held values. Tick runs the stage that is
 * due, and ScheduleNext asks the installed scheduler for the next Tick. Recover replays a folder's
 * journal after a crash; it must run before values are held for that folder, since replayed ones
 * replace them. One State without a lock is shared, so calls must not overlap between threads.
 */
#include "WriteBehind.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <set>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Failure.h"
#include "IniFile.h"
#include "MMain.h"
#include "TextRules.h"

namespace WriteBehind {

namespace {

constexpr const char* kJournalName = ".vandrix-journal";
// A journal this long is folded into the files, whatever the time.
constexpr std::size_t kMaxJournalBytes = 1024 * 1024;

struct Edit {
    std::string section, key, value;
};

// The values held for one file, in the order they were held; a later value of a key replaces
// the earlier one in its place.
struct Held {
    std::vector<Edit> edits;
    // The number is an index into edits, so single edits must not be removed or reordered; the
    // whole Held goes once its file is written.
    std::unordered_map<std::string, std::size_t> byName;  // folded section, NUL, folded key
};

struct State {
    std::map<std::string, Held> files;  // by path
    // Waiting for the next journal append, in the order held. A key set twice is listed twice, and
    // on replay the later line wins.
    std::vector<std::pair<std::string, Edit>> unjournaled;
    std::optional<Clock::time_point> lastJournal;
    std::optional<Clock::time_point> firstHeld;  // the oldest value not yet in its file
    std::optional<Clock::time_point> scheduledFor;
    std::set<std::string> journalFolders;  // folders whose journal holds something
    std::size_t journalBytes = 0;
    std::set<std::string> failing;  // files reported, until a write succeeds
    bool journalFailing = false;
    std::function<void(std::chrono::milliseconds)> schedule;
    std::function<Clock::time_point()> now;
    Counters counters;
};

State& S()
{
    static State state;
    return state;
}

Clock::time_point Now() { return S().now ? S().now() : Clock::now(); }

std::string NameOf(std::string_view section, std::string_view key)
{
    // The NUL keeps the names apart: without it section "ab" with key "c" would collide with "a"
    // and "bc".
    std::string name = TextRules::FoldCase(section);
    name += '\0';
    name += TextRules::FoldCase(key);
    return name;
}

std::string FolderOf(const std::string& file)
{
    const std::size_t slash = file.rfind('/');
    return slash == std::string::npos ? "." : file.substr(0, slash);
}

void Report(const std::string& file, const std::string& why)
{
    // insert fails for a file already reported, so a lasting failure is told once; a successful
    // WriteHeld clears the mark.
    if (!S().failing.insert(file).second)
        return;
    MMain::ReportError(Failure(Failure::PathFileAccess, file + ": " + why), "SetValue");
}

// The journal's fields: '%', tab and line breaks as %XX.
void AppendField(std::string& line, std::string_view text)
{
    for (char c : text) {
        // Tabs separate fields and line feeds end lines, so neither may appear raw; escaping '%'
        // itself keeps decoding unambiguous: "50%" is written as "50%25".
        if (c == '%' || c == '\t' || c == '\n' || c == '\r') {
            static constexpr char kHex[] = "0123456789ABCDEF";
            line += '%';
            line += kHex[static_cast<unsigned char>(c) >> 4];
            line += kHex[c & 15];
        } else {
            line += c;
        }
    }
}

std::string DecodeField(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands. "%25" gives 2 * 16 + 5 = 37,
        // the '%' again.
        if (text[i] == '%' && i + 2 < text.size()) {
            const int hi = TextRules::HexValue(text[i + 1]);
            const int lo = TextRules::HexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

bool AppendToFile(const std::string& path, std::string_view bytes, std::string& why)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        why = std::strerror(errno);
        return false;
    }
    bool ok = true;
    while (!bytes.empty()) {
        // write may take only part of the bytes, so the loop goes on with the rest; a call
        // interrupted by a signal is repeated.
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            ok = false;
            break;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    if (ok && ::fdatasync(fd) != 0)
        ok = false;
    // errno is read before close, which may change it.
    if (!ok)
        why = std::strerror(errno);
    ::close(fd);
    return ok;
}

void Put(Held& held, std::string_view section, std::string_view key, std::string_view value)
{
    // The index offered is the place a new edit will take, so the map and the push_back below stay
    // in step. For a known name try_emplace changes nothing.
    const auto [it, added] = held.byName.try_emplace(NameOf(section, key), held.edits.size());
    if (added)
        held.edits.push_back({std::string(section), std::string(key), std::string(value)});
    else
        held.edits[it->second].value = value;
}

// Asks the event loop for a Tick when it is due earlier than already asked for.
void ScheduleNext()
{
    State& s = S();
    const auto due = NextDue();
    if (!due || !s.schedule)
        return;
    // A Tick already asked for comes early enough, and it schedules what is left.
    if (s.scheduledFor && *s.scheduledFor <= *due)
        return;
    s.scheduledFor = *due;
    // Rounded up so that the Tick does not come before its time; a time already past becomes a
    // delay of 0.
    const auto delay = std::chrono::ceil<std::chrono::milliseconds>(*due - Now());
    s.schedule(std::max(delay, std::chrono::milliseconds(0)));
}

bool WriteJournal()
{
    State& s = S();
    if (s.unjournaled.empty())
        return !s.journalFailing;
    // Gathered by folder, so each journal takes one append and one sync however many values wait.
    std::map<std::string, std::string> byFolder;
    for (const auto& [file, edit] : s.unjournaled) {
        std::string& lines = byFolder[FolderOf(file)];
        const std::size_t slash = file.rfind('/');
        AppendField(lines, slash == std::string::npos ? file : file.substr(slash + 1));
        for (const std::string* field : {&edit.section, &edit.key, &edit.value}) {
            lines += '\t';
            AppendField(lines, *field);
        }
        lines += '\n';
    }
    bool ok = true;
    for (const auto& [folder, lines] : byFolder) {
        std::string why;
        if (AppendToFile(folder + "/" + kJournalName, lines, why)) {
            s.journalFolders.insert(folder);
            s.journalBytes += lines.size();
            ++s.counters.journalWrites;
            s.counters.journalBytes += lines.size();
            continue;
        }
        ok = false;
        for (const auto& [file, edit] : s.unjournaled)
            if (FolderOf(file) == folder)
                Report(file, why);
    }
    // Emptied after a failure too; values not yet in their files are still held in `files` for the
    // next flush.
    s.unjournaled.clear();
    s.lastJournal = Now();
    s.journalFailing = !ok;
    return ok;
}

// The file's text with everything held for it and the extra edit; false when the file cannot
// be read (it is then never replaced).
bool Compose(const std::string& file, const Held* held, const Edit* extra, std::string& text)
{
    const IniFile::LoadResult loaded = IniFile::Load(file);
    if (loaded.state == IniFile::FileState::Unreadable)
        return false;
    IniFile::Document doc = loaded.doc ? *loaded.doc : IniFile::Document();
    const auto edits = (held ? held->edits.size() : 0) + (extra ? 1 : 0);
    // WithValue returns text, which must be parsed again before another edit can go on top. The
    // count saves the parse after the last edit: three edits take two.
    std::size_t done = 0;
    const auto apply = [&](const Edit& edit) {
        text = doc.WithValue(edit.section, edit.key, edit.value);
        if (++done < edits)
            doc = IniFile::Document::FromBytes(text);
    };
    text = doc.text();
    if (held)
        for (const Edit& edit : held->edits)
            apply(edit);
    // Applied last, so it wins over a held value of the same key.
    if (extra)
        apply(*extra);
    return true;
}

// Writes the file with what is held for it (and the extra edit); on success nothing stays
// held for it.
bool WriteHeld(const std::string& file, const Edit* extra, bool report)
{
    State& s = S();
    const auto it = s.files.find(file);
    const Held* held = it == s.files.end() ? nullptr : &it->second;
    std::string text;
    if (!Compose(file, held, extra, text)) {
        if (report)
            Report(file, "the file cannot be read");
        return false;
    }
    std::string why;
    const std::size_t bytes = text.size();
    if (!IniFile::Save(file, std::move(text), &why)) {
        if (report)
            Report(file, why);
        return false;
    }
    ++s.counters.fileWrites;
    s.counters.fileBytes += bytes;
    s.failing.erase(file);
    if (it != s.files.end())
        s.files.erase(it);
    return true;
}

// In ".a.ini.Ab12Cd", 13 characters, the dot at index 6 precedes the suffix and the four
// characters from index 2 are ".ini". The minimum length keeps these offsets inside the name.
bool IsTempName(std::string_view name)
{
    // ".<name>.ini.XXXXXX", as the atomic save names its temporary file.
    if (name.size() < 1 + 4 + 1 + 6 + 1 || name[0] != '.' || name[name.size() - 7] != '.')
        return false;
    for (char c : name.substr(name.size() - 6))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return TextRules::EqualsNoCase(name.substr(name.size() - 11, 4), ".ini");
}

}  // namespace

// The value only reaches memory here. The result tells whether the journal or this file is marked
// as failing from earlier attempts, not whether this value is on disk.
bool Hold(const std::string& file, std::string_view section, std::string_view key, std::string_view value)
{
    State& s = S();
    Put(s.files[file], section, key, value);
    s.unjournaled.push_back({file, {std::string(section), std::string(key), std::string(value)}});
    // Stays at the oldest value, so a steady stream of changes cannot put off the file write.
    if (!s.firstHeld)
        s.firstHeld = Now();
    ScheduleNext();
    return !s.journalFailing && !s.failing.count(file);
}

// nullopt means nothing is held for the key; a held empty value comes back as an empty string.
std::optional<std::string> Find(const std::string& file, std::string_view section, std::string_view key)
{
    State& s = S();
    if (s.files.empty())
        return std::nullopt;
    const auto it = s.files.find(file);
    if (it == s.files.end())
        return std::nullopt;
    const auto name = it->second.byName.find(NameOf(section, key));
    if (name == it->second.byName.end())
        return std::nullopt;
    return it->second.edits[name->second].value;
}

bool JournalIfDue()
{
    State& s = S();
    if (s.unjournaled.empty())
        return !s.journalFailing;
    // Values that come soon after an append wait, so a burst shares the next one. Before the first
    // append there is no lastJournal and no wait.
    if (s.lastJournal && Now() - *s.lastJournal < kJournalDelay) {
        ScheduleNext();
        return !s.journalFailing;
    }
    const bool ok = WriteJournal();
    if (s.journalBytes > kMaxJournalBytes)
        Flush();
    ScheduleNext();
    return ok;
}

// Bypasses the journal: what is held for the file goes out in the same save, with this value on
// top. A failure is returned but not reported, and the held values stay.
bool WriteNow(const std::string& file, std::string_view section, std::string_view key, std::string_view value)
{
    const Edit edit{std::string(section), std::string(key), std::string(value)};
    return WriteHeld(file, &edit, false);
}

bool Flush()
{
    State& s = S();
    bool ok = true;
    // The names are copied first because WriteHeld erases entries from s.files, which would
    // invalidate a loop over the map.
    std::vector<std::string> files;
    for (const auto& [file, held] : s.files)
        files.push_back(file);
    // WriteHeld stands before the && so that the remaining files are still tried after one fails.
    for (const auto& file : files)
        ok = WriteHeld(file, nullptr, true) && ok;
    if (ok) {
        s.unjournaled.clear();
        // Journals are deleted only after every held file was written; a crash in between leaves
        // lines that merely set the same values again.
        for (const auto& folder : s.journalFolders)
            ::unlink((folder + "/" + kJournalName).c_str());
        s.journalFolders.clear();
        s.journalBytes = 0;
        s.journalFailing = false;
        s.firstHeld.reset();
    } else {
        // What could not be written is tried again later; the journal keeps it meanwhile.
        WriteJournal();
        // Restarts the wait, so the retry comes kFileDelay from now instead of at once.
        s.firstHeld = Now();
        ScheduleNext();
    }
    return ok;
}

void Tick()
{
    State& s = S();
    // This request is used up; left set, it would make ScheduleNext believe a Tick is still on its
    // way.
    s.scheduledFor.reset();
    const auto now = Now();
    if (s.firstHeld && now - *s.firstHeld >= kFileDelay)
        Flush();
    else
        JournalIfDue();
    ScheduleNext();
}

std::optional<Clock::time_point> NextDue()
{
    const State& s = S();
    std::optional<Clock::time_point> due;
    // Due at once before the first append, otherwise kJournalDelay after the last one. The earlier
    // of this and the file write wins.
    if (!s.unjournaled.empty())
        due = s.lastJournal ? *s.lastJournal + kJournalDelay : Now();
    if (s.firstHeld) {
        const auto files = *s.firstHeld + kFileDelay;
        if (!due || files < *due)
            due = files;
    }
    return due;
}

void SetScheduler(std::function<void(std::chrono::milliseconds)> schedule)
{
    S().schedule = std::move(schedule);
    // Requests made to the former scheduler do not count for the new one, so waiting work is asked
    // for again.
    S().scheduledFor.reset();
    ScheduleNext();
}

void Recover(const std::string& folder)
{
    if (DIR* dir = ::opendir(folder.c_str())) {
        // Collected first and deleted afterwards, since it is unspecified what readdir returns for
        // a directory changed meanwhile.
        std::vector<std::string> leftovers;
        while (const dirent* entry = ::readdir(dir))
            if (IsTempName(entry->d_name))
                leftovers.emplace_back(entry->d_name);
        ::closedir(dir);
        for (const auto& name : leftovers)
            ::unlink((folder + "/" + name).c_str());
    }
    const std::string journal = folder + "/" + kJournalName;
    std::string bytes;
    {
        const int fd = ::open(journal.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
        if (fd < 0)
            return;
        char buffer[65536];
        ssize_t n;
        while ((n = ::read(fd, buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
            if (n > 0)
                bytes.append(buffer, static_cast<std::size_t>(n));
        ::close(fd);
    }
    State& s = S();
    std::size_t begin = 0;
    // Only whole lines of four fields: a line cut short by a crash ends without its line feed.
    for (std::size_t end; (end = bytes.find('\n', begin)) != std::string::npos; begin = end + 1) {
        const std::string_view line(bytes.data() + begin, end - begin);
        std::vector<std::string> fields;
        for (std::size_t at = 0;;) {
            const std::size_t tab = line.find('\t', at);
            fields.push_back(DecodeField(line.substr(at, tab == std::string_view::npos ? line.npos : tab - at)));
            if (tab == std::string_view::npos)
                break;
            at = tab + 1;
        }
        // Checked after decoding, because "%2F" turns into a slash; a name that would lead out of
        // the folder is skipped.
        if (fields.size() != 4 || fields[0].empty() || fields[0].find('/') != std::string::npos || fields[0] == "." || fields[0] == "..")
            continue;
        Put(s.files[folder + "/" + fields[0]], fields[1], fields[2], fields[3]);
    }
    // Registered even when no line was usable, so that a complete flush deletes this journal.
    s.journalFolders.insert(folder);
    Flush();
}

void SetClock(std::function<Clock::time_point()> now) { S().now = std::move(now); }

Counters Written() { return S().counters; }

void RunUntil(Clock::time_point& now, Clock::time_point until)
{
    while (const auto due = NextDue()) {
        if (*due > until)
            break;
        // The clock given to SetClock has to read this same variable: Tick then sees the due time,
        // does the work and so moves NextDue on. max keeps overdue work from turning time back.
        now = std::max(now, *due);
        Tick();
    }
    now = until;
}

void Reset()
{
    // Held values are dropped unwritten and journals on disk stay; only the scheduler and the
    // clock are carried into the fresh State.
    State& s = S();
    auto schedule = std::move(s.schedule);
    auto now = std::move(s.now);
    s = State();
    s.schedule = std::move(schedule);
    s.now = std::move(now);
}

}  // namespace WriteBehind
