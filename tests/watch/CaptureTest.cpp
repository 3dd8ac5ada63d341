// Capture: the key and value stored for each kind of element, the status texts, pause,
// radio groups and secret fields.
#include <gtest/gtest.h>

#include "FieldRules.h"
#include "FormMemory.h"
#include "WatchTestSupport.h"
#include "memory/MemoryPlatform.h"

using namespace platform::memory;
using watchtest::AnyValue;
using watchtest::PageValue;

namespace {

// Feeds single elements to the form memory and checks what reaches the value files, the status
// texts and the error report. Capture() hands an element straight to IEHolder_DocChanged(), so no
// window, holder or event queue takes part, and Stored() reads the entry kept for kURL. Elements
// stay in the shared document after their capture, which matters where the outcome depends on
// other fields: repeated keys get numbers, radio buttons have groups, and a card field changes how
// its form is treated. Besides the page's own file there is zAny.ini, the fallback that goes by
// key alone.
const std::string kURL = "http://contest.example/enter.asp?id=5";

// The base fixture supplies the document, the form memory, the host, the data folder and the error
// recorder that the tests use by name. The test framework builds a new fixture for each test, so
// fields added in one test do not count in the numbering or grouping of another.
class CaptureTest : public watchtest::FormMemoryTest {
protected:
    CaptureTest() : FormMemoryTest(kURL) {}
    void Capture(const MemoryElementPtr& e) { form.IEHolder_DocChanged(doc, e); }
    // Gives "<missing>" for a key without an entry, which differs from an entry stored empty.
    std::string Stored(const std::string& key) const { return PageValue(data, kURL, key); }
};

}  // namespace

// A checkbox or radio button is stored as True or False under its name, an underscore and its
// value, as in news_yes. A select stores the value of its option and not the text, and a text area
// is stored without a status text. The cases share one document, so their names must differ or a
// later one would get a numbered key.
TEST_F(CaptureTest, KeyValueAndStatusByKindOfElement)
{
    struct Case {
        std::function<MemoryElementPtr(MemoryDocument&)> make;
        std::string key, value;  // value "<none>" : nothing stored
        std::string status;      // "" : no status text
    };
    const Case cases[] = {
        {[](auto& d) { return d.addInput({.name = "email", .value = "Jane"}); }, "email", "Jane", "email = Jane"},
        {[](auto& d) { return d.addInput({.type = "TEXT", .name = "first", .value = "Jo", .tag = "input"}); },
         "first", "Jo", "first = Jo"},
        {[](auto& d) { return d.addInput({.type = "email", .name = "mail", .value = "j@x.org"}); },
         "mail", "j@x.org", "mail = j@x.org"},
        {[](auto& d) { return d.addInput({.type = "checkbox", .name = "news", .value = "yes", .checked = true}); },
         "news_yes", "True", "news_yes = True"},
        {[](auto& d) { return d.addInput({.type = "checkbox", .name = "rules", .value = "ok"}); },
         "rules_ok", "False", "rules_ok = False"},
        {[](auto& d) { return d.addInput({.type = "radio", .value = "on", .checked = true}); }, "_on", "<none>", ""},
        {[](auto& d) { return d.addSelect({.name = "state", .options = {{"Ohio", "OH"}, {"New York", "NY"}}, .selected = 1}); },
         "state", "NY", "state = NY"},
        {[](auto& d) { return d.addTextArea({.name = "why", .text = "Because\r\nI can"}); }, "why", "Because\r\nI can", ""},
        {[](auto& d) { return d.addTextArea({.text = "nameless"}); }, "", "<none>", ""},  // nothing names them
        {[](auto& d) { return d.addInput({.value = "Jo", .labels = {.id = "given"}}); }, "given", "Jo", "given = Jo"},
    };
    for (const auto& c : cases) {
        host.statuses.clear();
        auto element = c.make(*doc);
        Capture(element);
        EXPECT_EQ(MMain::GetValue(kURL, c.key, "<none>"), c.value) << "key '" << c.key << "'";
        if (c.status.empty())
            EXPECT_TRUE(host.statuses.empty()) << "key '" << c.key << "' shows no status";
        else
            EXPECT_EQ(host.statuses, std::vector<std::string>{c.status});
    }
    // The second entry of the select above, written because position 1 lies beyond the first
    // option.
    EXPECT_EQ(Stored("state SelectedIndex"), "1");
    EXPECT_TRUE(errors.empty());
}

