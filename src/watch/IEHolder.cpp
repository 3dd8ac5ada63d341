#include "IEHolder.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <unordered_set>
#include <utility>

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

void IEHolder::Listen(const platform::WebBrowserPtr& a_oIE)
{
    m_listening.reset();
    m_IE = a_oIE;
    try {
        if (m_IE)
            m_listening = m_IE->listen(*this);
    } catch (const std::exception&) {
    }
}

void IEHolder::SetInternetExplorer(const platform::WebBrowserPtr& a_oIE)
{
    const platform::WebBrowserPtr browser = a_oIE;
    Listen(browser);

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
        m_pageHooked = m_pageHooked && m_HTMLHolder.size() > 1;
    }

    // A page still loading is left to its completion, which is still to come: asked now, a page
    // busy loading would hold the program until it answers.
    try {
        if (browser && !browser->Busy())
            ProcessIE(browser, false);
    } catch (const std::exception&) {
    }
}

void IEHolder::DropGoneHolders()
{
    std::vector<std::shared_ptr<HTMLHolder>> gone;
    for (std::size_t i = 1; i < m_HTMLHolder.size(); ++i) {
        const auto& doc = m_HTMLHolder[i]->HTMLDoc();
        if (doc && !doc->goneAway())
            continue;
        if (i == 1)
            m_pageHooked = false;
        gone.push_back(std::move(m_HTMLHolder[i]));
    }
    std::erase(m_HTMLHolder, nullptr);
    for (const auto& holder : gone)
        Unhook(holder);
}

void IEHolder::Unhook(const std::shared_ptr<HTMLHolder>& holder)
{
    try {
        holder->SetHTMLDoc(nullptr);
    } catch (const std::exception&) {
    }
}

void IEHolder::AddHTMLHolder(const platform::DocumentPtr& doc, bool page, bool announce)
{
    auto holder = std::make_shared<HTMLHolder>(static_cast<int>(m_HTMLHolder.size()), *this);
    std::shared_ptr<HTMLHolder> replaced;
    if (page) {
        if (m_pageHooked)
            replaced = std::exchange(m_HTMLHolder[1], holder);
        else
            m_HTMLHolder.insert(m_HTMLHolder.begin() + std::min<std::ptrdiff_t>(1, std::ssize(m_HTMLHolder)), holder);
        m_pageHooked = true;
    } else {
        const auto watching = std::find_if(m_HTMLHolder.begin() + (m_pageHooked ? 2 : 1), m_HTMLHolder.end(),
                                           [&](const auto& h) { return h->HTMLDoc() == doc; });
        if (watching != m_HTMLHolder.end())
            replaced = std::exchange(*watching, holder);
        else
            m_HTMLHolder.push_back(holder);
    }
    if (replaced)
        Unhook(replaced);
    holder->SetHTMLDoc(doc);
    if (announce)
        m_events.IEHolder_NewDoc(m_index, doc);
}

void IEHolder::ProcessIE(const platform::WebBrowserPtr& browser, bool completed)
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
    // of the page that processes it anew: this pass then stops, lest it hook its frames a
    // second time next to the newer pass's holders.
    const std::uint64_t pass = ++m_processPass;
    try {
        // The documents of the page before (a navigation of the page) have gone away with it.
        DropGoneHolders();
        if (!completed && (browser->Busy() || doc->readyState() != "complete")) {
            // Its frames and then the page announce their completions: each is filled then, and
            // the page is not asked while it lays out and runs its scripts.
            AddHTMLHolder(doc, true, false);
            return;
        }
        AddHTMLHolder(doc, true);
        if (pass != m_processPass)
            return;
        // The frames hooked as they completed keep their holders (and their fill): only a
        // complete frame not hooked yet is, such as one that completed before the window was
        // watched. What the page tells of all its frames comes in one read.
        const auto frames = doc->frames();
        const std::int32_t length = frames->length();
        std::unordered_set<const platform::HTMLDocument*> hooked;
        for (std::size_t i = 1; i < m_HTMLHolder.size(); ++i)
            hooked.insert(m_HTMLHolder[i]->HTMLDoc().get());
        for (std::int32_t j = 0; j < length; ++j) {
            const platform::FrameWindowPtr frame = frames->item(j);
            platform::DocumentPtr frameDoc;
            try {
                frameDoc = frame ? frame->document() : nullptr;
            } catch (const std::exception&) {
                continue;  // another site's frame, or one removed meanwhile
            }
            if (!frameDoc || hooked.contains(frameDoc.get()) || frameDoc->readyState() != "complete")
                continue;
            hooked.insert(frameDoc.get());
            AddHTMLHolder(frameDoc, false);
            if (pass != m_processPass)
                return;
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

void IEHolder::ProcessFrame(const platform::WebBrowserPtr& frame)
{
    platform::DocumentPtr doc;
    try {
        doc = frame->Document();
    } catch (const std::exception&) {
        return;  // another site's frame, or one removed meanwhile
    }
    if (!doc)
        return;
    DropGoneHolders();
    AddHTMLHolder(doc, false);
}

void IEHolder::DocumentComplete(const platform::WebBrowserPtr& pDisp, const std::string&)
{
    const platform::WebBrowserPtr browser = pDisp;
    if (!browser)
        return;
    try {
        if (IsPage(browser))
            ProcessIE(browser, true);
        else
            ProcessFrame(browser);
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
        MMain::SetLastVisit(browser->LocationURL(), PageProfile(*browser));
        m_events.IEHolder_UpdateShortcut(m_index, browser->LocationURL());
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "HTMLHolder_DocComplete");
    }
}

void IEHolder::HTMLHolder_Submitted(int, const std::string& a_sURL)
{
    std::string page = a_sURL;
    try {
        if (m_IE)
            page = m_IE->LocationURL();
    } catch (const std::exception&) {
        // the window has gone: the form's own address is all there is
    }
    m_events.IEHolder_Submitted(m_index, a_sURL, page);
}

}  // namespace watch
