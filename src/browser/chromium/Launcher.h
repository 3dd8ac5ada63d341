#pragma once
// Finding and starting the browser, and running small helper programs for their output.
// Nothing here goes through a shell: argument words are passed to the program as they are.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform::chromium {

// Splits text into words the way a POSIX shell splits an unquoted command line: blanks
// separate words; single quotes keep everything literally; double quotes keep everything
// but a backslash before $ ` " \ or a line break; a backslash outside quotes keeps the next
// character (a backslash-newline pair vanishes). Nothing is expanded (no $, no globbing, no
// ~). An unterminated quote takes the rest of the text.
std::vector<std::string> SplitWords(const std::string& text);

// The full path of an executable: `name` itself when it holds a slash (and is executable),
// else the first match on $PATH. nullopt when there is none.
std::optional<std::string> FindOnPath(const std::string& name);

// The browser to start: `overridePath` when not empty, else $VANDRIX_BROWSER, else the first
// of chromium, chromium-browser, google-chrome-stable, google-chrome on $PATH.
std::optional<std::string> FindBrowser(const std::string& overridePath);

// Environment::DataHome() + "/Vandrix Browser" (the program's folder for a user without a home).
std::string DefaultProfileFolder();

// The browser identities: each of the program's profiles (0 to 4) has a browser profile of its
// own in the browser folder. The first keeps the folder the browser used before there were
// identities ("Default"), so that its logins stay with the first person; the others are
// "Profile 2" to "Profile 5".
inline constexpr int kIdentityCount = 5;
std::string ProfileDirectory(int profile);
// The colour of the identity's windows (the browser's theme colour), 0xAARRGGBB.
std::uint32_t IdentityColour(int profile);

// The address a hand-over to the running browser opens, by which the program knows the window's
// identity: a text page of the program's own, never a page's address ("data:text/plain,
// vandrix-identity-<profile>-<serial>"). nullopt for any other address.
std::string HandOverAddress(int profile, unsigned serial);
std::optional<int> HandOverProfile(const std::string& url);

// Prepares an identity's browser profile before the browser starts: its "<directory>/Preferences"
// keeps every setting it holds, with the browser's own address and card autofill and its
// form-data suggestions switched off, so that the browser neither offers one profile's values in
// another profile's form nor overwrites what the form memory filled. Password saving stays as
// the user set it. The identity's name (when not empty) is the browser's profile name, and its
// colour the windows' theme colour. A file that cannot be used (no regular file, too large or
// deep, no JSON object) is kept beside it as "Preferences.broken-<date>", the user is told
// through ReportError, and a fresh file holds only these settings (MergePreferences). False
// when the file could not be written (the browser then starts with what it has).
bool PrepareProfile(const std::string& profileFolder, int profile = 0, const std::string& name = {});

struct LaunchSettings {
    std::string profileFolder;
    bool asRoot = false;                 // adds --no-sandbox
    std::string environmentArgs;         // the text of $VANDRIX_BROWSER_ARGS
    std::vector<std::string> extraArgs;  // appended last
};

// The browser's arguments (without the program itself); it starts in the first identity.
std::vector<std::string> BrowserArguments(const LaunchSettings& settings);
// The arguments of a second start of the browser program that hands `address` to the running
// browser, to open in the identity of `profile`. The address comes after "--": nothing in it is
// read as an option.
std::vector<std::string> HandOverArguments(const LaunchSettings& settings, int profile, const std::string& address);

// A started browser: its process id and our ends of the debugging pipe (both close-on-exec,
// non-blocking). The browser reads its fd 3 and writes its fd 4.
struct BrowserProcess {
    int pid = -1;
    int toBrowser = -1;    // we write here
    int fromBrowser = -1;  // we read here
};

// Why the browser did not start: the step of its start that failed, from starting its program
// to the first document it opens for the program.
class StartFailure : public std::runtime_error {
public:
    enum class Step { Spawn,
                      Pipe,
                      FirstAnswer,
                      FirstDocument };
    StartFailure(Step step, const std::string& why);  // what(): "the browser did not start (step): why"
    Step step() const { return m_step; }
    static const char* Name(Step step);

private:
    Step m_step;
};

// Starts `program` with `args`, the pipe on fds 3 and 4, every other descriptor of ours
// closed in the child, and stdout/stderr sent to /dev/null when `quiet`. Throws StartFailure
// when the pipe cannot be made or the program cannot be started.
BrowserProcess SpawnBrowser(const std::string& program, const std::vector<std::string>& args, bool quiet);

// Starts `program args...` (no shell) with no input, its output to /dev/null and none of our
// descriptors, without waiting for it; answers its process id, -1 when it could not be started.
int SpawnQuiet(const std::string& program, const std::vector<std::string>& args);

// Runs `program args...` (no shell), collects its standard output up to `timeout`, and
// answers it; nullopt when it could not be run, failed, or ran too long (it is then killed).
std::optional<std::string> RunForOutput(const std::string& program, const std::vector<std::string>& args,
                                        std::chrono::milliseconds timeout);

// Waits for a child to end, up to `timeout`; kills it when it does not. Reaps it in any case.
void EndChild(int pid, std::chrono::milliseconds timeout);

}  // namespace platform::chromium