TEST_F(CaptureTest, ElementsThatStoreNothing)
{
    // These are left out for different reasons: the input type, the lack of a name, a tag that is
    // no form field, or a word in autocomplete, which counts in any letter case and among other
    // words, as in "billing CC-Number".
    const MemoryElementPtr ignored[] = {
        doc->addInput({.type = "password", .name = "pw", .value = "secret"}),
        doc->addInput({.type = "hidden", .name = "token", .value = "abc"}),
        doc->addInput({.type = "submit", .name = "go", .value = "Send"}),
        doc->addInput({.name = "", .value = "no name"}),
        doc->addInput({.name = "card", .value = "4111", .autocomplete = "billing CC-Number"}),
        doc->addInput({.name = "otp", .value = "123456", .autocomplete = "one-time-code"}),
        doc->addSelect({.name = "month", .options = {{"1", "01"}, {"2", "02"}}, .selected = 1, .autocomplete = "cc-exp-month"}),
        doc->addTextArea({.name = "pwnote", .text = "x", .autocomplete = "new-password"}),
        doc->addElement("BUTTON", "Send"),
        doc->addElement("A", "rules"),
        doc->addElement("BODY"),
    };
    for (const auto& e : ignored)
        Capture(e);
    EXPECT_TRUE(host.statuses.empty()) << "no status for elements that are not remembered";
    EXPECT_FALSE(std::filesystem::exists(data.file(MMain::URL2INIFile(kURL)))) << "nothing was written";
    EXPECT_FALSE(std::filesystem::exists(data.file("zAny.ini")));
    EXPECT_TRUE(errors.empty());

    // Comes after the file checks because it creates the file, and shows that the same document
    // does store an ordinary field.
    Capture(doc->addInput({.name = "nick", .value = "jj", .autocomplete = "off"}));
    EXPECT_EQ(Stored("nick"), "jj") << "autocomplete=off is no secret";
}

TEST_F(CaptureTest, PausedCaptureStoresAndShowsNothing)
{
    // The pause counts at the moment of the capture, so it is set before the element is handed
    // over.
    host.paused = true;
    Capture(doc->addInput({.name = "email", .value = "Jane"}));
    EXPECT_TRUE(host.statuses.empty());
    EXPECT_EQ(Stored("email"), "<missing>");
}

// What was typed during a pause stays out after Resume; what was typed before it does not
// make the field a paused one when the focus leaves it during the pause.
TEST_F(CaptureTest, AfterResumeOnlyFieldsTypedIntoDuringThePauseStayOut)
{
    auto before = doc->addInput({.name = "city", .value = "Paris"});
    auto during = doc->addInput({.name = "phone", .value = ""});
    Capture(before);
    host.paused = true;
    Capture(before);  // the focus leaves it while paused: its change brings nothing new
    during->assign("555 0100");
    // The value has changed since the pause began, so this capture marks the field as typed into
    // while paused.
    Capture(during);
    host.paused = false;

    before->assign("Paris France");
    Capture(before);
    EXPECT_EQ(Stored("city"), "Paris France") << "typed before and after the pause";
    // "555 0100 22" still begins with the text typed during the pause, so storing it would store
    // that text as well.
    during->assign("555 0100 22");
    Capture(during);
    EXPECT_EQ(Stored("phone"), "<missing>") << "it still holds what was typed while paused";
    during->assign("");
    // The capture of the empty field lets it take part again; from here on it holds nothing that
    // was typed while paused.
    Capture(during);
    during->assign("777");
    Capture(during);
    EXPECT_EQ(Stored("phone"), "777") << "emptied and typed anew";
}

TEST_F(CaptureTest, SelectPositionOnlyBeyondTheFirstOption)
{
    auto state = doc->addSelect({.name = "state", .options = {{"Ohio", "OH"}, {"New York", "NY"}}, .selected = 1});
    Capture(state);
    // Position 0 stores the value OH but no position, so the file then holds OH next to the older
    // 1. At -1, with no option selected, the value is stored empty and the 1 stays as well.
    state->assignIndex(0);
    Capture(state);
    EXPECT_EQ(Stored("state"), "OH");
    EXPECT_EQ(Stored("state SelectedIndex"), "1") << "the first option leaves the stored position in place";
    state->assignIndex(-1);
    Capture(state);
    EXPECT_EQ(Stored("state"), "");
    EXPECT_EQ(Stored("state SelectedIndex"), "1");
}

