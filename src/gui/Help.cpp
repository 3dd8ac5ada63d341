#include "Help.h"

#include "DesignUnits.h"
#include "Resources.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QShortcut>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>
#include <QWidget>

namespace Help {
namespace {

QString& helpFile()
{
    static QString file;
    return file;
}

// Shows the help file's own pictures, which it carries inline as data: addresses so that it
// stays one self-contained file; QTextBrowser does not read those by itself.
class HelpBrowser : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;

    QVariant loadResource(int type, const QUrl& name) override
    {
        if (name.scheme() == QLatin1String("data")) {
            const QString text = name.toString(QUrl::FullyEncoded);
            const qsizetype comma = text.indexOf(QLatin1Char(','));
            if (comma > 0 && text.left(comma).endsWith(QLatin1String(";base64")))
                return QByteArray::fromBase64(text.mid(comma + 1).toLatin1());
            return {};
        }
        return QTextBrowser::loadResource(type, name);
    }
};

class HelpWindowImpl : public QWidget {
public:
    HelpWindowImpl()
        : m_browser(new HelpBrowser(this))
    {
        setObjectName(QStringLiteral("frmHelp"));
        setWindowTitle(QStringLiteral("Vandrix Help"));
        setWindowIcon(VandrixIcon());
        // The help alone never keeps the program running once the main window has closed.
        setAttribute(Qt::WA_QuitOnClose, false);
        m_browser->setObjectName(QStringLiteral("txtHelp"));
        m_browser->setOpenExternalLinks(true);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(m_browser);
        resize(600, 700);
    }

    // Moves the window to owner, so that it stays usable above a modal dialog and goes
    // back to the dialog's own owner when the dialog closes.
    void setOwner(QWidget* owner)
    {
        if (owner == this || owner == m_owner.data())
            return;
        if (m_owner)
            m_owner->removeEventFilter(this);
        const QRect place = geometry();
        const bool wasVisible = isVisible();
        // Above an owner that stays on top (the dialogs), or the owner would cover it.
        Qt::WindowFlags flags = Qt::Window;
        if (owner && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            flags |= Qt::WindowStaysOnTopHint;
        setParent(owner, flags);
        m_owner = owner;
        if (owner)
            owner->installEventFilter(this);
        if (wasVisible) {
            setGeometry(place);
            show();
        }
    }

    void showTopic(int topic)
    {
        const QString file = HelpFile();
        if (!QFileInfo(file).isReadable()) {
            m_loaded.clear();
            m_browser->setHtml(QStringLiteral("<p>The help file <b>%1</b> could not be found.</p>")
                                   .arg(file.toHtmlEscaped()));
        } else {
            QUrl url = QUrl::fromLocalFile(file);
            if (m_loaded != file) {
                // A fresh load even when the address is the same, so an edited file shows.
                m_browser->clear();
                m_browser->setSource(url, QTextDocument::HtmlResource);
                m_loaded = file;
            }
            m_browser->scrollToAnchor(TopicAnchor(topic));
        }
        show();
        raise();
        activateWindow();
    }

    QTextBrowser* browser() const { return m_browser; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_owner.data() && event->type() == QEvent::Hide && qobject_cast<QDialog*>(watched)) {
            QWidget* next = m_owner->parentWidget() ? m_owner->parentWidget()->window() : nullptr;
            setOwner(next);
        }
        return QWidget::eventFilter(watched, event);
    }

private:
    HelpBrowser* m_browser;
    QPointer<QWidget> m_owner;
    QString m_loaded;
};

QPointer<HelpWindowImpl>& helpWindow()
{
    static QPointer<HelpWindowImpl> window;
    return window;
}

// Posts F1 to the label's window on a left click.
class ClickSendsF1 : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            if (auto* widget = qobject_cast<QWidget*>(watched))
                SendF1(widget->window());
        }
        return QObject::eventFilter(watched, event);
    }
};

}  // namespace

void SetHelpFile(const QString& path) { helpFile() = path; }

QString HelpFile()
{
    if (helpFile().isEmpty() && QCoreApplication::instance())
        return QCoreApplication::applicationDirPath() + QStringLiteral("/Vandrix.hlp");
    return helpFile();
}

QString TopicAnchor(int topic) { return QStringLiteral("topic%1").arg(topic); }

void ShowTopic(int topic, QWidget* parent)
{
    QPointer<HelpWindowImpl>& window = helpWindow();
    if (!window) {
        window = new HelpWindowImpl;
        // Parentless windows are deleted when the program ends; owned ones go with their owner.
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, window, [w = window.data()] {
            if (!w->parent())
                delete w;
        });
    }
    window->setOwner(parent ? parent->window() : nullptr);
    window->showTopic(topic);
}

void SendF1(QWidget* target)
{
    if (!target)
        return;
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_F1, Qt::NoModifier));
    QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F1, Qt::NoModifier));
}

void InstallF1(QWidget* window, int topic)
{
    if (!window)
        return;
    auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F1), window);
    shortcut->setObjectName(QStringLiteral("helpShortcut"));
    shortcut->setContext(Qt::WindowShortcut);
    QObject::connect(shortcut, &QShortcut::activated, window, [window, topic] { ShowTopic(topic, window); });
}

void SendF1OnClick(QWidget* label)
{
    if (label)
        label->installEventFilter(new ClickSendsF1(label));
}

QLabel* MakeHelpLabel(QWidget* parent)
{
    auto* label = new QLabel(QStringLiteral("Help - Press F1"), parent);
    label->setObjectName(QStringLiteral("lblHelp"));
    label->setFont(Design::Font(9, true));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
    SendF1OnClick(label);
    return label;
}

QWidget* HelpWindow() { return helpWindow().data(); }

}  // namespace Help
