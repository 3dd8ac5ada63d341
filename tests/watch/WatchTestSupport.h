#pragma once
// The main window as the watchers see it, recorded for the tests, and a fixture with a data
// folder, an error recorder, the in-memory browser and a controlled monotonic clock.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "Browser.h"
#include "DateTime.h"
#include "FormMemory.h"
#include "MGeneric.h"
#include "MMain.h"
#include "WatchHost.h"
#include "memory/MemoryPlatform.h"
#include "support/TestSupport.h"

namespace watchtest {

class TestHost : public watch::WatchHost {
public:
    explicit TestHost(platform::BrowserPlatform& browser) : m_browser(browser) {}

    void SetStatus(const std::string& a_sStatus) override { statuses.push_back(a_sStatus); }
    bool IsPaused() const override { return paused; }
    int AutoJumpValue() const override { return autoJump; }
    void DoEvents() override
    {
        ++doEvents;
        if (onDoEvents)
            onDoEvents(doEvents);
        m_browser.DispatchPending();
    }
    bool IsMainWindowVisible() const override { return visible; }
    void SetActiveTitle(const std::string& text) override
    {
        titleChanges.push_back(text);
        activeTitle = text;
    }
    std::string ActiveTitle() const override { return activeTitle; }
    void SetActiveProfile(int a_iProfile) override { activeProfile = a_iProfile; }
    void SetActiveURL(const std::string& text) override { activeURL = text; }
    std::string ActiveURL() const override { return activeURL; }
    void SetCookieImageVisible(bool visible_) override { cookieVisible = visible_; }
    void SetCookieTooltip(const std::string& text) override { cookieTooltip = text; }
    void IEHolder_UpdateShortcut(int a_iIndex, const std::string& a_sURL) override
    {
        shortcutUpdates.emplace_back(a_iIndex, a_sURL);
    }

    bool has(const std::string& status) const
    {
        for (const auto& s : statuses)
            if (s == status)
                return true;
        return false;
    }

    std::vector<std::string> statuses;
    bool paused = false;
    int autoJump = 0;
    bool visible = true;
    int doEvents = 0;
    std::function<void(int)> onDoEvents;  // runs inside DoEvents, before pending events
    std::string activeTitle;
    int activeProfile = -1;
    std::string activeURL;
    std::vector<std::string> titleChanges;
    bool cookieVisible = false;
    std::string cookieTooltip;
    std::vector<std::pair<int, std::string>> shortcutUpdates;

private:
    platform::BrowserPlatform& m_browser;
};

// Seconds on the monotonic clock and the time of day, both set by the test.
class Clocks {
public:
    Clocks()
    {
        DateTime::SetMonotonicClockForTests([this] { return monotonic; });
        DateTime::SetClockForTests([this] { return now; });
    }
    ~Clocks()
    {
        DateTime::SetMonotonicClockForTests(nullptr);
        DateTime::SetClockForTests(nullptr);
    }
    Clocks(const Clocks&) = delete;
    Clocks& operator=(const Clocks&) = delete;
    void advance(double seconds)
    {
        monotonic += seconds;
        now += seconds / 86400.0;
    }

    double monotonic = 5000.0;
    DateTime::Date now = DateTime::FromParts(2026, 12, 18, 10, 0, 0);
};

// The stored value of a key: in the page's own file (section = the address) or the fallback.
inline std::string PageValue(const testsupport::DataFolder& data, const std::string& url, const std::string& key)
{
    return MGeneric::ReadINI(url, key, "<missing>", data.file(MMain::URL2INIFile(url)));
}

inline std::string AnyValue(const testsupport::DataFolder& data, const std::string& key)
{
    return MGeneric::ReadINI("Any", key, "<missing>", data.file(MMain::GetProfilePrefix() + "Any.ini"));
}

// The form memory on one in-memory document at the given address.
class FormMemoryTest : public ::testing::Test {
protected:
    explicit FormMemoryTest(const std::string& url) { doc = p.newDocument(url); }

    testsupport::DataFolder data;
    testsupport::ErrorRecorder errors;
    Clocks clocks;
    platform::memory::MemoryPlatform p;
    TestHost host{p};
    watch::FormMemory form{host};
    platform::memory::MemoryDocumentPtr doc;
};

}  // namespace watchtest
