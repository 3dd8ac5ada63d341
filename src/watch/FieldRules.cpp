/*
 * Builds the keys that identify form fields and decides which fields count as secret. The secrecy
 * checks split a field's name, id, label and placeholder into upper-cased words and compare them
 * with multilingual word lists, each list built once on first use. IsSecretField combines those
 * lists with a check of the value itself and with what the caller knows about the form. For keys,
 * FieldKey picks the text that identifies a field, and KeyNumbering then tells fields with equal
 * keys apart, which makes its results depend on the order of calls.
 */
#include "FieldRules.h"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <vector>

#include "TextRules.h"

namespace watch {
namespace {

bool IsAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
bool IsAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
// Letters of other scripts (bytes of multi-byte characters) belong to words too.
bool IsWordByte(char c) { return IsAsciiLower(c) || IsAsciiUpper(c) || IsDigit(c) || static_cast<unsigned char>(c) >= 0x80; }

// The words of a name or a label, upper-cased: "txtCcCvc" gives TXT CC CVC, "cvv2_number"
// gives CVV 2 NUMBER, "CCNumber" gives CC NUMBER.
std::vector<std::string> Words(std::string_view text)
{
    std::vector<std::string> words;
    std::string word;
    const auto flush = [&] {
        if (!word.empty())
            words.push_back(TextRules::FoldCase(word));
        word.clear();
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (!IsWordByte(c)) {
            flush();
            continue;
        }
        if (!word.empty()) {
            const char before = word.back();
            const bool next = i + 1 < text.size() && IsAsciiLower(text[i + 1]);
            // A new word starts at a lower-to-upper change, at any change between digit and
            // non-digit, and at the last capital of a run when a lower-case letter follows it: in
            // "CCNumber" the split falls before the N.
            if ((IsAsciiLower(before) && IsAsciiUpper(c)) || (IsDigit(before) != IsDigit(c)) || (IsAsciiUpper(before) && IsAsciiUpper(c) && next))
                flush();
        }
        word += c;
    }
    flush();
    return words;
}

// Words to look for, upper-cased once.
class WordList {
public:
    WordList(std::initializer_list<std::string_view> words)
    {
        for (std::string_view w : words)
            m_words.push_back(TextRules::FoldCase(w));
    }
    bool has(const std::string& text) const { return std::ranges::find(m_words, text) != m_words.end(); }
    bool within(const std::string& text) const
    {
        return std::ranges::any_of(m_words, [&](const std::string& w) { return text.find(w) != std::string::npos; });
    }

private:
    std::vector<std::string> m_words;
};

// What a field's texts say: `whole` lists words and word runs (joined, as "cc number" reads
// CCNUMBER) that must stand on their own; `within` lists words that say it inside longer
// ones too (German compounds: "Kreditkartennummer").
struct Meaning {
    WordList whole;
    WordList within;

