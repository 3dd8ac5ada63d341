#pragma once
// Every text that comes from outside the program (a page's title or address, a data file, an
// archive's entry names, a profile name) passes through here before a widget shows it, so
// that it is shown as the characters it holds and never as markup: labels and message boxes
// are set to plain text; tooltips, which Qt renders as rich text whenever they look like it,
// are escaped; control characters and the bidirectional overrides and isolates (U+202A to
// U+202E, U+2066 to U+2069), which would reorder what the user reads, are removed; a text
// longer than a window can show is cut, with a mark.

#include <QString>

#include <string>

class QLabel;
class QWidget;

namespace PlainText {

// The most characters a label, message, title, menu entry or list row shows of one text.
inline constexpr qsizetype kMaxShownChars = 4000;
// The most characters of a tooltip.
inline constexpr qsizetype kMaxToolTipChars = 1000;

enum class Lines { Keep,
                   Join };

// The text without control characters (tabs kept; line breaks kept as "\n", or joined into
// one line with spaces) and without bidirectional overrides and isolates, cut after
// `maxChars` characters with "…" (a negative `maxChars`: never cut).
QString Clean(const QString& text, Lines lines = Lines::Keep, qsizetype maxChars = kMaxShownChars);
QString Clean(const std::string& utf8, Lines lines = Lines::Keep, qsizetype maxChars = kMaxShownChars);

// A tooltip that shows the text as it is: cleaned, cut, escaped and given as rich text, so
// that Qt's guess never applies.
QString ToolTip(const QString& text);
void SetToolTip(QWidget* widget, const QString& text);
// A menu entry's or list box item's caption: one line, cleaned, with '&' shown as itself.
QString MenuText(const QString& text);
QString MenuText(const std::string& utf8);
// Sets a label to show the text as plain text.
void SetLabel(QLabel* label, const QString& text);

// A notification's body: cleaned and, when the notification server renders markup in bodies
// (its capabilities list "body-markup"), escaped.
QString NotificationBody(const QString& text, bool serverRendersMarkup);

// True when a character is one the cleaning removes.
bool Removed(char32_t c);

}  // namespace PlainText
