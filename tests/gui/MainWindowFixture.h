#pragma once
// A main window on the in-memory browser, over a temporary data folder, with a fixed clock
// and every message box answered by the test.

#include <QApplication>
#include <QSettings>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AppSettings.h"
#include "DateTime.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "ShortcutsFile.h"
#include "frmMain.h"
#include "memory/MemoryPlatform.h"
#include "support/TestSupport.h"

// Readable failure messages for Qt's text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace testsupport {

// Closes the modal dialog that is about to open, as a person closing it by its close box would.
inline void CancelNextDialog(int attempts = 100)
{
    QTimer::singleShot(10, [attempts] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
        else if (attempts > 0)
            CancelNextDialog(attempts - 1);
    });
}

class MainWindowFixture : public ::testing::Test {
protected:
    MainWindowFixture()
    {
        DateTime::SetClockForTests([this] { return now; });
        MessageBoxes::SetAnswerer([this](const MessageBoxes::Shown& box) {
            boxes.push_back(box);
            return answer;
        });
        ClearSettings();
        // Start-up finds the data folder under $XDG_DATA_HOME: make that the test's folder.
        ::setenv("XDG_DATA_HOME", std::filesystem::path(data.folder()).parent_path().c_str(), 1);
        auto memory = std::make_unique<platform::memory::MemoryPlatform>();
        browser = memory.get();
        window = std::make_unique<frmMain>(std::move(memory));
    }
    ~MainWindowFixture() override
    {
        window.reset();
        MessageBoxes::SetAnswerer(nullptr);
        DateTime::SetClockForTests(nullptr);
        DateTime::SetMonotonicClockForTests(nullptr);
    }

    static void ClearSettings()
    {
        QSettings settings(QStringLiteral("Vandrix"), QStringLiteral("Vandrix"));
        settings.clear();
        settings.sync();
    }

    long Today() const { return DateTime::WholeDay(now); }
    static std::string Day(long day) { return DateTime::ToStorageText(static_cast<DateTime::Date>(day)); }

    // A shortcut in the current profile's file (or another file).
    static void Add(std::int32_t number, const std::string& title, const std::string& url,
                    const std::string& remind = "0", const std::string& start = "",
                    const std::string& expires = "", const std::string& file = MMain::g_sShortcutsFile)
    {
        Shortcuts::SaveShortcut(file, number, {title, url, remind, start, expires, "never", "", ""});
    }

    // Runs start-up: profiles, list, and browser watching (which the event loop would start
    // once the bar is drawn).
    void Load()
    {
        ASSERT_TRUE(window->Form_Load()) << "start-up goes through";
        window->StartBrowserWatch();
    }

    QTreeWidgetItem* Row(int i) const { return window->lvShortcuts->topLevelItem(i); }
    int RowCount() const { return window->lvShortcuts->topLevelItemCount(); }
    std::vector<int> Tags() const
    {
        std::vector<int> tags;
        for (int i = 0; i < RowCount(); ++i)
            tags.push_back(frmMain::RowTag(*Row(i)));
        return tags;
    }
    QTreeWidgetItem* RowTitled(const QString& title) const
    {
        for (int i = 0; i < RowCount(); ++i)
            if (Row(i)->text(0) == title)
                return Row(i);
        return nullptr;
    }
    int SelectedTag() const
    {
        const auto selected = window->lvShortcuts->selectedItems();
        return selected.isEmpty() ? 0 : frmMain::RowTag(*selected.front());
    }
    void Select(int tag)
    {
        for (int i = 0; i < RowCount(); ++i)
            if (frmMain::RowTag(*Row(i)) == tag)
                window->lvShortcuts->setCurrentItem(Row(i));
    }

    DataFolder data;
    ErrorRecorder errors;
    DateTime::Date now = DateTime::FromParts(2026, 6, 15, 12, 0, 0);
    std::vector<MessageBoxes::Shown> boxes;
    MessageBoxes::Answer answer = MessageBoxes::Answer::OK;
    platform::memory::MemoryPlatform* browser = nullptr;
    std::unique_ptr<frmMain> window;
};

}  // namespace testsupport
