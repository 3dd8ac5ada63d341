#pragma once
// The form memory: capture of what the user enters into a field, and the fill of a loaded
// document's fields from what was captured before.

#include <deque>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "Browser.h"
#include "Failure.h"
#include "FieldRules.h"
#include "WatchHost.h"

namespace watch {

// True when the field's autocomplete attribute marks it as a secret (card data, one-time
// codes, passwords): such a field is neither stored nor filled.
bool IsSecretAutocomplete(const std::string& autocomplete);

// A stored check state read as a truth value: "True"/"False" in any letter case, or a number
// (0 is false). Any other text: Failure 13.
bool ToTruthValue(const std::string& text);

class FormMemory {
public:
    explicit FormMemory(WatchHost& host) : m_host(host) {}

    // Capture of one element; failures are reported as "IEHolder_DocChanged".
    void IEHolder_DocChanged(const platform::DocumentPtr& a_odoc, const platform::ElementPtr& a_oElement);
    // Fill of a document; failures before the auto-jump are reported as "IEHolder_NewDoc".
    void IEHolder_NewDoc(const platform::DocumentPtr& a_odoc);
    // Fill of fields that appeared after the load, each once, by the rules of the fill at load
    // without its status texts and auto-jump; failures are reported as "IEHolder_FieldsAdded".
    void IEHolder_FieldsAdded(const platform::DocumentPtr& a_odoc, const std::vector<platform::ElementPtr>& a_oFields);
    // Lets go of what it keeps of documents that have gone away (a closed window, a page gone on
    // to another, a frame removed): nothing of a page outlives it here.
    void ForgetGonePages();

private:
    void FillAtLoad(const platform::DocumentPtr& doc);
    // The fills that waited for the running ones, in the order they were announced: all of
    // them, or the next one when the nesting allows it.
    void RunWaitingFills();
    void RunWaitingFill();
    // The document's elements of that tag, read with pending events let run between the parts
    // of a large collection.
    std::vector<platform::ElementPtr> Tags(platform::HTMLDocument& doc, const char* tag);
    void ReportFillFailure(const platform::DocumentPtr& doc, const Failure& failure);
    void Capture(platform::HTMLDocument& doc, platform::HTMLElement& element);
    void NotePausedChange(const platform::DocumentPtr& doc, const platform::ElementPtr& element);
    bool ChangedWhilePaused(const platform::DocumentPtr& doc, platform::HTMLElement& element);
    // The group's other buttons are stored under the address the checked one was stored under.
    void StoreRadioGroupUnchecked(platform::HTMLDocument& doc, const std::string& url, platform::HTMLElement& checkedOne);
    // What one fill keeps from field to field.
    struct FillState {
        KeyNumbering numbering;
        std::optional<std::set<std::int32_t>> cardForms;  // read when a field says expiry
        // The fields written: all of the document's, or only these (every field is still
        // numbered among those sharing its key).
        const std::vector<platform::ElementPtr>* only = nullptr;
        std::vector<bool> taken{};
        bool Takes(platform::HTMLElement& field);
        // The text fields given another value, in order, each with the value when it is written
        // only where seen (whether it was is known once the page has answered).
        std::vector<std::pair<platform::ElementPtr, std::optional<std::string>>> changed{};
    };
    using Changes = decltype(FillState::changed);
    // Fills the document's fields (or only these), answering the text fields it changed.
    void Fill(platform::HTMLDocument& doc, Changes& changed, const std::vector<platform::ElementPtr>* only = nullptr);
    bool FillByNamesakes(platform::HTMLDocument& doc, const std::vector<platform::ElementPtr>& fields, FillState& state);
    bool IsSecret(platform::HTMLDocument& doc, platform::HTMLElement& field, const FieldTexts& texts,
                  std::string_view value, FillState& state);
    void FillInput(platform::HTMLDocument& doc, const platform::ElementPtr& input, FillState& state);
    std::optional<std::string> KeyToFill(platform::HTMLElement& field, const std::string& plain, FillState& state);
    void FillTextArea(platform::HTMLDocument& doc, platform::HTMLElement& textArea, FillState& state);
    void FillSelect(platform::HTMLDocument& doc, platform::HTMLElement& select, FillState& state);
    // The value for the field under `key`: the page's own, else, where `fromOtherPages`, the
    // fallback's under `plain` for a field a person can see, else `current`. `ifSeen`: the value
    // is the fallback's, to be written only where the field is seen (the page judges that as it
    // writes: asking first takes the page laid out and a call); otherwise the value is written
    // as it is (asked first where `askSeen`, for a write whose effect the fill reads back).
    struct ToFill {
        std::string value;
        bool ifSeen = false;
    };
    ToFill ValueToFill(const std::string& url, const std::string& key, const std::string& plain,
                       const std::string& current, bool fromOtherPages, platform::HTMLElement& field,
                       bool askSeen) const;

    // Where the fill running now may take values from besides the page's own file (the site's
    // rules and the profile's setting), and whose files they are (the page's profile); a fill
    // nested in another's pending events keeps its own.
    struct FillSources {
        bool otherPages = true;
        bool boxesFromOtherPages = true;
        int profile = -1;
    };
    FillSources m_sources;

    WatchHost& m_host;
    // Fields the user changed while paused, per document; and what each field held when it was
    // last captured, so that a notification while paused that brings nothing typed then (the
    // focus leaving a field typed into before Pause) does not count as a change. An element
    // may keep its document alive (and with it what the program read of the page): a field is
    // let go of once its document has gone away.
    struct NotedField {
        std::weak_ptr<platform::HTMLDocument> doc;
        platform::ElementPtr element;
        std::string value;  // of a captured field: what capture stored
        bool gone() const;
    };
    std::vector<NotedField> m_pausedFields;
    std::vector<NotedField> m_capturedFields;
    static constexpr std::size_t kMaxPausedFields = 1024;
    void NoteCaptured(const platform::DocumentPtr& doc, const platform::ElementPtr& element);
    // The last fill that ran to its end: its document's address and its end on the
    // monotonic clock (a time of day would misjudge fills around midnight).
    std::string m_sLastURL;
    std::optional<double> m_dLastFillTime;
    // The document of the last failed fill, already reported.
    std::weak_ptr<platform::HTMLDocument> m_failedDoc;
    // Fills that run inside the pending events of another fill; a page that announces itself
    // again from every field it is given would otherwise nest them without end.
    int m_iNestedFills = 0;
    static constexpr int kMaxNestedFills = 8;
    // The fills running, the innermost last (a fill of added fields names no document). A fill
    // of a document that begins inside another fill of the same document supersedes it: the
    // outer one stops at its next turn of the event loop, the newer one reading the document
    // anew. A document announced beyond the nesting limit waits, and is filled once the
    // outermost fill has ended.
    struct RunningFill {
        const platform::HTMLDocument* doc;
        bool superseded = false;
    };
    std::vector<RunningFill> m_fillsRunning;
    std::deque<std::weak_ptr<platform::HTMLDocument>> m_fillsWaiting;
    bool m_runningWaitingFills = false;  // RunWaitingFills is at work
    // Lets pending events run inside a fill; a fill superseded meanwhile stops here.
    void LetEventsRun();
};

// Shows the document the user works in, and whether it keeps cookies; failures are ignored.
void ShowActivePage(WatchHost& host, const platform::DocumentPtr& a_odoc);

// "This page uses cookies: " and the cookies' names, without their values.
std::string CookieTooltip(const std::string& cookie);

}  // namespace watch
