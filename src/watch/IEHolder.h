#pragma once
// Watches one browser window: its browser object's events, and one document holder for the
// page and for each of its frames, each frame hooked as it completes.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Browser.h"
#include "HTMLHolder.h"

namespace watch {

class IEHolderEvents {
public:
    virtual void IEHolder_NewDoc(int a_iIndex, const platform::DocumentPtr& a_odoc) = 0;
    virtual void IEHolder_DocChanged(int a_iIndex, const platform::DocumentPtr& a_odoc,
                                     const platform::ElementPtr& a_oElement) = 0;
    virtual void IEHolder_HTMLGotFocus(int a_iIndex, const platform::DocumentPtr& a_odoc) = 0;
    virtual void IEHolder_UpdateShortcut(int a_iIndex, const std::string& a_sURL) = 0;
    virtual void IEHolder_SetStatus(int a_iIndex, const std::string& a_sStatus) = 0;
    virtual void IEHolder_FieldsAdded(int a_iIndex, const platform::DocumentPtr& a_odoc,
                                      const std::vector<platform::ElementPtr>& a_oFields) = 0;
    // The user sent a form of the document at a_sURL, in the window showing a_sPageURL (the
    // same address unless the form is in a frame).
    virtual void IEHolder_Submitted(int a_iIndex, const std::string& a_sURL, const std::string& a_sPageURL)
    {
        static_cast<void>(a_iIndex);
        static_cast<void>(a_sURL);
        static_cast<void>(a_sPageURL);
    }

protected:
    ~IEHolderEvents() = default;
};

class IEHolder final : public platform::WebBrowserEvents, public HTMLHolderEvents {
public:
    IEHolder(int index, IEHolderEvents& events, platform::BrowserPlatform& browser);
    IEHolder(const IEHolder&) = delete;
    IEHolder& operator=(const IEHolder&) = delete;

    const platform::WebBrowserPtr& InternetExplorer() const { return m_IE; }
    // Watch this browser and process its current page; every failure is ignored.
    void SetInternetExplorer(const platform::WebBrowserPtr& a_oIE);
    // Hear this browser's events from now on, before its page is processed (SetInternetExplorer):
    // a completion delivered meanwhile is heard, not lost.
    void Listen(const platform::WebBrowserPtr& a_oIE);
    int index() const { return m_index; }

    // The document holders; element 0 never watches a document, element 1 watches the page once
    // it is hooked, the frames' follow in the order they were hooked.
    std::size_t HTMLHolderCount() const { return m_HTMLHolder.size(); }
    const HTMLHolder& HTMLHolderAt(std::size_t i) const { return *m_HTMLHolder.at(i); }

    // The browser's events.
    void DocumentComplete(const platform::WebBrowserPtr& pDisp, const std::string& URL) override;
    void ProgressChange(std::int32_t Progress, std::int32_t ProgressMax) override;
    void StatusTextChange(const std::string& Text) override;

    // The document holders' events.
    void HTMLHolder_DocChanged(int a_iIndex, const platform::DocumentPtr& a_odoc,
                               const platform::ElementPtr& a_oElement) override;
    void HTMLHolder_HTMLGotFocus(int a_iIndex, const platform::DocumentPtr& a_odoc) override;
    void HTMLHolder_DocComplete(int a_iIndex, const platform::DocumentPtr& a_odoc) override;
    void HTMLHolder_FieldsAdded(int a_iIndex, const platform::DocumentPtr& a_odoc,
                                const std::vector<platform::ElementPtr>& a_oFields) override;
    void HTMLHolder_DocVisited(int a_iIndex, const platform::DocumentPtr& a_odoc) override;
    void HTMLHolder_Submitted(int a_iIndex, const std::string& a_sURL) override;

private:
    // The page: hooks it anew, and each of its frames that is complete and not hooked yet; a
    // page still loading when the window comes to be watched (`completed` false) is hooked and
    // left to its completion, which is still to come. Failures from reading the browser's
    // document reach the caller; later ones are reported.
    void ProcessIE(const platform::WebBrowserPtr& browser, bool completed);
    // A frame that completed: hooks its document anew, leaving the other holders alone.
    void ProcessFrame(const platform::WebBrowserPtr& frame);
    // Watches the document with a holder of its own (in place of one that watched it already)
    // and, when `announce`, tells of it as a new document; the page's holder is element 1.
    void AddHTMLHolder(const platform::DocumentPtr& doc, bool page, bool announce = true);
    // Holders of documents known to have gone away (the page went on, a frame was removed).
    void DropGoneHolders();
    // A holder taken out of the list stops watching its document (a failure to let go is no matter).
    static void Unhook(const std::shared_ptr<HTMLHolder>& holder);
    bool IsPage(const platform::WebBrowserPtr& browser) const { return browser == m_IE; }

    int m_index;
    IEHolderEvents& m_events;
    platform::BrowserPlatform& m_browser;
    platform::WebBrowserPtr m_IE;
    platform::Subscription m_listening;
    std::vector<std::shared_ptr<HTMLHolder>> m_HTMLHolder;
    bool m_pageHooked = false;        // element 1 is the page's holder
    std::uint64_t m_processPass = 0;  // counts the passes of ProcessIE begun
};

}  // namespace watch
