// Pictures of the main window for a person to look at: a list with every state image, and a
// wider bar with its list filtered and ordered due first.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>

#include <cstdio>

#include "gui/MainWindowFixture.h"

namespace {

using MainWindowScreenshot = testsupport::MainWindowFixture;

// Both tests take the same path: the fixture adds contests, Load brings them into the window, the
// window is put into the wanted state, and the grabbed picture is saved as a PNG. The row checks
// are EXPECTs, so a wrong row fails the test but the picture is still written. A folder or file
// that can't be written ends the test at once.
TEST_F(MainWindowScreenshot, ListWithEveryStateImage)
{
    // Read once, so that the days below are all counted from the same date.
    const long T = Today();
    Add(1, "Plain contest", "http://plain.example/");
    Add(2, "Daily sweepstakes", "http://daily.example/", "1", Day(T - 1));
    Add(3, "Weekly draw", "http://weekly.example/", "2", Day(T - 3));
    Add(4, "Monthly prize", "http://monthly.example/", "3", Day(T - 5));
    Add(5, "Due again today", "http://due.example/", "1", Day(T - 9));
    Add(6, "Ended last week", "http://ended.example/", "1", Day(T - 30), Day(T - 7));
    MMain::SetLastVisit("http://plain.example/");
    Load();
    window->resize(window->width(), 600);
    window->show();
    QApplication::processEvents();
    Select(1);
    window->lvShortcuts_Click();
    window->SetActiveURL("http://new.example/contest");
    window->SetActiveTitle("New contest page");
    window->SetCookieImageVisible(true);
    window->SetStatus("retrieving email");
    QApplication::processEvents();

    std::vector<int> images;
    for (int i = 0; i < RowCount(); ++i)
        images.push_back(frmMain::RowImage(*Row(i)));
    // Rows 2 and 5 both carry "1" and differ in their day: T - 1 gives image 2, T - 9 gives 5. Row
    // 6 has a second day already past, T - 7, and gives 6.
    EXPECT_EQ(images, (std::vector<int>{1, 2, 3, 4, 5, 6}));

    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VANDRIX_SCREENSHOT_DIR)));
    const QString path = QStringLiteral(VANDRIX_SCREENSHOT_DIR "/mainwindow.png");
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
}

TEST_F(MainWindowScreenshot, FilteredDueFirstAndWidened)
{
    const long T = Today();
    const char* titles[] = {"Weekly Cash Giveaway", "Win a Mixer", "Weekend in Paris", "Big Prize", "Weekly draw"};
    int n = 0;
    for (const char* title : titles) {
        ++n;
        // Odd numbers get T - 9 and even ones T - 1, so contests 1, 3 and 5 are the older ones.
        Add(n, title, "http://" + std::to_string(n) + ".example/", "1", Day(T - (n % 2 ? 9 : 1)));
    }
    Load();
    window->resize(window->width() + 60, 600);
    window->show();
    window->chkDueFirst->setChecked(true);
    window->txtFilter->setText("week");
    QApplication::processEvents();
    int shown = 0;
    for (int i = 0; i < RowCount(); ++i)
        shown += Row(i)->isHidden() ? 0 : 1;
    // Filtered rows stay in the list as hidden items, so RowCount alone can't tell. "week" matches
    // titles 1, 3 and 5 whatever their case.
    EXPECT_EQ(shown, 3);

    ASSERT_TRUE(QDir().mkpath(QStringLiteral(VANDRIX_SCREENSHOT_DIR)));
    const QString path = QStringLiteral(VANDRIX_SCREENSHOT_DIR "/mainwindow-filter.png");
    ASSERT_TRUE(window->grab().save(path)) << path.toStdString();
    std::printf("screenshot: %s\n", qPrintable(path));
}

}  // namespace
