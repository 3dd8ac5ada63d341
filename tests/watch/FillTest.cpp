// The fill: the three walks, the fallback, the repeat rule, auto-jump and the failure rule.
#include <gtest/gtest.h>

#include "FieldRules.h"
#include "FormMemory.h"
#include "WatchTestSupport.h"
#include "memory/MemoryPlatform.h"

using namespace platform::memory;

namespace {

// Remember stores under this address unless told otherwise. Tests append a path to it when a
// document must count as another page.
const std::string kURL = "http://contest.example/enter";

// Lets a test store values and announce a document in one call each. Every announcement goes
// through IEHolder_NewDoc, so pausing, the repeat rule and failure reports apply to all fills made
// here.
class FillTest : public watchtest::FormMemoryTest {
protected:
    FillTest() : FormMemoryTest(kURL) {}
    void Fill(const MemoryDocumentPtr& d) { form.IEHolder_NewDoc(d); }
    void Fill() { Fill(doc); }
    // A value stored this way serves its own address and also the fallback, so a field of the same
    // key on another page can receive it.
    void Remember(const std::string& key, const std::string& value, const std::string& url = kURL)
    {
        MMain::SetValue(url, key, value);
    }
};

}  // namespace

TEST_F(FillTest, RestoresEveryKindOfFieldAndLeavesTheRest)
{
    Remember("first", "Jane");
    Remember("email", "jane@example.org");
    // A check box is remembered under its name and value joined by an underscore: the box "news"
    // with value "yes" reads "news_yes".
    Remember("news_yes", "True");
    Remember("rules_ok", "false");
    Remember("why", "Because\r\nI can");
    Remember("state", "NY");
    // A select whose options have no values is remembered by position, under a second key made of
    // the name and " SelectedIndex".
    Remember("plain", "");
    Remember("plain SelectedIndex", "2");
    // These three are stored although they must not come back. Without stored values, an unchanged
    // field would prove nothing about the skip.
    Remember("pw", "leak");
    Remember("token", "leak");
    Remember("card", "4111");

    auto first = doc->addInput({.name = "first"});
    auto email = doc->addInput({.type = "email", .name = "email"});
    auto news = doc->addInput({.type = "checkbox", .name = "news", .value = "yes"});
    // Starts checked, so the stored "false" has to change it; a fill that passed the box over
    // would be noticed.
    auto rules = doc->addInput({.type = "checkbox", .name = "rules", .value = "ok", .checked = true});
    auto untouched = doc->addInput({.type = "checkbox", .name = "other", .value = "x", .checked = true});
    auto pw = doc->addInput({.type = "password", .name = "pw"});
    auto token = doc->addInput({.type = "hidden", .name = "token", .value = "t"});
    auto go = doc->addInput({.type = "submit", .name = "go", .value = "Send"});
    auto card = doc->addInput({.name = "card", .autocomplete = "cc-number"});
    auto kept = doc->addInput({.name = "nothingStored", .value = "as shown"});
    auto why = doc->addTextArea({.name = "why"});
    auto state = doc->addSelect({.name = "state", .options = {{"Ohio", "OH"}, {"New York", "NY"}}, .selected = 0});
    auto plain = doc->addSelect({.name = "plain", .options = {{"a"}, {"b"}, {"c"}}, .selected = 0});
    auto plainKept = doc->addSelect({.name = "plainKept", .options = {{"a"}, {"b"}}, .selected = 1});

    Fill();
    ASSERT_TRUE(errors.empty()) << errors.reports().front().first;
    EXPECT_EQ(first->currentValue(), "Jane");
    EXPECT_EQ(email->currentValue(), "jane@example.org") << "an email field reads as text";
    EXPECT_TRUE(news->isChecked());
    EXPECT_FALSE(rules->isChecked()) << "the truth value is read in any letter case";
    EXPECT_TRUE(untouched->isChecked()) << "nothing stored: keeps its state";
    EXPECT_EQ(pw->currentValue(), "");
    EXPECT_EQ(token->currentValue(), "t");
    EXPECT_EQ(go->currentValue(), "Send");
    EXPECT_EQ(card->currentValue(), "") << "a field marked as card data is never filled";
    EXPECT_EQ(kept->currentValue(), "as shown");
    EXPECT_EQ(why->currentValue(), "Because\r\nI can") << "a text area gets its line breaks back";
    EXPECT_EQ(state->currentIndex(), 1) << "restored by value";
    EXPECT_EQ(plain->currentIndex(), 2) << "options without values: restored by position";
    EXPECT_EQ(plainKept->currentIndex(), 1) << "no position stored: keeps its own";

    // The status text is shown for fields that are then skipped too, such as the password, the
    // hidden field and the button.
    for (const char* shown : {"retrieving first", "retrieving pw", "retrieving token", "retrieving go",
                              "retrieving why", "retrieving state"})
        EXPECT_TRUE(host.has(shown)) << shown;
    // The page has 10 inputs, 1 text area and 3 selects, which makes 14. Skipped fields count as
    // well.
    EXPECT_EQ(host.doEvents, 14) << "events are processed after every field";
}

