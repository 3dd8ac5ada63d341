#pragma once
// Watches one browser window: its browser object's events, and one document holder for the
// page and for each of its frames that was complete when the page was processed.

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
    int index() const { return m_index; }

    // The document holders; element 0 never watches a document.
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

private:
    // Failures from reading the browser's document reach the caller; later ones are reported.
    void ProcessIE(const platform::WebBrowserPtr& browser);
    void AddHTMLHolder(const platform::DocumentPtr& doc);
    void DestroyHTMLHolders();

    int m_index;
    IEHolderEvents& m_events;
    platform::BrowserPlatform& m_browser;
    platform::WebBrowserPtr m_IE;
    platform::Subscription m_listening;
    std::vector<std::shared_ptr<HTMLHolder>> m_HTMLHolder;
    std::uint64_t m_processPass = 0;  // counts the passes of ProcessIE begun
};

}  // namespace watch
