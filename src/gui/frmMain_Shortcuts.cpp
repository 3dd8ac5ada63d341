// The main window's shortcut list: the rebuild, the state of a row, the visit labels and the
// commands of the list and its popup menu.
#include "frmMain.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetricsF>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>

#include "AppSettings.h"
#include "DateTime.h"
#include "DesignUnits.h"
#include "Entries.h"
#include "LocalDates.h"
#include "MGeneric.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "PageAddress.h"
#include "PlainText.h"
#include "ShortcutState.h"
#include "ShortcutsFile.h"
#include "frmHistory.h"
#include "frmShortcut.h"

namespace {

constexpr int kTagRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;
constexpr int kURLRole = Qt::UserRole + 2;  // the address as stored (the tooltip shows it escaped)

const QIcon& StateIcon(int image)
{
    constexpr int kImages = static_cast<int>(Shortcuts::StateImage::EnteredToday);
    static const std::array<QIcon, kImages + 1> icons = [] {
        std::array<QIcon, kImages + 1> all;
        for (int i = 1; i <= kImages; ++i)
            all[i] = QIcon(QStringLiteral(":/state/%1.png").arg(i));
        return all;
    }();
    return icons[image >= 1 && image <= kImages ? image : 0];
}

// Runs one step of a procedure that reports each failing step and goes on with the next.
template <class Step>
void Attempt(std::string_view procedure, Step&& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), procedure);
    }
}

// For steps whose failure is neither reported nor allowed to stop what follows. Unlike Attempt it
// catches exceptions of every type, and a variable the step was to assign keeps its earlier value.
template <class Step>
void Ignoring(Step&& step)
{
    try {
        step();
    } catch (...) {
    }
}

std::string Text(const QTreeWidgetItem& row) { return row.text(0).toStdString(); }

// A stored date in the user's form; "" where none is stored or it is no date.
QString DateShown(const std::string& stored)
{
    const std::optional<DateTime::Date> date = DateTime::Parse(stored);
    return date ? LocalDates::DateText(*date) : QString();
}

// Everything the list knows of a contest, for the row's tooltip.
QString RowTooltip(const QString& title, const std::string& url, const MGeneric::IniSnapshot& shortcut,
                   const std::string& section)
{
    static const char* const reminders[] = {"Never", "Every Day", "Every Week", "Every Month"};
    QString reminder = QStringLiteral("Never");
    Ignoring([&] {
        if (const int remind = Shortcuts::ReadRemind(shortcut.Read(section, "Remind", "")); remind >= 0 && remind <= 3)
            reminder = QString::fromLatin1(reminders[remind]);
    });
    QString lastVisit, visits;
    Ignoring([&] { lastVisit = LocalDates::VisitText(MMain::GetLastVisit(url)); });
    Ignoring([&] { visits = QString::number(MMain::GetTotalVisits(url)); });
    const QString starts = DateShown(shortcut.Read(section, "StartDate", ""));
    const QString ends = DateShown(shortcut.Read(section, "Expires", ""));
    return title + QLatin1Char('\n') + QString::fromStdString(url) + QStringLiteral("\nStarts: ") +
           (starts.isEmpty() ? QStringLiteral("-") : starts) + QStringLiteral(", ends: ") +
           (ends.isEmpty() ? QStringLiteral("-") : ends) + QStringLiteral("\nReminder: ") + reminder +
           QStringLiteral("\nLast visit: ") + lastVisit + QStringLiteral(", visits: ") + visits;
}

// The tooltip's lines of a shortcut's entries: the last one and how many.
QString EntryLines(const Entries::Summary& entries)
{
    const QString last = entries.count == 0 ? QStringLiteral("never")
                                            : LocalDates::DateText(entries.lastDay) + QLatin1Char(' ') +
                                                  LocalDates::TimeText(entries.lastSecond);
    return QStringLiteral("\nLast entry: ") + last + QStringLiteral("   Entries: ") + QString::number(entries.count);
}

}  // namespace

int frmMain::RowTag(const QTreeWidgetItem& item) { return item.data(0, kTagRole).toInt(); }
QString frmMain::RowURL(const QTreeWidgetItem& item) { return item.data(0, kURLRole).toString(); }
int frmMain::RowImage(const QTreeWidgetItem& item) { return item.data(0, kImageRole).toInt(); }

