#include "BrowserWatch.h"

#include <exception>
#include <utility>
#include <vector>

#include "BrowserObjects.h"
#include "EntryWatch.h"
#include "FormMemory.h"
#include "IEHolder.h"
#include "MMain.h"

namespace watch {

struct BrowserWatch::Impl final : IEHolderEvents, platform::ShellWindowsEvents {
    Impl(WatchHost& host, platform::BrowserPlatform& browser) : host(host), browser(browser), form(host)
    {
        IEHolder.push_back(std::make_unique<watch::IEHolder>(0, *this, browser));
    }

    void ResetIEs();

    void WindowRegistered(std::int32_t) override { ResetIEs(); }
    void WindowRevoked(std::int32_t) override
    {
        ResetIEs();
        ReleaseClosedWindows();
        ForgetClosedPage();
        form.ForgetGonePages();
    }
    void ReleaseClosedWindows();
    void ForgetClosedPage();

    // A new document: the one it replaced may have gone.
    void IEHolder_NewDoc(int, const platform::DocumentPtr& a_odoc) override
    {
        form.ForgetGonePages();
        form.IEHolder_NewDoc(a_odoc);
    }
    void IEHolder_DocChanged(int, const platform::DocumentPtr& a_odoc, const platform::ElementPtr& a_oElement) override
    {
        form.IEHolder_DocChanged(a_odoc, a_oElement);
    }
    void IEHolder_HTMLGotFocus(int, const platform::DocumentPtr& a_odoc) override
    {
        shown = a_odoc;
        showing = a_odoc != nullptr;
        ShowActivePage(host, a_odoc);
    }
    void IEHolder_UpdateShortcut(int a_iIndex, const std::string& a_sURL) override
    {
        host.IEHolder_UpdateShortcut(a_iIndex, a_sURL);
    }
    void IEHolder_SetStatus(int, const std::string& a_sStatus) override { host.SetStatus(a_sStatus); }
    void IEHolder_Submitted(int a_iIndex, const std::string& a_sURL, const std::string& a_sPageURL) override
    {
        // In the list of the profile whose identity shows the page.
        int profile = -1;
        if (a_iIndex > 0 && static_cast<std::size_t>(a_iIndex) < IEHolder.size())
            if (const auto& window = IEHolder[static_cast<std::size_t>(a_iIndex)]->InternetExplorer())
                profile = PageProfile(*window);
        RecordEntry(host, a_sURL, a_sPageURL, profile);
    }
    void IEHolder_FieldsAdded(int, const platform::DocumentPtr& a_odoc,
                              const std::vector<platform::ElementPtr>& a_oFields) override
    {
        form.IEHolder_FieldsAdded(a_odoc, a_oFields);
    }

    WatchHost& host;
    platform::BrowserPlatform& browser;
    FormMemory form;
    std::shared_ptr<platform::ShellWindows> SW;
    platform::Subscription SWEvents;
    // The document the active page boxes show: not held, for it ends with its page.
    std::weak_ptr<platform::HTMLDocument> shown;
    bool showing = false;
    // Holders are never destroyed; a nested pass may add some while an outer one runs, so
    // they are reached by index, each at a stable address.
    std::vector<std::unique_ptr<watch::IEHolder>> IEHolder;
};

void BrowserWatch::Impl::ResetIEs()
{
    try {
        host.SetStatus("updating windows");
        if (!SW)
            throw Failure(Failure::ObjectNotSet);
        const std::vector<platform::WebBrowserPtr> windows = SW->windows();
        // Every window not watched yet gets its holder, which hears its events, before events
        // run: each page's processing lets them run, and a completion of a window further down
        // the list delivered then would otherwise reach no one (and its page, no longer busy
        // loading, would never be processed).
        std::vector<std::pair<std::size_t, platform::WebBrowserPtr>> added;
        for (const platform::WebBrowserPtr& w : windows) {
            if (!w)
                throw Failure(Failure::ObjectRequired);
            const std::int32_t hwnd = w->HWND();
            bool watched = false;
            for (std::size_t i = 1; i < IEHolder.size() && !watched; ++i)
                watched = GetHWnd(IEHolder[i]->InternetExplorer()) == hwnd;
            if (watched)
                continue;
            std::size_t free = 0;
            for (std::size_t i = 1; i < IEHolder.size() && free == 0; ++i)
                if (GetHWnd(IEHolder[i]->InternetExplorer()) == 0)
                    free = i;
            if (free == 0) {
                free = IEHolder.size();
                IEHolder.push_back(std::make_unique<watch::IEHolder>(static_cast<int>(free), *this, browser));
            }
            IEHolder[free]->Listen(w);
            added.emplace_back(free, w);
        }
        for (const platform::WebBrowserPtr& w : windows) {
            // (A holder a nested pass gave to another window meanwhile is that pass's.)
            for (const auto& [index, window] : added)
                if (window == w && IEHolder[index]->InternetExplorer() == w)
                    IEHolder[index]->SetInternetExplorer(w);
            host.DoEvents();
        }
    } catch (const std::exception& e) {
        // The pass at the end of start-up runs before the window is shown, and stays silent.
        if (host.IsMainWindowVisible())
            MMain::ReportError(MMain::ToFailure(e), "ResetIEs");
    }
}

// The holders of windows that have closed let go of them and of their documents at once,
// not when a new window takes the holder. A window that cannot tell its handle is left alone.
void BrowserWatch::Impl::ReleaseClosedWindows()
{
    for (std::size_t i = 1; i < IEHolder.size(); ++i) {
        const platform::WebBrowserPtr window = IEHolder[i]->InternetExplorer();
        bool closed = false;
        try {
            closed = window && window->HWND() == 0;
        } catch (const std::exception&) {
        }
        if (closed)
            IEHolder[i]->SetInternetExplorer(nullptr);
    }
}

// A window has closed: when it showed the active page, or no window is left, the boxes empty.
// (When another window comes to the front, its page shows there.)
void BrowserWatch::Impl::ForgetClosedPage()
{
    if (!showing)
        return;
    bool gone = false;
    try {
        gone = !SW || SW->windows().empty();
    } catch (const std::exception&) {
    }
    try {
        const auto doc = shown.lock();
        gone = gone || !doc;
        if (doc)
            doc->url();
    } catch (const std::exception&) {
        gone = true;
    }
    if (!gone)
        return;
    shown.reset();
    showing = false;
    ShowActivePage(host, nullptr);
}

BrowserWatch::BrowserWatch(WatchHost& host, platform::BrowserPlatform& browser)
    : m(std::make_unique<Impl>(host, browser))
{
}

BrowserWatch::~BrowserWatch() = default;

void BrowserWatch::CreateShellWindows()
{
    m->SWEvents.reset();
    m->SW = m->browser.CreateShellWindows();
    m->SWEvents = m->SW->listen(*m);
}

void BrowserWatch::ResetIEs() { m->ResetIEs(); }

void BrowserWatch::RefreshAll()
{
    if (!m->SW)
        return;
    // A failure to list the windows reaches the caller, which reports it; a window that
    // cannot reload is passed over.
    for (const auto& w : m->SW->windows()) {
        try {
            if (w)
                w->Refresh();
        } catch (const std::exception&) {
        }
    }
}

void BrowserWatch::ShowActivePageAgain()
{
    if (m->showing)
        ShowActivePage(m->host, m->shown.lock());
}

std::size_t BrowserWatch::HolderCount() const { return m->IEHolder.size(); }
const IEHolder& BrowserWatch::Holder(std::size_t index) const { return *m->IEHolder.at(index); }

}  // namespace watch
