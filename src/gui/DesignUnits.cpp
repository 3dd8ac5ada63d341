/*
 * Builds the windows' fonts from one family, which is chosen on the first call and reused
 * afterwards.
 */
#include "DesignUnits.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace Design {

QFont Font(double points, bool bold)
{
    static const QString family = [] {
        if (QFontDatabase::families().contains(QStringLiteral("Tahoma")))
            return QStringLiteral("Tahoma");
        QFont sans(QStringLiteral("Sans Serif"));
        sans.setStyleHint(QFont::SansSerif);
        // QFontInfo names the family actually matched, not the alias requested.
        return QFontInfo(sans).family();
    }();
    QFont font(family);
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

}  // namespace Design