// Number and icon are set together here, so that the state read back matches the one on screen.
void frmMain::SetRowImage(QTreeWidgetItem& item, int image)
{
    item.setData(0, kImageRole, image);
    item.setIcon(0, StateIcon(image));
}

QTreeWidgetItem* frmMain::SelectedRow() const
{
    const QList<QTreeWidgetItem*> selected = lvShortcuts->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

// Gives the width in twips and remembers it per title, so that a rebuild need not measure
// unchanged titles again.
double frmMain::TextWidth(const QString& text) const
{
    constexpr int kMostRemembered = 20000;
    // Widths hold for one font only, so a changed font key empties the store. The size is checked
    // before inserting, so the store can reach 20001 entries before the next call clears it.
    if (const QString key = m_textWidthFont.key(); key != m_textWidthsFontKey || m_textWidths.size() > kMostRemembered) {
        m_textWidths.clear();
        m_textWidthsFontKey = key;
    }
    if (const auto known = m_textWidths.constFind(text); known != m_textWidths.constEnd())
        return *known;
    const double twips = QFontMetricsF(m_textWidthFont).horizontalAdvance(text) * Design::kTwipsPerPixel;
    m_textWidths.insert(text, twips);
    return twips;
}

// The width rules are about the titles; a Qt row draws its state image inside the column as
// well, so the column is that much wider than the width the rules speak of.
static int ImageExtent(const QTreeWidget& list)
{
    // With a focus margin of 2 pixels and icons 16 wide, margin is 3 and the extent is 16 + 4 * 3
    // = 28 pixels.
    const int margin = list.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1;
    return list.iconSize().width() + 4 * margin;
}

double frmMain::ColumnWidth() const
{
    return (lvShortcuts->columnWidth(0) - ImageExtent(*lvShortcuts)) * Design::kTwipsPerPixel;
}

void frmMain::SetColumnWidth(double twips)
{
    // Rounded up so that the column is not narrower than asked. At 15 twips to the pixel, 1000
    // twips become 67 pixels and read back as 1005; rounding down would give 990, and the same
    // title would seem too wide again.
    const int pixels = static_cast<int>(std::ceil(twips / Design::kTwipsPerPixel));
    lvShortcuts->setColumnWidth(0, pixels + ImageExtent(*lvShortcuts));
}

void frmMain::RequeryShortcuts()
{
    constexpr std::string_view procedure = "RequeryShortcuts";
    int topTag = 0;
    int selectedTag = 0;
    if (QTreeWidgetItem* selected = SelectedRow()) {
        Ignoring([&] {
            if (QTreeWidgetItem* top = lvShortcuts->itemAt(0, 0))
                topTag = RowTag(*top);
        });
        Ignoring([&] { selectedTag = RowTag(*selected); });
    }
    // Hidden from painting rather than from view, so that a list with the focus keeps it.
    lvShortcuts->setUpdatesEnabled(false);
    std::vector<Shortcuts::Listed> listed;
    Attempt(procedure, [&] { listed = Shortcuts::ListShortcuts(MMain::g_sShortcutsFile); });
    Attempt(procedure, [&] { SetColumnWidth(lvShortcuts->width() * Design::kTwipsPerPixel / 2); });
    Attempt(procedure, [&] { lvShortcuts->clear(); });
    Attempt(procedure, [&] { m_textWidthFont.setPointSizeF(7); });
    for (const Shortcuts::Listed& shortcut : listed) {
        Attempt(procedure, [&] {
            auto* row = new QTreeWidgetItem(lvShortcuts, QStringList{PlainText::Clean(shortcut.title, PlainText::Lines::Join)});
            row->setData(0, kTagRole, shortcut.number);
            SetRowImage(*row, static_cast<int>(Shortcuts::StateImage::None));
            DrawShortcut(*row);
        });
    }
    Attempt(procedure, [&] { OrderRows(); });
    Attempt(procedure, [&] { FilterRows(); });
    // The place is kept among the rows the filter shows.
    const int count = lvShortcuts->topLevelItemCount();
    for (int i = count - 1; i >= 0; --i)
        if (QTreeWidgetItem* row = lvShortcuts->topLevelItem(i); RowShown(*row)) {
            Attempt(procedure, [&] { lvShortcuts->scrollToItem(row); });
            break;
        }
    for (int i = 0; i < count; ++i)
        if (QTreeWidgetItem* row = lvShortcuts->topLevelItem(i); RowTag(*row) == topTag && RowShown(*row)) {
            Attempt(procedure, [&] { lvShortcuts->scrollToItem(row); });
            break;
        }
    // Without a selection the list shows its top (the rows due first, when so ordered).
    if (selectedTag == 0)
        lvShortcuts->scrollToTop();
    for (int i = 0; i < count; ++i)
        if (QTreeWidgetItem* row = lvShortcuts->topLevelItem(i); RowTag(*row) == selectedTag && RowShown(*row)) {
            Attempt(procedure, [&] {
                lvShortcuts->setCurrentItem(row);
                lvShortcuts->scrollToItem(row);
            });
            break;
        }
    lvShortcuts->setUpdatesEnabled(true);
    lvShortcuts_Click();
    txtActive_Change();  // the active page may have been added or removed
}

// A page already open in a tab: that tab comes to the front instead of a second one.
// A tab of the profile's identity (or of none of the program's) that shows the address.
static bool BringOpenPageToFront(platform::BrowserPlatform& browser, const std::string& url, int profile)
{
    const std::string wanted = PageAddress::ForRecords(url);
    for (const platform::WebBrowserPtr& tab : browser.CreateShellWindows()->windows()) {
        std::string location;
        Ignoring([&] { location = tab->LocationURL(); });
        if (tab->Profile() >= 0 && tab->Profile() != profile)
            continue;
        if (!location.empty() && MGeneric::SameText(PageAddress::ForRecords(location), wanted)) {
            tab->BringToFront();
            return true;
        }
    }
    return false;
}

bool frmMain::RowShown(const QTreeWidgetItem& item) const { return !item.isHidden(); }

void frmMain::OrderRows()
{
    if (!chkDueFirst->isChecked())
        return;
    const auto group = [](const QTreeWidgetItem* row) {
        switch (static_cast<Shortcuts::StateImage>(RowImage(*row))) {
        case Shortcuts::StateImage::Due: return 0;
        case Shortcuts::StateImage::EnteredToday: return 1;
        case Shortcuts::StateImage::Expired: return 3;
        default: return 2;
        }
    };
    QList<QTreeWidgetItem*> rows;
    rows.reserve(lvShortcuts->topLevelItemCount());
    for (int i = 0; i < lvShortcuts->topLevelItemCount(); ++i)
        rows.push_back(lvShortcuts->topLevelItem(i));
    const auto before = [&](const QTreeWidgetItem* a, const QTreeWidgetItem* b) {
        if (const int ga = group(a), gb = group(b); ga != gb)
            return ga < gb;
        if (const int byName = a->text(0).compare(b->text(0), Qt::CaseInsensitive); byName != 0)
            return byName < 0;
        return RowTag(*a) < RowTag(*b);
    };
    if (std::is_sorted(rows.begin(), rows.end(), before))
        return;
    // Taken out and put back in order; the selected row is selected again.
    QTreeWidgetItem* selected = SelectedRow();
    const bool updates = lvShortcuts->updatesEnabled();
    lvShortcuts->setUpdatesEnabled(false);
    std::stable_sort(rows.begin(), rows.end(), before);
    while (lvShortcuts->topLevelItemCount() > 0)
        lvShortcuts->takeTopLevelItem(lvShortcuts->topLevelItemCount() - 1);
    lvShortcuts->addTopLevelItems(rows);
    FilterRows();  // rows put back are shown again
    if (selected)
        lvShortcuts->setCurrentItem(selected);
    lvShortcuts->setUpdatesEnabled(updates);
}

void frmMain::FilterRows()
{
    const QString text = txtFilter->text();
    for (int i = 0; i < lvShortcuts->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvShortcuts->topLevelItem(i);
        // An empty filter shows every row; otherwise the text may stand anywhere in the title, so
        // "car" keeps "Win a Car".
        const bool hide = !text.isEmpty() && !row->text(0).contains(text, Qt::CaseInsensitive);
        if (row->isHidden() != hide)
            row->setHidden(hide);
    }
}

void frmMain::txtFilter_Change()
{
    const bool updates = lvShortcuts->updatesEnabled();
    lvShortcuts->setUpdatesEnabled(false);
    Attempt("txtFilter_Change", [&] { FilterRows(); });
    // A row the filter hides is no longer selected: the commands never act on a hidden row.
    if (QTreeWidgetItem* selected = SelectedRow()) {
        if (RowShown(*selected)) {
            lvShortcuts->scrollToItem(selected);
        } else {
            lvShortcuts->clearSelection();
            lvShortcuts->setCurrentItem(nullptr);
        }
    }
    // The list reports no hidden row as selected: one the filter hides is no longer selected at
    // all (it would come back selected with the filter gone), and the list shows its top.
    if (!SelectedRow()) {
        lvShortcuts->clearSelection();
        lvShortcuts->setCurrentItem(nullptr);
        lvShortcuts->scrollToTop();
    }
    lvShortcuts->setUpdatesEnabled(updates);
}

void frmMain::chkDueFirst_Click()
{
    // A setting that cannot be saved does not keep the list from being reordered now.
    Ignoring([&] { AppSettings::Write(QStringLiteral("DueFirst"), chkDueFirst->isChecked() ? "1" : "0"); });
    RequeryShortcuts();
}

void frmMain::DrawShortcut(QTreeWidgetItem& a_oItem)
{
    const std::string section = Shortcuts::SectionName(RowTag(a_oItem));
    const std::string& file = MMain::g_sShortcutsFile;

    const double width = TextWidth(a_oItem.text(0)) + 20;
    if (width > ColumnWidth())
        SetColumnWidth(width);
    const MGeneric::IniSnapshot shortcut(file);
    const std::string url = shortcut.Read(section, "URL", "");
    a_oItem.setData(0, kURLRole, QString::fromStdString(url));
    Shortcuts::StateInput input;
    Entries::Summary entries;
    Ignoring([&] { entries = m_entryLog.Get(Entries::FileFor(file)).Of(RowTag(a_oItem)); });
    input.lastEntry = entries.lastDay;

    Ignoring([&] { input.StartDate = shortcut.Read(section, "StartDate", ""); });
    Ignoring([&] { input.LastVisit = MMain::GetLastVisit(url); });
    Ignoring([&] { input.Expires = shortcut.Read(section, "Expires", ""); });
    // An unknown reminder code (a hand-edited file) counts as Never, as the editor shows it.
    Ignoring([&] { input.Remind = std::to_string(Shortcuts::ReadRemind(shortcut.Read(section, "Remind", ""))); });
    Ignoring([&] {
        a_oItem.setToolTip(0, PlainText::ToolTip(RowTooltip(a_oItem.text(0), url, shortcut, section) + EntryLines(entries)));
    });
    try {
        input.today = DateTime::WholeDay(DateTime::Today());
        input.current = static_cast<Shortcuts::StateImage>(RowImage(a_oItem));
        SetRowImage(a_oItem, static_cast<int>(Shortcuts::ComputeState(input)));
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "DrawShortcut");
    }
}

