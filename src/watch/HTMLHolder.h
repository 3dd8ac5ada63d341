#pragma once
// Watches one HTML document (a page or a frame) and reduces its notifications to five events
// for its browser holder.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Browser.h"

namespace watch {

class HTMLHolderEvents {
public:
    virtual void HTMLHolder_DocChanged(int a_iIndex, const platform::DocumentPtr& a_odoc,
                                       const platform::ElementPtr& a_oElement) = 0;
    virtual void HTMLHolder_HTMLGotFocus(int a_iIndex, const platform::DocumentPtr& a_odoc) = 0;
    virtual void HTMLHolder_DocComplete(int a_iIndex, const platform::DocumentPtr& a_odoc) = 0;
    virtual void HTMLHolder_DocVisited(int a_iIndex, const platform::DocumentPtr& a_odoc) = 0;
    // Fields that appeared after the document loaded (see HTMLDocumentEvents::onfieldsadded).
    virtual void HTMLHolder_FieldsAdded(int a_iIndex, const platform::DocumentPtr& a_odoc,
                                        const std::vector<platform::ElementPtr>& a_oFields) = 0;
    // The user sent a form of the document at a_sURL (see HTMLDocumentEvents::onsubmit).
    virtual void HTMLHolder_Submitted(int a_iIndex, const std::string& a_sURL)
    {
        static_cast<void>(a_iIndex);
        static_cast<void>(a_sURL);
    }

protected:
    ~HTMLHolderEvents() = default;
};

// Held by shared_ptr: a holder whose browser holder drops it while one of its own
// notifications is still running stays alive until that notification returns.
class HTMLHolder final : public platform::HTMLDocumentEvents, public std::enable_shared_from_this<HTMLHolder> {
public:
    HTMLHolder(int index, HTMLHolderEvents& events) : m_index(index), m_events(events) {}
    HTMLHolder(const HTMLHolder&) = delete;
    HTMLHolder& operator=(const HTMLHolder&) = delete;

    const platform::DocumentPtr& HTMLDoc() const { return m_HTML; }
    // Watch this document (nullptr: none). A failure to listen reaches the caller.
    void SetHTMLDoc(const platform::DocumentPtr& a_odoc);
    int index() const { return m_index; }

    void onactivate() override;
    bool onclick() override;
    bool ondblclick() override;
    void onfocusin() override;
    void onpropertychange(const platform::PropertyChange& change) override;
    void onreadystatechange() override;
    void onfieldsadded(const std::vector<platform::ElementPtr>& fields) override;
    void onsubmit(const std::string& address) override;

private:
    int m_index;
    HTMLHolderEvents& m_events;
    platform::DocumentPtr m_HTML;
    platform::Subscription m_listening;
    // Seconds on the monotonic clock of the previous double-click; none before the first.
    std::optional<double> m_lastDblClick;
};

}  // namespace watch
