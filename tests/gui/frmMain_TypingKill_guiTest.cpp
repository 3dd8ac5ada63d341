// The real program on a real headless Chromium, ended while the user types: killed at once
// (SIGKILL) it loses at most the last 250 ms, and every file still parses; asked to end
// (SIGTERM) it loses nothing. The user is a second DevTools client on the browser's port,
// typing with real input events.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>

#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "MGeneric.h"
#include "MMain.h"
#include "support/DevToolsClient.h"
#include "support/TestHttpServer.h"
#include "support/TestSupport.h"

namespace {

using Clock = std::chrono::steady_clock;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// Each field's id lets Click find it, and "city" is also the key under which the tests look for
// the typed text in the INI files.
const char* kPage = "<!doctype html><title>Typing</title><input id=city name=city><input id=phone name=phone>";

class TypingEnds : public ::testing::Test {
protected:
    TypingEnds()
    {
        env.insert("QT_QPA_PLATFORM", "offscreen");
        // Port 0 lets Chromium choose a free port, which it writes to its DevToolsActivePort file
        // for StartAndOpenForm to read.
        env.insert("VANDRIX_BROWSER_ARGS", "--headless=new --disable-gpu --remote-debugging-port=0");
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "HOME"}) {
            const std::string folder = home / name;
            std::filesystem::create_directories(folder);
            // A runtime folder is expected to be open to its owner alone; the same rights do for
            // the other folders.
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all);
            env.insert(name, QString::fromStdString(folder));
        }
        server.set("/form.html", kPage);
        url = server.url("/form.html");
    }
    ~TypingEnds() override
    {
        // A test that failed or threw halfway may leave the program running. It is ended here,
        // before the members and the folders it uses are destroyed.
        if (program && program->state() != QProcess::NotRunning) {
            program->kill();
            program->waitForFinished(5000);
        }
    }

    std::string dataFolder() const { return home / "XDG_DATA_HOME/Vandrix Data"; }
    std::string pageFile() const { return dataFolder() + "/" + MMain::URL2INIFile(url); }
    std::string anyFile() const { return dataFolder() + "/zAny.ini"; }

    // Starts the program and connects to its browser; answers the session of a tab that shows
    // the form, with the focus in `field`.
    std::string StartAndOpenForm(const std::string& field)
    {
        const std::string portFile = home / "XDG_DATA_HOME/Vandrix Browser/DevToolsActivePort";
        std::filesystem::remove(portFile);
        program = std::make_unique<QProcess>();
        program->setProcessEnvironment(env);
        program->setProcessChannelMode(QProcess::ForwardedChannels);
        program->start(QStringLiteral(VANDRIX_PROGRAM), {});
        EXPECT_TRUE(program->waitForStarted(10000));
        std::string port, path;
        for (auto until = Clock::now() + 20s; Clock::now() < until && path.empty();) {
            std::ifstream in(portFile);
            std::getline(in, port);
            std::getline(in, path);
            if (path.empty())
                program->waitForFinished(50);
        }
        if (path.empty())
            throw std::runtime_error("the browser gave no DevTools port");
        devtools = std::make_unique<testsupport::DevTools>(std::stoi(port), path);
        const std::string target = devtools->call("Target.createTarget", {{"url", url}})["targetId"];
        const std::string session =
            devtools->call("Target.attachToTarget", {{"targetId", target}, {"flatten", true}})["sessionId"];
        // The program hooks the page as it loads; the user clicks into the field once it shows.
        for (auto until = Clock::now() + 20s; Clock::now() < until;) {
            if (Evaluate(session, "document.readyState") == "complete")
                break;
            std::this_thread::sleep_for(20ms);
        }
        // A person's pause before the first click. (This second client of the browser cannot
        // see when the program has taken the page in: its hook lives in a world of its own.)
        std::this_thread::sleep_for(500ms);
        Click(session, field);
        return session;
    }
    std::string Evaluate(const std::string& session, const std::string& expression)
    {
        Json r = devtools->call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}}, session);
        return r["result"].value("value", Json()).is_string() ? r["result"]["value"].get<std::string>() : "";
    }
    void Click(const std::string& session, const std::string& field)
    {
        Json r = devtools->call("Runtime.evaluate",
                                {{"expression", "(() => { const b = document.getElementById('" + field +
                                                    "').getBoundingClientRect(); return [b.x + b.width / 2, b.y + b.height / 2]; })()"},
                                 {"returnByValue", true}},
                                session);
        const double x = r["result"]["value"][0], y = r["result"]["value"][1];
        for (const char* type : {"mousePressed", "mouseReleased"})
            devtools->call("Input.dispatchMouseEvent",
                           {{"type", type}, {"x", x}, {"y", y}, {"button", "left"}, {"clickCount", 1}}, session);
    }
    // Ctrl+A in the focused field: all of its text selected, to be typed over.
    void SelectAll(const std::string& session)
    {
        for (const char* type : {"keyDown", "keyUp"})
            devtools->call("Input.dispatchKeyEvent",
                           {{"type", type}, {"key", "a"}, {"code", "KeyA"}, {"modifiers", 2}, {"windowsVirtualKeyCode", 65}, {"commands", type == std::string("keyDown") ? Json::array({"selectAll"}) : Json::array()}},
                           session);
    }
    // Types `text` a key at a time, every `gap`; answers when each key had been typed.
    std::vector<Clock::time_point> Type(const std::string& session, const std::string& text,
                                        std::chrono::milliseconds gap)
    {
        std::vector<Clock::time_point> typed;
        for (char c : text) {
            devtools->call("Input.insertText", {{"text", std::string(1, c)}}, session);
            typed.push_back(Clock::now());
            std::this_thread::sleep_for(gap);
        }
        return typed;
    }
    bool WaitForExit(std::chrono::seconds timeout)
    {
        return program->waitForFinished(static_cast<int>(std::chrono::milliseconds(timeout).count()));
    }
    // Every INI file of the data folder reads as INI: each line a section, a key=value pair, or
    // blank; and no temporary file of a save made before `started` is left (the program started
    // then may be saving right now: its own temporary files are newer).
    void ExpectEveryFileParses(std::filesystem::file_time_type started = std::filesystem::file_time_type::max())
    {
        for (const auto& entry : std::filesystem::directory_iterator(dataFolder())) {
            const std::string name = entry.path().filename();
            std::error_code ec;
            const auto written = std::filesystem::last_write_time(entry.path(), ec);
            const bool temporary = name.rfind(".", 0) == 0 && name.find(".ini.") != std::string::npos;
            EXPECT_FALSE(temporary && !ec && written < started) << "a temporary file of a save is left: " << name;
            if (temporary)
                continue;
            if (entry.path().extension() != ".ini")
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            std::string line;
            int number = 0;
            while (std::getline(in, line)) {
                ++number;
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                EXPECT_TRUE(line.empty() || line[0] == '[' || line.find('=') != std::string::npos || line[0] == ';')
                    << name << " line " << number << ": " << line;
            }
        }
    }

    testsupport::TempDir home;
    testsupport::TestHttpServer server;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    std::string url;
    std::unique_ptr<QProcess> program;
    std::unique_ptr<testsupport::DevTools> devtools;
};