void frmMain::IEHolder_UpdateShortcut(int, const std::string& a_sURL)
{
    if (m_history && m_history->isVisible())
        Attempt("IEHolder_UpdateShortcut", [&] { m_history->RequeryIfChanged(MMain::g_sShortcutsFile); });
    for (int i = 0; i < lvShortcuts->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = lvShortcuts->topLevelItem(i);
        // A newsletter's link to a contest still finds the contest's row.
        if (PageAddress::SamePage(RowURL(*row).toStdString(), a_sURL)) {
            Attempt("IEHolder_UpdateShortcut", [&] { DrawShortcut(*row); });
            // A row that is no longer due moves on among the rows ordered due first.
            Attempt("IEHolder_UpdateShortcut", [&] { OrderRows(); });
            lvShortcuts_Click();
            return;
        }
    }
}

void frmMain::lvShortcuts_Click()
{
    QTreeWidgetItem* selected = SelectedRow();
    if (!selected)
        return;
    const std::string url = RowURL(*selected).toStdString();
    Ignoring([&] {
        PlainText::SetLabel(lblLastEntry, LocalDates::VisitText(MMain::GetLastVisit(url)));
        // A time too wide for the panel is set smaller rather than cut at the window's edge.
        QFont font = fraBottom->font();
        lblLastEntry->setFont(font);
        const int room = fraBottom->width() - lblLastEntry->x() - 2;
        while (QFontMetrics(font).horizontalAdvance(lblLastEntry->text()) > room && font.pointSizeF() > 5) {
            font.setPointSizeF(font.pointSizeF() - 0.25);
            lblLastEntry->setFont(font);
        }
        lblLastEntry->adjustSize();
    });
    Ignoring([&] {
        lblEntries->setText(QString::number(MMain::GetTotalVisits(url)));
        lblEntries->adjustSize();
    });
}

