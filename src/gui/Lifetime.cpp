#include "Lifetime.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The signal handler writes one byte into the pair; the event loop reads it. Only the handler
// and the notifier touch it.
int g_signalPair[2] = {-1, -1};
constexpr int kEndingSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnEndingSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_signalPair[0], &byte, 1);
    errno = saved;
}

}  // namespace

Lifetime::Lifetime(QApplication& app, QWidget& bar) : QObject(&app), m_bar(bar)
{
    // A message box closed while the bar is hidden (docking hides it for a moment) would be
    // the last window closed: that alone must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    m_bar.installEventFilter(this);

    // The session manager's end of the session quits the event loop: the bar closes then.
    connect(&app, &QCoreApplication::aboutToQuit, this, [this] { m_bar.close(); });

    if (g_signalPair[0] < 0 &&
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPair) == 0) {
        m_signals = new QSocketNotifier(g_signalPair[1], QSocketNotifier::Read, this);
        connect(m_signals, &QSocketNotifier::activated, this, [this] {
            char bytes[16];
            while (::read(g_signalPair[1], bytes, sizeof bytes) > 0) {
            }
            m_bar.close();
        });
        struct sigaction action {};
        action.sa_handler = OnEndingSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        for (int s : kEndingSignals)
            ::sigaction(s, &action, nullptr);
    }
}

Lifetime::~Lifetime()
{
    if (!m_signals)
        return;
    for (int s : kEndingSignals)
        ::signal(s, SIG_DFL);
    delete m_signals;
    ::close(g_signalPair[0]);
    ::close(g_signalPair[1]);
    g_signalPair[0] = g_signalPair[1] = -1;
}

bool Lifetime::eventFilter(QObject* watched, QEvent* event)
{
    // The bar's close handler runs after this and may pump events; the bar is gone once Qt
    // hides it after an accepted close, and the program with it. Docking hides and shows the
    // bar as well, without a close.
    if (watched == &m_bar) {
        switch (event->type()) {
        case QEvent::Close: m_closing = true; break;
        case QEvent::Show: m_closing = false; break;
        case QEvent::Hide:
            if (m_closing)
                QTimer::singleShot(0, qApp, [] { QCoreApplication::quit(); });
            break;
        default: break;
        }
    }
    return QObject::eventFilter(watched, event);
}
