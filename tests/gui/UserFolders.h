#pragma once
// Private per-user folders for a run of the program or of a test: the settings store
// ($XDG_CONFIG_HOME), the runtime folder that holds the single-instance lock ($XDG_RUNTIME_DIR)
// and the data folder's parent ($XDG_DATA_HOME), each created under home with mode 0700.

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline std::vector<std::pair<std::string, std::string>> MakeUserFolders(const std::filesystem::path& home)
{
    std::vector<std::pair<std::string, std::string>> folders;
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"}) {
        const std::filesystem::path folder = home / name;
        std::filesystem::create_directories(folder);
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
        folders.emplace_back(name, folder.string());
    }
    return folders;
}

}  // namespace testsupport
