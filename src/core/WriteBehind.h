#pragma once
// Values held in memory on their way to their INI files, so that typing does not rewrite a
// file on every keystroke.
//
// A held value is seen by every read at once. Within 250 ms it is also appended to the data
// folder's journal (".vandrix-journal", flushed to disk), so that a crash loses at most the
// last 250 ms; the files themselves are rewritten (atomically, each once with all its held
// values) at the latest two seconds after the first value was held, and at once on Flush. The
// journal is emptied once every held value is in its file; Recover, at start, puts what a
// crashed run left in the journal into the files.
//
// A file that cannot be written is reported once through ReportError, naming the file and the
// reason, until a write to it succeeds; its values stay held and are tried again.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace WriteBehind {

using Clock = std::chrono::steady_clock;

inline constexpr std::chrono::milliseconds kJournalDelay{250};
inline constexpr std::chrono::milliseconds kFileDelay{2000};

// Holds the value under section and key of file (names in their escaped on-disk form, value in
// its on-disk form). Answers false when the value is not stored: the file or the journal
// failed its last write.
bool Hold(const std::string& file, std::string_view section, std::string_view key, std::string_view value);

// The held value of the key (names in their escaped on-disk form), if one is held.
std::optional<std::string> Find(const std::string& file, std::string_view section, std::string_view key);

// Appends what waits to the journal when 250 ms have passed since its last append (at once for
// the first value after a quiet spell). Answers false when the journal cannot be written.
bool JournalIfDue();

// Writes the file now: everything held for it, then the key set to value. Nothing stays held
// for the file when it was written; when it was not, the key's value is not held either (a
// failure of this write is silent, as the INI writer's failures are). Answers whether it was
// written.
bool WriteNow(const std::string& file, std::string_view section, std::string_view key, std::string_view value);

// Writes every held value to its file now and empties the journal. Answers false when a file
// could not be written (its values stay held).
bool Flush();

// Does what is due: the journal after 250 ms, the files after two seconds.
void Tick();

// When the next Tick is due (nothing when nothing waits).
std::optional<Clock::time_point> NextDue();

// The event loop's timer: asked to run Tick after the delay whenever something new waits.
void SetScheduler(std::function<void(std::chrono::milliseconds delay)> schedule);

// Puts the journal a crashed run left in `folder` into its files and removes the temporary
// files of saves that were cut short (only the program's own: ".<name>.ini.XXXXXX").
void Recover(const std::string& folder);

// For tests and benchmarks: the clock, and what has been written so far.
void SetClock(std::function<Clock::time_point()> now);
struct Counters {
    std::size_t fileWrites = 0;
    std::size_t fileBytes = 0;
    std::size_t journalWrites = 0;
    std::size_t journalBytes = 0;
};
Counters Written();
// On such a clock: runs every Tick that falls due up to `until`, as the event loop would, moving
// `now` along.
void RunUntil(Clock::time_point& now, Clock::time_point until);
// Drops every held value and failure state without writing (tests).
void Reset();

}  // namespace WriteBehind