void frmMain::lvShortcuts_ItemClick(QTreeWidgetItem*) { lvShortcuts_Click(); }

void frmMain::lvShortcuts_DblClick()
{
    QTreeWidgetItem* selected = SelectedRow();
    if (!selected)
        return;
    const Shortcuts::CheckedAddress address = Shortcuts::CheckAddress(RowURL(*selected).toStdString());
    if (!address.refusal.empty()) {
        MessageBoxes::Show(this, address.refusal, MessageBoxes::Buttons::OK, MessageBoxes::Icon::Exclamation);
        return;
    }
    if (address.url.empty())
        return;
    if (!m_browser)
        return;
    // The browser's start waits for nobody: the page opens in a watched window.
    StartBrowserWatch();
    // In the identity of the profile whose list it is in: the bar's; a tab of that person that
    // already shows the page comes to the front instead.
    const int profile = MMain::CurrentProfileIndex();
    bool inFront = false;
    Ignoring([&] { inFront = BringOpenPageToFront(*m_browser, address.url, profile); });
    if (!inFront)
        Ignoring([&] { m_browser->OpenAddressIn(address.url, profile); });
}

// Enter is expected as 13, which is not the value of Qt::Key_Return. KeyCode is a reference and is
// set to 0 once Delete or a menu key has been acted on; Enter leaves it unchanged.
void frmMain::lvShortcuts_KeyDown(int& KeyCode, int Shift)
{
    if (KeyCode == 13) {
        lvShortcuts_DblClick();
    } else if (KeyCode == Qt::Key_Delete && Shift == 0) {
        KeyCode = 0;
        mnuRemoveShortcut_Click();
    } else if ((KeyCode == Qt::Key_Menu && Shift == 0) || (KeyCode == Qt::Key_F10 && Shift == 1)) {
        KeyCode = 0;
        PopupAtSelectedRow();
    }
}

