/*
 * Keeps string settings in one QSettings store under the "Settings/" prefix, opening it anew for
 * each call.
 */
#include "startup/AppSettings.h"

#include <QSettings>

namespace AppSettings {

std::optional<QString> Read(const QString& key)
{
    QSettings settings(QStringLiteral("Vandrix"), QStringLiteral("Vandrix"));
    const QVariant value = settings.value(QStringLiteral("Settings/") + key);
    // A key never stored gives nothing, while a stored empty string still gives a value.
    if (!value.isValid())
        return std::nullopt;
    return value.toString();
}

void Write(const QString& key, const QString& value)
{
    QSettings settings(QStringLiteral("Vandrix"), QStringLiteral("Vandrix"));
    settings.setValue(QStringLiteral("Settings/") + key, value);
    settings.sync();
}

}  // namespace AppSettings
