#pragma once
// The per-user settings store: QSettings of organization and application "Vandrix" in the
// native format ($XDG_CONFIG_HOME/Vandrix/Vandrix.conf), group "Settings".

#include <QString>
#include <optional>

namespace AppSettings {

// The stored text of a key of group "Settings"; nothing when the key is missing.
std::optional<QString> Read(const QString& key);
void Write(const QString& key, const QString& value);

}  // namespace AppSettings
