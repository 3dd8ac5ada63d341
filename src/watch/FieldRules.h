#pragma once
// What the form memory makes of a field before it stores or fills it: the key it is kept
// under, and whether it holds a secret (card data, one-time codes) that is never kept.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace watch {

// What names a field, as the page shows it.
struct FieldTexts {
    std::string name{};
    std::string id{};
    std::string label{};  // its label element's text, else aria-label / aria-labelledby, else title or the text before it
    std::string placeholder{};
};

// A key taken from a field's label or placeholder begins with the pilcrow sign and a space,
// which no field name begins with in practice and which the data files keep as written; a
// name, an id and a label of the same text so never share a key.
inline constexpr std::string_view kLabelKeyMarker = "\xC2\xB6 ";

// The key part that names the field: its name; else its id; else its label text, else its
// placeholder, blanks trimmed and runs of blanks made one space, after kLabelKeyMarker. ""
// when the field has none of these (it is not remembered).
std::string FieldKey(const FieldTexts& texts);

// The key of the field that is `ordinal` (0-based) among the fields of one document sharing
// `key`: the first keeps the key, later ones get " (2)", " (3)", ... after it.
std::string NumberedKey(const std::string& key, std::size_t ordinal);

// Numbers the keys of one document's fields, taken in the fill's order (inputs, then text
// areas, then selects). Keys that differ only in letter case are one key, as in the files.
class KeyNumbering {
public:
    // The key the next field is kept under. `radioForm`: for a radio button, its form's
    // position; the buttons of one group that share a key are one field.
    std::string next(const std::string& key, std::optional<std::int32_t> radioForm = std::nullopt);

private:
    struct Seen {
        std::size_t count = 0;
        std::map<std::int32_t, std::size_t> radioGroups;  // form -> the group's ordinal
    };
    std::unordered_map<std::string, Seen> m_seen;
};

// 13 to 19 digits, single spaces or dashes between them allowed, passing the Luhn check.
bool IsCardNumber(std::string_view value);

// The secret rules below read a field's words in English, German, French, Spanish, Portuguese,
// Italian, Dutch, Polish, Russian, Turkish, Indonesian, Japanese, Chinese and Korean (one table
// of words, FieldRules.cpp).

// Whether the field's texts say it takes a card number or a card's security code: a card
// number or security code said outright, a credit or debit card without an ordinary part of it
// (its type, brand or holder's name) beside it, or security words beside card words ("ccSecurity").
bool SaysCardData(const FieldTexts& texts);

// Whether the field's texts say it takes an expiry date (of a card, where there is card
// context): expiry words, or a month or a year beside card words ("ccMonth").
bool SaysExpiry(const FieldTexts& texts);

// Whether the field's texts say it takes a password.
bool SaysPassword(const FieldTexts& texts);

// Whether a field without a secret autocomplete token still holds a secret that is neither
// stored nor filled, whatever its type: its value is a card number, its texts say card number,
// security code, one-time code or password, or they say expiry where there is card context
// (card words in its own texts, a card expiry placeholder such as MM/YY, or `cardForm`: its
// form has a field that says card data).
bool IsSecretField(const FieldTexts& texts, std::string_view value, bool cardForm);

}  // namespace watch
