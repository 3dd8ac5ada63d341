#include "FieldRules.h"

#include <algorithm>
#include <array>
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
    void add(const std::vector<std::string_view>& words)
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

// What a field's words can say.
enum class Says {
    CardNumber,    // a card's number, said outright
    PaymentCard,   // a credit or debit card: its number, unless a card part is said too
    CardPart,      // an ordinary part of a card: its type, brand, holder's name
    CardContext,   // a card of any kind, for the words below
    SecurityCode,  // a card's security code, said outright
    Security,      // security: a security code where a card is said too
    Expiry,        // an expiry date (a card's where there is card context)
    MonthOrYear,   // a month or a year: a card's expiry where a card is said too
    OneTimeCode,
    Password,
    Count
};

// The words of each meaning, by language: `whole` lists words and word runs (joined, as "cc
// number" reads CCNUMBER) that must stand on their own; `within` lists words that say it inside
// longer ones too (compounds such as "Kreditkartennummer", and scripts written without spaces).
// Letters are compared upper-cased (Latin, Greek and Cyrillic); accents are written out both ways
// where pages leave them out.
struct WordsOf {
    Says says;
    std::string_view language;
    std::vector<std::string_view> whole;
    std::vector<std::string_view> within;
};

// clang-format off
const std::vector<WordsOf>& WordTable()
{
    static const std::vector<WordsOf> table = {
        {Says::CardNumber, "en", {"ccnum", "ccnumber", "ccno", "cardnum", "cardno", "cardnr"}, {"cardnumber"}},
        {Says::CardNumber, "de", {"kartennr"}, {"kartennummer"}},
        {Says::CardNumber, "fr", {}, {"numérodecarte", "numerodecarte", "numérodelacarte", "numerodelacarte"}},
        {Says::CardNumber, "es", {}, {"númerodetarjeta", "numerodetarjeta", "númerodelatarjeta", "numerodelatarjeta"}},
        {Says::CardNumber, "pt", {}, {"númerodocartão", "numerodocartao", "númerodocartao", "numerodocartão", "númerodecartão", "numerodecartao"}},
        {Says::CardNumber, "it", {}, {"numerodellacarta", "numerocarta", "numerodicarta"}},
        {Says::CardNumber, "nl", {}, {"kaartnummer"}},
        {Says::CardNumber, "pl", {}, {"numerkarty"}},
        {Says::CardNumber, "ru", {}, {"номеркарты"}},
        {Says::CardNumber, "tr", {"kartno"}, {"kartnumarası", "kartnumarasi"}},
        {Says::CardNumber, "id", {}, {"nomorkartu"}},
        {Says::CardNumber, "ja", {}, {"カード番号"}},
        {Says::CardNumber, "zh", {}, {"卡号", "卡號"}},
        {Says::CardNumber, "ko", {}, {"카드번호"}},

        {Says::PaymentCard, "en", {}, {"creditcard", "debitcard", "paymentcard", "bankcard"}},
        {Says::PaymentCard, "de", {}, {"kreditkarte", "debitkarte", "bankkarte", "eckarte"}},
        {Says::PaymentCard, "fr", {}, {"cartebancaire", "cartedecrédit", "cartedecredit", "cartedepaiement"}},
        {Says::PaymentCard, "es", {}, {"tarjetadecrédito", "tarjetadecredito", "tarjetadedébito", "tarjetadedebito"}},
        {Says::PaymentCard, "pt", {}, {"cartãodecrédito", "cartaodecredito", "cartãodedébito", "cartaodedebito"}},
        {Says::PaymentCard, "it", {}, {"cartadicredito", "cartadidebito"}},
        {Says::PaymentCard, "nl", {}, {"bankpas", "betaalkaart"}},
        {Says::PaymentCard, "pl", {}, {"kartakredytowa", "kartykredytowej", "kartapłatnicza", "kartypłatniczej"}},
        {Says::PaymentCard, "ru", {}, {"кредитнаякарта", "кредитнойкарты", "банковскаякарта", "банковскойкарты"}},
        {Says::PaymentCard, "tr", {}, {"kredikartı", "kredikarti", "bankakartı", "bankakarti"}},
        {Says::PaymentCard, "id", {}, {"kartukredit", "kartudebit"}},
        {Says::PaymentCard, "ja", {}, {"クレジットカード"}},
        {Says::PaymentCard, "zh", {}, {"信用卡", "银行卡", "銀行卡"}},
        {Says::PaymentCard, "ko", {}, {"신용카드", "체크카드"}},

        {Says::CardPart, "en", {"type", "kind", "brand", "name", "issuer"}, {"holder", "owner"}},
        {Says::CardPart, "de", {"typ", "art", "marke"}, {"inhaber", "kartenart", "kartentyp"}},
        {Says::CardPart, "fr", {"nom"}, {"titulaire"}},
        {Says::CardPart, "es", {"tipo", "marca"}, {"nombre", "titular"}},
        {Says::CardPart, "pt", {"tipo", "nome", "bandeira"}, {"titular"}},
        {Says::CardPart, "it", {"tipo", "nome"}, {"titolare", "intestatario"}},
        {Says::CardPart, "nl", {"naam", "soort"}, {"houder"}},
        {Says::CardPart, "pl", {"typ", "rodzaj"}, {"imię", "nazwisko", "właściciel", "posiadacz"}},
        {Says::CardPart, "ru", {"тип", "имя"}, {"владел", "держател", "фамилия"}},
        {Says::CardPart, "tr", {"tip", "tür", "ad", "adı"}, {"sahibi", "türü"}},
        {Says::CardPart, "id", {"jenis", "nama"}, {"pemegang"}},
        {Says::CardPart, "ja", {}, {"種類", "名義", "名前"}},
        {Says::CardPart, "zh", {}, {"类型", "類型", "持卡人", "姓名"}},
        {Says::CardPart, "ko", {}, {"종류", "이름", "명의", "소유자"}},

        {Says::CardContext, "en", {"cc", "credit", "debit"}, {"card"}},
        {Says::CardContext, "de", {"kredit"}, {"karte"}},
        {Says::CardContext, "fr", {"crédit", "credit"}, {"carte"}},
        {Says::CardContext, "es", {"crédito", "credito"}, {"tarjeta"}},
        {Says::CardContext, "pt", {"crédito", "credito"}, {"cartão", "cartao"}},
        {Says::CardContext, "it", {"carta"}, {}},
        {Says::CardContext, "nl", {}, {"kaart"}},
        {Says::CardContext, "pl", {"karta", "karty"}, {}},
        {Says::CardContext, "ru", {}, {"карт"}},
        {Says::CardContext, "tr", {"kart", "kartı", "karti"}, {}},
        {Says::CardContext, "id", {"kartu"}, {}},
        {Says::CardContext, "ja", {}, {"カード"}},
        {Says::CardContext, "zh", {}, {"卡"}},
        {Says::CardContext, "ko", {}, {"카드"}},

        {Says::SecurityCode, "en", {"cvv", "cvc", "csc", "cvn", "cvd", "cardcode", "cvvnumber"}, {"securitycode", "cardverification", "verificationvalue"}},
        {Says::SecurityCode, "de", {}, {"sicherheitscode", "prüfnummer", "pruefnummer", "prüfziffer", "pruefziffer", "kartenprüf", "kartenpruef"}},
        {Says::SecurityCode, "fr", {}, {"cryptogramme", "codedesécurité", "codedesecurite"}},
        {Says::SecurityCode, "es", {}, {"códigodeseguridad", "codigodeseguridad"}},
        {Says::SecurityCode, "pt", {}, {"códigodesegurança", "codigodeseguranca", "códigodeseguranca"}},
        {Says::SecurityCode, "it", {}, {"codicedisicurezza"}},
        {Says::SecurityCode, "nl", {}, {"beveiligingscode", "veiligheidscode", "controlecode"}},
        {Says::SecurityCode, "pl", {}, {"kodbezpieczeństwa", "kodbezpieczenstwa"}},
        {Says::SecurityCode, "ru", {}, {"кодбезопасности", "cvvкод", "cvcкод"}},
        {Says::SecurityCode, "tr", {}, {"güvenlikkodu", "guvenlikkodu"}},
        {Says::SecurityCode, "id", {}, {"kodekeamanan"}},
        {Says::SecurityCode, "ja", {}, {"セキュリティコード"}},
        {Says::SecurityCode, "zh", {}, {"安全码", "安全碼"}},
        {Says::SecurityCode, "ko", {}, {"보안코드"}},

        {Says::Security, "en", {}, {"security", "verification"}},
        {Says::Security, "de", {}, {"sicherheit"}},
        {Says::Security, "fr", {}, {"sécurité", "securite"}},
        {Says::Security, "es", {}, {"seguridad"}},
        {Says::Security, "pt", {}, {"segurança", "seguranca"}},
        {Says::Security, "it", {}, {"sicurezza"}},
        {Says::Security, "nl", {}, {"beveiliging", "veiligheid"}},
        {Says::Security, "pl", {}, {"bezpieczeństw", "bezpieczenstw"}},
        {Says::Security, "ru", {}, {"безопасност"}},
        {Says::Security, "tr", {}, {"güvenlik", "guvenlik"}},
        {Says::Security, "id", {}, {"keamanan"}},
        {Says::Security, "ja", {}, {"セキュリティ"}},
        {Says::Security, "zh", {}, {"安全"}},
        {Says::Security, "ko", {}, {"보안"}},

        {Says::Expiry, "en", {"exp", "expdate", "expires", "expire", "validthru", "validthrough", "validuntil", "goodthru"}, {"expiry", "expiration"}},
        {Says::Expiry, "de", {"gültig", "gültigbis", "ablauf", "verfall"}, {"ablaufdatum", "gültigkeit", "verfallsdatum"}},
        {Says::Expiry, "fr", {}, {"expiration", "validité", "validite"}},
        {Says::Expiry, "es", {}, {"vencimiento", "caducidad", "expiración", "expiracion"}},
        {Says::Expiry, "pt", {}, {"validade", "vencimento", "expiração", "expiracao"}},
        {Says::Expiry, "it", {}, {"scadenza"}},
        {Says::Expiry, "nl", {"geldigtot"}, {"vervaldatum", "verloopdatum"}},
        {Says::Expiry, "pl", {}, {"ważności", "waznosci", "ważnado", "waznado"}},
        {Says::Expiry, "ru", {}, {"срокдействия", "действительнадо", "истекает"}},
        {Says::Expiry, "tr", {}, {"sonkullanma", "geçerlilik", "gecerlilik"}},
        {Says::Expiry, "id", {}, {"masaberlaku", "kedaluwarsa", "kadaluarsa", "berlakuhingga"}},
        {Says::Expiry, "ja", {}, {"有効期限"}},
        {Says::Expiry, "zh", {}, {"有效期", "到期", "过期", "過期"}},
        {Says::Expiry, "ko", {}, {"유효기간", "만료"}},

        {Says::MonthOrYear, "en", {"month", "mon", "mm", "year", "yr", "yy", "yyyy"}, {}},
        {Says::MonthOrYear, "de", {"monat", "jahr"}, {}},
        {Says::MonthOrYear, "fr", {"mois", "année", "annee"}, {}},
        {Says::MonthOrYear, "es", {"mes", "año", "ano"}, {}},
        {Says::MonthOrYear, "pt", {"mês", "mes", "ano"}, {}},
        {Says::MonthOrYear, "it", {"mese", "anno"}, {}},
        {Says::MonthOrYear, "nl", {"maand", "jaar"}, {}},
        {Says::MonthOrYear, "pl", {"miesiąc", "rok"}, {}},
        {Says::MonthOrYear, "ru", {"месяц", "год"}, {}},
        {Says::MonthOrYear, "tr", {"ay", "yıl", "yil"}, {}},
        {Says::MonthOrYear, "id", {"bulan", "tahun"}, {}},
        {Says::MonthOrYear, "ja", {"月", "年"}, {}},
        {Says::MonthOrYear, "zh", {"月", "年", "月份", "年份"}, {}},
        {Says::MonthOrYear, "ko", {"월", "년"}, {}},

        {Says::OneTimeCode, "en", {"otp", "totp", "otpcode", "2fa", "mfacode", "smscode", "smstan", "mtan", "authcode", "passcode", "twofactorcode"}, {"verificationcode", "onetimecode", "onetimepassword", "onetimepin", "authenticationcode"}},
        {Says::OneTimeCode, "de", {}, {"bestätigungscode", "bestaetigungscode", "verifizierungscode", "einmalpasswort", "einmalcode", "einmalkennwort"}},
        {Says::OneTimeCode, "fr", {}, {"codedevérification", "codedeverification", "usageunique"}},
        {Says::OneTimeCode, "es", {}, {"códigodeverificación", "codigodeverificacion", "códigodeunsolouso", "codigodeunsolouso"}},
        {Says::OneTimeCode, "pt", {}, {"códigodeverificação", "codigodeverificacao", "códigodeconfirmação", "codigodeconfirmacao"}},
        {Says::OneTimeCode, "it", {}, {"codicediverifica", "codicediconferma", "codiceotp"}},
        {Says::OneTimeCode, "nl", {}, {"verificatiecode", "bevestigingscode", "eenmaligecode"}},
        {Says::OneTimeCode, "pl", {}, {"kodweryfikacyjny", "kodpotwierdzenia", "kodjednorazowy", "kodsms"}},
        {Says::OneTimeCode, "ru", {}, {"кодподтверждения", "одноразов", "кодизсмс"}},
        {Says::OneTimeCode, "tr", {}, {"doğrulamakodu", "dogrulamakodu", "tekkullanımlık", "tekkullanimlik"}},
        {Says::OneTimeCode, "id", {}, {"kodeverifikasi", "kodeotp"}},
        {Says::OneTimeCode, "ja", {}, {"認証コード", "確認コード", "ワンタイム"}},
        {Says::OneTimeCode, "zh", {}, {"验证码", "驗證碼", "动态码", "一次性"}},
        {Says::OneTimeCode, "ko", {}, {"인증번호", "인증코드", "일회용"}},

        {Says::Password, "en", {"pwd", "passwd", "passphrase"}, {"password"}},
        {Says::Password, "de", {}, {"passwort", "kennwort"}},
        {Says::Password, "fr", {}, {"motdepasse"}},
        {Says::Password, "es", {"clave"}, {"contraseña", "contrasena"}},
        {Says::Password, "pt", {}, {"senha"}},
        {Says::Password, "it", {"parolachiave"}, {}},
        {Says::Password, "nl", {}, {"wachtwoord"}},
        {Says::Password, "pl", {}, {"hasło", "haslo"}},
        {Says::Password, "ru", {}, {"пароль", "пароля"}},
        {Says::Password, "tr", {"parola"}, {"şifre", "sifre"}},
        {Says::Password, "id", {"sandi"}, {"katasandi"}},
        {Says::Password, "ja", {}, {"パスワード", "暗証番号"}},
        {Says::Password, "zh", {}, {"密码", "密碼"}},
        {Says::Password, "ko", {}, {"비밀번호", "암호"}},
    };
    return table;
}
// clang-format on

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

