// The program's browser profile on a real headless Chromium: the browser's own form-data
// suggestions and address and card autofill are off, so what the user types is not kept by
// the browser to be offered in another page (or another profile's identity) later.

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"
#include "chromium/Launcher.h"
#include "support/HeadlessChromium.h"
#include "support/ProtocolTrace.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

namespace {

using namespace std::chrono_literals;
using platform::chromium::ChromiumPlatform;
using platform::chromium::ChromiumTestAccess;

// The name=value pairs the browser keeps to suggest in form fields ("Web Data", table autofill);
// nothing when the table is missing (the browser never made it).
std::optional<std::vector<std::string>> BrowserFormEntries(const std::string& profile)
{
    sqlite3* db = nullptr;
    const std::string path = profile + "/Default/Web Data";
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return std::nullopt;
    }
    std::optional<std::vector<std::string>> entries;
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name, value FROM autofill", -1, &statement, nullptr) == SQLITE_OK) {
        entries.emplace();
        while (sqlite3_step(statement) == SQLITE_ROW)
            entries->push_back(std::string(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))) + "=" + reinterpret_cast<const char*>(sqlite3_column_text(statement, 1)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return entries;
}

std::int32_t WindowShowing(ChromiumPlatform& browser, platform::ShellWindows& shell, const std::string& url)
{
    std::int32_t hwnd = 0;
    ChromiumTestAccess(browser).PumpUntil(testsupport::Answering([&] {
                                              for (const auto& w : shell.windows()) {
                                                  auto doc = w->Document();
                                                  if (w->LocationURL() == url && doc && doc->readyState() == "complete")
                                                      hwnd = w->HWND();
                                              }
                                              return hwnd != 0;
                                          }),
                                          15s);
    return hwnd;
}

TEST(BrowserProfile, TypedAndSubmittedValueIsNotKeptForSuggestionsAndThePreferencesStay)
{
    testsupport::TempDir profile;
    testsupport::TestHttpServer server;
    const std::string form = "<html><body><form action='/done' method='get'>"
                             "<input type='text' name='email' id='email' autocomplete='email'>"
                             "<input type='text' name='city' id='city'>"
                             "<input type='submit' id='go' value='Go'></form></body></html>";
    server.set("/a", form);
    server.set("/b", form);
    server.set("/done", "<html><body>thanks</body></html>");
    // The user's own choice about passwords, and a setting of the browser's, survive.
    std::filesystem::create_directories(profile / "Default");
    testsupport::WriteFile(profile / "Default/Preferences",
                           R"({"credentials_enable_service":false,"autofill":{"profile_enabled":true},)"
                           R"("intl":{"accept_languages":"de-DE,en"}})");
    {
        auto browser = std::make_unique<ChromiumPlatform>(testsupport::HeadlessOptions(profile.path()));
        testsupport::TraceOnFailure trace(*browser);
        auto shell = browser->CreateShellWindows();
        browser->OpenAddress(server.url("/a"));
        const std::int32_t a = WindowShowing(*browser, *shell, server.url("/a"));
        ASSERT_NE(a, 0);
        ChromiumTestAccess(*browser).ClickForTests(a, "#email");
        ChromiumTestAccess(*browser).InsertTextForTests(a, "jane@example.org");
        ChromiumTestAccess(*browser).ClickForTests(a, "#city");
        ChromiumTestAccess(*browser).InsertTextForTests(a, "Springfield");
        ChromiumTestAccess(*browser).ClickForTests(a, "#go");
        ASSERT_TRUE(ChromiumTestAccess(*browser).PumpUntil([&] { return server.requestCount("/done") == 1; }, 10s));
        ChromiumTestAccess(*browser).PumpUntil([] { return false; }, 800ms);

        // On another page the field starts as the page made it: the browser filled nothing in.
        browser->OpenAddress(server.url("/b"));
        const std::int32_t b = WindowShowing(*browser, *shell, server.url("/b"));
        ASSERT_NE(b, 0);
        ChromiumTestAccess(*browser).ClickForTests(b, "#email");
        ChromiumTestAccess(*browser).PumpUntil([] { return false; }, 500ms);
        EXPECT_EQ(nlohmann::json::parse(ChromiumTestAccess(*browser).EvaluateForTests(b, "document.querySelector('#email').value")), "");
    }  // the browser ends and writes its data

    const auto entries = BrowserFormEntries(profile.path());
    ASSERT_TRUE(entries.has_value()) << "the browser's form data store was not found";
    EXPECT_TRUE(entries->empty()) << "the browser kept " << entries->size() << " values, first: " << entries->front();

    const auto prefs = nlohmann::json::parse(testsupport::ReadFile(profile / "Default/Preferences"));
    EXPECT_EQ(prefs["autofill"]["profile_enabled"], false);
    EXPECT_EQ(prefs["autofill"]["credit_card_enabled"], false);
    EXPECT_EQ(prefs["credentials_enable_service"], false) << "password saving stays the user's choice";
    EXPECT_EQ(prefs["intl"]["accept_languages"], "de-DE,en");
}

}  // namespace
