#include "LocalDates.h"

#include <QDateTime>
#include <QLocale>

namespace LocalDates {

namespace {

QLocale UserLocale()
{
    const QLocale locale;
    return locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale;
}

QDateTime ToQt(DateTime::Date d)
{
    const DateTime::Parts p = DateTime::ToParts(d);
    return {QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second)};
}

// A narrow or fixed space of the locale's data is a plain one here: the bar's fonts may lack it.
QString PlainSpaces(QString text)
{
    for (const char16_t space : {u'\u202f', u'\u00a0'})
        text.replace(QChar(space), QLatin1Char(' '));
    return text;
}

}  // namespace

QString DateText(DateTime::Date d)
{
    const QLocale locale = UserLocale();
    QString format = locale.dateFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1String("yyyy")))
        format.replace(QLatin1String("yy"), QLatin1String("yyyy"));
    return PlainSpaces(locale.toString(ToQt(d).date(), format));
}

QString DateAndTimeText(DateTime::Date d)
{
    const QLocale locale = UserLocale();
    return DateText(d) + QLatin1Char(' ') +
           PlainSpaces(locale.toString(ToQt(d).time(), locale.timeFormat(QLocale::ShortFormat)));
}

QString TimeText(int second)
{
    const QLocale locale = UserLocale();
    QString format = locale.timeFormat(QLocale::ShortFormat);
    if (!format.contains(QLatin1Char('s')))
        format.replace(QLatin1String("mm"), QLatin1String("mm:ss"));
    return PlainSpaces(locale.toString(QTime(0, 0).addSecs(second), format));
}

QString DateText(long day) { return DateText(static_cast<DateTime::Date>(day)); }

QString VisitText(const std::string& text)
{
    if (const std::optional<DateTime::Date> date = DateTime::Parse(text))
        return DateAndTimeText(*date);
    return QString::fromStdString(text);
}

}  // namespace LocalDates
