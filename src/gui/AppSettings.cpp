#include "AppSettings.h"

#include <QSettings>
#include <QStringList>

namespace AppSettings {

std::optional<QString> Read(const QString& key)
{
    QSettings settings(QStringLiteral("Vandrix"), QStringLiteral("Vandrix"));
    const QVariant value = settings.value(QStringLiteral("Settings/") + key);
    if (!value.isValid())
        return std::nullopt;
    // The native format splits a hand-written value at its commas ("1,0"); the stored text
    // is what the readers ask for, so the pieces are joined again.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(','));
    return value.toString();
}

void Write(const QString& key, const QString& value)
{
    QSettings settings(QStringLiteral("Vandrix"), QStringLiteral("Vandrix"));
    settings.setValue(QStringLiteral("Settings/") + key, value);
    settings.sync();
}

}  // namespace AppSettings
