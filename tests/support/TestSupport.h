#pragma once
// Helpers shared by the tests: a temporary folder, a data folder set up as start-up sets it,
// and a recorder that answers ReportError's message box.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "MMain.h"
#include "WriteBehind.h"

namespace testsupport {

// A condition to wait for that counts a failure (a page reloading, busy or showing a dialog
// box) as "not yet".
template <class Condition>
std::function<bool()> Answering(Condition condition)
{
    return [condition]() mutable {
        try {
            return static_cast<bool>(condition());
        } catch (const Failure&) {
            return false;
        }
    };
}

namespace fs = std::filesystem;

// A fresh folder under the temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir()
    {
        std::string pattern = (fs::temp_directory_path() / "vandrix-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempDir()
    {
        std::error_code ec;
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

inline std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The permission bits of a file or folder (0 when it is missing).
inline unsigned FileMode(const std::string& path)
{
    std::error_code ec;
    const auto perms = fs::status(path, ec).permissions();
    return ec ? 0u : static_cast<unsigned>(perms) & 07777u;
}

inline void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << content;
}

// Answers ReportError's box for the life of the object and keeps the texts it was shown.
class ErrorRecorder {
public:
    ErrorRecorder()
    {
        MMain::SetReportErrorBox([this](const std::string& text, const std::string& title) {
            m_reports.emplace_back(text, title);
        });
    }
    ~ErrorRecorder() { MMain::SetReportErrorBox(nullptr); }
    ErrorRecorder(const ErrorRecorder&) = delete;
    ErrorRecorder& operator=(const ErrorRecorder&) = delete;

    const std::vector<std::pair<std::string, std::string>>& reports() const { return m_reports; }
    std::size_t count() const { return m_reports.size(); }
    bool empty() const { return m_reports.empty(); }
    void clear() { m_reports.clear(); }
    // True when some report names this procedure ("An error occured in procedure <name>.").
    bool reported(const std::string& procedure) const
    {
        const std::string head = "An error occured in procedure " + procedure + ".";
        for (const auto& [text, title] : m_reports)
            if (text.rfind(head, 0) == 0)
                return true;
        return false;
    }

private:
    std::vector<std::pair<std::string, std::string>> m_reports;
};

// A data folder in a temporary folder, with the path globals set as start-up sets them and
// the current profile driven by the test (index 0 unless set).
class DataFolder {
public:
    DataFolder()
    {
        m_folder = m_root / "Vandrix Data";
        fs::create_directories(m_folder);
        MMain::g_sUserFolder = m_folder;
        MMain::g_sProfilesFile = m_folder + "/Profiles.ini";
        MMain::SetCurrentProfileSource([this] { return m_profile; });
        setProfile(0);
        WriteBehind::Reset();
    }
    ~DataFolder()
    {
        WriteBehind::Reset();
        MMain::SetCurrentProfileSource(nullptr);
        MMain::g_sUserFolder.clear();
        MMain::g_sProfilesFile.clear();
        MMain::g_sShortcutsFile.clear();
    }
    DataFolder(const DataFolder&) = delete;
    DataFolder& operator=(const DataFolder&) = delete;

    void setProfile(int index)
    {
        m_profile = index;
        MMain::g_sShortcutsFile = m_folder + "/" + MMain::GetProfilePrefix(index < 0 ? 0 : index) + "Shortcuts.ini";
    }
    const std::string& folder() const { return m_folder; }
    std::string file(const std::string& name) const { return m_folder + "/" + name; }

private:
    TempDir m_root;
    std::string m_folder;
    int m_profile = 0;
};

}  // namespace testsupport