TEST_F(TypingEnds, KilledWhileTypingKeepsAllButTheLastMomentsAndEveryFileParses)
{
    std::mt19937 random(11);
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        const std::string session = StartAndOpenForm("city");
        const std::string before = MGeneric::ReadINI(url, "city", "", pageFile());
        // New text each run, typed at 20 keys a second over what the field shows (the value kept
        // from the run before); the kill falls somewhere in it.
        const std::string text = "run" + std::to_string(run) + "-abcdefghijklmnopqrstuvwxyz-abcdefghijklmnopqrstuvwxyz";
        SelectAll(session);
        const auto typed = Type(session, text.substr(0, 30 + random() % 20), 50ms);
        const auto killedAt = Clock::now();
        ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
        ASSERT_TRUE(WaitForExit(10s));
        devtools.reset();

        // What was on screen a moment before the kill: its length, at least. The program puts
        // a change in its journal a quarter second after it hears of it; the moment allows a
        // busy 2-core machine the key's way from the page to the program, and is still shorter
        // than the two seconds after which the files themselves are written.
        constexpr auto kMoment = 1s;
        std::size_t kept = 0;
        while (kept < typed.size() && typed[kept] + kMoment < killedAt)
            ++kept;
        ASSERT_GT(kept, 5u) << "the kill came less than a moment after most keys";
        // The next start puts what the journal holds into the files.
        const auto restarted = std::filesystem::file_time_type::clock::now();
        StartAndOpenForm("phone");
        for (const std::string& file : {pageFile(), anyFile()}) {
            const std::string section = file == anyFile() ? "Any" : url;
            const std::string value = MGeneric::ReadINI(section, "city", "", file);
            EXPECT_TRUE(value == before || text.rfind(value, 0) == 0) << file << " holds " << value
                                                                      << ": neither the old nor a typed value";
            EXPECT_GE(value.size(), kept) << file << " holds " << value << "; typed a moment before the kill: "
                                          << text.substr(0, kept);
        }
        ExpectEveryFileParses(restarted);
        ::kill(static_cast<pid_t>(program->processId()), SIGKILL);
        ASSERT_TRUE(WaitForExit(10s));
        devtools.reset();
    }
}

TEST_F(TypingEnds, AskedToEndWhileTypingLosesNothing)
{
    const std::string session = StartAndOpenForm("city");
    const std::string text = "Springfield";
    // With 30 ms between keys, about the last eight of the eleven letters are younger than 250 ms
    // at the signal, so they arrive in the files only if the program saves them on its way out.
    Type(session, text, 30ms);
    // Asked to end right after the last key, without a pause.
    ::kill(static_cast<pid_t>(program->processId()), SIGTERM);
    ASSERT_TRUE(WaitForExit(20s)) << "the program did not end when asked";
    // A process ended by the signal itself would be reported as a crash, so this shows that the
    // program handled SIGTERM and left by its own exit.
    EXPECT_EQ(program->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(MGeneric::ReadINI(url, "city", "", pageFile()), text);
    EXPECT_EQ(MGeneric::ReadINI("Any", "city", "", anyFile()), text);
    // The program has ended, so no save can be under way and a temporary file of whatever age is a
    // failure.
    ExpectEveryFileParses();
}

}  // namespace