TEST_F(FillTest, SelectRestoredByValueIgnoresItsStoredPosition)
{
    Remember("state", "OH");
    Remember("state SelectedIndex", "2");
    // The select starts at 1, the stored value "OH" is at 0 and the stored position is 2, so the
    // result tells which of the three won.
    auto state = doc->addSelect({.name = "state", .options = {{"Ohio", "OH"}, {"Iowa", "IA"}, {"New York", "NY"}}, .selected = 1});
    Fill();
    EXPECT_EQ(state->currentIndex(), 0);
}

TEST_F(FillTest, FallbackFromAnotherPageAndAfterEmptying)
{
    Remember("email", "jane@example.org", "http://other.example/signup");
    auto email = doc->addInput({.name = "email"});
    Fill();
    EXPECT_EQ(email->currentValue(), "jane@example.org") << "the value typed on another page";

    Remember("email", "");  // emptied on this page: the fallback keeps the last non-blank value
    auto again = p.newDocument(kURL);
    auto email2 = again->addInput({.name = "email", .value = "shown"});
    // The new document has the address that was just filled, so the clock must pass the one-second
    // repeat window or this fill would be skipped.
    clocks.advance(2);
    Fill(again);
    EXPECT_EQ(email2->currentValue(), "jane@example.org") << "an emptied field refills from the fallback";
}

TEST_F(FillTest, PausedFillDoesNothing)
{
    Remember("first", "Jane");
    auto first = doc->addInput({.name = "first"});
    host.paused = true;
    Fill();
    EXPECT_EQ(first->currentValue(), "");
    // No status text either: a paused fill stops before it announces its first field.
    EXPECT_TRUE(host.statuses.empty());
}

TEST_F(FillTest, RepeatWithinASecondOfTheLastFillIsSkipped)
{
    Remember("first", "Jane");
    auto first = doc->addInput({.name = "first"});
    auto frame = p.newDocument("http://contest.example/frame");
    auto frameField = frame->addInput({.name = "first"});

    Fill();
    // Serves as a probe: a skipped fill leaves "typed" in place, while one that runs puts "Jane"
    // back.
    first->assign("typed");
    clocks.advance(0.5);
    Fill();
    EXPECT_EQ(first->currentValue(), "typed") << "announced again within a second: skipped";

    Fill(frame);
    EXPECT_EQ(frameField->currentValue(), "Jane") << "another address is filled in any case";
    // The page was filled at 0 s and the frame at 0.5 s. Only the latest fill is remembered, so at
    // 1 s the page is compared with the frame's address and not with its own earlier fill.
    clocks.advance(0.5);
    Fill();
    EXPECT_EQ(first->currentValue(), "Jane") << "the frame's fill was the last one: the page fills again";

    first->assign("typed");
    clocks.advance(1.5);
    Fill();
    EXPECT_EQ(first->currentValue(), "Jane") << "more than a second later";
}

