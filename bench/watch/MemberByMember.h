/*
 * Reads and fills a page's fields by evaluating small JavaScript expressions in one browser
 * window. The document hands out a collection, which counts the elements of a tag and makes one
 * object for each index; such an object holds no page data, only the expression that finds its
 * element. Reads and writes alike pass through the document's Eval(). Elements and collections
 * share ownership of the document, which merely refers to the browser, so the browser must outlive
 * them all.
 */
#pragma once
// A member-by-member object model over a real browser window: every member read and every
// write is one protocol round trip that waits for its answer. The fill's baseline.

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "Browser.h"
#include "chromium/ChromiumPlatform.h"
#include "chromium/ChromiumTestAccess.h"

namespace watchbench {

using platform::chromium::ChromiumTestAccess;

// Must be owned by a shared_ptr, since all() calls shared_from_this(), which throws
// std::bad_weak_ptr otherwise.
class MemberByMemberDocument final : public platform::HTMLDocument,
                                     public std::enable_shared_from_this<MemberByMemberDocument> {
public:
    MemberByMemberDocument(platform::chromium::ChromiumPlatform& browser, std::int32_t hwnd)
        : m_browser(browser), m_hwnd(hwnd) {}

    nlohmann::json Eval(const std::string& expression)
    {
        return nlohmann::json::parse(ChromiumTestAccess(m_browser).EvaluateForTests(m_hwnd, expression));
    }
    // A result that is not a string, such as null, becomes an empty string, whereas Eval() lets a
    // JSON parse error through.
    std::string Text(const std::string& expression)
    {
        auto v = Eval(expression);
        return v.is_string() ? v.get<std::string>() : std::string();
    }

    std::shared_ptr<platform::HTMLElementCollection> all() override;
    platform::ElementPtr activeElement() override { return nullptr; }
    std::string title() override { return Text("document.title"); }
    std::string url() override { return Text("document.URL"); }
    // decodeURI turns "a%20b" into "a b" but leaves escaped separators such as %2F as they are.
    std::string URLUnencoded() override { return Text("decodeURI(document.URL)"); }
    std::string readyState() override { return Text("document.readyState"); }
    std::shared_ptr<platform::FramesCollection> frames() override { return nullptr; }
    std::string cookie() override { return Text("document.cookie"); }
    // The event sink is ignored: nothing in the page is hooked, and ending the subscription does
    // nothing.
    platform::Subscription listen(platform::HTMLDocumentEvents&) override
    {
        return platform::Subscription([] {});
    }

private:
    platform::chromium::ChromiumPlatform& m_browser;
    std::int32_t m_hwnd;
};

// The element is looked up afresh on each access by tag and position, so if the page inserts or
// removes an earlier element of that tag, the same object reaches a different one.
class MemberByMemberElement final : public platform::HTMLElement {
public:
    MemberByMemberElement(std::shared_ptr<MemberByMemberDocument> doc, std::string tag, int index)
        : m_doc(std::move(doc)),
          m_ref("document.getElementsByTagName('" + tag + "')[" + std::to_string(index) + "]") {}

    std::string tagName() override { return m_doc->Text(m_ref + ".tagName"); }
    std::string innerText() override { return m_doc->Text(m_ref + ".value"); }
    // dump() gives a quoted literal with quotes and line breaks escaped, so the text can stand in
    // the script as it is.
    void setInnerText(const std::string& text) override { Write("value", nlohmann::json(text).dump()); }
    void scrollIntoView() override { m_doc->Eval(m_ref + ".scrollIntoView()"); }
    std::string type() override { return m_doc->Text(m_ref + ".type"); }
    bool checked() override { return m_doc->Eval(m_ref + ".checked").get<bool>(); }
    void setChecked(bool checked) override { Write("checked", checked ? "true" : "false"); }
    std::string name() override { return m_doc->Text(m_ref + ".name"); }
    std::string value() override { return m_doc->Text(m_ref + ".value"); }
    void setValue(const std::string& value) override { Write("value", nlohmann::json(value).dump()); }
    std::int32_t selectedIndex() override { return m_doc->Eval(m_ref + ".selectedIndex").get<std::int32_t>(); }
    void setSelectedIndex(std::int32_t index) override { Write("selectedIndex", std::to_string(index)); }
    std::string autocomplete() override { return m_doc->Text(m_ref + ".getAttribute('autocomplete') || ''"); }
    std::int32_t formIndex() override { return 0; }
    platform::FieldLabels labels() override { return {m_doc->Text(m_ref + ".id"), "", ""}; }
    // An element with display:none has no client rects and counts as hidden; one with
    // visibility:hidden still has them and counts as visible.
    bool visibleToUser() override { return m_doc->Eval(m_ref + ".getClientRects().length > 0").get<bool>(); }
    // Compares the C++ objects, not the page's elements: tags() makes new objects on each call, so
    // results of two calls never match.
    bool isSameElement(const platform::HTMLElement& other) const override { return this == &other; }

private:
    // The write a page script notices: the prototype's setter, then input and change events.
    void Write(const std::string& property, const std::string& jsValue)
    {
        // Calling the prototype's setter gets past a property that a script has defined on the
        // element itself. The element is passed in as e, so one lookup serves the write and both
        // events.
        m_doc->Eval("(e => { const d = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(e), '" + property +
                    "'); d.set.call(e, " + jsValue + "); e.dispatchEvent(new Event('input', {bubbles: true}));"
                                                     " e.dispatchEvent(new Event('change', {bubbles: true})); })(" +
                    m_ref + ")");
    }

    std::shared_ptr<MemberByMemberDocument> m_doc;
    std::string m_ref;
};

class MemberByMemberCollection final : public platform::HTMLElementCollection {
public:
    explicit MemberByMemberCollection(std::shared_ptr<MemberByMemberDocument> doc) : m_doc(std::move(doc)) {}
    std::vector<platform::ElementPtr> tags(const std::string& tagName) override
    {
        // One round trip for the count; making the objects costs none. A count of 0 gives an empty
        // vector.
        const int count = m_doc->Eval("document.getElementsByTagName('" + tagName + "').length").get<int>();
        std::vector<platform::ElementPtr> elements;
        for (int i = 0; i < count; ++i)
            elements.push_back(std::make_shared<MemberByMemberElement>(m_doc, tagName, i));
        return elements;
    }

private:
    std::shared_ptr<MemberByMemberDocument> m_doc;
};

// Defined down here because it needs the complete collection class, and inline so that several
// sources can include the header.
inline std::shared_ptr<platform::HTMLElementCollection> MemberByMemberDocument::all()
{
    return std::make_shared<MemberByMemberCollection>(shared_from_this());
}

}  // namespace watchbench
