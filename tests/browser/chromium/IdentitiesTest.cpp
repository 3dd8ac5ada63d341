// The five browser identities on a headed browser (a private X server, run by with-x-session):
// one browser process, a persistent browser profile per program profile, cookies kept apart,
// every identity's tabs back after a restart, and a browser folder of the single profile
// before there were identities keeping its cookies in the first.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "Browser.h"
#include "Failure.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "chromium/Launcher.h"
#include "support/HeadlessChromium.h"
#include "support/ProtocolTrace.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::WebBrowserPtr;
using platform::chromium::ChromiumPlatform;
using platform::chromium::ChromiumTestAccess;

platform::chromium::Options HeadedOptions(const std::string& folder)
{
    auto options = testsupport::HeadlessOptions(folder);
    options.extraArgs = {"--disable-gpu", "--password-store=basic"};
    return options;
}

// One browser on a folder, its windows, and the way to wait for them.
struct Browser {
    explicit Browser(const std::string& folder)
        : platform(std::make_unique<ChromiumPlatform>(HeadedOptions(folder))), shell(platform->CreateShellWindows())
    {
    }
    ~Browser() { testsupport::PrintTraceIfFailed(*platform); }

    bool pump(const std::function<bool()>& condition)
    {
        return ChromiumTestAccess(*platform).PumpUntil(testsupport::Answering(condition), 30s);
    }
    // The window of that identity showing the address with its document complete.
    WebBrowserPtr shown(const std::string& url, int profile)
    {
        WebBrowserPtr found;
        pump([&] {
            for (auto& w : shell->windows()) {
                auto doc = w->LocationURL() == url && w->Profile() == profile ? w->Document() : nullptr;
                if (doc && doc->readyState() == "complete" && !w->Busy())
                    found = w;
            }
            return found != nullptr;
        });
        return found;
    }
    std::string cookie(const WebBrowserPtr& w) { return w ? w->Document()->cookie() : "(no window)"; }

    std::unique_ptr<ChromiumPlatform> platform;
    std::shared_ptr<platform::ShellWindows> shell;
};

class Identities : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "needs an X server (run through with-x-session)";
        testsupport::TestHttpServer::Page contest;
        contest.body = "<title>Win a Car</title><input name=a>";
        contest.namesVisitors = true;
        server.setPage("/contest.html", contest);
    }
    testsupport::TestHttpServer server;
    testsupport::TempDir folder;
};

// Two people open the same contest: each request carries only its own identity's cookie, in one
// browser process; at the next start the tabs of both come back in their identities, each
// still with its own cookie.
TEST_F(Identities, TwoProfilesKeepTheirCookiesAndTabsApartAlsoAfterARestart)
{
    const std::string url = server.url("/contest.html");
    std::string first, fourth;
    {
        Browser browser(folder.path());
        const int pid = ChromiumTestAccess(*browser.platform).BrowserPid();
        browser.platform->OpenAddressIn(url, 0);
        const auto w0 = browser.shown(url, 0);
        browser.platform->OpenAddressIn(url, 3);
        const auto w3 = browser.shown(url, 3);
        ASSERT_TRUE(w0 && w3);
        first = browser.cookie(w0);
        fourth = browser.cookie(w3);
        EXPECT_NE(first, fourth);
        EXPECT_TRUE(first.rfind("who=", 0) == 0 && fourth.rfind("who=", 0) == 0) << first << " / " << fourth;
        EXPECT_EQ(server.cookieHeaders("/contest.html"), (std::vector<std::string>{"", ""}))
            << "each identity came to the site as a new visitor";
        EXPECT_EQ(ChromiumTestAccess(*browser.platform).BrowserPid(), pid) << "one browser serves both";
        EXPECT_TRUE(std::filesystem::exists(folder.path() + "/Profile 4"));
    }
    // The browser kept the identity's name and colour through its run.
    const auto prefs = nlohmann::json::parse(testsupport::ReadFile(folder.path() + "/Profile 4/Preferences"));
    EXPECT_EQ(prefs["profile"]["name"], "Profile 4");
    EXPECT_EQ(prefs["browser"]["theme"]["user_color"], static_cast<std::int32_t>(platform::chromium::IdentityColour(3)));
    EXPECT_EQ(prefs["autofill"]["profile_enabled"], false);
    Browser again(folder.path());
    const auto w0 = again.shown(url, 0);
    const auto w3 = again.shown(url, 3);
    ASSERT_TRUE(w0 && w3) << "both identities' tabs came back";
    int contestTabs = 0;
    for (auto& w : again.shell->windows())
        contestTabs += w->LocationURL() == url;
    EXPECT_EQ(contestTabs, 2) << "each tab came back once";
    EXPECT_EQ(again.cookie(w0), first);
    EXPECT_EQ(again.cookie(w3), fourth);
    const auto headers = server.cookieHeaders("/contest.html");
    ASSERT_EQ(headers.size(), 4u);
    EXPECT_EQ(std::multiset<std::string>(headers.begin() + 2, headers.end()), (std::multiset<std::string>{first, fourth}))
        << "after the restart each request carried its own identity's cookie only";
}

