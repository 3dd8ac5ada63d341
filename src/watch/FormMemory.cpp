#include "FormMemory.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <exception>
#include <iterator>
#include <optional>
#include <set>
#include <string_view>
#include <utility>

#include "BrowserObjects.h"
#include "DateTime.h"
#include "FieldRules.h"
#include "MGeneric.h"
#include "MMain.h"
#include "Remembered.h"
#include "TextRules.h"

namespace watch {
namespace {

using TextRules::LowerAscii;
using TextRules::TrimSpaces;

// A plain decimal number: optional sign, digits with an optional point, optional exponent.
bool IsDecimalNumber(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i, ++digits;
    if (i < text.size() && text[i] == '.')
        for (++i; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
            ++digits;
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t expDigits = 0;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
            ++i, ++expDigits;
        if (expDigits == 0)
            return false;
    }
    return i == text.size();
}

const char* TruthText(bool value) { return value ? "True" : "False"; }

// One level of fills nested in another's pending events, for as long as it lives.
class FillDepth {
public:
    explicit FillDepth(int& depth) : m_depth(++depth) {}
    FillDepth(const FillDepth&) = delete;
    FillDepth& operator=(const FillDepth&) = delete;
    ~FillDepth() { --m_depth; }

private:
    int& m_depth;
};

}  // namespace

bool IsSecretAutocomplete(const std::string& autocomplete)
{
    static constexpr std::array<std::string_view, 8> secrets = {
        "cc-number", "cc-csc", "cc-exp", "cc-exp-month", "cc-exp-year",
        "one-time-code", "current-password", "new-password"};
    const std::string lower = LowerAscii(autocomplete);
    std::size_t pos = 0;
    while (pos < lower.size()) {
        const auto start = lower.find_first_not_of(" \t\r\n\f", pos);
        if (start == std::string::npos)
            break;
        const auto end = std::min(lower.find_first_of(" \t\r\n\f", start), lower.size());
        const std::string_view token(lower.data() + start, end - start);
        if (std::ranges::find(secrets, token) != secrets.end())
            return true;
        pos = end;
    }
    return false;
}

bool ToTruthValue(const std::string& text)
{
    const std::string_view trimmed = TrimSpaces(text);
    const std::string lower = LowerAscii(std::string(trimmed));
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    if (IsDecimalNumber(trimmed)) {
        double number = 0;
        const char* begin = trimmed.data() + (trimmed.front() == '+' ? 1 : 0);
        std::from_chars(begin, trimmed.data() + trimmed.size(), number);
        return number != 0;
    }
    throw Failure(Failure::TypeMismatch);
}

// --- Capture ---------------------------------------------------------------------------

namespace {

bool IsField(platform::HTMLElement& element)
{
    const std::string tag = LowerAscii(element.tagName());
    return tag == "input" || tag == "select" || tag == "textarea";
}

// What capture stores for a field: a box's state, a text area's text, any other's value.
std::string CapturedText(platform::HTMLElement& element)
{
    const std::string tag = LowerAscii(element.tagName());
    const std::string type = tag == "input" ? LowerAscii(element.type()) : "";
    if (type == "radio" || type == "checkbox")
        return TruthText(element.checked());
    return tag == "textarea" ? element.innerText() : element.value();
}

}  // namespace

void FormMemory::IEHolder_DocChanged(const platform::DocumentPtr& a_odoc, const platform::ElementPtr& a_oElement)
{
    try {
        if (m_host.IsPaused()) {
            NotePausedChange(a_odoc, a_oElement);
            return;
        }
        if (!a_odoc || !a_oElement)
            throw Failure(Failure::ObjectNotSet);
        if (ChangedWhilePaused(a_odoc, *a_oElement))
            return;
        Capture(*a_odoc, *a_oElement);
        NoteCaptured(a_odoc, a_oElement);
    } catch (const std::exception& e) {
        MMain::ReportError(MMain::ToFailure(e), "IEHolder_DocChanged");
    }
}

// A field the user changed while paused holds what was typed then: it is not captured after
// Resume either, until the user empties it (a text) or chooses anew (a box, a button, a list).
void FormMemory::NotePausedChange(const platform::DocumentPtr& doc, const platform::ElementPtr& element)
{
    if (!doc || !element)
        return;
    ForgetGonePages();
    for (const auto& f : m_pausedFields)
        if (f.doc.lock() == doc && f.element->isSameElement(*element))
            return;
    if (!IsField(*element))
        return;
    for (const auto& f : m_capturedFields)
        if (f.doc.lock() == doc && f.element->isSameElement(*element) && f.value == CapturedText(*element))
            return;  // it holds what was captured before Pause: nothing typed since
    if (m_pausedFields.size() < kMaxPausedFields)
        m_pausedFields.push_back({doc, element, {}});
}

void FormMemory::NoteCaptured(const platform::DocumentPtr& doc, const platform::ElementPtr& element)
{
    if (!IsField(*element))
        return;
    std::erase_if(m_capturedFields, [&](const NotedField& f) {
        return f.gone() || (f.doc.lock() == doc && f.element->isSameElement(*element));
    });
    if (m_capturedFields.size() >= kMaxPausedFields)
        m_capturedFields.erase(m_capturedFields.begin());
    m_capturedFields.push_back({doc, element, CapturedText(*element)});
}

bool FormMemory::NotedField::gone() const
{
    const auto d = doc.lock();
    return !d || d->goneAway();
}

void FormMemory::ForgetGonePages()
{
    std::erase_if(m_pausedFields, [](const NotedField& f) { return f.gone(); });
    std::erase_if(m_capturedFields, [](const NotedField& f) { return f.gone(); });
    std::erase_if(m_fillsWaiting, [](const auto& w) { return w.expired(); });
}

bool FormMemory::ChangedWhilePaused(const platform::DocumentPtr& doc, platform::HTMLElement& element)
{
    const auto it = std::ranges::find_if(m_pausedFields, [&](const NotedField& f) {
        return f.doc.lock() == doc && f.element->isSameElement(element);
    });
    if (it == m_pausedFields.end())
        return false;
    const std::string tag = LowerAscii(element.tagName());
    const bool text = tag == "textarea" || (tag == "input" && LowerAscii(element.type()) == "text");
    if (text && !(tag == "textarea" ? element.innerText() : element.value()).empty())
        return true;
    m_pausedFields.erase(it);
    return false;
}

namespace {

FieldTexts TextsOf(platform::HTMLElement& element)
{
    platform::FieldLabels labels = element.labels();
    return {element.name(), std::move(labels.id), std::move(labels.label), std::move(labels.placeholder)};
}

// The key a field is kept under before it is numbered among the document's fields sharing it:
// "" for a field that is not remembered (nothing names it, or an input of a kind not kept).
std::string PlainKey(platform::HTMLElement& element, std::string_view tag, std::string_view type, const FieldTexts& texts)
{
    if (tag == "input" && type != "text" && type != "radio" && type != "checkbox")
        return "";
    const std::string key = FieldKey(texts);
    if (key.empty() || tag != "input" || type == "text")
        return key;
    return key + "_" + element.value();
}

// Walks the fields that have a key, given in the fill's order, with their plain and their
// numbered keys: f(element, type, plain key, key) answers whether to go on (false: it stopped).
template <class F>
bool EachKeyed(const std::vector<platform::ElementPtr>& fields, KeyNumbering& numbering, F&& f)
{
    for (const auto& e : fields) {
        const std::string tag = LowerAscii(e->tagName());
        const std::string type = tag == "input" ? LowerAscii(e->type()) : "";
        const std::string plain = PlainKey(*e, tag, type, TextsOf(*e));
        if (plain.empty())
            continue;
        const auto radioForm = type == "radio" ? std::optional(e->formIndex()) : std::nullopt;
        if (!f(e, type, plain, numbering.next(plain, radioForm)))
            return false;
    }
    return true;
}

// The same for all of the document's fields.
template <class F>
void EachKeyedField(platform::HTMLDocument& doc, F&& f)
{
    KeyNumbering numbering;
    for (const char* tag : {"input", "textarea", "select"})
        if (!EachKeyed(doc.all()->tags(tag), numbering, f))
            return;
}

// The forms (by position) that have a field saying it takes card data.
std::set<std::int32_t> CardForms(const std::vector<platform::ElementPtr>& inputs,
                                 const std::vector<platform::ElementPtr>& selects)
{
    std::set<std::int32_t> forms;
    for (const auto* list : {&inputs, &selects})
        for (const auto& e : *list)
            if (SaysCardData(TextsOf(*e)))
                forms.insert(e->formIndex());
    return forms;
}

}  // namespace

void FormMemory::Capture(platform::HTMLDocument& doc, platform::HTMLElement& element)
{
    // The address the change came with: its document may have gone by now.
    const auto told = element.addressAtChange();
    const std::string url = told ? *told : doc.URLUnencoded();
    const int profile = PageProfile(doc);
    if (Remembered::GetSiteRule(url, profile).noRemember)
        return;
    const std::string tag = LowerAscii(element.tagName());
    if (tag != "input" && tag != "select" && tag != "textarea")
        return;
    const std::string type = tag == "input" ? LowerAscii(element.type()) : "";
    const FieldTexts texts = TextsOf(element);
    const std::string plain = PlainKey(element, tag, type, texts);
    if (plain.empty() || IsSecretAutocomplete(element.autocomplete()))
        return;
    const bool box = type == "radio" || type == "checkbox";
    const std::string value = CapturedText(element);
    if (IsSecretField(texts, box ? "" : value, false) || (SaysExpiry(texts) && CardForms(doc.all()->tags("input"), doc.all()->tags("select")).contains(element.formIndex())))
        return;
    std::string key = plain;
    const auto numbered = [&](const platform::ElementPtr& e, const std::string&, const std::string&, const std::string& k) {
        if (!e->isSameElement(element))
            return true;
        key = k;
        return false;
    };
    // The fields that may share the key came with the change, unless the key is a label's
    // (then every field may): it is numbered among them, without reading the document.
    KeyNumbering numbering;
    if (const auto namesakes = element.namesakes(); namesakes && !plain.starts_with(kLabelKeyMarker))
        EachKeyed(*namesakes, numbering, numbered);
    else
        EachKeyedField(doc, numbered);
    if (tag == "input") {
        // The status line tells only of what is stored.
        if (MMain::SetValue(url, key, plain, value, profile))
            m_host.SetStatus(key + " = " + value);
        if (type == "radio" && value == "True")
            StoreRadioGroupUnchecked(doc, url, element);
    } else if (tag == "select") {
        if (MMain::SetValue(url, key, plain, value, profile))
            m_host.SetStatus(key + " = " + value);
        if (const std::int32_t index = element.selectedIndex(); index > 0)
            MMain::SetValue(url, key + " SelectedIndex", plain + " SelectedIndex", std::to_string(index), profile);
    } else {
        MMain::SetValue(url, key, plain, value, profile);
    }
}

// The other buttons of a checked radio button's group are no longer chosen; without this,
// an older choice stays stored "True" and would win at the next fill.
void FormMemory::StoreRadioGroupUnchecked(platform::HTMLDocument& doc, const std::string& url,
                                          platform::HTMLElement& checkedOne)
{
    const std::string name = checkedOne.name();
    if (name.empty())
        return;  // a radio button without a name is a group of its own
    const std::string chosen = checkedOne.value();
    const std::int32_t form = checkedOne.formIndex();
    EachKeyedField(doc, [&](const platform::ElementPtr& input, const std::string& type, const std::string& plain,
                            const std::string& key) {
        // A button with the chosen one's value shares its key, which keeps its "True".
        if (type == "radio" && !input->isSameElement(checkedOne) && input->name() == name && input->formIndex() == form && input->value() != chosen)
            MMain::SetValue(url, key, plain, "False", PageProfile(doc));
        return true;
    });
}

// --- Fill ------------------------------------------------------------------------------

namespace {

// A fill that a newer fill of its document superseded, on its way out.
struct Superseded {};

// One fill among the running ones, for as long as it lives.
template <class Entry>
class Running {
public:
    Running(std::vector<Entry>& running, Entry entry) : m_running(running) { m_running.push_back(entry); }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    ~Running() { m_running.pop_back(); }

private:
    std::vector<Entry>& m_running;
};

}  // namespace

void FormMemory::LetEventsRun()
{
    m_host.DoEvents();
    if (!m_fillsRunning.empty() && m_fillsRunning.back().superseded)
        throw Superseded{};
}

void FormMemory::IEHolder_NewDoc(const platform::DocumentPtr& a_odoc)
{
    if (m_host.IsPaused())
        return;
    if (m_iNestedFills >= kMaxNestedFills) {
        const auto waiting = std::ranges::find_if(m_fillsWaiting, [&](const auto& w) { return w.lock() == a_odoc; });
        if (a_odoc && waiting == m_fillsWaiting.end())
            m_fillsWaiting.push_back(a_odoc);
        return;
    }
    {
        const Running running(m_fillsRunning, {a_odoc.get()});
        FillAtLoad(a_odoc);
    }
    if (m_iNestedFills == 0)
        RunWaitingFills();
}

void FormMemory::RunWaitingFill()
{
    if (m_iNestedFills >= kMaxNestedFills || m_fillsWaiting.empty())
        return;
    const platform::DocumentPtr doc = m_fillsWaiting.front().lock();
    m_fillsWaiting.pop_front();
    if (doc && !doc->goneAway())
        IEHolder_NewDoc(doc);
}

void FormMemory::RunWaitingFills()
{
    // Once: each fill it runs ends by asking it again.
    if (m_runningWaitingFills)
        return;
    m_runningWaitingFills = true;
    const struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{m_runningWaitingFills};
    while (m_iNestedFills < kMaxNestedFills && !m_fillsWaiting.empty())
        RunWaitingFill();
}

void FormMemory::FillAtLoad(const platform::DocumentPtr& a_odoc)
{
    const FillDepth depth(m_iNestedFills);
    Changes changed;
    try {
        if (!a_odoc)
            throw Failure(Failure::ObjectNotSet);
        // The same address is not filled again within a second of the end of its last fill.
        if (m_dLastFillTime && DateTime::MonotonicSeconds() < *m_dLastFillTime + 1.0 && a_odoc->url() == m_sLastURL)
            return;
        for (std::size_t i = 0; i + 1 < m_fillsRunning.size(); ++i)
            if (m_fillsRunning[i].doc == a_odoc.get())
                m_fillsRunning[i].superseded = true;
        Fill(*a_odoc, changed);
    } catch (const Superseded&) {
        return;  // the newer fill has filled the document
    } catch (const std::exception& e) {
        ReportFillFailure(a_odoc, MMain::ToFailure(e));
        return;
    }
    if (m_failedDoc.lock() == a_odoc)
        m_failedDoc.reset();

    // The last changed field first, so that the page ends with the first one at the top. A
    // field written only where seen counts if it was (its record came back with the write's
    // answer): asked only here, for the first and the last.
    if (m_host.AutoJumpValue() == 1) {
        const auto made = [](const Changes::value_type& change) {
            try {
                return !change.second || change.first->value() == *change.second;
            } catch (const std::exception&) {
                return false;
            }
        };
        const auto first = std::ranges::find_if(changed, made);
        if (first != changed.end()) {
            const auto last = std::find_if(changed.rbegin(), changed.rend(), made);
            for (const auto& field : {last->first, first->first}) {
                try {
                    field->scrollIntoView();
                } catch (const std::exception&) {
                }
            }
        }
    }
    try {
        m_sLastURL = a_odoc->url();
    } catch (const std::exception&) {
    }
    m_dLastFillTime = DateTime::MonotonicSeconds();
}

// A document that keeps failing its fill (an open dialog box, a page that does not answer or
// went away, a stored value that is no truth value) is announced again and again while it
// loads, and nested fills of it fail too; the user hears of it once, until a fill of it runs
// to its end (a fill of another page that ends meanwhile, inside its pending events, changes
// nothing).
void FormMemory::ReportFillFailure(const platform::DocumentPtr& doc, const Failure& failure)
{
    if (doc && m_failedDoc.lock() == doc)
        return;
    m_failedDoc = doc;
    MMain::ReportError(failure, "IEHolder_NewDoc");
}

// Fields that appeared after the load are filled as at load, without the load's status texts
// and auto-jump. A page that went away meanwhile is no failure worth a message.
void FormMemory::IEHolder_FieldsAdded(const platform::DocumentPtr& a_odoc,
                                      const std::vector<platform::ElementPtr>& a_oFields)
{
    if (m_host.IsPaused() || m_iNestedFills >= kMaxNestedFills || a_oFields.empty())
        return;
    try {
        const FillDepth depth(m_iNestedFills);
        const Running running(m_fillsRunning, {nullptr});
        if (!a_odoc)
            throw Failure(Failure::ObjectNotSet);
        Changes changed;
        Fill(*a_odoc, changed, &a_oFields);
    } catch (const std::exception& e) {
        bool gone = false;
        try {
            if (a_odoc)
                a_odoc->url();
        } catch (const std::exception&) {
            gone = true;
        }
        if (!gone)
            MMain::ReportError(MMain::ToFailure(e), "IEHolder_FieldsAdded");
    }
    if (m_iNestedFills == 0)
        RunWaitingFills();
}

// The fields to write come in the fill's order: the next one not yet met is asked first.
bool FormMemory::FillState::Takes(platform::HTMLElement& field)
{
    if (!only)
        return true;
    taken.resize(only->size());
    for (std::size_t i = 0; i < only->size(); ++i)
        if (!taken[i] && (*only)[i]->isSameElement(field)) {
            taken[i] = true;
            return true;
        }
    return false;
}

void FormMemory::Fill(platform::HTMLDocument& doc, Changes& changed, const std::vector<platform::ElementPtr>* only)
{
    const int profile = PageProfile(doc);
    const Remembered::SiteRule rule = Remembered::GetSiteRule(doc.URLUnencoded(), profile);
    if (rule.noFill)
        return;
    const FillSources outer = std::exchange(
        m_sources, {!rule.ownPageOnly, !rule.ownPageOnly && Remembered::GetTickFromOtherPages(profile), profile});
    struct Restore {
        FillSources& sources;
        FillSources saved;
        ~Restore() { sources = saved; }
    } restore{m_sources, outer};
    FillState state;
    state.only = only;
    if (only && FillByNamesakes(doc, *only, state)) {
        doc.awaitWritesWith([this] {
            LetEventsRun();
            RunWaitingFill();
        });
        changed = std::move(state.changed);
        return;
    }
    // Fields are numbered in the order inputs, text areas, selects: a fill of some fields reads
    // the kinds up to the last of theirs only.
    int kinds = 3;
    if (only) {
        kinds = 0;
        for (const auto& field : *only) {
            const std::string tag = LowerAscii(field->tagName());
            kinds = std::max(kinds, tag == "input" ? 1 : tag == "textarea" ? 2
                                                     : tag == "select"     ? 3
                                                                           : 0);
        }
    }
    // All are read before any is written: the program then holds every field, whose visibility,
    // where it is needed, is asked at once.
    const auto inputs = kinds >= 1 ? Tags(doc, "input") : std::vector<platform::ElementPtr>();
    const auto textAreas = kinds >= 2 ? Tags(doc, "textarea") : std::vector<platform::ElementPtr>();
    const auto selects = kinds >= 3 ? Tags(doc, "select") : std::vector<platform::ElementPtr>();
    for (const auto& input : inputs)
        FillInput(doc, input, state);
    for (const auto& textArea : textAreas)
        FillTextArea(doc, *textArea, state);
    for (const auto& select : selects)
        FillSelect(doc, *select, state);
    // A fill has ended when the page has every value; a write the page refused fails it. The
    // page's answers are awaited letting events run, and with them a fill of another document
    // waiting its turn: the frames of a page are filled while the page answers the others.
    doc.awaitWritesWith([this] {
        LetEventsRun();
        RunWaitingFill();
    });
    changed = std::move(state.changed);
}

// Fields the page added, each of which came with the fields that may share its key (see
// Capture): each is numbered among those, and written, without reading the document's fields,
// so that a field added to a page of many costs what one added to a page of few does. False
// (nothing done) when one of them did not come with them, or is keyed by a label's text.
bool FormMemory::FillByNamesakes(platform::HTMLDocument& doc, const std::vector<platform::ElementPtr>& fields,
                                 FillState& state)
{
    for (const auto& field : fields) {
        const std::string tag = LowerAscii(field->tagName());
        const std::string type = tag == "input" ? LowerAscii(field->type()) : "";
        if (!field->namesakes() || PlainKey(*field, tag, type, TextsOf(*field)).starts_with(kLabelKeyMarker))
            return false;
    }
    for (const auto& field : fields) {
        std::vector<platform::ElementPtr> before;
        const auto namesakes = field->namesakes();
        for (const auto& namesake : namesakes.value_or(std::vector<platform::ElementPtr>{})) {
            if (namesake->isSameElement(*field))
                break;
            before.push_back(namesake);
        }
        FillState one;
        const std::vector<platform::ElementPtr> only{field};
        one.only = &only;
        EachKeyed(before, one.numbering, [](auto&&...) { return true; });
        const std::string tag = LowerAscii(field->tagName());
        if (tag == "input")
            FillInput(doc, field, one);
        else if (tag == "textarea")
            FillTextArea(doc, *field, one);
        else if (tag == "select")
            FillSelect(doc, *field, one);
        std::ranges::move(one.changed, std::back_inserter(state.changed));
    }
    return true;
}

std::vector<platform::ElementPtr> FormMemory::Tags(platform::HTMLDocument& doc, const char* tag)
{
    return doc.all()->tagsInParts(tag, [this] { LetEventsRun(); });
}

// Whether the field is a secret that is neither stored nor filled; `value`: its value, or the
// value to be filled.
bool FormMemory::IsSecret(platform::HTMLDocument& doc, platform::HTMLElement& field, const FieldTexts& texts,
                          std::string_view value, FillState& state)
{
    if (IsSecretAutocomplete(field.autocomplete()) || IsSecretField(texts, value, false))
        return true;
    if (!SaysExpiry(texts))
        return false;
    if (!state.cardForms)
        state.cardForms = CardForms(Tags(doc, "input"), Tags(doc, "select"));
    return state.cardForms->contains(field.formIndex());
}

void FormMemory::FillInput(platform::HTMLDocument& doc, const platform::ElementPtr& input, FillState& state)
{
    const std::string type = LowerAscii(input->type());
    const std::string name = input->name();
    if (type == "text" || type == "radio" || type == "checkbox") {
        const FieldTexts texts = TextsOf(*input);
        const std::string plain = PlainKey(*input, "input", type, texts);
        const auto radioForm = type == "radio" ? std::optional(input->formIndex()) : std::nullopt;
        const std::string key = plain.empty() ? "" : state.numbering.next(plain, radioForm);
        if (!state.Takes(*input))
            return;
        if (key.empty()) {
            // nothing names the field: it is not remembered
        } else if (type == "text") {
            const std::string current = input->value();
            if (!IsSecret(doc, *input, texts, current, state)) {
                const auto fill = ValueToFill(doc.URLUnencoded(), key, plain, current, m_sources.otherPages, *input, false);
                if (!IsCardNumber(fill.value)) {
                    if (fill.value != current)
                        state.changed.emplace_back(input, fill.ifSeen ? std::optional(fill.value) : std::nullopt);
                    if (fill.ifSeen)
                        input->setValueIfSeen(fill.value);
                    else
                        input->setValue(fill.value);
                }
            }
        } else if (!IsSecret(doc, *input, texts, "", state)) {
            // (A radio button ticked where it is seen clears its group: the buttons after it are
            // read again.)
            const auto fill = ValueToFill(doc.URLUnencoded(), key, plain, TruthText(input->checked()),
                                          m_sources.boxesFromOtherPages, *input, false);
            if (fill.ifSeen)
                input->setCheckedIfSeen(ToTruthValue(fill.value));
            else
                input->setChecked(ToTruthValue(fill.value));
        }
    } else if (!state.Takes(*input)) {
        return;
    }
    if (!state.only)
        m_host.SetStatus("retrieving " + name);
    LetEventsRun();
}

// A text area's or a select's key among the document's fields ("" when nothing names it), or
// none when this fill does not write to it.
std::optional<std::string> FormMemory::KeyToFill(platform::HTMLElement& field, const std::string& plain, FillState& state)
{
    std::string key = plain.empty() ? "" : state.numbering.next(plain);
    if (!state.Takes(field))
        return std::nullopt;
    if (!state.only)
        m_host.SetStatus("retrieving " + field.name());
    return key;
}

void FormMemory::FillTextArea(platform::HTMLDocument& doc, platform::HTMLElement& textArea, FillState& state)
{
    const FieldTexts texts = TextsOf(textArea);
    const std::string plain = FieldKey(texts);
    const auto key = KeyToFill(textArea, plain, state);
    if (!key)
        return;
    if (!key->empty()) {
        const std::string current = textArea.innerText();
        if (!IsSecret(doc, textArea, texts, current, state)) {
            const auto fill = ValueToFill(doc.URLUnencoded(), *key, plain, current, m_sources.otherPages, textArea, false);
            if (IsCardNumber(fill.value)) {
                // a card number is never filled
            } else if (fill.ifSeen) {
                textArea.setValueIfSeen(fill.value);
            } else {
                textArea.setInnerText(fill.value);
            }
        }
    }
    LetEventsRun();
}

FormMemory::ToFill FormMemory::ValueToFill(const std::string& url, const std::string& key, const std::string& plain,
                                           const std::string& current, bool fromOtherPages,
                                           platform::HTMLElement& field, bool askSeen) const
{
    const int profile = m_sources.profile;
    std::string own = MMain::GetValue(url, key, plain, "", false, profile);
    if (!own.empty())
        return {std::move(own)};
    std::string here = MMain::GetValue(url, key, plain, current, false, profile);
    if (!fromOtherPages)
        return {std::move(here)};
    std::string any = MMain::GetValue(url, key, plain, current, true, profile);
    if (any == here)
        return {std::move(here)};
    // Left as it is where unseen, unless the page's own file says otherwise (an emptied field).
    if (askSeen || here != current)
        return {field.visibleToUser() ? std::move(any) : std::move(here)};
    return {std::move(any), true};
}

void FormMemory::FillSelect(platform::HTMLDocument& doc, platform::HTMLElement& select, FillState& state)
{
    const FieldTexts texts = TextsOf(select);
    const std::string plain = FieldKey(texts);
    const auto key = KeyToFill(select, plain, state);
    if (!key)
        return;
    if (!key->empty()) {
        if (!IsSecret(doc, select, texts, "", state)) {
            const std::string url = doc.URLUnencoded();
            // No option with the value: the index kept beside it is selected.
            const auto fill = ValueToFill(url, *key, plain, select.value(), m_sources.otherPages, select, false);
            const auto indexToFill = [&] {
                return ValueToFill(url, *key + " SelectedIndex", plain + " SelectedIndex",
                                   std::to_string(select.selectedIndex()), m_sources.otherPages, select, !fill.ifSeen);
            };
            if (fill.ifSeen) {
                select.setValueIfSeen(fill.value, MGeneric::ValLong(indexToFill().value));
            } else {
                select.setValue(fill.value);
                if (select.value().empty())
                    select.setSelectedIndex(MGeneric::ValLong(indexToFill().value));
            }
        }
    }
    LetEventsRun();
}

// --- Active page -----------------------------------------------------------------------

std::string CookieTooltip(const std::string& cookie)
{
    std::string names;
    std::size_t pos = 0;
    while (pos <= cookie.size()) {
        const auto end = std::min(cookie.find(';', pos), cookie.size());
        const std::string_view pair(cookie.data() + pos, end - pos);
        // A pair without '=' is a nameless cookie: all it has is its value, so it is not named.
        if (const auto eq = pair.find('='); eq != std::string_view::npos) {
            const std::string_view name = TrimSpaces(pair.substr(0, eq));
            if (!name.empty())
                names += (names.empty() ? "" : "; ") + std::string(name);
        }
        pos = end + 1;
    }
    return "This page uses cookies: " + names;
}

void ShowActivePage(WatchHost& host, const platform::DocumentPtr& a_odoc)
{
    host.SetActiveProfile(a_odoc ? PageProfile(*a_odoc) : -1);
    host.SetActiveTitle("");
    host.SetActiveURL("");
    if (!a_odoc) {
        host.SetCookieImageVisible(false);
        host.SetCookieTooltip("");
        return;
    }
    try {
        host.SetActiveTitle(a_odoc->title());
    } catch (const std::exception&) {
    }
    try {
        host.SetActiveURL(a_odoc->url());
    } catch (const std::exception&) {
    }
    if (TrimSpaces(host.ActiveTitle()).empty() && !TrimSpaces(host.ActiveURL()).empty())
        host.SetActiveTitle(host.ActiveURL());
    try {
        const std::string cookie = a_odoc->cookie();
        host.SetCookieImageVisible(!TrimSpaces(cookie).empty());
        host.SetCookieTooltip(CookieTooltip(cookie));
    } catch (const std::exception&) {
    }
}

}  // namespace watch