TEST_F(CaptureTest, CheckedRadioButtonStoresTheRestOfItsGroupUnchecked)
{
    auto s = doc->addInput({.type = "radio", .name = "size", .value = "S"});
    auto m = doc->addInput({.type = "radio", .name = "size", .value = "M"});
    auto l = doc->addInput({.type = "radio", .name = "size", .value = "L"});
    auto otherForm = doc->addInput({.type = "radio", .name = "size", .value = "XL", .form = 1});
    auto otherGroup = doc->addInput({.type = "radio", .name = "colour", .value = "red", .checked = true});
    Capture(otherGroup);
    Capture(otherForm);
    ASSERT_EQ(Stored("size_XL"), "False");
    // Raises the stored False to True first: the capture of M below would turn it back to False if
    // it took the two forms for one group.
    otherForm->assignChecked(true);
    Capture(otherForm);

    m->assignChecked(true);
    // The S and L buttons have not been captured themselves. Their False entries come from this
    // call, which writes the other buttons of the group along with the checked one.
    Capture(m);
    EXPECT_EQ(Stored("size_M"), "True");
    EXPECT_EQ(Stored("size_S"), "False");
    EXPECT_EQ(Stored("size_L"), "False");
    EXPECT_EQ(Stored("size_XL"), "True") << "a button of another form is another group";
    EXPECT_EQ(Stored("colour_red"), "True") << "another name is another group";
    EXPECT_EQ(host.statuses.back(), "size_M = True") << "one status text for the capture";

    s->assignChecked(true);
    Capture(s);
    EXPECT_EQ(Stored("size_S"), "True");
    EXPECT_EQ(Stored("size_M"), "False") << "the older choice no longer wins at the next fill";
}

TEST_F(CaptureTest, RadioButtonsSharingAKeyOrWithoutANameKeepTheCheckedOnesTrue)
{
    // Buttons without a value all read "on" and share one key; the checked one's "True" stays.
    auto first = doc->addInput({.type = "radio", .name = "agree", .value = "on"});
    // The unchecked first button leads to agree_on as well, so writing the rest of the group as
    // False has to spare the key of the checked button.
    auto second = doc->addInput({.type = "radio", .name = "agree", .value = "on", .checked = true});
    Capture(second);
    EXPECT_EQ(Stored("agree_on"), "True");
    (void)first;

    // Radio buttons without a name are each a group of their own.
    const std::string label(watch::kLabelKeyMarker);
    // Both are checked and share a label but differ in value, which gives keys ending in News_yes
    // and News_no. If nameless buttons formed a group, capturing the second would set the first to
    // False.
    auto yes = doc->addInput({.type = "radio", .value = "yes", .checked = true, .labels = {.label = "News"}});
    auto no = doc->addInput({.type = "radio", .value = "no", .checked = true, .labels = {.label = "News"}});
    Capture(yes);
    Capture(no);
    EXPECT_EQ(Stored(label + "News_yes"), "True") << "another nameless radio button is not in its group";
    EXPECT_EQ(Stored(label + "News_no"), "True");
}

