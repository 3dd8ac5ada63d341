#include "Environment.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace Environment {

std::string Env(const char* name)
{
    const char* value = std::getenv(name);
    // getenv returns null for an unset variable, and a std::string must not be built from null.
    return value ? value : "";
}

std::string Home()
{
    if (std::string home = Env("HOME"); !home.empty() && home[0] == '/')
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && entry->pw_dir[0] == '/')
        return entry->pw_dir;
    return "";
}

namespace {

// $variable when it is an absolute path (a relative one is ignored, as the XDG Base Directory
// rules say), else Home() + "/" + underHome; without trailing slashes, empty without a home.
std::string XdgFolder(const char* variable, const char* underHome)
{
    std::string folder = Env(variable);
    if (folder.empty() || folder[0] != '/') {
        folder = Home();
        if (folder.empty())
            return "";
        if (folder.back() != '/')
            folder += '/';
        folder += underHome;
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

}  // namespace

std::string DataHome() { return XdgFolder("XDG_DATA_HOME", ".local/share"); }

std::string CacheHome() { return XdgFolder("XDG_CACHE_HOME", ".cache"); }

std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return ".";
    return exe.parent_path().string();
}

}  // namespace Environment
