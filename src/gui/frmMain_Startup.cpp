// Start-up and shutdown of the main window, and the browser checks of start-up.
#include "frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QPointer>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "AppSettings.h"
#include "BrowserWatch.h"
#include "CreatePlatform.h"
#include "DateTime.h"
#include "EventPump.h"
#include "Help.h"
#include "MGeneric.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "RaiseBar.h"
#include "SingleInstance.h"
#include "TextRules.h"
#include "WriteBehind.h"

#define VANDRIX_TEXT_(x) #x
#define VANDRIX_TEXT(x) VANDRIX_TEXT_(x)

namespace {

// A version field of the CMake project; an unset field is 0.
int VersionField(const char* text) { return QString::fromLatin1(text).toInt(); }

bool ContainsNoCase(std::string text, std::string part)
{
    return TextRules::LowerAscii(std::move(text)).find(TextRules::LowerAscii(std::move(part))) != std::string::npos;
}

// Creates the browser check's file holding one line break. The name is predictable, so an
// existing file is removed first and the new one is created exclusively, never through a
// link someone else left under that name.
void CreateTestFile(const std::string& path)
{
    ::unlink(path.c_str());
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    [[maybe_unused]] const auto written = ::write(fd, "\n", 1);
    ::close(fd);
}

}  // namespace

void frmMain::StartBrowser()
{
    m_pump = std::make_unique<platform::EventPump>(*m_browser);
    m_watch = std::make_unique<watch::BrowserWatch>(*this, *m_browser);
}

bool frmMain::AcquireSingleInstance()
{
    m_instance = std::make_unique<SingleInstance>();
    if (!m_instance->Acquire()) {
        // The running copy shows its bar; this one ends without a word.
        m_instance->AskRunningCopyToShow();
        return false;
    }
    // A request that comes while start-up runs finds the bar about to be shown anyway.
    m_instance->Listen([this] {
        if (m_loaded && !m_unloaded)
            RaiseBar(*this);
    });
    return true;
}

void frmMain::CheckEnvironment()
{
    const platform::BrowserIdentity id = m_browser->Identity();
    double version = 0;
    try {
        version = m_browser->GetBrowserVersion();
    } catch (...) {
        version = 0;
    }
    if (version <= 0)
        MessageBoxes::Show(this,
                           id.name + " was not found.  Vandrix watches your contest pages in " + id.name +
                               ": please install it" + (id.package.empty() ? "" : " (" + id.package + ")") +
                               " and start Vandrix again.",
                           MessageBoxes::Buttons::OK, MessageBoxes::Icon::Exclamation);
    else if (version < id.lowestVersion)
        MessageBoxes::Show(this,
                           "Vandrix has determined that you are running a version of " + id.fullName +
                               " older than " + id.lowestVersionText +
                               ".  You should upgrade to the latest version of " + id.name +
                               " in order for Vandrix to work correctly.",
                           MessageBoxes::Buttons::OK, MessageBoxes::Icon::Exclamation);

    // From here on every failure is ignored and the next step runs.
    std::string testFile;
    try {
        const DateTime::Parts now = DateTime::ToParts(DateTime::Now());
        char hhmmss[8];
        std::snprintf(hhmmss, sizeof hhmmss, "%02d%02d%02d", now.hour, now.minute, now.second);
        testFile = QDir::tempPath().toStdString() + "/Test" + hhmmss + ".html";
        CreateTestFile(testFile);
    } catch (...) {
    }
    std::string program;
    try {
        program = m_browser->FindExecutable(testFile);
    } catch (...) {
    }
    try {
        if (!ContainsNoCase(program, id.executableMarker))
            MessageBoxes::Show(this,
                               id.name + " is not your default web browser.  Until you set " + id.name +
                                   " to be your default web browser, Vandrix will not work properly.",
                               MessageBoxes::Buttons::OK, MessageBoxes::Icon::Exclamation);
    } catch (...) {
    }
    if (!testFile.empty())
        ::unlink(testFile.c_str());
}

void frmMain::ReadAutoJumpSetting()
{
    const std::optional<QString> stored = AppSettings::Read(QStringLiteral("Autojump"));
    if (!stored) {
        chkAutoJump->setCheckState(Qt::Checked);
        return;
    }
    std::int32_t value = 1;
    try {
        value = MGeneric::ValLong(stored->toStdString());
        if (value < 0 || value > 2)
            throw Failure(Failure::InvalidPropertyValue);
    } catch (const std::exception& e) {
        // One bad stored value must not stop every later start: report it and go on ticked;
        // shutdown then stores a valid value.
        MMain::ReportError(MMain::ToFailure(e), "frmMain.Form_Load");
        value = 1;
    }
    chkAutoJump->setCheckState(value == 0 ? Qt::Unchecked : value == 1 ? Qt::Checked
                                                                       : Qt::PartiallyChecked);
}

