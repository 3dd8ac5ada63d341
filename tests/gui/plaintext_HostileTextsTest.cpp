// Texts from pages, data files and archives shown in every window as the characters they hold:
// markup, right-to-left overrides, control characters and 100,000 characters planted wherever
// the program reads them from, then every label, tooltip, button, menu entry, list row, list
// box item, window title and message box of the windows is read as Qt would render it.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <QTreeWidget>

#include "MGeneric.h"
#include "PlainText.h"
#include "Remembered.h"
#include "frmProfiles.h"
#include "frmRemembered.h"
#include "frmShortcut.h"
#include "gui/MainWindowFixture.h"

namespace {

// Holds one of each thing Render() looks for: bold text, a picture and a link.
const std::string kMarkup = "<b>Bold</b> <img src=\"file:///etc/hosts\"> <a href=\"http://evil.example/\">link</a>";
// The literal is split before "exe" because a hex escape takes every hex digit that follows, and
// the e would become part of it.
const std::string kBidi = "Win \xE2\x80\xAE"
                          "exe.gnp \xE2\x81\xA6isolate\xE2\x81\xA9 \xE2\x80\xAAlre\xE2\x80\xAC";
// The zero byte is appended as a character, since a std::string built from a literal ends at the
// first zero.
const std::string kControl = std::string("bell\x07 esc\x1B[31m nul") + '\0' + "end\x7F\xC2\x85";
const std::string kLong = "<b>" + std::string(100'000, 'x') + "</b>";

// Walk() takes a window and passes each text found in it, with the format its widget uses, to
// ExpectPlain(), which renders it and judges the result. Item views go through WalkModel() on the
// way. A new kind of widget that shows text needs its own branch in Walk().
class HostileTexts : public testsupport::MainWindowFixture {
protected:
    // What a text shows when Qt renders it the way the widget does (`rich`: as rich text).
    struct Rendered {
        // The characters left after rendering: for rich text the tags are gone from it.
        QString plain;
        bool formatted = false;  // bold, a link or a picture
    };
    static Rendered Render(const QString& text, bool rich)
    {
        QTextDocument doc;
        if (rich)
            doc.setHtml(text);
        else
            doc.setPlainText(text);
        Rendered out{doc.toPlainText(), false};
        // A document consists of blocks and these of fragments with one format each; a single
        // formatted fragment marks the whole text.
        for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextCharFormat f = it.fragment().charFormat();
                out.formatted |= f.isAnchor() || f.isImageFormat() || f.fontWeight() > QFont::Normal;
            }
        return out;
    }
    // A text shown as `format` says (AutoText: Qt's guess) is plain, clean and not too long.
    void ExpectPlain(const QString& text, Qt::TextFormat format, const QString& where, qsizetype longest)
    {
        // AutoText is settled with the same guess Qt makes, so a text that merely looks like
        // markup is rendered as the rich text the user would get.
        const bool rich = format == Qt::RichText || (format == Qt::AutoText && Qt::mightBeRichText(text));
        const Rendered shown = Render(text, rich);
        ++checked;
        EXPECT_FALSE(shown.formatted) << where.toStdString() << ": " << text.left(300).toStdString();
        // Line breaks, tabs and no-break spaces are allowed, and the rest is held against
        // PlainText::Removed(). The loop stops at the first bad character, so one text gives one
        // failure.
        for (const QChar c : shown.plain)
            if (c != u'\n' && c != u'\t' && c != QChar::ParagraphSeparator && c != QChar::LineSeparator &&
                c != QChar::Nbsp && PlainText::Removed(c.unicode())) {
                ADD_FAILURE() << where.toStdString() << " shows U+" << std::hex << int(c.unicode()) << ": "
                              << shown.plain.left(300).toStdString();
                break;
            }
        EXPECT_LE(shown.plain.size(), longest) << where.toStdString() << " lays out a long text whole";
    }
    void ExpectToolTip(const QString& tip, const QString& where)
    {
        // Tooltips have no format setting, so they are judged as AutoText.
        if (!tip.isEmpty())
            ExpectPlain(tip, Qt::AutoText, where + " tooltip", PlainText::kMaxToolTipChars + 200);
    }
    void Walk(QWidget* top)
    {
        const QString name = top->objectName();
        ExpectPlain(top->windowTitle(), Qt::PlainText, name + " title", PlainText::kMaxShownChars + 1);
        QList<QWidget*> widgets = top->findChildren<QWidget*>();
        // findChildren() goes through all levels but leaves out the window itself, whose own
        // tooltip and actions count too.
        widgets << top;
        for (QWidget* w : widgets) {
            const QString where = name + "/" + w->objectName() + "(" + w->metaObject()->className() + ")";
            ExpectToolTip(w->toolTip(), where);
            if (auto* label = qobject_cast<QLabel*>(w))
                ExpectPlain(label->text(), label->textFormat(), where, PlainText::kMaxShownChars + 1);
            if (auto* button = qobject_cast<QAbstractButton*>(w))
                ExpectPlain(button->text(), Qt::PlainText, where, PlainText::kMaxShownChars + 1);
            if (auto* box = qobject_cast<QComboBox*>(w))
                for (int i = 0; i < box->count(); ++i)
                    ExpectPlain(box->itemText(i), Qt::PlainText, where, PlainText::kMaxShownChars + 1);
            // A menu shows its entries' tooltips (the entry's text unless set) only when asked to.
            const auto* menu = qobject_cast<QMenu*>(w);
            for (QAction* action : w->actions()) {
                ExpectPlain(action->text(), Qt::PlainText, where + " menu", PlainText::kMaxShownChars + 1);
                if (!menu || menu->toolTipsVisible())
                    ExpectToolTip(action->toolTip(), where + " menu");
            }
            if (auto* view = qobject_cast<QAbstractItemView*>(w); view && view->model())
                WalkModel(*view->model(), {}, where);
        }
    }
    // Visits every cell and then treats it as a parent, so the rows of a tree are reached at any
    // depth. The recursion ends where rowCount() is 0.
    void WalkModel(const QAbstractItemModel& model, const QModelIndex& parent, const QString& where)
    {
        for (int row = 0; row < model.rowCount(parent); ++row)
            for (int column = 0; column < model.columnCount(parent); ++column) {
                const QModelIndex index = model.index(row, column, parent);
                // A value is shown up to the value store's bound, with a mark past it.
                ExpectPlain(index.data(Qt::DisplayRole).toString(), Qt::PlainText, where + " row",
                            MMain::kMaxValueBytes + 100);
                ExpectToolTip(index.data(Qt::ToolTipRole).toString(), where + " row");
                WalkModel(model, index, where);
            }
    }

    // Counts the texts judged, so that a walk that finds nothing cannot pass as a success.
    int checked = 0;
};

TEST_F(HostileTexts, EveryWindowShowsThemAsPlainText)
{
    const std::string texts[] = {kMarkup, kBidi, kControl, kLong};
    const long today = Today();
    int number = 0;
    for (const std::string& text : texts) {
        ++number;
        // The number keeps the four addresses distinct even where the texts begin alike; only the
        // first 2000 bytes of a text go into one.
        const std::string url = "http://evil.example/" + std::to_string(number) + "?q=" + text.substr(0, 2000);
        Add(number, text, url, "1", Day(today - 3));
        MMain::SetValue(url, text.substr(0, 200), text);
        // The texts 1 to 4 go to Profile2 to Profile5, so Profile1 is not written here.
        MGeneric::WriteINI("Profiles", "Profile" + std::to_string(number + 1), text.substr(0, 1000),
                           MMain::g_sProfilesFile);
    }
    // Asserted, because the windows opened below are meant to show these values.
    ASSERT_TRUE(MMain::FlushValues());
    Load();
    window->SetActiveTitle(kMarkup + kBidi + kControl);
    window->SetActiveURL("http://evil.example/" + kMarkup);
    window->SetCookieTooltip(kMarkup + kBidi + kLong);
    window->txtActive->setText(window->txtActive->text());  // the tooltip follows the text
    window->show();
    // popup() returns at once, where exec() would block, so the menu is open while the window is
    // walked.
    window->mnuSite->popup(QPoint(0, 0));
    QApplication::processEvents();
    Walk(window.get());
    for (QMenu* menu : window->findChildren<QMenu*>())
        Walk(menu);
    window->mnuSite->hide();

    // The Remembered values window, every page selected in turn.
    frmRemembered remembered;
    remembered.show();
    // The window goes on loading after show(), and its pages are complete only when FullyLoaded()
    // says so.
    ASSERT_TRUE(QTest::qWaitFor([&] { return remembered.FullyLoaded(); }, 5000));
    for (int row = 0; row < remembered.PageRowCount(); ++row) {
        remembered.SelectPage(row);
        Walk(&remembered);
    }

    // The shortcut editor on each hostile shortcut, and the profile names.
    for (int n = 1; n <= number; ++n) {
        frmShortcut editor;
        // EditShortcut() blocks until the editor closes. The timer is set before it and fires
        // inside its event loop, where the walk takes place and the click on Cancel lets the call
        // return.
        QTimer::singleShot(0, &editor, [&] {
            Walk(&editor);
            editor.cmdCancel->click();
        });
        editor.EditShortcut(n, "", "");
    }
    frmProfiles profiles;
    QTimer::singleShot(0, &profiles, [&] {
        Walk(&profiles);
        profiles.cmdCancel->click();
    });
    profiles.ShowProfiles();

    // A message box carrying an archive's entry name.
    MessageBoxes::SetAnswerer(nullptr);
    for (const std::string& text : texts) {
        bool seen = false;
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // ASSERT leaves only the lambda, not the test. The flag seen is therefore set after
            // the walk and checked outside.
            ASSERT_NE(box, nullptr);
            EXPECT_EQ(box->textFormat(), Qt::PlainText);
            ExpectPlain(box->text(), box->textFormat(), QStringLiteral("message box"), PlainText::kMaxShownChars + 1);
            Walk(box);
            seen = true;
            // Ends the box's event loop, so that Show() returns.
            box->done(QMessageBox::Ok);
        });
        MessageBoxes::Show(nullptr, "Restore finished: " + text, MessageBoxes::Buttons::OK,
                           MessageBoxes::Icon::None);
        EXPECT_TRUE(seen);
    }
    EXPECT_GT(checked, 200) << "the walk read the windows";
}

