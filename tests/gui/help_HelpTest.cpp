/*
 * Checks the program's help in two parts: the help file itself, and the window that shows it. The
 * HelpFile tests load the HTML into a text document without any window and look for anchors,
 * captions and pictures. The HelpWindowTest tests open the window by call, key or click and read
 * the line at its top to see which topic it scrolled to. There is one help window at a time,
 * reached through Help::HelpWindow(), so it is deleted after each test. Opening by key or click
 * works through posted events, so settle() has to run before the result is checked.
 */
#include "Help.h"
#include "Resources.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// The macro must be a string literal, because it is joined with the file name at compile time.
const QString kHelpFile = QStringLiteral(VANDRIX_TEST_BIN_DIR "/Vandrix.hlp");

// Gives a null string when the file cannot be opened. The first test asserts that the text is not
// empty, so a file that was never built is reported there by its path.
QString readHelp()
{
    QFile file(kHelpFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

// Finds the text browser by its type and gives nullptr while no help window exists.
QTextBrowser* helpBrowser()
{
    QWidget* window = Help::HelpWindow();
    return window ? window->findChild<QTextBrowser*>() : nullptr;
}

// The text of the first line shown at the top of the help window.
QString topLine()
{
    QTextBrowser* browser = helpBrowser();
    // The point is just inside the top left corner of the text. The whole block under it is taken,
    // so a heading that wraps in a narrow window still compares in full.
    return browser ? browser->cursorForPosition(QPoint(4, 4)).block().text().trimmed() : QString();
}

void settle()
{
    // Handling one event may post another, as with a sent F1 that opens a window which must then
    // be laid out and scrolled. Several rounds let such a chain run out.
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class HelpWindowTest : public ::testing::Test {
protected:
    // Set for each test, because some of them point the help at another path.
    void SetUp() override { Help::SetHelpFile(kHelpFile); }
    void TearDown() override
    {
        // A window left over would break the test that expects none right after SendF1. Deleting
        // nullptr is harmless, so a test that opened nothing needs no special case.
        delete Help::HelpWindow();
        settle();
    }
};

TEST(HelpFile, StandsBesideTheProgramWithItsThreeTopics)
{
    const QString html = readHelp();
    ASSERT_FALSE(html.isEmpty()) << "the build must write " << kHelpFile.toStdString();
    QTextDocument doc;
    doc.setHtml(html);
    QStringList anchors;
    // Anchor names belong to the character format of a text fragment, so every fragment of every
    // block has to be visited to collect them.
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            anchors += it.fragment().charFormat().anchorNames();
    // A topic without its anchor would leave F1 with no place to scroll to.
    for (int topic : {2, 3, 5, 6, 7})
        EXPECT_TRUE(anchors.contains(Help::TopicAnchor(topic)))
            << "F1 opens topic " << topic << " at the anchor " << Help::TopicAnchor(topic).toStdString();
}

TEST(HelpFile, NamesEveryControlTheUserSees)
{
    QTextDocument doc;
    doc.setHtml(readHelp());
    // Plain text has no tags, so a caption partly set in bold still matches. The search is
    // case-sensitive, which is why "Remove Shortcut" and "Remove shortcut" are both listed.
    const QString text = doc.toPlainText();
    const char* const captions[] = {
        // main window
        "Help - Press F1",
        "Current Profile",
        "Edit...",
        "Active web page",
        "Add active page to shortcuts",
        "Shortcuts:",
        "Last Visit",
        "Visits",
        "Auto-jump to first field",
        "Pause",
        "Resume",
        "Exit",
        "This page uses cookies: ",
        "retrieving ",
        "Resume (paused)",
        "Site",
        "site rule mark",
        "open a contest page in the browser and press",
        "Copied to",
        "Not copied",
        "Chromium was not found",
        "Please type a date with a year from 1900 to 9999.",
        // the list's menu
        "Goto Shortcut",
        "Edit Shortcut",
        "Remove Shortcut",
        "Copy to Profile",
        "Remove shortcut",
        // the shortcut editor
        "Add Shortcut",
        "Name",
        "URL",
        "Source",
        "Notes",
        "Reminder",
        "Never",
        "Every Day",
        "Every Week",
        "Every Month",
        "Contest Starts",
        "Contest Ends",
        "Last Entry",
        "Total Entries",
        "OK",
        "Cancel",
        // the profile names dialog
        "Edit Profiles",
        "Profile 1",
        "Profile 5",
        // where things live
        "Vandrix Data",
        "Vandrix Browser",
        ".local/share",
        ".config/Vandrix/Vandrix.conf",
        "Profiles.ini",
        "zShortcuts.ini",
        "zAny.ini",
    };
    for (const char* caption : captions)
        EXPECT_TRUE(text.contains(QLatin1String(caption))) << "the help never mentions \"" << caption << "\"";
}

TEST(HelpFile, CarriesTheProgramsOwnPicturesInline)
{
    // Registers the compiled-in pictures, without which the :/state paths below could not be
    // opened.
    InitVandrixResources();
    const QString html = readHelp();
    // Catches any mark made of capitals and digits between two @ signs, for example @ICON1@, that
    // was not replaced by a picture.
    EXPECT_FALSE(html.contains(QRegularExpression(QStringLiteral("@[A-Z0-9]+@"))))
        << "an image placeholder was left in the help";
    for (int n = 1; n <= 6; ++n) {
        QFile png(QStringLiteral(":/state/%1.png").arg(n));
        ASSERT_TRUE(png.open(QIODevice::ReadOnly));
        // Compares the encoded bytes of the file, so a picture with equal pixels but saved anew
        // would fail too.
        EXPECT_TRUE(html.contains(QString::fromLatin1(png.readAll().toBase64())))
            << "state image " << n << " in the help differs from the one the list shows";
    }
}

struct TopicCase {
    int topic;
    const char* heading;
};

TEST_F(HelpWindowTest, ShowTopicScrollsToThatTopicsHeading)
{
    const TopicCase cases[] = {
        {2, "The main window"},
        {3, "The shortcut editor"},
        {5, "Profiles and the Edit Profiles dialog"},
        {7, "Entries, History, import and export"},
        {2, "The main window"},  // back up again in the same, reused window
    };
    // Remembers the window of the first round; each later topic must appear in that same object.
    QWidget* first = nullptr;
    for (const TopicCase& c : cases) {
        Help::ShowTopic(c.topic, nullptr);
        settle();
        ASSERT_NE(Help::HelpWindow(), nullptr);
        if (!first)
            first = Help::HelpWindow();
        EXPECT_EQ(Help::HelpWindow(), first) << "the help window is reused, not opened again";
        EXPECT_TRUE(Help::HelpWindow()->isVisible());
        EXPECT_EQ(topLine().toStdString(), c.heading) << "topic " << c.topic;
    }
}

TEST_F(HelpWindowTest, F1SentToAControlOpensItsWindowsTopic)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* label = new QLabel(QStringLiteral("Help - Press F1"));
    layout->addWidget(label);
    Help::InstallF1(&window, 3);
    window.show();
    settle();

    // Sent to the label, though F1 was installed on its parent window with topic 3, so the key has
    // to get from the child to the window's handler.
    Help::SendF1(label);
    EXPECT_EQ(Help::HelpWindow(), nullptr) << "SendF1 returns before the key is handled";
    settle();
    ASSERT_NE(Help::HelpWindow(), nullptr) << "F1 in the window must open the help";
    EXPECT_EQ(topLine().toStdString(), "The shortcut editor");
}

TEST_F(HelpWindowTest, AClickOnTheHelpLabelOpensTheTopic)
{
    QWidget window;
    auto* label = new QLabel(QStringLiteral("Help - Press F1"), &window);
    Help::InstallF1(&window, 5);
    Help::SendF1OnClick(label);
    window.show();
    settle();

    // A release without a press is enough here: the label must act on the release of the left
    // button.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), label->mapToGlobal(QPointF(2, 2)),
                        Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(label, &release);
    // The release is delivered at once, but it only posts F1, so the help opens during this call.
    settle();
    ASSERT_NE(Help::HelpWindow(), nullptr);
    EXPECT_EQ(topLine().toStdString(), "Profiles and the Edit Profiles dialog");
}

// The help must be a child of the modal dialog while that is open, and must be let go when it
// closes. A child still attached would be destroyed together with the dialog.
TEST_F(HelpWindowTest, StaysUsableAboveAModalDialogAndOutlivesIt)
{
    QDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.show();
    settle();

    Help::ShowTopic(3, &dialog);
    settle();
    QWidget* help = Help::HelpWindow();
    ASSERT_NE(help, nullptr);
    // A modal dialog blocks every window except its own children.
    EXPECT_EQ(help->parentWidget(), &dialog) << "the help must belong to the modal dialog to take input";

    dialog.hide();
    settle();
    ASSERT_EQ(Help::HelpWindow(), help) << "closing the dialog must not close the help";
    // Without a parent the window survives the end of the local dialog, and TearDown can delete
    // it.
    EXPECT_EQ(help->parentWidget(), nullptr);
    EXPECT_TRUE(help->isVisible());
}

TEST_F(HelpWindowTest, AMissingHelpFileIsSaidInTheWindow)
{
    // The folder does not exist, so reading must fail. The window still has to open and carry the
    // message itself.
    Help::SetHelpFile(QDir::tempPath() + QStringLiteral("/no-such-folder/Vandrix.hlp"));
    Help::ShowTopic(2, nullptr);
    settle();
    ASSERT_NE(helpBrowser(), nullptr);
    EXPECT_TRUE(helpBrowser()->toPlainText().contains(QStringLiteral("could not be found")))
        << helpBrowser()->toPlainText().toStdString();
}

TEST_F(HelpWindowTest, TheHelpFileDefaultsToTheProgramsFolder)
{
    // A null path takes back the one set in SetUp and makes HelpFile() work out its default.
    Help::SetHelpFile(QString());
    EXPECT_EQ(Help::HelpFile(), QCoreApplication::applicationDirPath() + QStringLiteral("/Vandrix.hlp"));
}

// Pictures for a person to look at: the help window at the reminders and the images, enlarged.
TEST_F(HelpWindowTest, SavesScreenshots)
{
    const QString folder = QStringLiteral(VANDRIX_TEST_SCREENSHOT_DIR);
    // mkpath also succeeds when the folder is already there, so repeated runs pass.
    ASSERT_TRUE(QDir().mkpath(folder));

    Help::ShowTopic(2, nullptr);
    QWidget* help = Help::HelpWindow();
    // A fixed size keeps the pictures of different runs comparable.
    help->resize(640, 760);
    settle();
    const QString helpShot = folder + QStringLiteral("/help-window.png");
    ASSERT_TRUE(help->grab().save(helpShot));
    helpBrowser()->scrollToAnchor(QStringLiteral("states"));
    settle();
    const QString statesShot = folder + QStringLiteral("/help-window-states.png");
    ASSERT_TRUE(help->grab().save(statesShot));

    InitVandrixResources();
    // Each column is 112 pixels wide, 96 for the enlarged picture and 16 for the gap. The seventh
    // starts at 16 + 6 * 112 = 688 and ends at 784, inside the width of 912.
    QImage sheet(8 * 112 + 16, 3 * 112 + 16, QImage::Format_ARGB32);
    sheet.fill(QColor(0xd4, 0xd0, 0xc8));
    QPainter p(&sheet);
    const QString small[] = {":/state/1.png", ":/state/2.png", ":/state/3.png", ":/state/4.png",
                             ":/state/5.png", ":/state/6.png", ":/images/cookie.png"};
    int x = 16;
    for (const QString& path : small) {
        const QImage image(path);
        p.drawImage(QRect(x, 16, 96, 96), image);  // eight times, pixel for pixel
        p.drawImage(x, 128, image);                // as the list shows it
        x += 112;
    }
    p.drawImage(16, 160, QImage(":/icons/vandrix-128.png"));
    p.drawImage(160, 160, QImage(":/icons/vandrix-48.png"));
    p.drawImage(224, 160, QImage(":/icons/vandrix-16.png"));
    // The painter has to let go of the sheet before the sheet is saved.
    p.end();
    const QString imagesShot = folder + QStringLiteral("/images.png");
    ASSERT_TRUE(sheet.save(imagesShot));
    std::printf("screenshots: %s %s %s\n", qPrintable(helpShot), qPrintable(statesShot), qPrintable(imagesShot));
}

}  // namespace
