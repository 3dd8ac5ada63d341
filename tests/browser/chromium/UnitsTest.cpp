// The parts of the Chromium layer that need no browser: launch arguments and finding the
// browser, address decoding, reading JSON with half characters in it, version text, desktop
// entries, choosing a window by title.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>

#include "Addresses.h"
#include "Failure.h"
#include "WindowActivation.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/DesktopShell.h"
#include "chromium/Identities.h"
#include "chromium/JsonFields.h"
#include "chromium/Launcher.h"
#include "chromium/ObjectModel.h"
#include "chromium/Transport.h"
#include "support/TestSupport.h"

namespace platform::chromium {
namespace {

using Words = std::vector<std::string>;

// Each row pairs a text with the exact words expected from it. The shell rules for quotes,
// backslashes and blanks apply, but nothing is expanded or run.
TEST(SplitWords, SplitsAsAShellDoesWithoutExpanding)
{
    // Empty text gives no word at all, while '' gives one empty word. Between double quotes a
    // backslash disappears only before a character it escapes, so \" becomes " and \$ becomes $,
    // but \n stays as two characters. Quoted and bare pieces that touch join into one word:
    // a"b"'c'd is abcd.
    const std::vector<std::pair<std::string, Words>> cases = {
        {"", {}},
        {"  --headless=new\t--disable-gpu \n", {"--headless=new", "--disable-gpu"}},
        {"--user-agent='a b'  x", {"--user-agent=a b", "x"}},
        {"\"double \\\"quoted\\\" \\$HOME \\n\"", {"double \"quoted\" $HOME \\n"}},
        {"back\\ slash \\'q\\'", {"back slash", "'q'"}},
        {"''", {""}},
        {"a\"b\"'c'd", {"abcd"}},
        {"$(touch /tmp/x) ; rm -rf ~ `id` *", {"$(touch", "/tmp/x)", ";", "rm", "-rf", "~", "`id`", "*"}},
        {"'unterminated quote", {"unterminated quote"}},
        {"line\\\ncontinued", {"linecontinued"}},
    };
    for (const auto& [text, words] : cases)
        EXPECT_EQ(SplitWords(text), words) << "text: " << text;
}

TEST(BrowserArguments, FixedFlagsThenTheUsersWords)
{
    LaunchSettings settings;
    settings.profileFolder = "/home/u/.local/share/Vandrix Browser";
    // The quotes only group, so the second flag must arrive below without them.
    settings.environmentArgs = "--headless=new '--window-size=800,600'";
    settings.extraArgs = {"--disable-gpu"};
    // The comparison covers the order too: fixed flags first, then the words of environmentArgs,
    // then extraArgs as they stand.
    const Words expected = {"--remote-debugging-pipe", "--user-data-dir=/home/u/.local/share/Vandrix Browser",
                            "--profile-directory=Default", "--no-first-run", "--no-default-browser-check", "--disable-background-networking",
                            "--disable-component-update", "--disable-sync", "--restore-last-session",
                            "--disable-features=BackForwardCache,WebUIOmniboxPopup,WebUIOmniboxAimPopup,"
                            "WebUIOmniboxFullPopup,PreloadTopChromeWebUI",
                            "--headless=new", "--window-size=800,600",
                            "--disable-gpu"};
    EXPECT_EQ(BrowserArguments(settings), expected) << "no sandbox flag and no port unless asked for";
    settings.asRoot = true;
    auto asRoot = BrowserArguments(settings);
    EXPECT_EQ(std::count(asRoot.begin(), asRoot.end(), "--no-sandbox"), 1) << "root cannot run the sandbox";
}

TEST(PrepareProfile, AutofillOffOtherPreferencesKeptADamagedFileReplaced)
{
    testsupport::TempDir dir;
    EXPECT_TRUE(PrepareProfile(dir.path())) << "a new profile gets its preferences";
    // nlohmann's parse throws on anything that is not JSON, so each read-back also proves that the
    // file written is well formed.
    auto prefs = nlohmann::json::parse(testsupport::ReadFile(dir / "Default/Preferences"));
    EXPECT_EQ(prefs["autofill"]["profile_enabled"], false);
    EXPECT_EQ(prefs["autofill"]["credit_card_enabled"], false);
    // count() looks without touching the object. prefs["..."] on a non-const object would add the
    // key with a null value.
    EXPECT_EQ(prefs.count("credentials_enable_service"), 0u) << "password saving is not decided here";
    EXPECT_EQ(prefs["profile"]["exit_type"], "Normal") << "a first start is no crashed session (its window would take the focus)";

    // Both switched keys have neighbours in the same object, so this shows that single values are
    // set inside "autofill" and "profile" and the objects are not replaced whole. Even the
    // unrelated "x" has to survive.
    testsupport::WriteFile(dir / "Default/Preferences",
                           R"({"autofill":{"credit_card_enabled":true,"last_version_deduped":156},)"
                           R"("profile":{"password_manager_enabled":true},"x":[1,2]})");
    EXPECT_TRUE(PrepareProfile(dir.path()));
    prefs = nlohmann::json::parse(testsupport::ReadFile(dir / "Default/Preferences"));
    EXPECT_EQ(prefs["autofill"]["credit_card_enabled"], false);
    EXPECT_EQ(prefs["autofill"]["last_version_deduped"], 156);
    EXPECT_EQ(prefs["profile"]["password_manager_enabled"], true);
    EXPECT_EQ(prefs["profile"]["exit_type"], "Normal");
    EXPECT_EQ(prefs["x"], nlohmann::json::array({1, 2}));

    const testsupport::ErrorRecorder errors;
    // Three ways to be unusable: JSON that breaks off, valid JSON whose top level is no object,
    // and bytes that are not UTF-8.
    for (const char* damaged : {"{\"autofill\":", "[1,2]", "\xff\xfe"}) {
        testsupport::WriteFile(dir / "Default/Preferences", damaged);
        EXPECT_TRUE(PrepareProfile(dir.path()));
        prefs = nlohmann::json::parse(testsupport::ReadFile(dir / "Default/Preferences"));
        EXPECT_EQ(prefs["autofill"]["profile_enabled"], false) << "file was: " << damaged;
    }
    EXPECT_EQ(errors.count(), 3u) << "each damaged file is kept aside and reported";
}

// The names in the profile's Default folder.
std::vector<std::string> NamesIn(const std::string& folder)
{
    // Directory iteration has no fixed order, so the names are sorted. The test below relies on
    // it: "Preferences" sorts before the longer "Preferences.broken-...", which makes the
    // set-aside file names[1].
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(PrepareProfile, AnUnusablePreferencesFileIsKeptAsItIsAndTheUserToldOnce)
{
    testsupport::TempDir outside;
    const std::string target = outside / "elsewhere.json";
    // 200,000 opening and as many closing brackets make about 400 kB. That is far below the 16 MiB
    // limit, so the report can only come from the nesting depth.
    const std::string deep = std::string(200'000, '[') + std::string(200'000, ']');
    struct Case {
        const char* what;
        // Puts the unusable file at the path it is given; "says" is the piece of text the report
        // about it must contain.
        std::function<void(const std::string&)> plant;
        const char* says;
    };
    const std::vector<Case> cases = {
        {"broken JSON", [](const std::string& p) { testsupport::WriteFile(p, R"({"homepage":"https://example.org/")"); }, "no valid JSON"},
        {"a link", [&](const std::string& p) {
             // The target is valid JSON, so the file is turned down for being a link and not for
             // its contents.
             testsupport::WriteFile(target, R"({"homepage":"https://example.org/"})");
             // A failed ASSERT leaves only this lambda; the loop below still goes on with the
             // case.
             ASSERT_EQ(::symlink(target.c_str(), p.c_str()), 0);
         },
         "a link"},
        {"a FIFO", [](const std::string& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "no regular file"},
        {"200,000 nested arrays", [&](const std::string& p) { testsupport::WriteFile(p, "{\"x\":" + deep + "}"); }, "deeper than 256"},
        {"300 MB", [](const std::string& p) {
             // truncate() lengthens the two-byte file to 300,000,000 bytes by adding zeros, which
             // spares the test from writing them itself.
             testsupport::WriteFile(p, "{}");
             ASSERT_EQ(::truncate(p.c_str(), 300LL * 1000 * 1000), 0);
         },
         "larger than 16 MiB"},
    };
    for (const auto& c : cases) {
        testsupport::TempDir dir;
        const std::string path = dir / "Default/Preferences";
        // Needed before planting, since symlink() and mkfifo() do not create missing parent
        // folders.
        std::filesystem::create_directories(dir / "Default");
        c.plant(path);
        // lstat describes the link itself; stat would follow it and report on the target instead.
        struct stat before {};
        ::lstat(path.c_str(), &before);
        // Contents are kept only for small regular files: opening a FIFO with no writer would
        // block, and the 300 MB file is not worth loading. That leaves the broken JSON and the
        // nested arrays to compare byte for byte; the others are checked by inode alone.
        const std::string bytes = S_ISREG(before.st_mode) && before.st_size < 1'000'000 ? testsupport::ReadFile(path) : "";
        // A fresh recorder for each case, so the counts of 1 below belong to this case alone.
        testsupport::ErrorRecorder errors;
        EXPECT_TRUE(PrepareProfile(dir.path())) << c.what;
        ASSERT_EQ(errors.count(), 1u) << c.what;
        EXPECT_NE(errors.reports()[0].first.find(c.says), std::string::npos) << c.what << ": " << errors.reports()[0].first;
        // The user's file stays as it was, beside the fresh one, and the link's target is untouched.
        const auto names = NamesIn(dir / "Default");
        ASSERT_EQ(names.size(), 2u) << c.what;
        EXPECT_TRUE(names[1].starts_with("Preferences.broken-")) << c.what << ": " << names[1];
        const std::string kept = dir / ("Default/" + names[1]);
        struct stat after {};
        ::lstat(kept.c_str(), &after);
        // The same inode number means the very file was moved aside, not copied. This also covers
        // the link and the FIFO, whose contents are not compared.
        EXPECT_EQ(after.st_ino, before.st_ino) << c.what;
        if (!bytes.empty()) {
            EXPECT_EQ(testsupport::ReadFile(kept), bytes) << c.what;
        }
        EXPECT_NE(errors.reports()[0].first.find(names[1]), std::string::npos) << c.what;
        struct stat fresh {};
        // lstat again, so that a link left in place could not pass for a regular file.
        ASSERT_EQ(::lstat(path.c_str(), &fresh), 0);
        EXPECT_TRUE(S_ISREG(fresh.st_mode)) << c.what;
        EXPECT_EQ(nlohmann::json::parse(testsupport::ReadFile(path))["autofill"]["profile_enabled"], false) << c.what;
        // The next start finds the fresh file and tells nothing.
        EXPECT_TRUE(PrepareProfile(dir.path()));
        EXPECT_EQ(errors.count(), 1u) << c.what;
        EXPECT_EQ(NamesIn(dir / "Default").size(), 2u) << c.what;
    }
    // Checked after all the cases: writing the preferences through the planted link would have
    // changed this file.
    EXPECT_EQ(testsupport::ReadFile(target), R"({"homepage":"https://example.org/"})");
}

TEST(PrepareProfile, EachIdentityHasItsFolderNameAndColourWithTheBrowsersAutofillOff)
{
    testsupport::TempDir dir;
    // Identities count from 0 and the browser's folders from 1, with the first one named apart: 0
    // is "Default", 2 is "Profile 3", 4 is "Profile 5".
    EXPECT_EQ(ProfileDirectory(0), "Default") << "the first person keeps the browser profile of before";
    EXPECT_EQ(ProfileDirectory(4), "Profile 5");
    ASSERT_TRUE(PrepareProfile(dir.path(), 2, "Grandma"));
    auto prefs = nlohmann::json::parse(testsupport::ReadFile(dir / "Profile 3/Preferences"));
    EXPECT_EQ(prefs["autofill"]["profile_enabled"], false);
    EXPECT_EQ(prefs["profile"]["name"], "Grandma");
    EXPECT_EQ(prefs["profile"]["using_default_name"], false);
    const auto colour = prefs["browser"]["theme"]["user_color"];
    // The colour is stored as a signed 32-bit number, so a value with its top bit set is negative
    // in the file: 0xFF000000 would read as -16777216.
    EXPECT_EQ(colour, static_cast<std::int32_t>(IdentityColour(2)));
    // A set drops duplicates, so its size equals the number of identities only if no two share a
    // colour. The 5 below has to change together with kIdentityCount.
    std::set<std::uint32_t> colours;
    for (int profile = 0; profile < kIdentityCount; ++profile)
        colours.insert(IdentityColour(profile));
    EXPECT_EQ(colours.size(), 5u) << "each person's windows a colour of their own";
    EXPECT_FALSE(std::filesystem::exists(dir / "Default/Preferences")) << "only the identity's own file is written";
}

TEST(HandOver, TheAddressIsTheProgramsOwnAfterTheEndOfTheOptions)
{
    LaunchSettings settings;
    settings.profileFolder = "/data/Vandrix Browser";
    // Set only to show that it does not turn up in the hand-over's arguments.
    settings.environmentArgs = "--headless=new";
    // The address carries the identity, 3, which HandOverProfile reads back below. The folder is
    // named from the same number, hence "Profile 4".
    const std::string address = HandOverAddress(3, 7);
    const Words args = HandOverArguments(settings, 3, address);
    const Words expected = {"--user-data-dir=/data/Vandrix Browser", "--profile-directory=Profile 4", "--no-first-run",
                            "--no-default-browser-check", "--", address};
    EXPECT_EQ(args, expected) << "nothing after -- is an option; the user's words are not the hand-over's";
    EXPECT_EQ(HandOverProfile(address), 3);
    // Turned down in turn: the marker without its numbers, identity 9 where there are only five,
    // the marker somewhere other than at the start, and an ordinary address.
    for (const char* other : {"data:text/plain,vandrix-identity-", "data:text/plain,vandrix-identity-9-1",
                              "http://x/data:text/plain,vandrix-identity-1-1", "about:blank"})
        EXPECT_FALSE(HandOverProfile(other)) << other;
}

TEST(IdentityMap, AHandOverNamesItsContextTheFirstOtherIsTheFirstPersonsTheRestNobodys)
{
    // The order of the notes is part of the test. A hand-over address ties its context to the
    // identity it names; the first context seen with any other address becomes identity 0;
    // contexts after that get -1. Once tied, a context keeps its identity whatever address
    // follows.
    IdentityMap map;
    EXPECT_FALSE(map.othersMet());
    EXPECT_EQ(map.note("P3", HandOverAddress(2, 1)), 2) << "a hand-over before the first window";
    EXPECT_TRUE(map.othersMet());
    EXPECT_EQ(map.note("D", "chrome://newtab/"), 0) << "the browser starts in the first identity";
    EXPECT_EQ(map.note("D", "http://a/"), 0);
    EXPECT_EQ(map.note("P3", "http://popup/"), 2) << "a popup, in its opener's context";
    // "D" already holds identity 0, so another unknown context cannot become the first person's.
    EXPECT_EQ(map.note("U", "http://b/"), -1) << "an identity the user opened from the browser's own menu";
    EXPECT_EQ(map.contextOf(2), "P3");
    // An empty context name belongs to nobody.
    EXPECT_EQ(map.note("", "http://c/"), -1);
    map.clear();
    EXPECT_EQ(map.profileOf("D"), -1) << "a new browser names its contexts anew";
}

TEST(IdentityTabs, KeptAndReadBackDamagedFilesReadAsNone)
{
    testsupport::TempDir dir;
    // No file has been written yet, and that reads as no tabs, not as an error.
    EXPECT_TRUE(ReadIdentityTabs(dir.path()).empty());
    const IdentityTabs tabs = {{1, {"http://a/", "http://b/"}}, {3, {"https://c/"}}};
    ASSERT_TRUE(SaveIdentityTabs(dir.path(), tabs));
    EXPECT_EQ(ReadIdentityTabs(dir.path()), tabs);
    // Keys in the file count from 1, so "4" is identity 3. Damage costs only the damaged part: "2"
    // holds a string where a list belongs and is dropped, and in "4" the number 1 is skipped while
    // the address beside it is kept.
    testsupport::WriteFile(dir / "Vandrix identity tabs.json", R"({"2":"x","4":[1,"http://d/"]})");
    EXPECT_EQ(ReadIdentityTabs(dir.path()), (IdentityTabs{{3, {"http://d/"}}}));
}

// Remembers one environment variable when made and puts it back when destroyed, also when an
// assertion leaves the test early. The environment belongs to the whole process, so a changed PATH
// would otherwise reach the tests that run afterwards.
class EnvGuard {
public:
    explicit EnvGuard(const char* name) : m_name(name)
    {
        // The value is copied, because a later setenv() may overwrite or free the text getenv()
        // points to.
        if (const char* v = std::getenv(name))
            m_old = v;
    }
    ~EnvGuard()
    {
        // A variable that was not set is removed again. Setting it to an empty text would not be
        // the same thing.
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    // Only the pointer is kept, so the name must outlive the guard; the string literals used here
    // do.
    const char* m_name;
    std::optional<std::string> m_old;
};

void WriteScript(const std::string& path, const std::string& body)
{
    // The interpreter is named by its full path, so the scripts still run while PATH holds nothing
    // but a test folder.
    testsupport::WriteFile(path, "#!/bin/sh\n" + body);
    ::chmod(path.c_str(), 0755);
}

TEST(FindBrowser, OverrideThenEnvironmentThenPathInOrder)
{
    EnvGuard path("PATH"), browser("VANDRIX_BROWSER"), home("XDG_DATA_HOME");
    testsupport::TempDir dir;
    // An empty body is enough: the file only has to be found, it is never started here.
    WriteScript(dir / "google-chrome", "");
    WriteScript(dir / "chromium-browser", "");
    ::setenv("PATH", dir.path().c_str(), 1);
    ::unsetenv("VANDRIX_BROWSER");
    // PATH holds only the test folder, so a browser installed on the machine cannot change the
    // answer.
    EXPECT_EQ(FindBrowser(""), dir / "chromium-browser") << "chromium-browser comes before google-chrome";
    ::setenv("VANDRIX_BROWSER", "google-chrome", 1);
    EXPECT_EQ(FindBrowser(""), dir / "google-chrome") << "$VANDRIX_BROWSER, looked up on the PATH";
    // VANDRIX_BROWSER still names google-chrome at this point, which shows that the argument goes
    // before it.
    EXPECT_EQ(FindBrowser(dir / "chromium-browser"), dir / "chromium-browser") << "the option wins";
    ::setenv("VANDRIX_BROWSER", (dir / "missing").c_str(), 1);
    // chromium-browser is still on the PATH, yet it is not taken: a variable that names a missing
    // program gives no browser instead of falling back to the search.
    EXPECT_EQ(FindBrowser(""), std::nullopt);

    ::setenv("XDG_DATA_HOME", "/data", 1);
    EXPECT_EQ(DefaultProfileFolder(), "/data/Vandrix Browser");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(DefaultProfileFolder(), std::string(std::getenv("HOME")) + "/.local/share/Vandrix Browser");
}

TEST(SpawnBrowser, WordsReachTheProgramLiterallyWithThePipeOnFds3And4)
{
    testsupport::TempDir dir;
    const std::string record = dir / "args.txt";
    // A descriptor without close-on-exec must still not reach the child.
    const int devNull = ::open("/dev/null", O_RDONLY);
    // F_DUPFD takes the lowest free number from 20 up, clear of the pipe's 3 and 4, and the copy
    // has close-on-exec off. A plain exec would therefore pass it on.
    const int inherited = ::fcntl(devNull, F_DUPFD, 20);
    ::close(devNull);
    // The fake browser writes each argument on a line of its own, then appends those of the
    // numbers 3, 4 and the inherited one that are open in its own process.
    WriteScript(dir / "fake-browser",
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" + record + "'\n"
                                                                                 "for fd in 3 4 " +
                    std::to_string(inherited) + "; do [ -e /proc/$$/fd/$fd ] && printf '%s ' $fd; done"
                                                " >> '" +
                    record + "'\n");
    // Three words come out of this: the --a= word with $(touch ...) left as text, "; echo hi" with
    // its blanks, and `id` with its backticks.
    const Words args = SplitWords("--a='$(touch " + dir.path() + "/pwned)' \"; echo hi\" `id`");
    auto process = SpawnBrowser(dir / "fake-browser", args, true);
    // Has to come before the record is read, since the script writes it while running and an
    // earlier look could find it missing or half written.
    EndChild(process.pid, std::chrono::seconds(5));
    ::close(inherited);
    ::close(process.toBrowser);
    ::close(process.fromBrowser);
    EXPECT_EQ(testsupport::ReadFile(record),
              "--a=$(touch " + dir.path() + "/pwned)\n; echo hi\n`id`\n3 4 ")
        << "each word is one argument, nothing is run, and the child has the pipe but none of our descriptors";
    // This file would exist if a shell had read the first word, because $(touch ...) would then
    // have run.
    EXPECT_FALSE(std::filesystem::exists(dir / "pwned"));
}

TEST(RunForOutput, AProgramThatKeepsRunningAfterItsOutputIsEndedWithinTheTimeout)
{
    const auto start = std::chrono::steady_clock::now();
    // "exec >&-" closes the script's output, so the reader meets its end at once while the shell
    // sleeps on for 30 seconds. Waiting for the end of the output is therefore not enough; the
    // exit needs the time limit too. The "partial" already read is not returned.
    auto output = RunForOutput("/bin/sh", {"-c", "echo partial; exec >&-; sleep 30"}, std::chrono::milliseconds(500));
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(output, std::nullopt) << "it ran too long";
    // Three seconds leave a slow machine room beyond the 500 ms limit and are still far from the
    // 30 of the sleep.
    EXPECT_LT(took, std::chrono::seconds(3)) << "closing its output does not let it hold the caller";
    EXPECT_EQ(RunForOutput("/bin/sh", {"-c", "echo done"}, std::chrono::seconds(5)), "done\n");
}

TEST(Transport, AWriteToAPipeWithoutReaderClosesTheTransportInsteadOfEndingTheProgram)
{
    // In each pair [0] is the reading end and [1] the writing end. The transport gets toPeer[1]
    // and fromPeer[0]; the test plays the browser with the other two.
    int toPeer[2], fromPeer[2];
    ASSERT_EQ(::pipe2(toPeer, O_CLOEXEC | O_NONBLOCK), 0);
    ASSERT_EQ(::pipe2(fromPeer, O_CLOEXEC | O_NONBLOCK), 0);
    Transport transport(toPeer[1], fromPeer[0]);
    ::close(toPeer[0]);  // the browser has died
    // Writing to a pipe that has no reader raises SIGPIPE, whose default action ends the process.
    // Getting to the next line is already half of the test. The peer's writing end stays open
    // until afterwards, so only the failed write can have closed the transport.
    transport.send("{\"id\":1}");
    EXPECT_FALSE(transport.isOpen()) << "the failed write shows as a closed pipe";
    ::close(fromPeer[1]);
}

TEST(DecodePercentRuns, DecodesCharactersAndKeepsEveryOtherEscape)
{
    // An escape is decoded only if the result cannot be mistaken for something else. %E0%A4%A
    // stays because its third byte is incomplete. In /%%321 the %32 becomes 2; with the first %
    // left bare the result would be /%21, which reads as an escaped "!", so that % is written as
    // %25.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"http://h/caf%C3%A9%20page.html?x=a%2Fb%26c&y=%41", "http://h/café page.html?x=a/b&c&y=A"},
        {"?bad=%E0%A4%A", "?bad=%E0%A4%A"},
        {"%E0%A4%A4%ZZ", "\xE0\xA4\xA4%ZZ"},
        {"/any/%C0%AF", "/any/%C0%AF"},          // an overlong form is no text
        {"/any/%25C0%25AF", "/any/%25C0%25AF"},  // ... and the escaped '%' that spells it stays apart
        {"%ED%A0%80", "%ED%A0%80"},              // nor is a surrogate
        {"%41%C3", "A%C3"},                      // a run is decoded character by character
        {"%C3%A9%FF%C3%A9", "é%FFé"},
        {"?q=%23tag", "?q=%23tag"},  // a decoded '#' would start a fragment
        {"/a%0Ab%09", "/a%0Ab%09"},  // control characters
        {"/a%20b%20", "/a b%20"},    // a space at the end would be trimmed away
        {"/%%321", "/%2521"},        // a bare '%' before decoded hex digits
        {"100%", "100%"},
        {"%4", "%4"},
        {"plain", "plain"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(DecodePercentRuns(in), out) << in;
}

// Every escape read as its byte: two addresses with the same bytes name the same characters.
std::string DecodeEveryEscape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there, so "%4" and a lone % are copied as they are. The casts matter
        // because isxdigit is undefined for negative char values, which bytes above 127 can be.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) && std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // "C3" gives 195, stored as the single byte 0xC3. The text is passed over once only:
            // %2541 becomes %41 and not A.
            out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            // Skips the two digits; the loop's own ++i passes the %.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

TEST(DecodePercentRuns, TwoAddressesDecodeAlikeOnlyWhenTheyNameTheSameBytes)
{
    // Every text of up to six characters from an alphabet of escapes and digits: the decoded
    // text, read back escape by escape, gives the bytes the address stood for.
    const std::string alphabet = "%25CAF03";
    // One shared buffer holds the text being built; every level of the recursion adds a character
    // and takes it off again.
    std::string text;
    std::size_t checked = 0;
    // A lambda cannot call itself by name, so it is passed in as self. The return type is written
    // out because the recursive call needs it before it could be deduced.
    const auto check = [&](auto&& self, std::size_t length) -> void {
        if (length == 0) {
            ++checked;
            // This gives the rule in the test's name. The bytes of an address can be worked out
            // from its decoded text alone, so two addresses with the same decoded text must stand
            // for the same bytes.
            ASSERT_EQ(DecodeEveryEscape(DecodePercentRuns(text)), DecodeEveryEscape(text)) << text;
            return;
        }
        for (char c : alphabet) {
            text.push_back(c);
            self(self, length - 1);
            text.pop_back();
        }
    };
    for (std::size_t length = 1; length <= 6; ++length)
        check(check, length);
    // Eight characters at lengths 1 to 6 make 8 + 64 + 512 + 4,096 + 32,768 + 262,144 = 299,592
    // texts. The bound catches a loop that was cut short and checked next to nothing.
    EXPECT_GT(checked, 200000u);
}

// Half a character from a page reads as U+FFFD; whole characters, escaped backslashes and
// every other escape stay as they are, and what was JSON parses as before.
TEST(JsonParse, ALoneSurrogateReadsAsTheReplacementCharacter)
{
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"(["a\ud800b"])", "a\uFFFDb"},
        {R"(["\udc00"])", "\uFFFD"},
        {R"(["x\uDBFF"])", "x\uFFFD"},                      // at the end of the text
        {R"(["\ud800\ud800\udc00"])", "\uFFFD\U00010000"},  // a lone one before a pair
        {R"(["\ud83d\ude00"])", "\U0001F600"},              // a whole character kept
        {R"(["\\ud800"])", "\\ud800"},                      // an escaped backslash, then text
        {R"(["\\\ud800"])", "\\\uFFFD"},
        {R"(["\u00e9\n"])", "\u00E9\n"},
    };
    for (const auto& [json, text] : cases) {
        const Json value = fields::Parse(json);
        // Stops before value[0], which needs an array.
        ASSERT_TRUE(value.is_array()) << json;
        EXPECT_EQ(value[0], text) << json;
    }
    // The text breaks off inside the string. Replacing the lone half must not make it pass, and
    // the failure comes back as a discarded value, not as an exception.
    EXPECT_TRUE(fields::Parse(R"(["\ud800)").is_discarded()) << "what is no JSON stays none";
}

TEST(ParseBrowserVersion, MajorDotMinor)
{
    EXPECT_DOUBLE_EQ(ParseBrowserVersion("Chromium 156.0.8078.149 built on Debian GNU/Linux 12 (bookworm)\n"), 156.0);
    // The first two numbers are read as one decimal: 120.5.6099.71 gives 120.5.
    EXPECT_DOUBLE_EQ(ParseBrowserVersion("Google Chrome 120.5.6099.71 \n"), 120.5);
    // A number with no dot after it does not count as a version; 0.0 stands for none found.
    EXPECT_DOUBLE_EQ(ParseBrowserVersion("Chromium 12 without a dot"), 0.0);
    EXPECT_DOUBLE_EQ(ParseBrowserVersion(""), 0.0);
}

TEST(DesktopEntryProgram, TheFirstWordOfExecInTheEntryGroup)
{
    EXPECT_EQ(DesktopEntryProgram("[Desktop Entry]\nName=Chromium\nExec=/usr/bin/chromium %U\n"), "/usr/bin/chromium");
    // Several traps in one entry: TryExec is not Exec, blanks surround the equals sign, env and
    // its assignments A=1 and B=2 come before the program, the quoted path contains a blank, and
    // the line ends in a carriage return.
    EXPECT_EQ(DesktopEntryProgram("[Desktop Entry]\nTryExec=x\nExec = env A=1 B=2 \"/opt/my browser/run\" %U\r\n"),
              "/opt/my browser/run");
    // The Exec of another group comes first in the file and must be passed over.
    EXPECT_EQ(DesktopEntryProgram("[Desktop Action new]\nExec=other\n[Desktop Entry]\nExec=firefox %u\n"), "firefox");
    EXPECT_EQ(DesktopEntryProgram("[Desktop Entry]\nName=No exec\n"), "");
}

TEST(ChooseWindowByTitle, EqualFirstThenBeginningWith)
{
    const Words titles = {"Contest Page - Chromium", "Contest", "Other"};
    // Title 0 begins with the text too, but the equal title 1 wins although it stands later in the
    // list.
    EXPECT_EQ(x11::ChooseWindowByTitle(titles, "Contest"), 1);
    EXPECT_EQ(x11::ChooseWindowByTitle(titles, "Contest Page"), 0);
    EXPECT_EQ(x11::ChooseWindowByTitle(titles, "Nothing"), -1);
    // Every title begins with the empty text, so without a rule of its own this would pick window
    // 0.
    EXPECT_EQ(x11::ChooseWindowByTitle(titles, ""), -1) << "an empty title activates nothing";
}

TEST(ChromiumPlatform, IdentityAndTheDesktopsDefaultBrowser)
{
    EnvGuard home("XDG_DATA_HOME"), dirs("XDG_DATA_DIRS"), path("PATH"), cfg("XDG_CONFIG_HOME");
    testsupport::TempDir dir;
    ChromiumPlatform platform;
    auto identity = platform.Identity();
    EXPECT_EQ(identity.fullName, "Chromium");
    EXPECT_EQ(identity.executableMarker, "chrom");
    EXPECT_DOUBLE_EQ(identity.lowestVersion, 100.0);
    EXPECT_EQ(identity.lowestVersionText, "100.0");

    // xdg-mime answers from a desktop entry of our own.
    std::filesystem::create_directories(dir / "data/applications");
    std::filesystem::create_directories(dir / "bin");
    // The file name has to be the one the fake xdg-mime prints below, as that is how the entry is
    // found under applications/.
    testsupport::WriteFile(dir / "data/applications/my-browser.desktop",
                           "[Desktop Entry]\nType=Application\nName=Mine\nExec=mybrowser %U\nMimeType=text/html;\n");
    WriteScript(dir / "bin/mybrowser", "");
    // Answers only the one question expected, the default program for text/html; asked anything
    // else it prints nothing and the lookup fails.
    WriteScript(dir / "bin/xdg-mime", "[ \"$1 $2 $3\" = 'query default text/html' ] && echo my-browser.desktop\n");
    ::setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    ::setenv("PATH", (dir / "bin").c_str(), 1);
    // The whole chain is covered: xdg-mime names the entry, the entry is found under
    // XDG_DATA_HOME, its Exec gives mybrowser, and the PATH turns that into a full path.
    EXPECT_EQ(platform.FindExecutable("Test123456.html"), dir / "bin/mybrowser");
    WriteScript(dir / "bin/xdg-mime", "exit 0\n");
    EXPECT_EQ(platform.FindExecutable("Test123456.html"), "") << "no default program";
    ::setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(platform.FindExecutable("Test123456.html"), "") << "no xdg-mime";
    EXPECT_DOUBLE_EQ(platform.GetBrowserVersion(), 0.0) << "no browser found";
}

// A browser that does not start names the step of its start that failed.
TEST(ChromiumPlatform, AStartThatFailsNamesItsStep)
{
    testsupport::TempDir dir;
    // The literal is split because E is a hex digit: "\x7fELF" would be read as the escape \x7fE.
    // The file opens with the ELF mark but has no valid header, so exec refuses it with "Exec
    // format error".
    testsupport::WriteFile(dir / "not-a-program", "\x7f"
                                                  "ELF, but no program");
    ::chmod((dir / "not-a-program").c_str(), 0755);
    // This one does start, so the failure shows only when the first call gets no answer.
    WriteScript(dir / "ends-at-once", "exit 0\n");
    // It answers the calls of the start but opens no page.
    testsupport::WriteFile(dir / "no-pages.js", R"(
let text = '';
const input = require('fs').createReadStream(null, {fd: 3, encoding: 'utf8'});
input.on('data', chunk => {
  text += chunk;
  for (let end; (end = text.indexOf('\0')) >= 0; text = text.slice(end + 1)) {
    const call = JSON.parse(text.slice(0, end));
    const answer = call.method === 'Target.createTarget' ? {id: call.id, error: {code: -32000, message: 'no page'}}
                                                         : {id: call.id, result: {}};
    require('fs').writeSync(4, JSON.stringify(answer) + '\0');
  }
});
input.on('end', () => process.exit(0));
)");
    // exec lets node take the shell's place, so it keeps the process id and descriptors 3 and 4.
    // The script reads calls from 3 and answers on 4, each ended by a zero byte. It turns down
    // Target.createTarget alone, which takes the start as far as its last step here.
    WriteScript(dir / "no-pages", "exec '" VANDRIX_NODE "' '" + dir / "no-pages.js" + "'\n");
    struct Case {
        std::string program;
        std::string why;
        std::int32_t number;
    };
    // The rows follow the order of a start, each getting one step further than the row before. A
    // program that cannot be run counts as FileNotFound; a failure after it has started counts as
    // Automation.
    const std::vector<Case> cases = {
        {dir / "missing", "(spawn): no program " + dir / "missing", Failure::FileNotFound},
        {dir / "not-a-program", "(spawn): cannot start " + dir / "not-a-program" + ": Exec format error", Failure::FileNotFound},
        {dir / "ends-at-once", "(first answer): Target.setDiscoverTargets on the browser: the browser has closed",
         Failure::Automation},
        {dir / "no-pages", "(first document): Target.createTarget on the browser: no page", Failure::Automation},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        Options options;
        options.browserPath = c.program;
        options.profileFolder = dir / "profile";
        ChromiumPlatform platform(options);
        try {
            // The address is never loaded, since every row fails before a page exists.
            platform.OpenAddress("http://127.0.0.1:9/");
            FAIL() << "no failure";
        } catch (const Failure& f) {
            // The whole text is compared, so the step in brackets and the reason after it are both
            // fixed by this test.
            EXPECT_EQ(f.description(), "OpenAddress: the browser did not start " + c.why);
            EXPECT_EQ(f.number(), c.number);
        }
    }
}

TEST(ChromiumPlatform, VersionOfTheInstalledBrowser)
{
    ChromiumPlatform platform;
    // A machine without a browser skips the test. Otherwise GetBrowserVersion would give 0.0 and
    // fail the check below.
    if (!FindBrowser(""))
        GTEST_SKIP() << "no browser installed";
    EXPECT_GE(platform.GetBrowserVersion(), 100.0);
}

}  // namespace
}  // namespace platform::chromium