// The browser folder of the program before identities: one profile, a cookie in it. The first
// identity keeps it; the second is another person.
TEST_F(Identities, TheSingleProfileOfAnEarlierFolderStaysTheFirstPersons)
{
    const std::string url = server.url("/contest.html");
    {
        auto program = platform::chromium::FindBrowser("");
        ASSERT_TRUE(program);
        // The browser started as before: no profile named, so its folder's own.
        std::vector<std::string> args = {"--headless=new", "--disable-gpu", "--user-data-dir=" + folder.path(),
                                         "--no-first-run", "--dump-dom", url};
        if (::geteuid() == 0)
            args.insert(args.begin(), "--no-sandbox");
        const auto out = platform::chromium::RunForOutput(*program, args, 60s);
        ASSERT_TRUE(out && out->find("Win a Car") != std::string::npos);
    }
    const auto before = server.cookieHeaders("/contest.html");
    ASSERT_EQ(before.size(), 1u);
    Browser browser(folder.path());
    browser.platform->OpenAddressIn(url, 0);
    const auto first = browser.shown(url, 0);
    browser.platform->OpenAddressIn(url, 1);
    const auto second = browser.shown(url, 1);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(browser.cookie(first), "who=1") << "the first person is still known to the site";
    EXPECT_EQ(browser.cookie(second), "who=2") << "the second person is not";
    // (The browser may bring back the earlier run's tab too: it asks as the first person.)
    const auto headers = server.cookieHeaders("/contest.html");
    EXPECT_EQ(std::count(headers.begin() + 1, headers.end(), ""), 1) << "only the second person came as a new visitor";
    EXPECT_EQ(headers.back(), "") << "the second person's request";
}

// A headless browser takes no hand-over: another person's page fails to open (the helper's end
// tells so; the wait is not the start's time-out, which here is longer than the test may run),
// and the first person's opens as before.
TEST_F(Identities, AHeadlessBrowserRefusesAnotherPersonsWindowAtOnce)
{
    auto options = testsupport::HeadlessOptions(folder.path());
    options.startTimeout = std::chrono::minutes(10);
    ChromiumPlatform headless(options);
    const testsupport::TraceOnFailure trace(headless);
    auto shell = headless.CreateShellWindows();
    const std::string url = server.url("/contest.html");
    EXPECT_THROW(headless.OpenAddressIn(url, 2), Failure);
    headless.OpenAddressIn(url, 0);
    EXPECT_TRUE(ChromiumTestAccess(headless).PumpUntil(testsupport::Answering([&] {
                                                           for (auto& w : shell->windows())
                                                               if (w->LocationURL() == url && w->Profile() == 0)
                                                                   return true;
                                                           return false;
                                                       }),
                                                       30s));
}

}  // namespace
