/*
 * Finds the program that opens a file type by asking xdg-mime for a desktop entry id, searching
 * the application folders for that entry and reading the program from its Exec line. An empty
 * string stands for failure at each step, so callers need no exception handling for an unknown
 * type.
 */
#include "chromium/DesktopShell.h"

#include <fstream>
#include <memory>
#include <sstream>

#include "Environment.h"
#include "chromium/Launcher.h"

namespace platform::chromium {

std::string DesktopEntryProgram(const std::string& text)
{
    std::istringstream in(text);
    std::string line;
    bool inEntry = false;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty() && line[0] == '[') {
            // Other groups, such as those for desktop actions, may have Exec lines of their own,
            // which must not be taken.
            inEntry = line == "[Desktop Entry]";
            continue;
        }
        if (!inEntry || line.rfind("Exec", 0) != 0)
            continue;
        auto eq = line.find('=');
        // Only blanks may stand between the key and its equals sign: "Exec = viewer" passes,
        // "ExecOther=viewer" does not.
        if (eq == std::string::npos || line.find_first_not_of(" \t", 4) != eq)
            continue;
        auto words = SplitWords(line.substr(eq + 1));
        std::size_t i = 0;
        // "env A=1 B=2 viewer %f" gives "viewer"; assignments with no program after them give an
        // empty string.
        if (i < words.size() && (words[i] == "env" || words[i] == "/usr/bin/env")) {
            ++i;
            while (i < words.size() && words[i].find('=') != std::string::npos)
                ++i;
        }
        return i < words.size() ? words[i] : std::string();
    }
    return "";
}

namespace {

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return "";
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> ApplicationFolders()
{
    // The order is the precedence: the user's own folder comes before the system ones.
    std::vector<std::string> folders;
    if (const std::string home = Environment::DataHome(); !home.empty())
        folders.push_back(home + "/applications");
    std::string dirs = Environment::Env("XDG_DATA_DIRS");
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    std::istringstream in(dirs);
    std::string dir;
    while (std::getline(in, dir, ':'))
        if (!dir.empty())
            folders.push_back(dir + "/applications");
    return folders;
}

}  // namespace

std::string DefaultProgramFor(const std::string& mimeType)
{
    auto xdgMime = FindOnPath("xdg-mime");
    if (!xdgMime)
        return "";
    auto answer = RunForOutput(*xdgMime, {"query", "default", mimeType}, std::chrono::seconds(5));
    if (!answer)
        return "";
    std::string id = *answer;
    while (!id.empty() && (id.back() == '\n' || id.back() == ' ' || id.back() == '\r'))
        id.pop_back();
    // The id is joined to folder paths below, so one that could lead outside them is refused.
    if (id.empty() || id.find("..") != std::string::npos || id[0] == '/')
        return "";
    // A desktop id "vendor-name.desktop" may also live as "vendor/name.desktop".
    std::vector<std::string> names = {id};
    if (auto dash = id.find('-'); dash != std::string::npos)
        names.push_back(id.substr(0, dash) + "/" + id.substr(dash + 1));
    // Both spellings are tried in one folder before the next, so a user's entry wins over a system
    // one.
    for (const auto& folder : ApplicationFolders()) {
        for (const auto& name : names) {
            std::string text = ReadAll(folder + "/" + name);
            if (text.empty())
                continue;
            // The first entry with content decides, even when it names no program; later folders
            // are not consulted.
            std::string program = DesktopEntryProgram(text);
            if (program.empty())
                return "";
            auto resolved = FindOnPath(program);
            return resolved ? *resolved : program;
        }
    }
    return "";
}

}  // namespace platform::chromium