// The meanings, each with the words of every language in the table.
const Meaning& Of(Says says)
{
    static const std::array<Meaning, static_cast<std::size_t>(Says::Count)> meanings = [] {
        std::array<Meaning, static_cast<std::size_t>(Says::Count)> m;
        for (const WordsOf& row : WordTable()) {
            m[static_cast<std::size_t>(row.says)].whole.add(row.whole);
            m[static_cast<std::size_t>(row.says)].within.add(row.within);
        }
        return m;
    }();
    return meanings[static_cast<std::size_t>(says)];
}

bool Say(const FieldTexts& texts, Says says) { return Of(says).saidBy(texts); }

// A placeholder that is a card's expiry on its own: MM/YY (AA in French and Spanish, JJ in
// German), with a four-digit year too.
bool IsExpiryPlaceholder(std::string_view placeholder)
{
    static const WordList years = [] {
        WordList w;
        w.add({"yy", "yyyy", "aa", "aaaa", "jj", "jjjj"});
        return w;
    }();
    const std::vector<std::string> words = Words(placeholder);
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

bool SaysExpiry(const FieldTexts& texts)
{
    return Say(texts, Says::Expiry) || (Say(texts, Says::MonthOrYear) && Say(texts, Says::CardContext));
}

bool SaysCardData(const FieldTexts& texts)
{
    if (Say(texts, Says::CardNumber) || Say(texts, Says::SecurityCode))
        return true;
    // "Credit card" alone names the number; with a type, a brand or a holder's name beside it,
    // that ordinary part.
    if (Say(texts, Says::PaymentCard) && !Say(texts, Says::CardPart) && !SaysExpiry(texts))
        return true;
    return Say(texts, Says::Security) && Say(texts, Says::CardContext);
}

bool SaysPassword(const FieldTexts& texts) { return Say(texts, Says::Password); }

bool IsSecretField(const FieldTexts& texts, std::string_view value, bool cardForm)
{
    if (IsCardNumber(value) || SaysCardData(texts) || Say(texts, Says::OneTimeCode) || SaysPassword(texts) ||
        IsExpiryPlaceholder(texts.placeholder))
        return true;
    return SaysExpiry(texts) && (cardForm || Say(texts, Says::CardContext));
}

}  // namespace watch
