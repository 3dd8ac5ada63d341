#include "chromium/Identities.h"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "IniFile.h"
#include "chromium/Launcher.h"

namespace platform::chromium {

int IdentityMap::note(const std::string& contextId, const std::string& url)
{
    if (contextId.empty())
        return -1;
    if (const auto named = HandOverProfile(url)) {
        // A context is one identity's for the browser's life: a hand-over names it once.
        for (auto it = m_profiles.begin(); it != m_profiles.end();)
            it = it->second == *named && it->first != contextId ? m_profiles.erase(it) : std::next(it);
        return m_profiles[contextId] = *named;
    }
    if (const auto it = m_profiles.find(contextId); it != m_profiles.end())
        return it->second;
    if (contextOf(0).empty())
        return m_profiles[contextId] = 0;
    return -1;
}

int IdentityMap::profileOf(const std::string& contextId) const
{
    const auto it = m_profiles.find(contextId);
    return it == m_profiles.end() ? -1 : it->second;
}

std::string IdentityMap::contextOf(int profile) const
{
    for (const auto& [context, known] : m_profiles)
        if (known == profile)
            return context;
    return "";
}

bool IdentityMap::othersMet() const
{
    for (const auto& [context, profile] : m_profiles)
        if (profile > 0)
            return true;
    return false;
}

namespace {
std::string TabsFile(const std::string& browserFolder) { return browserFolder + "/Vandrix identity tabs.json"; }
}  // namespace

IdentityTabs ReadIdentityTabs(const std::string& browserFolder)
{
    IdentityTabs tabs;
    std::ifstream in(TabsFile(browserFolder), std::ios::binary);
    if (!in)
        return tabs;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json read = nlohmann::json::parse(text.str(), nullptr, false);
    if (!read.is_object())
        return tabs;
    for (int profile = 1; profile < kIdentityCount; ++profile) {
        const auto it = read.find(std::to_string(profile + 1));
        if (it == read.end() || !it->is_array())
            continue;
        for (const auto& url : *it)
            if (url.is_string())
                tabs[profile].push_back(url.get<std::string>());
    }
    return tabs;
}

bool SaveIdentityTabs(const std::string& browserFolder, const IdentityTabs& tabs)
{
    nlohmann::json out = nlohmann::json::object();
    for (const auto& [profile, urls] : tabs)
        if (profile > 0 && profile < kIdentityCount && !urls.empty())
            out[std::to_string(profile + 1)] = urls;
    return IniFile::Save(TabsFile(browserFolder), out.dump(1));
}

}  // namespace platform::chromium