TEST_F(FillTest, RepeatRuleIgnoresTheTimeOfDay)
{
    Remember("first", "Jane");
    auto first = doc->addInput({.name = "first"});
    clocks.now = DateTime::FromParts(2026, 12, 18, 23, 0, 0);
    Fill();
    first->assign("typed");
    // Both clocks move on by nine hours. Times of day alone would give 8:00 minus 23:00, or -15
    // hours, which is less than a second and would look like a repeat.
    clocks.monotonic += 9 * 3600;  // reloaded the next morning
    clocks.now = DateTime::FromParts(2026, 12, 19, 8, 0, 0);
    Fill();
    EXPECT_EQ(first->currentValue(), "Jane") << "a page filled at 23:00 fills again the next morning";
}

TEST_F(FillTest, AutoJumpScrollsTheFirstChangedTextFieldToTheTop)
{
    std::vector<MemoryElementPtr> fields;
    for (int i = 1; i <= 6; ++i)
        fields.push_back(doc->addInput({.name = "f" + std::to_string(i), .value = "same"}));
    Remember("f1", "same");  // equal to what it shows: written, but no change
    Remember("f3", "three");
    Remember("f5", "five");
    auto box = doc->addInput({.type = "checkbox", .name = "box", .value = "y"});
    Remember("box_y", "True");

    host.autoJump = 1;
    Fill();
    EXPECT_EQ(doc->scrolls(), (std::vector<MemoryElementPtr>{fields[4], fields[2]}))
        << "the last changed field, then the first, which ends at the top";

    // Values from other pages reach only the fields seen: the jump goes to those.
    auto other = p.newDocument(kURL + "/other");
    std::vector<MemoryElementPtr> others;
    for (int i = 1; i <= 5; ++i)
        others.push_back(other->addInput({.name = "f" + std::to_string(i)}));
    others[0]->setVisible(false);
    others[4]->setVisible(false);
    Fill(other);
    EXPECT_EQ(others[0]->currentValue(), "") << "an unseen field gets nothing from other pages";
    EXPECT_EQ(others[2]->currentValue(), "three");
    EXPECT_EQ(others[4]->currentValue(), "");
    EXPECT_EQ(other->scrolls(), (std::vector<MemoryElementPtr>{others[2], others[2]}))
        << "the one field seen and given a value";

    for (int autoJump : {0, 2}) {
        auto d = p.newDocument(kURL + "/" + std::to_string(autoJump));
        d->addInput({.name = "f3"});
        host.autoJump = autoJump;
        Fill(d);
        EXPECT_TRUE(d->scrolls().empty()) << "auto-jump " << autoJump << " scrolls nothing";
    }

    auto onlyBoxes = p.newDocument(kURL + "/boxes");
    auto b = onlyBoxes->addInput({.type = "checkbox", .name = "box", .value = "y"});
    host.autoJump = 1;
    Fill(onlyBoxes);
    EXPECT_TRUE(b->isChecked());
    EXPECT_TRUE(onlyBoxes->scrolls().empty()) << "check boxes never take part";
    EXPECT_TRUE(errors.empty());
}

TEST_F(FillTest, FailedScrollIsIgnored)
{
    auto f = doc->addInput({.name = "f"});
    Remember("f", "x");
    f->failOn("scrollIntoView");
    host.autoJump = 1;
    Fill();
    EXPECT_TRUE(errors.empty());
    // The clock has not moved since the first fill. Had the failed scroll counted as a failed
    // fill, there would be no repeat mark and "x" would be written again.
    f->assign("typed");
    Fill();
    EXPECT_EQ(f->currentValue(), "typed") << "the fill ran to its end: a repeat is skipped";
}

TEST_F(FillTest, BothRadioButtonsStoredTrueLeaveTheLaterSelected)
{
    auto s = doc->addInput({.type = "radio", .name = "size", .value = "S"});
    auto m = doc->addInput({.type = "radio", .name = "size", .value = "M"});
    // Both buttons are restored in document order. They share a name and so form one group, where
    // checking M clears S.
    Remember("size_S", "True");
    Remember("size_M", "True");
    Fill();
    EXPECT_FALSE(s->isChecked());
    EXPECT_TRUE(m->isChecked());
}