TEST_F(CaptureTest, FieldsWithoutANameAndNamesUsedTwice)
{
    // Prefix of the keys taken from a label or a placeholder, which keeps them apart from keys
    // made of names and ids.
    const std::string label(watch::kLabelKeyMarker);
    // Has both an id and a label; the id wins and becomes the key without the prefix.
    auto byId = doc->addInput({.value = "Ann", .labels = {.id = "first", .label = "First name"}});
    // Outer blanks are cut and the line break with its blank becomes one space, so the key reads
    // "Last name".
    auto byLabel = doc->addInput({.value = "Lee", .labels = {.label = "  Last\n name "}});
    auto byPlaceholder = doc->addInput({.value = "Rome", .labels = {.placeholder = "City"}});
    auto loginEmail = doc->addInput({.name = "email", .value = "ann@login.example"});
    auto newsEmail = doc->addInput({.name = "email", .value = "ann@news.example", .form = 1});
    auto thirdEmail = doc->addInput({.name = "EMAIL", .value = "ann@third.example", .form = 2});
    auto sizeS = doc->addInput({.type = "radio", .name = "size", .value = "S", .form = 0});
    auto sizeM = doc->addInput({.type = "radio", .name = "size", .value = "M", .form = 0});
    auto sizeS2 = doc->addInput({.type = "radio", .name = "size", .value = "S", .form = 1});
    auto sizeM2 = doc->addInput({.type = "radio", .name = "size", .value = "M", .form = 1});
    auto noteArea = doc->addTextArea({.name = "email", .text = "a text area of that name too"});
    // The text area comes last in this list, so its value is what the fallback file keeps under
    // "email": there the fields overwrite each other, while in the page's file they are numbered.
    for (const auto& e : {byId, byLabel, byPlaceholder, loginEmail, newsEmail, thirdEmail, noteArea})
        Capture(e);
    EXPECT_EQ(Stored("first"), "Ann");
    EXPECT_EQ(Stored(label + "Last name"), "Lee");
    EXPECT_EQ(Stored(label + "City"), "Rome");
    EXPECT_EQ(Stored("email"), "ann@login.example") << "the first of a key keeps the plain key";
    EXPECT_EQ(Stored("email (2)"), "ann@news.example");
    EXPECT_EQ(Stored("email (3)"), "ann@third.example") << "letter case makes no other key";
    EXPECT_EQ(Stored("email (4)"), "a text area of that name too") << "text areas come after the inputs";
    EXPECT_EQ(AnyValue(data, "email"), "a text area of that name too") << "the fallback file has the plain key";
    EXPECT_EQ(AnyValue(data, "email (2)"), "<missing>");

    // The plain size_M belongs to the first form, so the entries of this group carry " (2)". The
    // unchecked S of the same form is written as False along with it.
    sizeM2->assignChecked(true);
    Capture(sizeM2);
    EXPECT_EQ(Stored("size_M (2)"), "True") << "the group of the second form has its own keys";
    EXPECT_EQ(Stored("size_S (2)"), "False");
    EXPECT_EQ(Stored("size_S"), "<missing>") << "the first form's group is left alone";
    (void)sizeS, (void)sizeM, (void)sizeS2;
    EXPECT_TRUE(errors.empty());
}

TEST_F(CaptureTest, CardDataAndOneTimeCodesWithoutAutocompleteStoreNothing)
{
    // The secrets are recognised from different places: names in several spellings, an id, a
    // label, and for notes the value itself. The month select is held back because it shares a
    // form with the card fields.
    const MemoryElementPtr secrets[] = {
        doc->addInput({.name = "ccNumber", .value = "4111"}),
        doc->addInput({.name = "cc_number", .value = "4111"}),
        doc->addInput({.name = "creditCardNumber", .value = "4111"}),
        doc->addInput({.name = "txtCcCvc", .value = "123"}),
        doc->addInput({.name = "cvv2_number", .value = "123"}),
        doc->addInput({.name = "verification_code", .value = "987654"}),
        doc->addInput({.name = "f7", .value = "123", .labels = {.id = "kartennummer"}}),
        doc->addInput({.name = "f8", .value = "12", .labels = {.label = "Prüfnummer"}}),
        doc->addInput({.name = "notes", .value = "4111 1111 1111 1111"}),
        doc->addSelect({.name = "expirationMonth", .options = {{"1", "01"}, {"4", "04"}}, .selected = 1}),
    };
    for (const auto& e : secrets)
        Capture(e);
    EXPECT_FALSE(std::filesystem::exists(data.file(MMain::URL2INIFile(kURL)))) << "nothing was written";
    EXPECT_FALSE(std::filesystem::exists(data.file("zAny.ini")));

    // Form 3 holds no card field, so a month select counts as ordinary here, and position 1 gives
    // "04".
    Capture(doc->addSelect({.name = "expiryMonth", .options = {{"1", "01"}, {"4", "04"}}, .selected = 1, .form = 3}));
    EXPECT_EQ(Stored("expiryMonth"), "04") << "an expiry in a form that takes no card is kept";
    EXPECT_TRUE(errors.empty());
}

TEST_F(CaptureTest, FailingMemberIsReportedAndEarlierEntriesStay)
{
    auto state = doc->addSelect({.name = "state", .options = {{"Ohio", "OH"}, {"New York", "NY"}}, .selected = 1});
    // The value is written before the position is read, so failing on selectedIndex leaves the
    // first entry in place.
    state->failOn("selectedIndex");
    Capture(state);
    EXPECT_EQ(Stored("state"), "NY") << "stored before the failure";
    EXPECT_EQ(errors.count(), 1u);
    EXPECT_TRUE(errors.reported("IEHolder_DocChanged"));

    auto field = doc->addInput({.name = "a", .value = "1"});
    // The document goes away while the test still holds the element, as when a change arrives
    // after the page was left. The error count stays at the 1 from the failure above.
    doc->unload();
    Capture(field);
    EXPECT_EQ(errors.count(), 1u) << "an element of a document gone away is no crash, and nothing to report";
}

