#include "chromium/Preferences.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <optional>

#include "IniFile.h"

namespace platform::chromium {

namespace {

struct TooDeep {};

// The file's bytes when it is a regular file within the bound; else nothing, with why. A
// missing file gives empty bytes.
std::optional<std::string> ReadRegular(const std::string& path, std::string& why)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::string();
        why = errno == ELOOP ? "it is a link" : std::strerror(errno);
        return std::nullopt;
    }
    struct Close {
        int fd;
        ~Close() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        why = std::strerror(errno);
        return std::nullopt;
    }
    if (!S_ISREG(st.st_mode)) {
        why = "it is no regular file";
        return std::nullopt;
    }
    if (st.st_size > kMaxPreferencesBytes) {
        why = "it is larger than " + std::to_string(kMaxPreferencesBytes / (1024 * 1024)) + " MiB";
        return std::nullopt;
    }
    std::string bytes(static_cast<std::size_t>(st.st_size), '\0');
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            why = std::strerror(errno);
            return std::nullopt;
        }
        if (n == 0)
            break;
        done += static_cast<std::size_t>(n);
    }
    bytes.resize(done);
    return bytes;
}

// The object the text holds; nothing (with why) when it is no JSON object or nests too deep.
std::optional<nlohmann::json> ParseObject(const std::string& text, std::string& why)
{
    try {
        // The depth is checked as the parse goes, so that nothing later recurses past it.
        nlohmann::json value = nlohmann::json::parse(text, [](int depth, nlohmann::json::parse_event_t, const nlohmann::json&) {
            if (depth > kMaxPreferencesDepth)
                throw TooDeep{};
            return true;
        });
        if (value.is_object())
            return value;
        why = "it holds no JSON object";
    } catch (const TooDeep&) {
        why = "it nests deeper than " + std::to_string(kMaxPreferencesDepth) + " levels";
    } catch (const nlohmann::json::exception&) {
        why = "it is no valid JSON";
    }
    return std::nullopt;
}

std::string BrokenName(const std::string& path)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d-%H%M%S", &local);
    std::string name = path + ".broken-" + stamp;
    // Never over an earlier one.
    for (int i = 2; ::access(name.c_str(), F_OK) == 0 || errno != ENOENT; ++i)
        name = path + ".broken-" + stamp + "-" + std::to_string(i);
    return name;
}

}  // namespace

PreferencesOutcome MergePreferences(const std::string& path, const std::function<void(nlohmann::json&)>& apply)
{
    PreferencesOutcome outcome;
    nlohmann::json prefs = nlohmann::json::object();
    std::optional<std::string> bytes = ReadRegular(path, outcome.why);
    if (bytes && !bytes->empty()) {
        if (auto read = ParseObject(*bytes, outcome.why))
            prefs = std::move(*read);
        else
            bytes.reset();
    }
    if (!bytes) {
        // The file (or the link, not what it names) stays, under a name of its own.
        outcome.keptAs = BrokenName(path);
        if (::rename(path.c_str(), outcome.keptAs.c_str()) != 0) {
            outcome.why += std::string("; it cannot be moved aside: ") + std::strerror(errno);
            outcome.keptAs.clear();
            return outcome;
        }
    }
    apply(prefs);
    outcome.written = IniFile::Save(path, prefs.dump());
    return outcome;
}

}  // namespace platform::chromium