TEST_F(FillTest, CheckStatesReadAsTruthValues)
{
    // Words are read in any letter case. Numbers count too: zero is false however it is written,
    // as "0.0" shows, and other numbers are true, negative and fractional ones included.
    const std::pair<const char*, bool> cases[] = {
        {"TRUE", true}, {"false", false}, {"0", false}, {"1", true}, {"-1", true}, {"2.5", true}, {"0.0", false}};
    int n = 0;
    for (auto [stored, checked] : cases) {
        auto d = p.newDocument(kURL + "/" + std::to_string(++n));
        // The box starts in the opposite state, so a fill that does nothing fails every case.
        auto box = d->addInput({.type = "checkbox", .name = "b", .value = "v", .checked = !checked});
        Remember("b_v", stored, kURL + "/" + std::to_string(n));
        Fill(d);
        EXPECT_EQ(box->isChecked(), checked) << "stored '" << stored << "'";
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FillTest, NoTruthValueStopsTheFillAndTheNextAnnouncementFillsAgain)
{
    auto before = doc->addInput({.name = "before"});
    auto box = doc->addInput({.type = "checkbox", .name = "b", .value = "v"});
    auto after = doc->addInput({.name = "after"});
    Remember("before", "1");
    // "yes" is neither a truth word nor a number, so reading it raises a failure in the middle of
    // the walk, between two text fields.
    Remember("b_v", "yes");
    Remember("after", "2");
    Fill();
    EXPECT_EQ(before->currentValue(), "1") << "fields before the failure keep their new values";
    EXPECT_EQ(after->currentValue(), "") << "the rest is not filled";
    ASSERT_EQ(errors.count(), 1u);
    EXPECT_TRUE(errors.reported("IEHolder_NewDoc"));
    EXPECT_NE(errors.reports()[0].first.find("13 "), std::string::npos) << errors.reports()[0].first;

    // No time passes between the two fills. A repeat mark left by the failed one would make this
    // announcement be skipped.
    Remember("b_v", "True");
    Fill();
    EXPECT_EQ(after->currentValue(), "2") << "the failed fill left no repeat mark";
    EXPECT_TRUE(box->isChecked());
}

TEST_F(FillTest, FailingFillsOfOneDocumentAreReportedOnceUntilAFillSucceeds)
{
    auto field = doc->addInput({.name = "f"});
    // Nothing is remembered for this field, yet a fill still calls setValue on it, which is enough
    // to make every fill of this document fail.
    field->failOn("setValue");
    for (int announcement = 0; announcement < 3; ++announcement)
        Fill();
    // Another failure text on the same document adds no report, so what is remembered is the
    // document and not the message.
    field->failOn("setValue", Failure(Failure::Automation, "HTMLInputElement.value: another failure"));
    Fill();
    EXPECT_EQ(errors.count(), 1u) << "a page that keeps failing is reported once";
    EXPECT_EQ(field->calls("setValue"), 4) << "but every announcement tries again";

    auto other = p.newDocument("http://other.example/");
    other->failOn("all");
    Fill(other);
    // Same address as the first page but a new document object, so its failure is reported too: 1
    // + 2 = 3.
    auto reloaded = p.newDocument(kURL);
    reloaded->failOn("all");
    Fill(reloaded);
    EXPECT_EQ(errors.count(), 3u) << "another document is news, at any address";

    field->clearFailures();
    clocks.advance(2);
    Fill();
    field->failOn("setValue");
    // The fill just before ran to its end and left a repeat mark. Without this step the failing
    // fill would be skipped and nothing reported.
    clocks.advance(2);
    Fill();
    EXPECT_EQ(errors.count(), 4u) << "after a fill that ran to its end, a failure is news again";

    // The field of the first document still fails afterwards. A success elsewhere must not clear
    // that document's entry, or the next fill would raise the count to 5.
    Fill(p.newDocument("http://fine.example/"));
    clocks.advance(2);
    Fill();
    EXPECT_EQ(errors.count(), 4u) << "a fill of another document that ran to its end changes nothing";
}

TEST_F(FillTest, PageNavigatingAwayMidFillEndsTheFillUnreported)
{
    auto window = p.shell().open(doc, Delivery::Now);
    for (int i = 0; i < 20; ++i) {
        doc->addInput({.name = "f" + std::to_string(i)});
        Remember("f" + std::to_string(i), "v");
    }
    // The page is replaced while events run after the fifth of twenty fields, so the walk finds
    // its document gone and has to give up the other fifteen.
    host.onDoEvents = [&](int n) {
        if (n == 5)
            window->navigate(p.newDocument("http://elsewhere.example/"));
    };
    Fill();
    EXPECT_TRUE(errors.empty()) << "a page that went away is not reported";
    EXPECT_EQ(host.doEvents, 5) << "the fill ends";
}

TEST_F(FillTest, TenThousandFieldsFinishWhileEventsKeepRunning)
{
    for (int i = 0; i < 10000; ++i)
        doc->addInput({.name = "f" + std::to_string(i)});
    // Only the last field has a value, which shows that the walk reached the end of the page.
    Remember("f9999", "last");
    int delivered = 0;
    auto other = p.newDocument("http://other.example/");
    // Counts the clicks that reach another document; the other handlers are empty because the
    // interface demands them. The click handler returns true, which keeps the click's default
    // action.
    struct Sink : platform::HTMLDocumentEvents {
        int* n;
        void onactivate() override {}
        bool onclick() override { return ++*n, true; }
        bool ondblclick() override { return false; }
        void onfocusin() override {}
        void onpropertychange(const platform::PropertyChange&) override {}
        void onreadystatechange() override {}
        void onfieldsadded(const std::vector<platform::ElementPtr>&) override {}
    } sink;
    sink.n = &delivered;
    auto sub = other->listen(sink);
    host.onDoEvents = [&](int n) {
        // The hook's argument is the running number of event rounds, one for each field, so 10,000
        // fields give 10 clicks.
        if (n % 1000 == 0)
            other->post(DocEvent::Click);
    };
    Fill();
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(doc->find("f9999")->currentValue(), "last");
    EXPECT_EQ(host.doEvents, 10000);
    EXPECT_EQ(delivered, 10) << "the user's clicks are handled during the fill";
}

TEST_F(FillTest, APageThatAnnouncesItselfFromEveryFieldDoesNotNestFillsWithoutEnd)
{
    for (int i = 0; i < 40; ++i)
        doc->addInput({.name = "f" + std::to_string(i)});
    Remember("f39", "last");
    int depth = 0, deepest = 0;
    host.onDoEvents = [&](int) {
        // Each field's pending events bring another announcement of the same page.
        ++depth;
        deepest = std::max(deepest, depth);
        Fill();
        --depth;
    };
    Fill();
    EXPECT_LE(deepest, 8) << "nested fills stop at a fixed depth";
    EXPECT_GE(deepest, 2) << "a nested announcement is still filled";
    EXPECT_EQ(doc->find("f39")->currentValue(), "last");
    // Each fill reads its three kinds of fields before it writes the first one.
    EXPECT_LE(doc->calls("all.tags"), 3 * (8 + 1)) << "a fill the nested one superseded goes no further";
    EXPECT_TRUE(errors.empty());
}

TEST_F(FillTest, DocumentsAnnouncedBeyondTheNestingLimitAreFilledAfterwardsEachOnce)
{
    // Each document's fill lets events run, and they bring the next document's announcement,
    // as the frames of a page complete one after another.
    std::vector<MemoryDocumentPtr> docs;
    for (int i = 0; i < 20; ++i) {
        const std::string url = "http://contest.example/frame" + std::to_string(i);
        docs.push_back(p.newDocument(url));
        docs.back()->addInput({.name = "f"});
        Remember("f", "v" + std::to_string(i), url);
    }
    std::size_t next = 0;
    int depth = 0, deepest = 0;
    host.onDoEvents = [&](int) {
        if (next >= docs.size())
            return;
        deepest = std::max(deepest, ++depth);
        Fill(docs[next++]);
        --depth;
    };
    Fill(docs[next++]);
    EXPECT_LE(deepest, 8) << "nested fills stop at a fixed depth";
    for (std::size_t i = 0; i < docs.size(); ++i) {
        EXPECT_EQ(docs[i]->find("f")->currentValue(), "v" + std::to_string(i)) << "document " << i;
        EXPECT_EQ(docs[i]->calls("all.tags"), 3) << "document " << i << " filled once";
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(FillTest, FieldsWithoutANameAndNamesUsedTwiceComeBackAsCaptured)
{
    const std::string label(watch::kLabelKeyMarker);
    Remember("given", "Ann");
    Remember(label + "Last name", "Lee");
    Remember("email", "ann@login.example");
    // The second argument is the key on this page and the third the plain key for the fallback. So
    // "email (2)" belongs to this page's second field, while other pages see the value under
    // "email".
    MMain::SetValue(kURL, "email (2)", "email", "ann@news.example");  // as capture stores them
    MMain::SetValue(kURL, "size_M (2)", "size_M", "True");
    // The id wins over the label, so the key is "given" and needs no marker.
    auto given = doc->addInput({.labels = {.id = "given", .label = "First name"}});
    auto last = doc->addInput({.labels = {.label = "Last name"}});
    auto login = doc->addInput({.name = "email"});
    // In another form but second of its name on the page. Numbering runs through the whole
    // document and does not start again with each form.
    auto news = doc->addInput({.name = "email", .form = 1});
    // The first button's key is "size_M", for which this page has nothing; the plain key given
    // with "size_M (2)" fills the fallback entry it reads.
    auto size = doc->addInput({.type = "radio", .name = "size", .value = "M", .form = 0});
    auto size2 = doc->addInput({.type = "radio", .name = "size", .value = "M", .form = 1});
    // Without a name, id, label or placeholder there is no key, so nothing can be looked up for
    // this field.
    auto nothing = doc->addInput({.value = "as shown"});
    Fill();
    ASSERT_TRUE(errors.empty()) << errors.reports().front().first;
    EXPECT_EQ(given->currentValue(), "Ann");
    EXPECT_EQ(last->currentValue(), "Lee");
    EXPECT_EQ(login->currentValue(), "ann@login.example");
    EXPECT_EQ(news->currentValue(), "ann@news.example") << "each of a page's fields of one name gets its own value";
    EXPECT_TRUE(size2->isChecked());
    EXPECT_TRUE(size->isChecked()) << "nothing stored for the first form's button on this page: the fallback's";
    EXPECT_EQ(nothing->currentValue(), "as shown");

    // Another page: the fallback file has each key once, under its plain key.
    auto other = p.newDocument("http://other.example/");
    // The fields' own keys are "email" and "email (2)", but both fall back to "email", where the
    // later of the two stored addresses has replaced the earlier.
    auto a = other->addInput({.name = "email"});
    auto b = other->addInput({.name = "email"});
    auto c = other->addInput({.labels = {.label = "Last name"}});
    Fill(other);
    EXPECT_EQ(a->currentValue(), "ann@news.example") << "the newest value typed under the key";
    EXPECT_EQ(b->currentValue(), "ann@news.example");
    EXPECT_EQ(c->currentValue(), "Lee");
}

TEST_F(FillTest, CardDataIsNeverFilled)
{
    // Values stored before the fields were known as secrets.
    for (const char* key : {"ccNumber", "cvv2_number", "verification_code", "expirationMonth"})
        Remember(key, "4");
    Remember("notes", "4111 1111 1111 1111");
    auto number = doc->addInput({.name = "ccNumber"});
    auto cvv = doc->addInput({.name = "cvv2_number"});
    auto otp = doc->addInput({.name = "verification_code"});
    // The name is harmless, so here the stored value itself has to stop the fill.
    auto notes = doc->addTextArea({.name = "notes"});
    // An expiry month alone is an ordinary field; the card number field beside it makes it secret.
    // Filling it would move the index from 0 to 1.
    auto month = doc->addSelect({.name = "expirationMonth", .options = {{"1", "1"}, {"4", "4"}}, .selected = 0});
    Fill();
    ASSERT_TRUE(errors.empty()) << errors.reports().front().first;
    EXPECT_EQ(number->currentValue(), "");
    EXPECT_EQ(cvv->currentValue(), "");
    EXPECT_EQ(otp->currentValue(), "");
    EXPECT_EQ(notes->currentValue(), "") << "a stored card number goes into no field";
    EXPECT_EQ(month->currentIndex(), 0) << "an expiry beside a card number";
}

// Fields that appear after the load: each filled once by the load's rules (numbered among the
// document's fields, the fallback, secrets), the others left as they are, without the load's
// status texts and auto-jump.
TEST_F(FillTest, FieldsAddedAfterTheLoadAreFilledByTheLoadsRulesWithoutStatusOrJump)
{
    Remember("email", "first@example.org");
    Remember("email (2)", "second@example.org");
    Remember("town", "Rome", "http://elsewhere.example/");
    Remember("ccNumber", "4111 1111 1111 1111");
    auto first = doc->addInput({.name = "email"});
    host.autoJump = 1;
    Fill();
    ASSERT_EQ(first->currentValue(), "first@example.org");
    // Set after the load, so a pass over the whole document instead of the added fields alone
    // would overwrite it and show.
    first->setValue("changed by the user");
    host.statuses.clear();
    // The load has already jumped once, so the count is compared with this one rather than with
    // zero.
    const auto scrolled = doc->scrolls().size();

    auto second = doc->addInput({.name = "email"});
    auto town = doc->addInput({.name = "town", .value = "as shown"});
    auto card = doc->addInput({.name = "ccNumber"});
    auto notes = doc->addTextArea({.name = "notes"});
    // The new email field is first in this list but second in the document. Numbering by the list
    // would give it the key "email" and the wrong address.
    form.IEHolder_FieldsAdded(doc, {second, town, card, notes});
    ASSERT_TRUE(errors.empty()) << errors.reports().front().first;
    EXPECT_EQ(second->currentValue(), "second@example.org") << "numbered among the document's fields";
    EXPECT_EQ(first->currentValue(), "changed by the user") << "a field not added is left alone";
    EXPECT_EQ(town->currentValue(), "Rome") << "the fallback";
    EXPECT_EQ(card->currentValue(), "");
    EXPECT_EQ(notes->currentValue(), "") << "nothing remembered: the value stays";
    EXPECT_TRUE(host.statuses.empty()) << host.statuses.front();
    EXPECT_EQ(doc->scrolls().size(), scrolled) << "no auto-jump";

    host.paused = true;
    auto late = doc->addInput({.name = "town"});
    form.IEHolder_FieldsAdded(doc, {late});
    EXPECT_EQ(late->currentValue(), "") << "paused: nothing is filled";
}

// A field the user cannot see gets nothing from the fallback; its own page's value it gets.
TEST_F(FillTest, OnlyAFieldTheUserCanSeeGetsTheFallback)
{
    // Each kind of field gets a value it could really take: an option's value for the select, a
    // truth value for the box and plain text for the rest. Otherwise an unfilled field might only
    // mean an unusable value.
    for (const char* key : {"town", "hiddenTown", "news_yes", "state", "why"})
        Remember(key, key == std::string("state") ? "NY" : key == std::string("news_yes") ? "True"
                                                                                          : "elsewhere",
                 "http://elsewhere.example/");
    Remember("own", "this page's own");
    auto town = doc->addInput({.name = "town"});
    auto hiddenTown = doc->addInput({.name = "hiddenTown"});
    auto own = doc->addInput({.name = "own"});
    auto news = doc->addInput({.type = "checkbox", .name = "news", .value = "yes"});
    auto why = doc->addTextArea({.name = "why"});
    auto state = doc->addSelect({.name = "state", .options = {{"Ohio", "OH"}, {"New York", "NY"}}, .selected = 0});
    // Every kind of field is hidden, leaving "town" as the visible counterpart that shows the
    // fallback at work.
    for (const auto& e : {hiddenTown, own, news, why, state})
        e->setVisible(false);
    Fill();
    ASSERT_TRUE(errors.empty()) << errors.reports().front().first;
    EXPECT_EQ(town->currentValue(), "elsewhere");
    EXPECT_EQ(hiddenTown->currentValue(), "");
    EXPECT_EQ(own->currentValue(), "this page's own");
    EXPECT_FALSE(news->isChecked());
    EXPECT_EQ(why->currentValue(), "");
    EXPECT_EQ(state->currentIndex(), 0);
}
