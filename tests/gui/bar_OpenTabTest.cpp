// Opening a contest from the bar on a real headless Chromium: a page already open comes to the
// front in its tab, and no second tab opens.
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "MMain.h"
#include "MessageBoxes.h"
#include "ShortcutsFile.h"
#include "chromium/ChromiumPlatform.h"
#include "frmMain.h"
#include "support/HeadlessChromium.h"
#include "support/ProtocolTrace.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

namespace {

using platform::chromium::ChromiumPlatform;

class OpenTab : public ::testing::Test {
protected:
    OpenTab()
    {
        MessageBoxes::SetAnswerer([](const MessageBoxes::Shown&) { return MessageBoxes::Answer::OK; });
        ::setenv("XDG_DATA_HOME", std::filesystem::path(data.folder()).parent_path().c_str(), 1);
        auto chromium = std::make_unique<ChromiumPlatform>(testsupport::HeadlessOptions(profile.path()));
        browser = chromium.get();
        window = std::make_unique<frmMain>(std::move(chromium));
        for (const char* path : {"/mixer", "/cash"})
            server.set(path, std::string("<html><head><title>") + (path + 1) + "</title></head><body>" +
                                 "<input name=email></body></html>");
    }
    ~OpenTab() override
    {
        window.reset();
        MessageBoxes::SetAnswerer(nullptr);
    }
    void TearDown() override { testsupport::PrintTraceIfFailed(*browser); }

    // Waits for the program's own event loop, as a person waits for the page to show.
    static bool Until(const std::function<bool()>& condition)
    {
        return QTest::qWaitFor(condition, 30000);
    }
    // Every tab has gone to its page and loaded it; the start-up window's tab shows the empty
    // page at first and goes to the browser's new-tab page a moment later, or much later on a
    // loaded machine.
    bool AllLoaded() const
    {
        for (const platform::WebBrowserPtr& tab : browser->CreateShellWindows()->windows()) {
            try {
                const std::string url = tab->LocationURL();
                if (tab->Busy() || url.empty() || url == "about:blank")
                    return false;
            } catch (const std::exception&) {
                return false;
            }
        }
        return true;
    }
    int TabsAt(const std::string& url) const
    {
        const auto tabs = browser->CreateShellWindows()->windows();
        return static_cast<int>(std::count_if(tabs.begin(), tabs.end(), [&](const platform::WebBrowserPtr& tab) {
            try {
                return tab->LocationURL() == url;
            } catch (const std::exception&) {
                return false;
            }
        }));
    }

    testsupport::DataFolder data;
    testsupport::TempDir profile;
    testsupport::TestHttpServer server;
    ChromiumPlatform* browser = nullptr;
    std::unique_ptr<frmMain> window;
};

TEST_F(OpenTab, AContestAlreadyOpenComesToTheFrontInItsTab)
{
    const std::string mixer = server.url("/mixer"), cash = server.url("/cash");
    Shortcuts::SaveShortcut(MMain::g_sShortcutsFile, 1, {"Win a Mixer", mixer, "0", "", "", "never", "", ""});
    ASSERT_TRUE(window->Form_Load());
    window->show();
    // The browser answers before its own start-up window is there; a person acts once it has
    // come up with its page (a page still loading there would take the front from the next one).
    ASSERT_TRUE(Until([&] { return !browser->CreateShellWindows()->windows().empty() && AllLoaded(); }))
        << "the browser came up without a window";
    ASSERT_EQ(window->lvShortcuts->topLevelItemCount(), 1);
    window->lvShortcuts->setCurrentItem(window->lvShortcuts->topLevelItem(0));

    window->lvShortcuts_DblClick();
    ASSERT_TRUE(Until([&] { return window->ActiveURL() == mixer && AllLoaded(); })) << "the contest opens in front";
    browser->OpenAddress(cash);
    ASSERT_TRUE(Until([&] { return window->ActiveURL() == cash && AllLoaded(); })) << "another page in front";
    const std::size_t tabs = browser->CreateShellWindows()->windows().size();

    window->lvShortcuts_DblClick();
    EXPECT_TRUE(Until([&] { return window->ActiveURL() == mixer; }))
        << "the contest's tab is in front again; the active page is " << window->ActiveURL();
    EXPECT_EQ(browser->CreateShellWindows()->windows().size(), tabs) << "no tab more";
    EXPECT_EQ(TabsAt(mixer), 1);
    EXPECT_EQ(server.requestCount("/mixer"), 1) << "the open page is not loaded again";
}

}  // namespace
