#include "frmShortcut.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QValidator>

#include <functional>

#include "LocalDates.h"
#include "MGeneric.h"
#include "MMain.h"
#include "MessageBoxes.h"
#include "ShortcutsFile.h"

namespace {

constexpr int kHelpTopic = 3;
constexpr int kLabelRight = 1395;  // right edge of the label column, twips

QLineEdit* NewBox() { return new QLineEdit; }

// The pickers show the regional short date, as the rest of the program writes dates.
QString ShortDateFormat()
{
    // Day and month padding, separator and order are read at each call, so a dialog built later
    // picks up the settings in force then.
    const DateTime::Regional& regional = DateTime::CurrentRegional();
    const QString day = regional.padDay ? QStringLiteral("dd") : QStringLiteral("d");
    const QString month = regional.padMonth ? QStringLiteral("MM") : QStringLiteral("M");
    const QString year = QStringLiteral("yyyy");
    QString separator = QString::fromStdString(regional.dateSeparator);
    // The separator is quoted so that Qt takes it as literal text even if it holds format letters;
    // a quote inside it is doubled. With "." and day first, unpadded, the result is d'.'M'.'yyyy.
    separator = QLatin1Char('\'') + separator.replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
    switch (regional.order) {
    case DateTime::Regional::Order::DMY: return day + separator + month + separator + year;
    case DateTime::Regional::Order::YMD: return year + separator + month + separator + day;
    case DateTime::Regional::Order::MDY: break;
    }
    return month + separator + day + separator + year;
}

// These limits serve both StoredDate and the pickers' date range, and the message in cmdOK_Click
// spells them out, so all three have to change together.
constexpr int kFirstYear = 1900;
constexpr int kLastYear = 9999;

// A stored date the pickers can show; fallback for a text that is no date or lies outside
// the years a picker takes.
DateTime::Date StoredDate(const std::string& text, DateTime::Date fallback)
{
    // Text that does not parse and text that makes the parser throw both end at the fallback, so
    // one bad date cannot stop the whole entry from opening. A date in 1899 also gives the
    // fallback, while one in 9999 is kept.
    try {
        if (const std::optional<DateTime::Date> date = DateTime::Parse(text)) {
            const int year = DateTime::ToParts(*date).year;
            if (year >= kFirstYear && year <= kLastYear)
                return *date;
        }
    } catch (const std::exception&) {
    }
    return fallback;
}

// A date field that takes a date typed with its separators: after a digit that completes a
// part, the field moves on to the next part by itself, and the separator typed next is then
// dropped instead of moving on once more.
class DatePicker : public QDateEdit {
public:
    using QDateEdit::QDateEdit;

    // Whether a date typed since the field last held one was given up as not taken (a year
    // outside 1900 to 9999, a part left empty); the field then shows its last date again.
    bool Refused() const { return m_refused; }
    void ClearRefused() { m_refused = false; }
    // Runs, once the focus has moved on, when leaving the field gave up what was typed.
    std::function<void()> onLeftRefused;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        m_refused = false;
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            m_refused = Unfinished();
        const QString text = event->text();
        const bool digit = text.size() == 1 && text.front().isDigit();
        const bool separator = text.size() == 1 && !digit && (text.front().isPunct() || text.front().isSpace());
        if (separator && m_movedOn) {
            m_movedOn = false;
            event->accept();
            return;
        }
        const int before = currentSectionIndex();
        QDateEdit::keyPressEvent(event);
        m_movedOn = digit && currentSectionIndex() != before;
    }
    void focusInEvent(QFocusEvent* event) override
    {
        m_movedOn = false;
        QDateEdit::focusInEvent(event);
    }
    void focusOutEvent(QFocusEvent* event) override
    {
        if (Unfinished()) {
            m_refused = true;
            // Not when the calendar opens or another window comes in front.
            const Qt::FocusReason reason = event->reason();
            if (onLeftRefused && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason)
                QTimer::singleShot(0, this, [this] {
                    if (m_refused && onLeftRefused)
                        onLeftRefused();
                });
        }
        QDateEdit::focusOutEvent(event);
    }
    void mousePressEvent(QMouseEvent* event) override
    {
        m_movedOn = false;
        QDateEdit::mousePressEvent(event);
    }

private:
    // Asks the field's own validator about the text as it stands. validate takes its arguments by
    // reference and may change them, so it gets copies and the shown text and cursor stay put.
    bool Unfinished() const
    {
        QString typed = text();
        int position = lineEdit()->cursorPosition();
        return validate(typed, position) != QValidator::Acceptable;
    }

    bool m_movedOn = false;  // the last key was a digit after which the field moved on
    bool m_refused = false;
};

}  // namespace

