#pragma once
// The script installed in an isolated world of every document: HookScript.js, whose syntax the
// build checks (node --check) before it embeds the text. Page scripts cannot see it or call
// it. It reports the user's actions through the binding, tagged with the document's token (the
// kinds of its messages: HookMessages.h), and offers the object model's reads and writes as
// __vx.* functions.
//
// The user's own changes only: listeners on the window in the capture phase, trusted events
// only; a change notification names the field that changed ("el") and carries its record, and
// "left" when the focus left it.
//
// Element records (__vx.rec): [id, tagName, kind, type, name, value, checked, selectedIndex,
// autocomplete, formIndex, options, id, label, placeholder, seen], kind being "i" (input), "s"
// (select), "t" (text area) or "o"; options: a select's option values (null for other kinds and
// for a select with more than 100 options); label: the text of the field's label elements, else
// its aria-label, else the text of the elements its aria-labelledby names, else, for a field
// without a placeholder, its title or the text just before it (platform::FieldLabels); seen:
// null, for
// whether a person can see the field (HTMLElement::visibleToUser) takes the page laid out: it is
// asked apart, for several elements at once (__vx.seen(ids) -> [true, false or "frame"], "frame"
// for a field seen as far as its document can tell, up to a frame whose parent is of another
// site: __vx.seenElement of that frame's element in the parent tells the rest). Element reads and
// the active element reach into open shadow roots (nested too), in document order. Element reads
// answer [[URL, title, readyState, cookie], record or records]; a collection is read in parts
// (__vx.part), as JSON text, which the browser carries faster than the same value. The
// notifications of a change or a focus move carry the records of the elements they concern
// (and a change the same document members), taken once the page's own handlers of the event
// have run: {doc, recs, act}, act being the id of the active element (-1 for none). Writes
// are sent in batches (__vx.batch).

namespace platform::chromium {

inline constexpr const char* kWorldName = "vandrix";
inline constexpr const char* kBindingName = "__vxNotify";

// The text of HookScript.js.
extern const char* const kHookScript;

}  // namespace platform::chromium
