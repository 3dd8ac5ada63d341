/*
 * Pins down the text rules for a form field with tables of examples: which key its value is
 * remembered under, and whether it counts as secret. FieldKey picks the key from the field's texts
 * and NumberedKey tells repeats of that key apart. IsCardNumber judges a value alone, while
 * IsSecretField weighs the field's words, its value and whether the form takes a card. The tests
 * share nothing but a constant, so they can run in any order.
 */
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

TEST(IsSecretField, CardDataAndOneTimeCodesByTheirNamesAndLabels)
{
    // name, id, label, placeholder
    const FieldTexts secrets[] = {
        {"ccNumber"},
        {"cc_number"},
        {"cc-number"},
        {"ccnum"},
        {"creditCardNumber"},
        {"card_number"},
        {"txtCcCvc"},
        {"cvv2_number"},
        {"cvv"},
        {"CVC"},
        {"csc"},
        {"securityCode"},
        {"verification_code"},
        {"otp"},
        {"otp_code"},
        {"twoFactor2faCode"},
        {"", "kartennummer"},
        {"", "", "Kreditkartennummer"},
        {"", "", "Prüfnummer"},
        {"", "", "PRÜFZIFFER"},
        {"", "", "Sicherheitscode"},
        {"", "", "Bestätigungscode"},
        {"", "", "Numéro de carte"},
        {"", "", "Cryptogramme visuel"},
        {"", "", "Code de sécurité"},
        {"", "", "Code à usage unique"},
        {"", "", "Número de tarjeta"},
        {"", "", "Código de seguridad"},
        {"", "", "Código de verificación"},
        {"", "", "", "Card number"},
        {"ccExpMonth"},
        {"card_expiry"},
        {"", "", "Expiration date (credit card)"},
        {"", "", "", "MM/YY"},
        {"", "", "", "MM / AA"},
        {"", "", "Ablaufdatum der Kreditkarte"},
        {"f1", "", "Fecha de vencimiento de la tarjeta"},
    };
    // The value is empty and the form takes no card, so the texts alone must decide.
    for (const FieldTexts& t : secrets)
        EXPECT_TRUE(IsSecretField(t, "", false)) << t.name << t.id << t.label << t.placeholder;
    const FieldTexts ordinary[] = {
        {"email"},
        {"accNumber"},
        {"zip_code"},
        {"promoCode"},
        {"company"},
        {"footprint"},
        {"expected"},
        {"expirationMonth"},
        {"", "", "Date of birth", "DD/MM/YYYY"},
        {"", "", "Telefonnummer"},
        {"", "", "Code postal"},
        {"cardholder"},
        {"", "", "Nombre"},
    };
    // These are near misses: "accNumber" contains "ccNumber" and "footprint" contains "otp", so a
    // plain substring search would wrongly call them secret.
    for (const FieldTexts& t : ordinary)
        EXPECT_FALSE(IsSecretField(t, "Jane", false)) << t.name << t.label;
    EXPECT_TRUE(IsSecretField({"expirationMonth"}, "04", true)) << "an expiry in a form that takes a card";
    EXPECT_TRUE(IsSecretField({"notes"}, "4111 1111 1111 1111", false)) << "a card number in any field";
    EXPECT_FALSE(IsSecretField({"phone"}, "+49 151 1234 5678", false));
}

}  // namespace