// The helper itself: what it removes and keeps.
TEST(PlainTextHelper, RemovesControlsAndOverridesKeepsTheRestAndCuts)
{
    using PlainText::Clean;
    EXPECT_EQ(Clean(QStringLiteral("a\u202Eb\u2066c\u2069d\u202Ae\u0007f\u0085g")), "abcdefg");
    // A pair of carriage return and line feed becomes one line break, not two, and a lone carriage
    // return becomes one as well.
    EXPECT_EQ(Clean(QStringLiteral("one\r\ntwo\rthree\tfour")), "one\ntwo\nthree\tfour");
    EXPECT_EQ(Clean(QStringLiteral("one\r\ntwo"), PlainText::Lines::Join), "one two");
    // Entities are not decoded, and the right-to-left mark U+200F stays, unlike the overrides
    // above.
    EXPECT_EQ(Clean(QStringLiteral("<b>x</b> &amp; \u00E9\u200F")), "<b>x</b> &amp; \u00E9\u200F") << "the rest as it is";
    // Four characters and the ellipsis make five, which is why the walk above allows
    // kMaxShownChars + 1.
    EXPECT_EQ(Clean(QString(10, u'x'), PlainText::Lines::Keep, 4), "xxxx\u2026");
    // A single ampersand in a menu would turn the next letter into an access key; doubled, it is
    // drawn as one.
    EXPECT_EQ(PlainText::MenuText(std::string("A&B\nC")), "A&&B C");
    const QString tip = PlainText::ToolTip(QStringLiteral("<b>x</b>\nline"));
    // The tooltip is itself rich text with the markup escaped, so Qt treats it the same way
    // whatever text it carries.
    EXPECT_TRUE(Qt::mightBeRichText(tip)) << "Qt's guess never applies";
    QTextDocument doc;
    doc.setHtml(tip);
    // Rendered again, the tags appear as typed characters and the line break is kept.
    EXPECT_EQ(doc.toPlainText(), QStringLiteral("<b>x</b>\u2028line").replace(u'\u2028', u'\n'));
    // The flag decides whether markup is escaped; the override is removed either way.
    EXPECT_EQ(PlainText::NotificationBody(QStringLiteral("<i>a</i>&\u202E"), true), "&lt;i&gt;a&lt;/i&gt;&amp;");
    EXPECT_EQ(PlainText::NotificationBody(QStringLiteral("<i>a</i>&\u202E"), false), "<i>a</i>&");
}

}  // namespace
