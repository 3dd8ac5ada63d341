#pragma once
// Delivers the browser's notifications from the Qt event loop: when the browser's pipe is
// readable, and when the object model asks to be woken (notifications that arrived while a
// call waited for its answer). The platform's descriptor stays the same for the platform's
// life, also when the browser behind it is restarted, so one notifier serves throughout.

#include <QObject>
#include <QSocketNotifier>

#include "Browser.h"

namespace platform {

class EventPump : public QObject {
    Q_OBJECT
public:
    explicit EventPump(BrowserPlatform& browser, QObject* parent = nullptr);
    ~EventPump() override;

private:
    void dispatch();

    BrowserPlatform& m_browser;
    QSocketNotifier* m_notifier = nullptr;
    bool m_wakeQueued = false;
};

}  // namespace platform