frmShortcut::frmShortcut(QWidget* parent) : HelpDialog(kHelpTopic, 5610, 5415, parent)
{
    setWindowTitle(QStringLiteral("Add Shortcut"));

    PlaceHelpLabel(3060, 60, 2430, 210);
    txtTitle = Place(NewBox(), "txtTitle", 1500, 360, 3975, 315);
    txtURL = Place(NewBox(), "txtURL", 1500, 840, 3975, 315);
    txtSource = Place(NewBox(), "txtSource", 1500, 1320, 3975, 315);
    txtNotes = Place(NewBox(), "txtNotes", 1500, 1800, 3975, 315);
    cboRemind = Place(new QComboBox, "cboRemind", 1500, 2280, 2295, 330);
    dtStartDate = Place(new DatePicker, "dtStartDate", 1500, 2760, 1455, 315);
    dtExpires = Place(new DatePicker, "dtExpires", 1500, 3240, 1455, 315);
    txtLastVisit = Place(NewBox(), "txtLastVisit", 1500, 3720, 2295, 315);
    txtTotalEntries = Place(NewBox(), "txtTotalEntries", 1500, 4200, 735, 315);
    Frame1 = Place(new QFrame, "Frame1", 60, 4620, 5475, 135);
    cmdOK = Place(new QPushButton(QStringLiteral("&OK")), "cmdOK", 3000, 4920, 1215, 375);
    cmdCancel = Place(new QPushButton(QStringLiteral("&Cancel")), "cmdCancel", 4320, 4920, 1215, 375);

    FieldLabel(QStringLiteral("&Name"), "lblTitle", txtTitle, kLabelRight);
    FieldLabel(QStringLiteral("&URL"), "lblURL", txtURL, kLabelRight);
    FieldLabel(QStringLiteral("&Source"), "lblSource", txtSource, kLabelRight);
    FieldLabel(QStringLiteral("No&tes"), "lblNotes", txtNotes, kLabelRight);
    FieldLabel(QStringLiteral("&Reminder"), "lblRemind", cboRemind, kLabelRight);
    lblStarting = FieldLabel(QStringLiteral("Contest St&arts"), "lblStarting", dtStartDate, kLabelRight);
    FieldLabel(QStringLiteral("Contest &Ends"), "lblExpires", dtExpires, kLabelRight);
    FieldLabel(QStringLiteral("&Last Entry"), "lblLastVisit", txtLastVisit, kLabelRight);
    FieldLabel(QStringLiteral("Total Entr&ies"), "lblTotalEntries", txtTotalEntries, kLabelRight);

    Frame1->setFrameStyle(QFrame::Box | QFrame::Sunken);
    for (QDateEdit* picker : {dtStartDate, dtExpires}) {
        picker->setCalendarPopup(true);
        picker->setDisplayFormat(ShortDateFormat());
        picker->setDateRange(QDate(kFirstYear, 1, 1), QDate(kLastYear, 12, 31));
    }
    MakeDisplayOnly(txtLastVisit);
    MakeDisplayOnly(txtTotalEntries);
    cmdOK->setDefault(true);
    for (QDateEdit* picker : {dtStartDate, dtExpires}) {
        auto* date = static_cast<DatePicker*>(picker);
        date->onLeftRefused = [this, date] {
            // Cancel needs no message about what it throws away.
            if (focusWidget() == cmdCancel || !isVisible())
                return;
            RefuseDate(*date);
        };
    }

    SetTabOrder({txtTitle, txtURL, txtSource, txtNotes, cboRemind, dtStartDate, dtExpires, txtLastVisit,
                 txtTotalEntries, cmdOK, cmdCancel});
    connect(cmdOK, &QPushButton::clicked, this, &frmShortcut::cmdOK_Click);
    connect(cmdCancel, &QPushButton::clicked, this, &frmShortcut::cmdCancel_Click);

    // Form_Load
    cboRemind->clear();
    cboRemind->addItems({QStringLiteral("Never"), QStringLiteral("Every Day"), QStringLiteral("Every Week"),
                         QStringLiteral("Every Month")});
    cboRemind->setCurrentIndex(0);
    txtTitle->setFocus();
}

frmShortcut::~frmShortcut() = default;

// Splits a stored value into the day, which the picker shows, and the remainder, which goes to
// timeOfDay. A value of 45000.75 leaves 0.75 there, for PickerText to add again.
void frmShortcut::SetPicker(QDateEdit* picker, DateTime::Date value, DateTime::Date& timeOfDay)
{
    const DateTime::Parts parts = DateTime::ToParts(value);
    timeOfDay = value - static_cast<DateTime::Date>(DateTime::WholeDay(value));
    picker->setDate(QDate(parts.year, parts.month, parts.day));
}

// Reverses SetPicker: the picked day plus the kept time of day, as storage text. Changing the day
// therefore keeps the hour the entry had.
std::string frmShortcut::PickerText(const QDateEdit* picker, DateTime::Date timeOfDay)
{
    const QDate date = picker->date();
    return DateTime::ToStorageText(DateTime::FromParts(date.year(), date.month(), date.day()) + timeOfDay);
}

void frmShortcut::ShowVisits(const std::string& url)
{
    txtLastVisit->setText(LocalDates::VisitText(MMain::GetLastVisit(url, m_iProfile)));
    txtTotalEntries->setText(QString::number(MMain::GetTotalVisits(url, m_iProfile)));
}

