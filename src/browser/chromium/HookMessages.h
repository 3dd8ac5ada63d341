#pragma once
// The kinds of message the page's hook sends the program through the binding (the "k" of each
// payload), in one table for both sides. The hook script names a kind as KIND.<name>; when the
// build embeds the script it writes each name in (EmbedScript.cmake reads the table's lines
// below, one kind a line), and it fails for a KIND.<name> the table does not hold and for a kind
// of the table the script never sends. The program reads a payload's kind with HookMessageOf.

#include <optional>
#include <string_view>

namespace platform::chromium {

enum class HookMessage {
    Hello,
    Loaded,
    ReadyState,
    Activate,
    FocusIn,
    Change,
    Added,
    Click,
    DblClick,
    Hover,
    Submit,
};

struct HookMessageKind {
    HookMessage message;
    std::string_view name;
    // Whether it brings the records of the elements it concerns ({doc, recs, act}), which
    // answer for the round of notifications that delivers it.
    bool records;
};

// clang-format off
inline constexpr HookMessageKind kHookMessages[] = {
    {HookMessage::Hello, "hello", false},           // the hook runs in a new document: its token, href, rs, doc
    {HookMessage::Loaded, "loaded", false},         // the page's load handlers have run: doc, forms, frames, shown
    {HookMessage::ReadyState, "readystate", true},  // the browser moved the document's ready state (rs)
    {HookMessage::Activate, "activate", true},      // the page came in front
    {HookMessage::FocusIn, "focusin", true},        // the focus moved
    {HookMessage::Change, "change", true},          // the user changed field "el"; "left": the focus left it
    {HookMessage::Added, "added", true},            // fields appeared, or were shown, after the load
    {HookMessage::Click, "click", false},           // the user clicked
    {HookMessage::DblClick, "dblclick", false},     // the user double-clicked
    {HookMessage::Hover, "hover", false},           // the link under the pointer: its href, "" when it left
    {HookMessage::Submit, "submit", false},         // the user sent a form of the document at href
};
// clang-format on

// The kind of message `name` names; nullopt for a name of no kind.
constexpr std::optional<HookMessageKind> HookMessageOf(std::string_view name)
{
    for (const auto& kind : kHookMessages)
        if (kind.name == name)
            return kind;
    return std::nullopt;
}

}  // namespace platform::chromium
