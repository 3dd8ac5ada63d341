#include "IEHolder.h"

#include <cmath>
#include <exception>

#include "BrowserObjects.h"
#include "MMain.h"

namespace watch {
namespace {

bool HasGoneAway(platform::HTMLDocument& doc)
{
    try {
        doc.url();
        return false;
    } catch (const std::exception&) {
        return true;
    }
}

}  // namespace

IEHolder::IEHolder(int index, IEHolderEvents& events, platform::BrowserPlatform& browser)
    : m_index(index), m_events(events), m_browser(browser)
{
    m_HTMLHolder.push_back(std::make_shared<HTMLHolder>(0, *this));
}

void IEHolder::SetInternetExplorer(const platform::WebBrowserPtr& a_oIE)
{
    const platform::WebBrowserPtr browser = a_oIE;
    m_listening.reset();
    m_IE = nullptr;
    m_IE = browser;
    try {
        if (m_IE)
            m_listening = m_IE->listen(*this);
    } catch (const std::exception&) {
    }

    // Document holders that still watch a live document stay, and the page is left alone.
    while (m_HTMLHolder.size() > 1) {
        std::string url;
        try {
            if (const auto& doc = m_HTMLHolder.back()->HTMLDoc())
                url = doc->url();
        } catch (const std::exception&) {
        }
        if (!url.empty())
            return;
        m_HTMLHolder.back()->SetHTMLDoc(nullptr);
        m_HTMLHolder.pop_back();
    }

    try {
        ProcessIE(browser);
    } catch (const std::exception&) {
    }
}

void IEHolder::DestroyHTMLHolders()
{
    while (m_HTMLHolder.size() > 1) {
        auto last = m_HTMLHolder.back();
        m_HTMLHolder.pop_back();
        try {
            last->SetHTMLDoc(nullptr);
        } catch (const std::exception&) {
        }
    }
}

void IEHolder::AddHTMLHolder(const platform::DocumentPtr& doc)
{
    auto holder = std::make_shared<HTMLHolder>(static_cast<int>(m_HTMLHolder.size()), *this);
    m_HTMLHolder.push_back(holder);
    holder->SetHTMLDoc(doc);
    m_events.IEHolder_NewDoc(m_index, doc);
}

void IEHolder::ProcessIE(const platform::WebBrowserPtr& browser)
{
    if (!HasHTMLDoc(browser.get()))
        return;
    const platform::DocumentPtr doc = browser->Document();
    if (!doc)
        return;

    try {
        // An empty title would match every window.
        if (std::string title = doc->title(); !title.empty())
            m_browser.ActivateWindowByTitle(title);
    } catch (const std::exception&) {
    }

    // The fill of each document hooked lets events run, and with them, maybe, a completion
    // that rebuilds the holders anew: this pass then stops, lest it hook its frames a second
    // time next to the newer pass's holders.
    const std::uint64_t pass = ++m_processPass;
    try {
        DestroyHTMLHolders();
        AddHTMLHolder(doc);
        if (pass != m_processPass)
            return;
        const std::int32_t length = doc->frames()->length();
        for (std::int32_t j = 0; j < length; ++j) {
            const platform::FrameWindowPtr frame = doc->frames()->item(j);
            if (!HasHTMLDoc(frame.get()))
                continue;
            const platform::DocumentPtr frameDoc = frame->document();
            if (frameDoc && frameDoc->readyState() == "complete") {
                AddHTMLHolder(frameDoc);
                if (pass != m_processPass)
                    return;
            }
        }
    } catch (const std::exception& e) {
        // A page that went away meanwhile (the user navigated or closed the window while its
        // fill let events run), or that cannot be asked (a dialog box, a script that never
        // ends), is no failure worth a message: its fill, if it was still running, met the same
        // and has reported it, and the next load is processed anew.
        if (!HasGoneAway(*doc))
            MMain::ReportError(MMain::ToFailure(e), "ProcessIE");
    }
}

void IEHolder::DocumentComplete(const platform::WebBrowserPtr& pDisp, const std::string&)
{
    const platform::WebBrowserPtr browser = pDisp;
    if (!browser)
        return;
    try {
        ProcessIE(browser);
    } catch (const std::exception&) {
        // The document could not be read just after it could: the page is going away, and its
        // next completion processes it again.
    }
}

void IEHolder::ProgressChange(std::int32_t Progress, std::int32_t ProgressMax)
{
    if (ProgressMax == 0 || Progress == -1)
        return;
    // Whole numbers: in floating point 29 of 100 comes out as 28.999... and rounds down to 28.
    const std::int64_t scaled = static_cast<std::int64_t>(Progress) * 100;
    std::int64_t percent = scaled / ProgressMax;
    if (scaled % ProgressMax != 0 && (scaled < 0) != (ProgressMax < 0))
        --percent;  // rounded down, also for a negative quotient
    m_events.IEHolder_SetStatus(m_index, "loading ... " + std::to_string(percent) + "%");
}

void IEHolder::StatusTextChange(const std::string& Text)
{
    m_events.IEHolder_SetStatus(m_index, Text);
}

void IEHolder::HTMLHolder_DocChanged(int, const platform::DocumentPtr& a_odoc, const platform::ElementPtr& a_oElement)
{
    m_events.IEHolder_DocChanged(m_index, a_odoc, a_oElement);
}

void IEHolder::HTMLHolder_HTMLGotFocus(int, const platform::DocumentPtr& a_odoc)
{
    m_events.IEHolder_HTMLGotFocus(m_index, a_odoc);
}

void IEHolder::HTMLHolder_DocComplete(int, const platform::DocumentPtr& a_odoc)
{
    m_events.IEHolder_NewDoc(m_index, a_odoc);
}

void IEHolder::HTMLHolder_FieldsAdded(int, const platform::DocumentPtr& a_odoc,
                                      const std::vector<platform::ElementPtr>& a_oFields)
{
    m_events.IEHolder_FieldsAdded(m_index, a_odoc, a_oFields);
}

void IEHolder::HTMLHolder_DocVisited(int, const platform::DocumentPtr&)
{
    const platform::WebBrowserPtr browser = m_IE;
    try {
        if (!browser)
            throw Failure(Failure::ObjectNotSet);
        MMain::SetLastVisit(browser->LocationURL());
        m_events.IEHolder_UpdateShortcut(m_index, browser->LocationURL());
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "HTMLHolder_DocComplete");
    }
}

}  // namespace watch