void frmMain::PopupAtSelectedRow()
{
    QTreeWidgetItem* selected = SelectedRow();
    if (!selected)
        return;
    // The row's rectangle is relative to the visible area, so the row must be scrolled into view
    // before it is measured.
    lvShortcuts->scrollToItem(selected);
    const QRect row = lvShortcuts->visualItemRect(selected);
    mnuPopup->setDefaultAction(mnuGotoShortcut);
    // Opens at the row's lower edge, moved in by one row height: a row at left 0, top 34 and
    // height 17 gives the point (17, 50).
    mnuPopup->popup(lvShortcuts->viewport()->mapToGlobal(QPoint(row.left() + row.height(), row.bottom())));
}

// Button 2 is the right one. The press selects the row and the release opens the menu, so the
// menu's commands act on the row under the pointer. A press on empty space leaves the selection as
// it was.
void frmMain::lvShortcuts_MouseDown(int Button, int, int x, int y)
{
    if (Button != 2)
        return;
    // The row under the pointer becomes the selected one before the menu opens.
    if (QTreeWidgetItem* row = lvShortcuts->itemAt(x, y)) {
        lvShortcuts->setCurrentItem(row);
        lvShortcuts_ItemClick(row);
    }
}

void frmMain::lvShortcuts_MouseUp(int Button, int, int x, int y)
{
    if (Button != 2)
        return;
    mnuPopup->setDefaultAction(mnuGotoShortcut);
    mnuPopup->popup(lvShortcuts->viewport()->mapToGlobal(QPoint(x, y)));
}

void frmMain::mnuGotoShortcut_Click() { lvShortcuts_DblClick(); }

void frmMain::mnuEditShortcut_Click()
{
    QTreeWidgetItem* selected = SelectedRow();
    if (!selected)
        return;
    const int tag = RowTag(*selected);
    Attempt("mnuEditShortcut_Click", [&] {
        frmShortcut editor(this);
        // An existing number goes with empty title and address; cmdAddShortcut_Click passes 0
        // together with both texts.
        editor.EditShortcut(tag, "", "");
    });
    RequeryShortcuts();
}