bool frmMain::Form_Load()
{
    m_startupExitCode = 1;
    try {
        setWindowTitle(QStringLiteral("Vandrix v%1.%2.%3")
                           .arg(VersionField(VANDRIX_TEXT(VANDRIX_VERSION_MAJOR)))
                           .arg(VersionField(VANDRIX_TEXT(VANDRIX_VERSION_MINOR)))
                           .arg(VersionField(VANDRIX_TEXT(VANDRIX_VERSION_TWEAK))));
        Help::SetHelpFile(QCoreApplication::applicationDirPath() + QStringLiteral("/Vandrix.hlp"));
        if (!AcquireSingleInstance()) {
            m_startupExitCode = 0;
            return false;
        }
        if (!m_browser) {
            m_browser = platform::CreatePlatform();
            StartBrowser();
        }
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmMain.Form_Load");
        return false;
    }

    try {
        MMain::g_sUserFolder = MMain::GetUserFolder();
    } catch (...) {
        MessageBoxes::Show(this, "Vandrix is unable to find the application data folder.",
                           MessageBoxes::Buttons::OK, MessageBoxes::Icon::Critical);
        return false;
    }
    // What a run that was killed held back goes into the files before anything is read; from
    // now on the event loop writes the typed values when they are due.
    MMain::RecoverDataFolder();
    {
        auto* timer = new QTimer(this);
        timer->setObjectName(QStringLiteral("TimerWriteBehind"));
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [] { WriteBehind::Tick(); });
        WriteBehind::SetScheduler([timer = QPointer<QTimer>(timer)](std::chrono::milliseconds delay) {
            if (timer)
                timer->start(delay);
        });
    }
    // Set before the conversion, which moves the earlier edition's profile names into it;
    // without it the names would be emptied in the shortcuts file and written nowhere.
    MMain::g_sProfilesFile = MMain::g_sUserFolder + "/Profiles.ini";
    try {
        MMain::ConvertLegacyFileNames();
    } catch (...) {
    }
    // Outside both handlers: a failure here ends the program (the caller sees the exception).
    MMain::ConvertLegacyProfileNames();

    try {
        ReadAutoJumpSetting();
        SetStatus("");
        RequeryProfiles();
        MMain::g_sShortcutsFile = MMain::g_sUserFolder + "/" + GetProfilePrefix() + "Shortcuts.ini";
        RequeryShortcuts();
        if (!Docking::IsAvailable())
            SetStatus("Not docked: the desktop bar needs an X11 session");
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "frmMain.Form_Load");
        return false;
    }
    m_loaded = true;
    m_startupExitCode = 0;
    // The browser starts once the docked bar has been drawn (paintEvent), or after a while for
    // a bar that is not drawn at all (started minimized).
    m_browserStartDue = true;
    QTimer::singleShot(std::chrono::seconds(5), this, [this] { StartBrowserWatch(); });
    return true;
}

void frmMain::StartBrowserWatch()
{
    if (m_browserWatched || !m_loaded || m_unloaded)
        return;
    m_browserWatched = true;
    m_browserStartDue = false;
    try {
        CheckEnvironment();
        if (m_watch) {
            m_watch->CreateShellWindows();
            m_watch->ResetIEs();
        }
    } catch (const std::exception& e) {
        // Without its browser the program cannot work: it ends, as a failed start-up does.
        MMain::ReportError(MMain::ToFailure(e), "frmMain.Form_Load");
        close();
        QCoreApplication::exit(1);
    }
}

void frmMain::Form_Unload()
{
    if (!m_loaded || m_unloaded)
        return;
    m_unloaded = true;
    MMain::FlushValues();
    WriteBehind::SetScheduler(nullptr);
    try {
        Docking::Undock(m_abd);
    } catch (...) {
    }
    try {
        AppSettings::Write(QStringLiteral("Autojump"), QString::number(AutoJumpValue()));
    } catch (...) {
    }
    try {
        AppSettings::Write(QStringLiteral("Profile"), QString::number(cboProfiles->currentIndex()));
    } catch (...) {
    }
}