void frmShortcut::SetProfile(int a_iProfile)
{
    m_iProfile = a_iProfile;
    m_sShortcutsFile = a_iProfile < 0 ? "" : MMain::g_sUserFolder + "/" + MMain::GetProfilePrefix(a_iProfile) + "Shortcuts.ini";
}

void frmShortcut::FillForEdit()
{
    const std::string& file = ShortcutsFile();
    const std::string section = Shortcuts::SectionName(m_iID);
    const auto read = [&](std::string_view key, std::string_view fallback = "") {
        return MGeneric::ReadINI(section, key, fallback, file);
    };

    txtTitle->setText(QString::fromStdString(read("Title")));
    txtURL->setText(QString::fromStdString(read("URL")));

    // A hand-edited value the editor cannot show opens as its default (an unknown reminder
    // code as Never, a date that does not read as today or a year ahead); the file keeps it
    // until the user saves.
    cboRemind->setCurrentIndex(Shortcuts::ReadRemind(read("Remind", "0")));
    SetPicker(dtStartDate, StoredDate(read("StartDate"), DateTime::Today()), m_startTimeOfDay);
    SetPicker(dtExpires, StoredDate(read("Expires"), DateTime::AddMonths(DateTime::Today(), 12)),
              m_expiresTimeOfDay);

    ShowVisits(txtURL->text().toStdString());
    txtSource->setText(QString::fromStdString(read("Source")));
    txtNotes->setText(QString::fromStdString(read("Notes")));
}

// Both dates go through SetPicker so that the kept times of day are set too, rather than left from
// an entry edited earlier in the same dialog.
void frmShortcut::FillForAdd(const std::string& a_sTitle, const std::string& a_sURL)
{
    txtTitle->setText(QString::fromStdString(a_sTitle).trimmed());
    txtURL->setText(QString::fromStdString(a_sURL));
    cboRemind->setCurrentIndex(0);
    SetPicker(dtStartDate, DateTime::Today(), m_startTimeOfDay);
    SetPicker(dtExpires, DateTime::AddMonths(DateTime::Today(), 12), m_expiresTimeOfDay);
    ShowVisits(a_sURL);
    txtSource->clear();
    txtNotes->clear();
}

// The title and address given are used only for a new entry; an existing one is read from the
// file. If filling fails, the error is reported and the dialog is not shown. Otherwise the call
// returns once the user closes it.
void frmShortcut::EditShortcut(const std::int32_t& a_iID, const std::string& a_sTitle, const std::string& a_sURL)
{
    try {
        if (a_iID > 0) {
            m_iID = a_iID;
            setWindowTitle(QStringLiteral("Edit Shortcut"));
            FillForEdit();
        } else {
            m_iID = 0;
            FillForAdd(a_sTitle, a_sURL);
        }
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "EditShortcut");
        return;
    }
    CentreOnScreen();
    exec();
}

void frmShortcut::cmdOK_Click()
{
    for (QDateEdit* picker : {dtStartDate, dtExpires}) {
        auto* date = static_cast<DatePicker*>(picker);
        if (!date->Refused())
            continue;
        RefuseDate(*picker);
        return;
    }
    if (dtExpires->date() < dtStartDate->date() && MessageBoxes::Show(this, "The contest ends before it starts. Save it anyway?",
                                                                      MessageBoxes::Buttons::YesNo, MessageBoxes::Icon::Question) != MessageBoxes::Answer::Yes) {
        dtExpires->setFocus();
        return;
    }
    // The address is stored as it is opened: with its scheme, and only one that is opened.
    const Shortcuts::CheckedAddress address = Shortcuts::CheckAddress(txtURL->text().toStdString());
    if (!address.refusal.empty()) {
        MessageBoxes::Show(this, address.refusal, MessageBoxes::Buttons::OK, MessageBoxes::Icon::Exclamation);
        txtURL->setFocus();
        return;
    }
    txtURL->setText(QString::fromStdString(address.url));
    try {
        const std::string& file = ShortcutsFile();
        if (m_iID < 1)
            m_iID = Shortcuts::FirstFreeNumber(file);
        const Shortcuts::Fields fields{
            txtTitle->text().toStdString(),
            txtURL->text().toStdString(),
            std::to_string(cboRemind->currentIndex()),
            PickerText(dtStartDate, m_startTimeOfDay),
            PickerText(dtExpires, m_expiresTimeOfDay),
            txtLastVisit->text().toStdString(),
            txtSource->text().toStdString(),
            txtNotes->text().toStdString(),
        };
        Shortcuts::SaveShortcut(file, m_iID, fields);
        accept();
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "cmdOK_Click");
    }
}

void frmShortcut::RefuseDate(QDateEdit& picker)
{
    static_cast<DatePicker&>(picker).ClearRefused();
    MessageBoxes::Show(this, "Please type a date with a year from 1900 to 9999.", MessageBoxes::Buttons::OK,
                       MessageBoxes::Icon::Exclamation);
    picker.setFocus();
}

void frmShortcut::cmdCancel_Click()
{
    reject();
}
