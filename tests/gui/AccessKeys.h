#pragma once
// The access keys of a window: every button and every label that names a control carries one,
// and no two carry the same.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QWidget>

#include <map>

namespace testsupport {

// The letter after the single '&' of a caption; 0 when it has none.
inline QChar AccessKey(const QString& caption)
{
    for (qsizetype i = 0; i + 1 < caption.size(); ++i) {
        if (caption[i] != QLatin1Char('&'))
            continue;
        if (caption[i + 1] != QLatin1Char('&'))
            return caption[i + 1].toLower();
        ++i;
    }
    return {};
}

inline void ExpectAccessKeys(const QWidget& window)
{
    std::map<QChar, QString> taken;
    const auto check = [&](const QObject& control, const QString& caption) {
        const QChar key = AccessKey(caption);
        EXPECT_FALSE(key.isNull()) << control.objectName().toStdString() << " '" << caption.toStdString()
                                   << "' has an access key";
        if (key.isNull())
            return;
        const auto [at, fresh] = taken.emplace(key, caption);
        EXPECT_TRUE(fresh) << "'" << caption.toStdString() << "' and '" << at->second.toStdString()
                           << "' share the access key " << QString(key).toStdString();
    };
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (label->buddy())
            check(*label, label->text());
        else
            EXPECT_TRUE(AccessKey(label->text()).isNull())
                << label->objectName().toStdString() << " '" << label->text().toStdString()
                << "' shows an access key that leads nowhere";
    }
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>())
        if (!button->text().isEmpty())
            check(*button, button->text());
}

}  // namespace testsupport
