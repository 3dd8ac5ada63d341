#include <gtest/gtest.h>

#include <string>

#include "FieldRules.h"

using watch::FieldKey;
using watch::FieldTexts;
using watch::IsCardNumber;
using watch::IsSecretField;
using watch::NumberedKey;

namespace {

// Held as a std::string so that it can be joined to literals with +. Taking the marker from the
// header keeps the expected keys right if it changes.
const std::string kMark(watch::kLabelKeyMarker);

TEST(FieldKey, NameThenIdThenLabelThenPlaceholder)
{
    struct Case {
        FieldTexts texts;
        std::string key;
    };
    // Each row blanks one more source to reach the next. A label is trimmed and its inner runs of
    // white space become one space; one of blanks only counts as empty, so the placeholder is
    // used. With no text at all the key is empty and carries no marker.
    const Case cases[] = {
        {{"email", "mail", "E-mail", "you@"}, "email"},
        {{"", "mail", "E-mail", "you@"}, "mail"},
        {{"", "", "  Your\n  e-mail\taddress ", "you@"}, kMark + "Your e-mail address"},
        {{"", "", " \t", "you@example.com"}, kMark + "you@example.com"},
        {{"", "", "", ""}, ""},
        {{" name ", "", "", ""}, " name "},  // a name is used exactly as the page gives it
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldKey(c.texts), c.key) << c.texts.label;
    EXPECT_NE(FieldKey({"", "", "email", ""}), FieldKey({"email", "", "", ""})) << "a label is never taken for a name";
    // The count starts at zero and the suffix at two: index 0 leaves the key alone and index 1
    // gives " (2)".
    EXPECT_EQ(NumberedKey("email", 0), "email");
    EXPECT_EQ(NumberedKey("email", 1), "email (2)");
    EXPECT_EQ(NumberedKey(kMark + "City", 2), kMark + "City (3)");
}

TEST(IsCardNumber, DigitsWithSeparatorsPassingTheLuhnCheck)
{
    for (const char* number : {"4111111111111111", "4111 1111 1111 1111", "4111-1111-1111-1111", "378282246310005",
                               "4222222222222", " 6011111111111117 ", "6222 0200 0000 0000 000"})
        EXPECT_TRUE(IsCardNumber(number)) << number;
    // The first row differs from an accepted number in its last digit: the Luhn sum of
    // 4111111111111111 is 8 + 14 + 8 = 30, and ending in 2 makes it 31, no multiple of ten. The
    // zeros sum to 0, so the sum alone would let them pass.
    for (const char* other : {"4111111111111112", "411111111111", "41111111111111111111", "4111  1111 1111 1111",
                              "4111 1111 1111 1111-", "+4111111111111111", "4111.1111.1111.1111", "", "0000 0000",
                              "ann@example.com"})
        EXPECT_FALSE(IsCardNumber(other)) << other;
}

// Secret and ordinary fields as pages of each language name and label them: name, id, label,
// placeholder. A field whose texts say nothing of a card is never secret for its form's sake
// alone; an expiry is where its form takes a card.
struct FieldCase {
    const char* language;
    FieldTexts texts;
};

TEST(IsSecretField, CardDataOneTimeCodesAndPasswordsInFourteenLanguages)
{
    const FieldCase secrets[] = {
        {"en", {"ccNumber"}},
        {"en", {"cc_number"}},
        {"en", {"cc-number"}},
        {"en", {"ccnum"}},
        {"en", {"creditCardNumber"}},
        {"en", {"creditcard"}},
        {"en", {"card_number"}},
        {"en", {"txtCcCvc"}},
        {"en", {"cvv2_number"}},
        {"en", {"CVC"}},
        {"en", {"securityCode"}},
        {"en", {"ccSecurity", "", "Security code"}},
        {"en", {"ccSecurity"}},
        {"en", {"verification_code"}},
        {"en", {"otp_code"}},
        {"en", {"twoFactor2faCode"}},
        {"en", {"", "", "", "Card number"}},
        {"en", {"ccExpMonth"}},
        {"en", {"ccMonth"}},
        {"en", {"ccYear"}},
        {"en", {"card_expiry"}},
        {"en", {"", "", "Expiration date (credit card)"}},
        {"en", {"", "", "", "MM/YY"}},
        {"en", {"password"}},
        {"en", {"", "showPassword"}},
        {"en", {"pwd"}},
        {"en", {"", "", "Confirm password"}},
        {"de", {"", "kartennummer"}},
        {"de", {"", "", "Kreditkartennummer"}},
        {"de", {"", "", "PRÜFZIFFER"}},
        {"de", {"", "", "Sicherheitscode"}},
        {"de", {"", "", "Bestätigungscode"}},
        {"de", {"", "", "Ablaufdatum der Kreditkarte"}},
        {"de", {"", "", "Passwort"}},
        {"de", {"", "", "", "Kennwort wiederholen"}},
        {"fr", {"", "", "Numéro de carte"}},
        {"fr", {"", "", "Cryptogramme visuel"}},
        {"fr", {"", "", "Code de sécurité"}},
        {"fr", {"", "", "Code à usage unique"}},
        {"fr", {"", "", "Date d'expiration de la carte"}},
        {"fr", {"", "", "Mot de passe"}},
        {"es", {"", "", "Número de tarjeta"}},
        {"es", {"", "", "Código de seguridad"}},
        {"es", {"", "", "Código de verificación"}},
        {"es", {"f1", "", "Fecha de vencimiento de la tarjeta"}},
        {"es", {"", "", "Contraseña"}},
        {"pt", {"", "", "Número do cartão"}},
        {"pt", {"", "", "Numero do cartao"}},
        {"pt", {"", "", "Código de segurança"}},
        {"pt", {"", "", "Validade do cartão"}},
        {"pt", {"", "", "Código de verificação"}},
        {"pt", {"", "", "Senha"}},
        {"it", {"", "", "Numero della carta"}},
        {"it", {"", "", "Codice di sicurezza"}},
        {"it", {"", "", "Scadenza carta"}},
        {"it", {"", "", "Codice di verifica"}},
        {"nl", {"", "", "Kaartnummer"}},
        {"nl", {"", "", "Beveiligingscode"}},
        {"nl", {"", "", "Vervaldatum kaart"}},
        {"nl", {"", "", "Verificatiecode"}},
        {"nl", {"", "", "Wachtwoord"}},
        {"pl", {"", "", "Numer karty"}},
        {"pl", {"", "", "Kod bezpieczeństwa"}},
        {"pl", {"", "", "Data ważności karty"}},
        {"pl", {"", "", "Kod weryfikacyjny"}},
        {"pl", {"", "", "Hasło"}},
        {"ru", {"", "", "Номер карты"}},
        {"ru", {"", "", "НОМЕР КАРТЫ"}},
        {"ru", {"", "", "Код безопасности"}},
        {"ru", {"", "", "Срок действия карты"}},
        {"ru", {"", "", "Код подтверждения"}},
        {"ru", {"", "", "Пароль"}},
        {"tr", {"", "", "Kart numarası"}},
        {"tr", {"", "", "Güvenlik kodu"}},
        {"tr", {"", "", "Son kullanma tarihi (kart)"}},
        {"tr", {"", "", "Doğrulama kodu"}},
        {"tr", {"", "", "Şifre"}},
        {"id", {"", "", "Nomor kartu"}},
        {"id", {"", "", "Kode keamanan"}},
        {"id", {"", "", "Masa berlaku kartu"}},
        {"id", {"", "", "Kode verifikasi"}},
        {"id", {"", "", "Kata sandi"}},
        {"ja", {"", "", "カード番号"}},
        {"ja", {"", "", "セキュリティコード"}},
        {"ja", {"", "", "有効期限（カード）"}},
        {"ja", {"", "", "認証コード"}},
        {"ja", {"", "", "パスワード"}},
        {"zh", {"", "", "信用卡号"}},
        {"zh", {"", "", "安全码"}},
        {"zh", {"", "", "信用卡有效期"}},
        {"zh", {"", "", "验证码"}},
        {"zh", {"", "", "密码"}},
        {"ko", {"", "", "카드번호"}},
        {"ko", {"", "", "보안코드"}},
        {"ko", {"", "", "카드 유효기간"}},
        {"ko", {"", "", "인증번호"}},
        {"ko", {"", "", "비밀번호"}},
    };
    for (const FieldCase& c : secrets) {
        const FieldTexts& t = c.texts;
        EXPECT_TRUE(IsSecretField(t, "", false)) << c.language << ": " << t.name << t.id << t.label << t.placeholder;
    }
    const FieldCase ordinary[] = {
        {"en", {"email"}},
        {"en", {"accNumber"}},
        {"en", {"zip_code"}},
        {"en", {"promoCode"}},
        {"en", {"footprint"}},
        {"en", {"expected"}},
        {"en", {"expirationMonth"}},
        {"en", {"birthMonth"}},
        {"en", {"", "", "Date of birth", "DD/MM/YYYY"}},
        {"en", {"creditCardType"}},
        {"en", {"ccType", "", "Card type"}},
        {"en", {"creditcard_holder"}},
        {"en", {"nameOnCard", "", "Name on card"}},
        {"en", {"cardholder"}},
        {"en", {"passport"}},
        {"de", {"", "", "Telefonnummer"}},
        {"de", {"", "", "Kreditkarteninhaber"}},
        {"de", {"", "", "Kreditkartentyp"}},
        {"fr", {"", "", "Code postal"}},
        {"fr", {"", "", "Nom du titulaire de la carte"}},
        {"es", {"", "", "Nombre"}},
        {"es", {"", "", "Tipo de tarjeta de crédito"}},
        {"pt", {"", "", "Nome impresso no cartão"}},
        {"pt", {"", "", "Bandeira do cartão de crédito"}},
        {"it", {"", "", "Titolare della carta di credito"}},
        {"nl", {"", "", "Naam op de creditcard"}},
        {"pl", {"", "", "Imię i nazwisko na karcie kredytowej"}},
        {"ru", {"", "", "Имя владельца кредитной карты"}},
        {"ru", {"", "", "Тип банковской карты"}},
        {"tr", {"", "", "Kredi kartı sahibi"}},
        {"id", {"", "", "Nama pemegang kartu kredit"}},
        {"ja", {"", "", "クレジットカードの種類"}},
        {"ja", {"", "", "カード名義"}},
        {"zh", {"", "", "信用卡类型"}},
        {"zh", {"", "", "持卡人姓名"}},
        {"ko", {"", "", "신용카드 종류"}},
        {"ko", {"", "", "카드 소유자 이름"}},
    };
    for (const FieldCase& c : ordinary) {
        const FieldTexts& t = c.texts;
        EXPECT_FALSE(IsSecretField(t, "Jane", false)) << c.language << ": " << t.name << t.label;
    }
    EXPECT_TRUE(IsSecretField({"expirationMonth"}, "04", true)) << "an expiry in a form that takes a card";
    EXPECT_TRUE(IsSecretField({"", "", "Validade"}, "04", true));
    EXPECT_TRUE(IsSecretField({"notes"}, "4111 1111 1111 1111", false)) << "a card number in any field";
    EXPECT_FALSE(IsSecretField({"phone"}, "+49 151 1234 5678", false));
}

}  // namespace