void frmMain::mnuRemoveShortcut_Click()
{
    QTreeWidgetItem* selected = SelectedRow();
    if (!selected)
        return;
    const int tag = RowTag(*selected);
    const auto answer = MessageBoxes::Show(this, "Remove shortcut " + Text(*selected) + "?",
                                           MessageBoxes::Buttons::YesNo, MessageBoxes::Icon::Question);
    if (answer != MessageBoxes::Answer::Yes)
        return;
    const std::string title = Text(*selected);
    Attempt("mnuRemoveShortcut_Click", [&] {
        // The removal is kept for UndoRemoveShortcut. If removing fails, nothing is added and the
        // status line keeps its text.
        m_removals.push_back(Shortcuts::RemoveShortcut(MMain::g_sShortcutsFile, tag));
        SetStatus("Removed " + title + " - Ctrl+Z puts it back");
    });
    RequeryShortcuts();
}

// Puts back the latest removal made from the list now shown. Searching from the end finds the
// newest first, so repeated calls work backwards through the removals.
void frmMain::UndoRemoveShortcut()
{
    // Removals from another profile's list wait until that profile is shown again.
    auto last = std::find_if(m_removals.rbegin(), m_removals.rend(), [](const Shortcuts::Removal& r) {
        return r.file == MMain::g_sShortcutsFile;
    });
    if (last == m_removals.rend())
        return;
    const Shortcuts::Removal removal = *last;
    // A reverse iterator's base lies one element further on, hence the step before converting: for
    // the last of three entries, base() is the end, while std::next(last).base() is entry 2, the
    // one meant. The copy above is taken first because erasing destroys the entry.
    m_removals.erase(std::next(last).base());
    bool restored = false;
    Attempt("UndoRemoveShortcut", [&] { restored = Shortcuts::RestoreShortcut(removal); });
    if (!restored)
        return;
    RequeryShortcuts();
    // The rebuild made new rows, so the restored one is looked up by its number.
    for (int i = 0; i < lvShortcuts->topLevelItemCount(); ++i)
        if (QTreeWidgetItem* row = lvShortcuts->topLevelItem(i); RowTag(*row) == removal.number) {
            lvShortcuts->setCurrentItem(row);
            lvShortcuts->scrollToItem(row);
            break;
        }
    SetStatus("Put back " + removal.title);
}

void frmMain::mnuProfile_Click(int a_iIndex)
{
    QTreeWidgetItem* selected = SelectedRow();
    if (!selected)
        return;
    const int tag = RowTag(*selected);
    Attempt("mnuProfile_Click", [&] {
        const std::string target = MMain::g_sUserFolder + "/" + GetProfilePrefix(a_iIndex) + "Shortcuts.ini";
        const std::string profile = cboProfiles->itemText(a_iIndex).toStdString();
        if (Shortcuts::CopyShortcut(MMain::g_sShortcutsFile, tag, target, selected->text(0).toStdString()))
            SetStatus("Copied to " + profile);
        else
            SetStatus("Not copied: " + profile + " has a contest of that name");
    });
}

void frmMain::cmdAddShortcut_Click()
{
    // To the list of the page's own profile, under the page's own title.
    const std::string title = m_sActiveTitle;
    const std::string url = txtURL->text().toStdString();
    const int profile = ActivePageProfile();
    Attempt("cmdAddShortcut_Click", [&] {
        frmShortcut editor(this);
        if (profile != MMain::CurrentProfileIndex())
            editor.SetProfile(profile);
        editor.EditShortcut(0, title, url);
    });
    RequeryShortcuts();
}

void frmMain::txtActive_Change()
{
    // A page already in the list (its address as the list compares names: without regard to
    // case, blanks around it dropped, its host in one form, and without the parameters of a
    // tracking link) cannot be added again.
    const std::string text = txtActive->text().toStdString();
    const std::string url = PageAddress::ForRecords(txtURL->text().toStdString());
    bool enable = text.find_first_not_of(' ') != std::string::npos;
    // (The list shows the bar's profile: another person's page is compared with nothing here.)
    for (int i = 0; i < lvShortcuts->topLevelItemCount() && enable && ActivePageProfile() == MMain::CurrentProfileIndex(); ++i)
        if (PageAddress::SameAddress(url, PageAddress::ForRecords(RowURL(*lvShortcuts->topLevelItem(i)).toStdString())))
            enable = false;
    cmdAddShortcut->setEnabled(enable);
    PlainText::SetToolTip(txtActive, txtActive->text());
    ShowSiteRule();
    ShowFirstStartHint();
}

void frmMain::ShowFirstStartHint()
{
    const bool empty = lvShortcuts->topLevelItemCount() == 0;
    lblFirstStart->setVisible(empty);
    txtActive->setPlaceholderText(empty ? QStringLiteral("No active page yet") : QString());
}