// Names and an address with characters that have a meaning in an INI file are stored, then filled
// into a second document at the same address. This tests writing and reading together without
// fixing how the characters are encoded.
TEST_F(CaptureTest, HostileNamesAndAddressesRoundTripAndChangeNothingElse)
{
    const std::string hostileURL = "http://contest.example/a=b[c];d\r\nx";
    auto page = p.newDocument(hostileURL);
    // Stored first, so that a later name breaking out of its own entry could damage this one and
    // be noticed.
    auto keep = page->addInput({.name = "plain", .value = "kept"});
    form.IEHolder_DocChanged(page, keep);
    const std::string names[] = {"a=b", "[section]", "x;y", "two\r\nlines", "]", "=", ";comment"};
    for (const auto& name : names)
        form.IEHolder_DocChanged(page, page->addInput({.name = name, .value = "v " + name}));
    // The streamed text is evaluated only after the assertion has failed, so front() is called on
    // a list that has an element.
    ASSERT_TRUE(errors.empty()) << errors.reports().front().first;

    auto again = p.newDocument(hostileURL);
    auto plain = again->addInput({.name = "plain"});
    std::vector<MemoryElementPtr> fields;
    for (const auto& name : names)
        fields.push_back(again->addInput({.name = name}));
    form.IEHolder_NewDoc(again);
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(plain->currentValue(), "kept") << "the other keys are unchanged";
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i]->currentValue(), "v " + names[i]) << "field named '" << names[i] << "'";
}

TEST_F(CaptureTest, OneMegabyteTextAreaIsStoredCutWithoutHanging)
{
    // 1 << 20 is 1,048,576 characters, of which at most 255 come back at the end.
    std::string big(1 << 20, 'x');
    // Puts line breaks at 100, 1100, 2100 and so on. The first 100 characters are all 'x', so the
    // comparison at the end does not depend on how a line break is stored.
    for (std::size_t i = 100; i < big.size(); i += 1000)
        big[i] = '\n';
    auto area = doc->addTextArea({.name = "essay", .text = big});
    Capture(area);
    EXPECT_TRUE(errors.empty());
    const std::string back = MMain::GetValue(kURL, "essay", "");
    EXPECT_FALSE(back.empty());
    EXPECT_LE(back.size(), 255u) << "values come back cut as stored";
    EXPECT_EQ(back.substr(0, 100), big.substr(0, 100));
}

// A page of another person's identity: what is typed there, and its visit, go to that person's
// files, and its fill comes from them, while the bar shows the first profile; the active page
// box is told whose page it shows. A page of no identity of the program's is the bar's.
TEST_F(CaptureTest, APageOfAnotherIdentityIsRememberedInItsOwnProfile)
{
    const auto field = doc->addInput({.name = "email", .value = "sam@example.org"});
    doc->setProfile(2);
    Capture(field);
    data.setProfile(2);
    EXPECT_EQ(Stored("email"), "sam@example.org");
    EXPECT_EQ(AnyValue(data, "email"), "sam@example.org");
    data.setProfile(0);
    EXPECT_EQ(Stored("email"), "<missing>") << "nothing in the bar's profile";
    EXPECT_EQ(AnyValue(data, "email"), "<missing>");

    const auto again = p.newDocument(kURL);
    const auto empty = again->addInput({.name = "email"});
    again->setProfile(2);
    form.IEHolder_NewDoc(again);
    EXPECT_EQ(empty->value(), "sam@example.org") << "filled from its person's files";
    const auto mine = p.newDocument(kURL);
    const auto other = mine->addInput({.name = "email"});
    mine->setProfile(0);
    form.IEHolder_NewDoc(mine);
    EXPECT_EQ(other->value(), "") << "the first person's page has nothing of it";

    watch::ShowActivePage(host, again);
    EXPECT_EQ(host.activeProfile, 2);
    const auto nobodys = p.newDocument("http://x.example/");
    watch::ShowActivePage(host, nobodys);
    EXPECT_EQ(host.activeProfile, 0) << "an identity none of the program's: the bar's profile";
    const auto typed = nobodys->addInput({.name = "n", .value = "v"});
    form.IEHolder_DocChanged(nobodys, typed);
    EXPECT_EQ(PageValue(data, "http://x.example/", "n"), "v");
    EXPECT_TRUE(errors.empty());
}
