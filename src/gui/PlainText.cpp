#include "PlainText.h"

#include <QLabel>
#include <QTextDocument>
#include <QWidget>

namespace PlainText {

bool Removed(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

QString Clean(const QString& text, Lines lines, qsizetype maxChars)
{
    QString out;
    out.reserve(maxChars >= 0 ? std::min(text.size(), maxChars + 1) : text.size());
    qsizetype shown = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (maxChars >= 0 && shown >= maxChars) {
            out += QChar(0x2026);  // …
            break;
        }
        const QChar c = text[i];
        if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
            out += lines == Lines::Keep ? QChar(u'\n') : QChar(u' ');
        } else if (c == u'\t') {
            out += c;
        } else if (!Removed(c.unicode())) {
            out += c;
        } else {
            continue;
        }
        ++shown;
    }
    return out;
}

QString Clean(const std::string& utf8, Lines lines, qsizetype maxChars)
{
    return Clean(QString::fromStdString(utf8), lines, maxChars);
}

QString ToolTip(const QString& text)
{
    const QString clean = Clean(text, Lines::Keep, kMaxToolTipChars);
    if (clean.isEmpty())
        return {};
    // convertFromPlainText escapes and starts with a paragraph tag, which Qt takes as rich text.
    return Qt::convertFromPlainText(clean, Qt::WhiteSpaceNormal);
}

void SetToolTip(QWidget* widget, const QString& text) { widget->setToolTip(ToolTip(text)); }

QString MenuText(const QString& text)
{
    return Clean(text, Lines::Join).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QString MenuText(const std::string& utf8) { return MenuText(QString::fromStdString(utf8)); }

void SetLabel(QLabel* label, const QString& text)
{
    label->setTextFormat(Qt::PlainText);
    label->setText(Clean(text));
}

QString NotificationBody(const QString& text, bool serverRendersMarkup)
{
    const QString clean = Clean(text, Lines::Keep, kMaxToolTipChars);
    return serverRendersMarkup ? clean.toHtmlEscaped() : clean;
}

}  // namespace PlainText
