/*
 * Looks up environment variables and the folders derived from them, where DataHome falls back on
 * Home and Home falls back on the passwd entry.
 */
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

std::string DataHome()
{
    std::string folder = Env("XDG_DATA_HOME");
    if (folder.empty() || folder[0] != '/') {
        folder = Home();
        if (folder.empty())
            return "";
        if (folder.back() != '/')
            folder += '/';
        folder += ".local/share";
    }
    // Stops at one character, so that a folder of "/" stays the root instead of becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

std::string ProgramFolder()
{
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
        return ".";
    return exe.parent_path().string();
}

}  // namespace Environment