    // Tries each run of up to four neighbouring words, joined without a gap. "cc_no" gives CC and
    // then CCNO, which matches "ccno"; "2fa" is split into 2 and FA and is found again as the run
    // 2FA. A longer word such as "explain" does not match "exp".
    bool saidBy(std::string_view text) const
    {
        const std::vector<std::string> words = Words(text);
        std::string all;
        for (std::size_t i = 0; i < words.size(); ++i) {
            all += words[i];
            std::string run;
            for (std::size_t j = i; j < words.size() && j < i + 4; ++j) {
                run += words[j];
                if (whole.has(run))
                    return true;
            }
        }
        // Searches all the words joined together, so "Card number" is found as CARDNUMBER just
        // like the compound.
        return within.within(all);
    }
    bool saidBy(const FieldTexts& texts) const
    {
        // Each text is tested on its own, so a word run cannot begin in the label and end in the
        // placeholder.
        return saidBy(texts.name) || saidBy(texts.id) || saidBy(texts.label) || saidBy(texts.placeholder);
    }
};

const Meaning& CardNumber()
{
    static const Meaning m{
        {"ccnum", "ccnumber", "ccno", "cardnum", "cardno", "cardnr", "kartennr"},
        {"cardnumber", "creditcard", "debitcard", "kartennummer", "kreditkarte", "debitkarte", "numérodecarte",
         "numerodecarte", "cartebancaire", "cartedecrédit", "cartedecredit", "númerodetarjeta", "numerodetarjeta",
         "tarjetadecrédito", "tarjetadecredito", "tarjetadedébito", "tarjetadedebito"}};
    return m;
}

const Meaning& SecurityCode()
{
    static const Meaning m{
        {"cvv", "cvc", "csc", "cvn", "cvd", "cardcode", "cvvnumber"},
        {"securitycode", "cardverification", "verificationvalue", "sicherheitscode", "prüfnummer", "pruefnummer",
         "prüfziffer", "pruefziffer", "kartenprüf", "kartenpruef", "cryptogramme", "codedesécurité",
         "codedesecurite", "códigodeseguridad", "codigodeseguridad"}};
    return m;
}

const Meaning& OneTimeCode()
{
    static const Meaning m{
        {"otp", "totp", "otpcode", "2fa", "mfacode", "smscode", "smstan", "mtan", "authcode", "passcode",
         "twofactorcode"},
        {"verificationcode", "onetimecode", "onetimepassword", "onetimepin", "authenticationcode",
         "bestätigungscode", "bestaetigungscode", "verifizierungscode", "einmalpasswort", "einmalcode",
         "einmalkennwort", "codedevérification", "codedeverification", "usageunique", "códigodeverificación",
         "codigodeverificacion", "códigodeunsolouso", "codigodeunsolouso"}};
    return m;
}

// These words also appear on fields that have nothing to do with cards, so IsSecretField asks for
// a sign of a card besides them.
const Meaning& Expiry()
{
    static const Meaning m{
        {"exp", "expdate", "expires", "expire", "validthru", "validthrough", "validuntil", "gültig", "gültigbis",
         "ablauf", "verfall"},
        {"expiry", "expiration", "expiración", "expiracion", "ablaufdatum", "gültigkeit", "verfallsdatum",
         "vencimiento", "caducidad"}};
    return m;
}

// Too general to mark a field as secret alone; they only support a match in Expiry().
const Meaning& CardWords()
{
    static const Meaning m{{"cc", "credit", "kredit", "crédit", "crédito", "credito"},
                           {"card", "karte", "carte", "tarjeta"}};
    return m;
}

// A placeholder that is a card's expiry on its own: MM/YY (AA in French and Spanish, JJ in
// German), with a four-digit year too.
bool IsExpiryPlaceholder(std::string_view placeholder)
{
    static const WordList years = {"yy", "yyyy", "aa", "aaaa", "jj", "jjjj"};
    const std::vector<std::string> words = Words(placeholder);
    // Exactly two words are required: "MM / YY" qualifies, while the full date "DD/MM/YYYY" has
    // three words and does not.
    return words.size() == 2 && words[0] == "MM" && years.has(words[1]);
}

}  // namespace

std::string FieldKey(const FieldTexts& texts)
{
    // The name wins over the id, and both are returned unchanged, without trimming.
    if (!texts.name.empty())
        return texts.name;
    if (!texts.id.empty())
        return texts.id;
    // Leading and trailing blanks go and inner runs shrink to one space, so layout changes in a
    // label do not change the key. A label of blanks only falls through to the placeholder.
    for (const std::string* text : {&texts.label, &texts.placeholder}) {
        std::string key;
        for (char c : *text) {
            if (!TextRules::IsBlank(c))
                key += c;
            else if (!key.empty() && key.back() != ' ')
                key += ' ';
        }
        if (!key.empty() && key.back() == ' ')
            key.pop_back();
        if (!key.empty())
            return std::string(kLabelKeyMarker) + key;
    }
    return "";
}

std::string NumberedKey(const std::string& key, std::size_t ordinal)
{
    // Ordinals count from 0 but the visible number counts from 1, so the second field gets " (2)".
    return ordinal == 0 ? key : key + " (" + std::to_string(ordinal + 1) + ")";
}

std::string KeyNumbering::next(const std::string& key, std::optional<std::int32_t> radioForm)
{
    // Counting ignores case, so "Email" and "email" share one sequence, though each result keeps
    // its own spelling.
    Seen& seen = m_seen[TextRules::FoldCase(key)];
    if (radioForm) {
        // Radio buttons with the same key in one form share one number. With the key "size", all
        // buttons of form 1 get "size", those of form 2 get "size (2)", and a text field after
        // them gets "size (3)".
        const auto [group, added] = seen.radioGroups.try_emplace(*radioForm, seen.count);
        if (added)
            ++seen.count;
        return NumberedKey(key, group->second);
    }
    return NumberedKey(key, seen.count++);
}

bool IsCardNumber(std::string_view value)
{
    const std::string_view text = TextRules::TrimBlanks(value);
    std::vector<int> digits;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (IsDigit(c))
            digits.push_back(c - '0');
        else if ((c != ' ' && c != '-') || i == 0 || !IsDigit(text[i - 1]) || i + 1 == text.size() || !IsDigit(text[i + 1]))
            return false;  // a separator stands alone between digits
    }
    // Lengths outside 13 to 19 digits, an empty value among them, are no card number.
    if (digits.size() < 13 || digits.size() > 19)
        return false;
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        int d = digits[digits.size() - 1 - i];
        // The Luhn check: from the right, every second digit is doubled, less 9 when above 9, so 6
        // counts as 12 - 9 = 3. Eleven zeros followed by 18 give 8 + 2 = 10, which passes.
        if (i % 2 == 1 && (d *= 2) > 9)
            d -= 9;
        sum += d;
    }
    return sum % 10 == 0;
}

bool SaysExpiry(const FieldTexts& texts) { return Expiry().saidBy(texts); }

bool SaysCardData(const FieldTexts& texts) { return CardNumber().saidBy(texts) || SecurityCode().saidBy(texts); }

bool IsSecretField(const FieldTexts& texts, std::string_view value, bool cardForm)
{
    if (IsCardNumber(value) || SaysCardData(texts) || OneTimeCode().saidBy(texts) || IsExpiryPlaceholder(texts.placeholder))
        return true;
    // An expiry word needs support from the form or from a card word in any of the four texts:
    // "Card expiry" is secret anywhere, a bare "Expires" only when cardForm is set.
    return Expiry().saidBy(texts) && (cardForm || CardWords().saidBy(texts));
}

}  // namespace watch
