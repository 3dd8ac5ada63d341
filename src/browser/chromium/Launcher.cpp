#include "chromium/Launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "Environment.h"
#include "Failure.h"
#include "MMain.h"
#include "chromium/Preferences.h"

extern char** environ;

namespace platform::chromium {

// Walks the text once, adding to `word` until an unquoted blank ends it. A quote does not end a
// word: a"b c"'d' gives the single word ab cd.
std::vector<std::string> SplitWords(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    // Tells an empty word from no word: '' sets it and yields an empty string, a run of blanks
    // yields nothing.
    bool inWord = false;
    std::size_t i = 0;
    const std::size_t n = text.size();
    while (i < n) {
        char c = text[i];
        if (c == ' ' || c == '\t' || c == '\n') {
            if (inWord) {
                words.push_back(std::move(word));
                word.clear();
                inWord = false;
            }
            ++i;
        } else if (c == '\'') {
            inWord = true;
            auto end = text.find('\'', i + 1);
            // For the text 'ab without a closing quote, end becomes 3, two characters are taken
            // and i = 4 ends the loop.
            if (end == std::string::npos)
                end = n;
            word.append(text, i + 1, end - i - 1);
            i = end + 1;
        } else if (c == '"') {
            inWord = true;
            ++i;
            while (i < n && text[i] != '"') {
                // Before any other character the backslash itself stays: "a\b" keeps all three
                // characters.
                if (text[i] == '\\' && i + 1 < n) {
                    char next = text[i + 1];
                    if (next == '$' || next == '`' || next == '"' || next == '\\') {
                        word += next;
                        i += 2;
                        continue;
                    }
                    if (next == '\n') {
                        i += 2;
                        continue;
                    }
                }
                word += text[i++];
            }
            ++i;  // the closing quote
        } else if (c == '\\') {
            if (i + 1 < n) {
                // A line break joined this way opens no word, so between blanks it does not add an
                // empty one.
                if (text[i + 1] != '\n') {
                    word += text[i + 1];
                    inWord = true;
                }
                i += 2;
            } else {
                ++i;
            }
        } else {
            word += c;
            inWord = true;
            ++i;
        }
    }
    if (inWord)
        words.push_back(std::move(word));
    return words;
}

namespace {

// The regular-file test is needed because a directory that may be searched passes the X_OK test
// too.
bool IsExecutableFile(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

// Moves a descriptor to 10 or above (so that it cannot collide with 0-4 in the child) and
// marks it close-on-exec.
int MoveHigh(int fd)
{
    int high = ::fcntl(fd, F_DUPFD_CLOEXEC, 10);
    const int error = errno;
    ::close(fd);
    if (high < 0)
        throw StartFailure(StartFailure::Step::Pipe, std::string("cannot duplicate a descriptor: ") + std::strerror(error));
    return high;
}

// Ties the action list to a scope, so that a return or a throw frees it. Copying is off because
// two owners would destroy one list twice.
struct FileActions {
    posix_spawn_file_actions_t actions;
    FileActions() { posix_spawn_file_actions_init(&actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
};

// The pointers borrow the strings of `program` and `args`: both must outlive the array and stay
// unchanged while it is used. The closing null marks the end for posix_spawn.
std::vector<char*> Argv(const std::string& program, const std::vector<std::string>& args)
{
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Reaps the child when it ends before the deadline (true); false when it still runs then.
bool WaitForChild(int pid, std::chrono::steady_clock::time_point deadline, int& status)
{
    for (;;) {
        pid_t r = ::waitpid(pid, &status, WNOHANG);
        // An error, such as no such child, also ends the wait; `status` then keeps the value the
        // caller gave it.
        if (r == pid || r < 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

std::optional<std::string> FindOnPath(const std::string& name)
{
    if (name.empty())
        return std::nullopt;
    if (name.find('/') != std::string::npos)
        return IsExecutableFile(name) ? std::optional<std::string>(name) : std::nullopt;
    std::string path = Environment::Env("PATH");
    if (path.empty())
        path = "/usr/local/bin:/usr/bin:/bin";
    std::size_t start = 0;
    // `<=` lets a trailing colon count as an empty entry: for "/bin:" the second round starts at
    // 5, the size, and looks in the current folder.
    while (start <= path.size()) {
        auto end = path.find(':', start);
        if (end == std::string::npos)
            end = path.size();
        std::string dir = path.substr(start, end - start);
        if (dir.empty())
            dir = ".";
        std::string candidate = dir + "/" + name;
        if (IsExecutableFile(candidate))
            return candidate;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> FindBrowser(const std::string& overridePath)
{
    // An override or variable that names nothing executable gives nullopt; the search does not
    // move on to the next source.
    if (!overridePath.empty())
        return FindOnPath(overridePath);
    if (std::string fromEnv = Environment::Env("VANDRIX_BROWSER"); !fromEnv.empty())
        return FindOnPath(fromEnv);
    for (const char* name : {"chromium", "chromium-browser", "google-chrome-stable", "google-chrome"})
        if (auto found = FindOnPath(name))
            return found;
    return std::nullopt;
}

std::string DefaultProfileFolder()
{
    const std::string data = Environment::DataHome();
    return (data.empty() ? Environment::ProgramFolder() : data) + "/Vandrix Browser";
}

std::string ProfileDirectory(int profile)
{
    return profile <= 0 ? "Default" : "Profile " + std::to_string(profile + 1);
}

std::uint32_t IdentityColour(int profile)
{
    // blue, green, orange, purple, red: told apart also by most who see colours differently
    static constexpr std::uint32_t kColours[kIdentityCount] = {0xFF1A73E8, 0xFF188038, 0xFFE8710A, 0xFF9334E6,
                                                               0xFFD93025};
    return kColours[profile < 0 || profile >= kIdentityCount ? 0 : profile];
}

namespace {
constexpr std::string_view kHandOverPrefix = "data:text/plain,vandrix-identity-";
}

std::string HandOverAddress(int profile, unsigned serial)
{
    return std::string(kHandOverPrefix) + std::to_string(profile) + "-" + std::to_string(serial);
}

std::optional<int> HandOverProfile(const std::string& url)
{
    if (url.size() < kHandOverPrefix.size() + 3 || url.compare(0, kHandOverPrefix.size(), kHandOverPrefix) != 0)
        return std::nullopt;
    const char digit = url[kHandOverPrefix.size()];
    if (digit < '0' || digit >= '0' + kIdentityCount || url[kHandOverPrefix.size() + 1] != '-')
        return std::nullopt;
    return digit - '0';
}

bool PrepareProfile(const std::string& profileFolder, int profileIndex, const std::string& name)
{
    const std::string folder = profileFolder + "/" + ProfileDirectory(profileIndex);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const PreferencesOutcome outcome = MergePreferences(folder + "/Preferences", [&](nlohmann::json& prefs) {
        nlohmann::json& autofill = prefs["autofill"];
        if (!autofill.is_object())
            autofill = nlohmann::json::object();
        // profile_enabled also governs the single-field suggestions of what was typed before.
        autofill["profile_enabled"] = false;
        autofill["credit_card_enabled"] = false;
        autofill["enabled"] = false;
        // A profile whose file the program wrote first has not crashed: without the mark, the
        // browser takes its first start for a crashed session and opens a window of its own.
        nlohmann::json& profile = prefs["profile"];
        if (!profile.is_object())
            profile = nlohmann::json::object();
        if (!profile.contains("exit_type"))
            profile["exit_type"] = "Normal";
        if (!name.empty()) {
            profile["name"] = name;
            profile["using_default_name"] = false;
        }
        // The theme colour, as the browser keeps a colour the user picked (a signed 32-bit number).
        const auto colour = static_cast<std::int32_t>(IdentityColour(profileIndex));
        nlohmann::json& browser = prefs["browser"];
        if (!browser.is_object())
            browser = nlohmann::json::object();
        nlohmann::json& theme = browser["theme"];
        if (!theme.is_object())
            theme = nlohmann::json::object();
        theme["user_color"] = colour;
        theme["user_color2"] = colour;
        nlohmann::json& generated = prefs["autogenerated"];
        if (!generated.is_object())
            generated = nlohmann::json::object();
        generated["theme"] = {{"color", colour}};
    });
    if (!outcome.keptAs.empty() || (!outcome.why.empty() && !outcome.written))
        MMain::ReportError(Failure(Failure::PathFileAccess,
                                   "The browser's preferences file \"" + folder + "/Preferences\" could not be used (" + outcome.why + ")" +
                                       (outcome.keptAs.empty() ? "." : "; it is kept as \"" + outcome.keptAs + "\", and a fresh one holds Vandrix's settings.")),
                           "PrepareProfile");
    return outcome.written;
}

std::vector<std::string> BrowserArguments(const LaunchSettings& settings)
{
    std::vector<std::string> args = {
        "--remote-debugging-pipe",
        "--user-data-dir=" + settings.profileFolder,
        // Never the browser's own profile picker: the first identity comes up.
        "--profile-directory=" + ProfileDirectory(0),
        "--no-first-run",
        "--no-default-browser-check",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--restore-last-session",
        // Going back must load the page again, announced like any other load. The browser's
        // own address-bar popup as a web page of its own, made ahead for each identity, would
        // cost each person's windows a renderer (about 40 MiB each): the plain popup serves.
        "--disable-features=BackForwardCache,WebUIOmniboxPopup,WebUIOmniboxAimPopup,WebUIOmniboxFullPopup,"
        "PreloadTopChromeWebUI",
    };
    if (settings.asRoot)
        args.push_back("--no-sandbox");
    for (auto& word : SplitWords(settings.environmentArgs))
        args.push_back(std::move(word));
    for (const auto& arg : settings.extraArgs)
        args.push_back(arg);
    return args;
}

std::vector<std::string> HandOverArguments(const LaunchSettings& settings, int profile, const std::string& address)
{
    std::vector<std::string> args = {
        "--user-data-dir=" + settings.profileFolder,
        "--profile-directory=" + ProfileDirectory(profile),
        "--no-first-run",
        "--no-default-browser-check",
    };
    if (settings.asRoot)
        args.push_back("--no-sandbox");
    args.push_back("--");
    args.push_back(address);
    return args;
}

StartFailure::StartFailure(Step step, const std::string& why)
    : std::runtime_error(std::string("the browser did not start (") + Name(step) + "): " + why), m_step(step)
{
}

const char* StartFailure::Name(Step step)
{
    switch (step) {
    case Step::Spawn:
        return "spawn";
    case Step::Pipe:
        return "pipe";
    case Step::FirstAnswer:
        return "first answer";
    case Step::FirstDocument:
        return "first document";
    }
    return "start";
}

BrowserProcess SpawnBrowser(const std::string& program, const std::vector<std::string>& args, bool quiet)
{
    const auto pipeFailure = [] {
        return StartFailure(StartFailure::Step::Pipe, std::string("cannot create the pipe: ") + std::strerror(errno));
    };
    int toBrowser[2];
    int fromBrowser[2];
    if (::pipe2(toBrowser, O_CLOEXEC) != 0)
        throw pipeFailure();
    if (::pipe2(fromBrowser, O_CLOEXEC) != 0) {
        auto failure = pipeFailure();
        ::close(toBrowser[0]);
        ::close(toBrowser[1]);
        throw failure;
    }
    for (int* fd : {&toBrowser[0], &toBrowser[1], &fromBrowser[0], &fromBrowser[1]})
        *fd = MoveHigh(*fd);

    FileActions fa;
    posix_spawn_file_actions_adddup2(&fa.actions, toBrowser[0], 3);
    posix_spawn_file_actions_adddup2(&fa.actions, fromBrowser[1], 4);
    if (quiet) {
        posix_spawn_file_actions_addopen(&fa.actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_adddup2(&fa.actions, 1, 2);
    }
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, 5);

    auto argv = Argv(program, args);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa.actions, nullptr, argv.data(), environ);
    ::close(toBrowser[0]);
    ::close(fromBrowser[1]);
    if (rc != 0) {
        ::close(toBrowser[1]);
        ::close(fromBrowser[0]);
        throw StartFailure(StartFailure::Step::Spawn, "cannot start " + program + ": " + std::strerror(rc));
    }
    for (int fd : {toBrowser[1], fromBrowser[0]})
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    return {pid, toBrowser[1], fromBrowser[0]};
}

int SpawnQuiet(const std::string& program, const std::vector<std::string>& args)
{
    FileActions fa;
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&fa.actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, 1, 2);
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
    auto argv = Argv(program, args);
    pid_t pid = -1;
    return ::posix_spawn(&pid, program.c_str(), &fa.actions, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// Reads first and waits for the exit afterwards: a child that fills the pipe blocks until someone
// reads, and would never end.
std::optional<std::string> RunForOutput(const std::string& program, const std::vector<std::string>& args,
                                        std::chrono::milliseconds timeout)
{
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    FileActions fa;
    // A helper that asks for input meets end of file instead of waiting on ours.
    posix_spawn_file_actions_addopen(&fa.actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&fa.actions, out[1], 1);
    posix_spawn_file_actions_addopen(&fa.actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&fa.actions, 3);
    auto argv = Argv(program, args);
    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, program.c_str(), &fa.actions, nullptr, argv.data(), environ);
    ::close(out[1]);
    if (rc != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    std::string output;
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    for (;;) {
        // Worked out anew each round, so output that trickles in cannot stretch the limit: with
        // 200 ms given and data at 150, the next poll waits at most 50.
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd p{out[0], POLLIN, 0};
        // A timeout or an interrupted poll goes back to the deadline check, which decides whether
        // to stop.
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0)
            continue;
        char buf[4096];
        ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0)
            break;
        output.append(buf, static_cast<std::size_t>(n));
        // Checked after the append, so the output can reach 1048576 + 4096 bytes at most.
        if (output.size() > (1 << 20))
            break;
    }
    ::close(out[0]);
    // A program may close its output and still run: it gets what is left of the time.
    int status = 0;
    if (!timedOut)
        timedOut = !WaitForChild(pid, deadline, status);
    if (timedOut) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
    // A child ended by a signal has no exit code, so WIFEXITED is asked first; an exit code of 3,
    // say, discards the output.
    if (timedOut || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

void EndChild(int pid, std::chrono::milliseconds timeout)
{
    // Keeps the -1 of a BrowserProcess that was never filled in away from the calls below, where
    // waitpid would take any child and kill would signal every process it may.
    if (pid <= 0)
        return;
    int status = 0;
    if (WaitForChild(pid, std::chrono::steady_clock::now() + timeout, status))
        return;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
}

}  // namespace platform::chromium
