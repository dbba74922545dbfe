/*
 * Checks annotation records against a store, and the texts made from them for display. The store
 * tests build on the AnnotationStoreTest fixture, whose insert, now, save and context they share,
 * and they move time by hand with pf::Clock::advance so that dates can be compared with now(). A
 * table of setters states which modification dates each one moves; other tests cover defaults, the
 * underline style, extension columns, fetches and per-asset maxima. The display tests need no
 * store: they fill a plain Excerpt object and pass it to static KRAnnotation functions.
 */
#include "AnnotationFixture.h"
#include "framework/Kestrun/KRCore/Annotations/String+KRAnnotationExtras.h"
#include "platform/foundation/Exception.h"

#include <functional>

namespace {

using namespace annotations_test;

// Which dates a setter moves to the current time: neither, the annotation modification date alone,
// or that one together with the user modification date.
enum class Effect { None, SystemOnly, Both };

const char* effectName(Effect effect)
{
    // There is no default label, so compilers can warn when an enumerator is added without a name
    // here. The return after the switch serves values outside the enumerators.
    switch (effect) {
    case Effect::None:
        return "none";
    case Effect::SystemOnly:
        return "system only";
    case Effect::Both:
        return "both";
    }
    return "?";
}

struct SetterCase {
    const char* name;
    // Takes the annotation by reference, so one table can hold plain setters and writes by key
    // alike.
    std::function<void(KRAnnotation&)> set;
    Effect effect;
};

// Names the setter and its expected effect in a failure, for example "style (both)"; a
// std::function has no readable form of its own.
std::ostream& operator<<(std::ostream& out, const SetterCase& setter)
{
    return out << setter.name << " (" << effectName(setter.effect) << ")";
}

// What a setter did to the two dates, read back as an effect; only the user date moving is no effect of the table.
std::optional<Effect> observedEffect(const KRAnnotation& annotation, pf::Date now)
{
    // An annotation without a modification date compares unequal here, since an empty optional
    // never equals a value.
    bool system = annotation.annotationModificationDate() == now;
    auto userDate = annotation.userModificationDate();
    // The user date is kept as text with six decimals, as in "1234.500000", so reading it back can
    // be off by up to half a millionth of a second. The tolerance of 1e-6 covers that rounding;
    // the other date is compared exactly.
    bool user = userDate && std::abs(userDate->timeIntervalSince(now)) < 1e-6;
    if (system)
        return user ? Effect::Both : Effect::SystemOnly;
    // An empty optional is unequal to each Effect, so a setter that moves the user date alone
    // fails its row whatever the row expects.
    if (user)
        return std::nullopt;
    // Means that neither date equals now, not that nothing was written: the "user date" row stores
    // pf::Date(5) and still counts as None.
    return Effect::None;
}

// AnnotationStoreTest already brings in ::testing::Test, so the parameter comes through
// WithParamInterface. TestWithParam would add a second Test base.
class SetterDateEffects : public AnnotationStoreTest, public ::testing::WithParamInterface<SetterCase> { };

TEST_P(SetterDateEffects, MoveTheDatesTheTableGives)
{
    auto annotation = insert("asset-1");
    pf::Date inserted = now();
    // Fixes the starting point: insertion sets the modification date and leaves the user date
    // empty. Without that the dates read later would say nothing about the setter.
    ASSERT_EQ(annotation->annotationModificationDate(), inserted);
    ASSERT_FALSE(annotation->userModificationDate());
    // Separates the insertion time from the setter's time. Without the step a setter that touches
    // no date would still find the modification date equal to now and read as SystemOnly.
    pf::Clock::advance(25);
    GetParam().set(*annotation);
    pf::Date later = now();
    EXPECT_EQ(observedEffect(*annotation, later), GetParam().effect);
    if (GetParam().effect == Effect::Both) {
        // observedEffect lets the dates differ by up to 1e-6 seconds. This check is tighter, as
        // EXPECT_DOUBLE_EQ allows four units in the last place, so both dates must come from one
        // reading of the clock.
        EXPECT_DOUBLE_EQ(annotation->userModificationDate()->timeIntervalSinceReferenceDate(),
            annotation->annotationModificationDate()->timeIntervalSinceReferenceDate());
    }
}

// The user date follows changes of style, type, deletion, underline and note; location, text and
// bookkeeping fields move the modification date alone; identity fields, the creation date and the
// user date itself move neither. The "by key" rows write through setValueForKey and must have the
// same effect as the matching setter, so a new setter needs a row for each way it can be reached.
INSTANTIATE_TEST_SUITE_P(Setters, SetterDateEffects,
    ::testing::Values(SetterCase { "style", [](KRAnnotation& a) { a.setAnnotationStyle(3); }, Effect::Both },
        SetterCase { "type", [](KRAnnotation& a) { a.setAnnotationType(1); }, Effect::Both },
        SetterCase { "deleted", [](KRAnnotation& a) { a.setAnnotationDeleted(true); }, Effect::Both },
        SetterCase { "underline", [](KRAnnotation& a) { a.setAnnotationIsUnderline(true); }, Effect::Both },
        SetterCase { "note", [](KRAnnotation& a) { a.setAnnotationNote("a note"); }, Effect::Both },
        SetterCase { "location", [](KRAnnotation& a) { a.setAnnotationLocation("loc"); }, Effect::SystemOnly },
        SetterCase { "representative text", [](KRAnnotation& a) { a.setAnnotationRepresentativeText("r"); },
            Effect::SystemOnly },
        SetterCase { "selected text", [](KRAnnotation& a) { a.setAnnotationSelectedText("s"); }, Effect::SystemOnly },
        SetterCase { "range start", [](KRAnnotation& a) { a.setPlLocationRangeStart(4); }, Effect::SystemOnly },
        SetterCase { "range end", [](KRAnnotation& a) { a.setPlLocationRangeEnd(9); }, Effect::SystemOnly },
        SetterCase {
            "physical location", [](KRAnnotation& a) { a.setPlAbsolutePhysicalLocation(7); }, Effect::SystemOnly },
        SetterCase { "storage uuid", [](KRAnnotation& a) { a.setPlStorageUUID("S"); }, Effect::SystemOnly },
        SetterCase { "user data", [](KRAnnotation& a) { a.setPlUserData(pf::Data("xy", 2)); }, Effect::SystemOnly },
        SetterCase { "page number", [](KRAnnotation& a) { a.setPhysicalPageNumber("12"); }, Effect::SystemOnly },
        SetterCase { "annotation version", [](KRAnnotation& a) { a.setAnnotationVersion("3"); }, Effect::SystemOnly },
        SetterCase { "asset version", [](KRAnnotation& a) { a.setAssetVersion("1.2"); }, Effect::SystemOnly },
        SetterCase {
            "attachments", [](KRAnnotation& a) { a.setAttachments("ThumbnailUploaded"); }, Effect::SystemOnly },
        SetterCase { "chapter title", [](KRAnnotation& a) { a.setChapterTitle("One"); }, Effect::SystemOnly },
        SetterCase { "column 9", [](KRAnnotation& a) { a.setFutureProofing(9, "x"); }, Effect::SystemOnly },
        SetterCase {
            "style by key", [](KRAnnotation& a) { a.setValueForKey(pf::Value(2), "annotationStyle"); }, Effect::Both },
        SetterCase {
            "note by key", [](KRAnnotation& a) { a.setValueForKey(pf::Value("n"), "annotationNote"); }, Effect::Both },
        SetterCase { "range end by key", [](KRAnnotation& a) { a.setValueForKey(pf::Value(3), "plLocationRangeEnd"); },
            Effect::SystemOnly },
        SetterCase { "user date", [](KRAnnotation& a) { a.setUserModificationDate(pf::Date(5)); }, Effect::None },
        SetterCase { "selected range",
            [](KRAnnotation& a) {
                // The range is stored in extension column 7, yet it leaves both dates alone, while
                // the "column 9" row, which writes a column directly, moves the modification date.
                a.setAnnotationSelectedTextRange({ 1, 2 });
            },
            Effect::None },
        SetterCase { "uuid", [](KRAnnotation& a) { a.setAnnotationUuid("U"); }, Effect::None },
        SetterCase { "asset id", [](KRAnnotation& a) { a.setAnnotationAssetID("other"); }, Effect::None },
        SetterCase { "creator", [](KRAnnotation& a) { a.setAnnotationCreatorIdentifier("c"); }, Effect::None },
        SetterCase {
            "creation date", [](KRAnnotation& a) { a.setAnnotationCreationDate(pf::Date(1)); }, Effect::None }));

using KRAnnotationTest = AnnotationStoreTest;

TEST_F(KRAnnotationTest, InsertDefaultsAndRequiredArguments)
{
    auto annotation = insert("asset-1");
    EXPECT_EQ(annotation->annotationType(), 2);
    // Holds because the clock stands still between insert() and this call to now().
    EXPECT_EQ(annotation->annotationCreationDate(), now());
    EXPECT_EQ(annotation->annotationModificationDate(), now());
    EXPECT_EQ(annotation->annotationAssetID(), "asset-1");
    EXPECT_EQ(annotation->annotationCreatorIdentifier(), creator);
    // The generated identifier is the 36-character UUID text, in upper case; equality with its own
    // uppercase() proves the latter.
    EXPECT_EQ(annotation->annotationUuid().length(), 36u);
    EXPECT_EQ(annotation->annotationUuid(), annotation->annotationUuid().uppercase());
    // An identifier passed in is kept as given and not replaced by a generated one.
    EXPECT_EQ(insert("asset-1", "GIVEN")->annotationUuid(), "GIVEN");

    // Each tuple leaves out one required argument and carries the parameter name that the
    // exception must mention.
    for (const auto& [assetID, creatorID, named] : { std::tuple { pf::String(), pf::String(creator), "assetID" },
             std::tuple { pf::String("a"), pf::String(), "creatorIdentifier" } }) {
        try {
            KRAnnotation::insertAnnotationWithAssetID(assetID, creatorID, pf::String(), *context);
            // Reached only when the insertion raised nothing, which would otherwise pass
            // unnoticed.
            ADD_FAILURE() << "a missing " << named << " must raise";
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.reason(), pf::String("Invalid parameter not satisfying: ") + named);
        }
    }
}

TEST_F(KRAnnotationTest, UnderlineIsStyleSixAndIsNeverStored)
{
    auto annotation = insert("asset-1");
    annotation->setAnnotationStyle(6);
    EXPECT_TRUE(annotation->annotationIsUnderline());
    // The raw column holds 0 and the underline flag carries the rest; the getter and valueForKey
    // put the two together and answer 6.
    EXPECT_EQ(annotation->primitiveValueForKey("annotationStyle").int32Value(), 0);
    EXPECT_EQ(annotation->annotationStyle(), 6);
    EXPECT_EQ(annotation->valueForKey("annotationStyle").int32Value(), 6);
    // Writing 0 does not clear the flag, so the style still reads as 6.
    annotation->setAnnotationStyle(0);
    EXPECT_EQ(annotation->annotationStyle(), 6);
    // A colour style does clear the flag, which makes it the way out of underline.
    annotation->setAnnotationStyle(3);
    EXPECT_FALSE(annotation->annotationIsUnderline());
    EXPECT_EQ(annotation->annotationStyle(), 3);
    // Writing by key must pass through the same translation as the setter, or a 6 would land in
    // the column without the flag.
    annotation->setValueForKey(pf::Value(6), "annotationStyle");
    EXPECT_TRUE(annotation->annotationIsUnderline());
}

TEST_F(KRAnnotationTest, ExtensionColumnsKeepTheirTextForms)
{
    auto annotation = insert("asset-1");
    // A range that was never set reads as NotFoundRange, which differs from an empty range at 0.
    EXPECT_EQ(annotation->annotationSelectedTextRange(), pf::NotFoundRange);
    annotation->setAnnotationSelectedTextRange({ 12, 5 });
    // The text form is location first, then length: { 12, 5 } becomes "{12, 5}" and must parse
    // back to the same range.
    EXPECT_EQ(annotation->futureProofing(7), "{12, 5}");
    // The extra parentheses are needed because the preprocessor would split the macro argument at
    // the comma inside the braces.
    EXPECT_EQ(annotation->annotationSelectedTextRange(), (pf::Range { 12, 5 }));

    annotation->setUserModificationDate(pf::Date(1234.5));
    // The interval is written with six decimals, so 1234.5 becomes "1234.500000". A changed format
    // would alter what is stored and what observedEffect has to tolerate.
    EXPECT_EQ(annotation->futureProofing(6), "1234.500000");
    EXPECT_EQ(annotation->userModificationDate(), pf::Date(1234.5));
    annotation->setUserModificationDate(std::nullopt);
    // Clearing the date leaves a null column, not the text of a zero interval.
    EXPECT_TRUE(annotation->futureProofing(6).isNull());
    annotation->setFutureProofing(6, "");
    EXPECT_FALSE(annotation->userModificationDate());

    annotation->setChapterTitle("Chapter");
    annotation->setAnnotationVersion("4");
    // Chapter title, user date and selected range occupy columns 5, 6 and 7, so a direct write to
    // one of those columns changes the matching property too.
    EXPECT_EQ(annotation->futureProofing(5), "Chapter");
    EXPECT_EQ(annotation->valueForKey(kKRAnnotationAnnotationVersionKey).stringValue(), "4");
    // Asking for column 13 raises; it does not answer null.
    EXPECT_THROW(annotation->futureProofing(13), pf::Exception);
}

TEST_F(KRAnnotationTest, SerializationTextLimits)
{
    // The limit is inclusive: 5000 characters pass unchanged, and 5001 are one too many.
    pf::String limit = pf::String(std::string(5000, 'a'));
    pf::String over = pf::String(std::string(5001, 'a'));
    EXPECT_EQ(KRAnnotation::optimizedSelectedTextForSerialization(limit), limit);
    // The selected text is shortened to its first 5000 characters.
    EXPECT_EQ(KRAnnotation::optimizedSelectedTextForSerialization(over), limit);
    // The representative text is dropped as a whole when too long, not shortened, and also when it
    // equals the second argument and would only repeat it.
    EXPECT_TRUE(KRAnnotation::optimizedRepresentativeTextForSerialization(over, "x").isNull());
    EXPECT_TRUE(KRAnnotation::optimizedRepresentativeTextForSerialization("same", "same").isNull());
    EXPECT_EQ(KRAnnotation::optimizedRepresentativeTextForSerialization(limit, "x"), limit);
}

TEST_F(KRAnnotationTest, PredicatesAndFetches)
{
    auto first = insert("asset-1", "U1");
    // Gives the three records different creation dates, which the creation order checked below
    // depends on.
    pf::Clock::advance(1);
    // Shares its uuid with the first record on purpose. After the change to type 3 the two differ
    // in type, so a lookup of "U1" has to choose between them.
    auto reading = insert("asset-1", "U1");
    reading->setAnnotationType(3);
    pf::Clock::advance(1);
    auto other = insert("asset-2", "U2");
    other->setAnnotationDeleted(true);
    save();

    // Without an asset the uuid never finds a reading location.
    EXPECT_EQ(KRAnnotation::annotationWithUUID("U1", pf::String(), *context), first);
    // With the asset given, the same uuid finds the type 3 record.
    EXPECT_EQ(KRAnnotation::annotationWithUUID("U1", "asset-1", *context), reading);
    EXPECT_EQ(KRAnnotation::globalAnnotationForAssetID("asset-1", *context), reading);
    // The only record of asset-2 is marked deleted, so it is counted only when the bool argument
    // is true.
    EXPECT_EQ(KRAnnotation::annotationsForAssetID("asset-2", false, *context)->size(), 0u);
    EXPECT_EQ(KRAnnotation::annotationsForAssetID("asset-2", true, *context)->size(), 1u);
    auto inList = KRAnnotation::annotationsWithAssetIDInList({ "asset-1", "asset-2" }, true, *context);
    ASSERT_TRUE(inList);
    // All three records count here: type 2, type 3 and the deleted one.
    ASSERT_EQ(inList->size(), 3u);
    EXPECT_EQ((*inList)[0], first); // creation order
    // Three records carry these uuids, but without an asset the type 3 one is left out. The
    // deleted U2 is included, although no argument asks for it.
    EXPECT_EQ(KRAnnotation::annotationsWithUUIDInList({ "U1", "U2" }, pf::String(), *context)->size(), 2u);

    auto users = KRAnnotation::annotationsForPredicate(
        KRAnnotation::predicateForUserAnnotationsWithAssetIDInList({ "asset-1", "asset-2" }, true), *context);
    ASSERT_TRUE(users);
    // User annotations leave out type 3, so the first and the deleted record remain; the fetch
    // below also drops deleted ones and covers asset-1 alone, which leaves just the first.
    EXPECT_EQ(users->size(), 2u);
    auto live = KRAnnotation::annotationsForPredicate(
        KRAnnotation::predicateForUserAnnotationsWithAssetID("asset-1", false), *context);
    EXPECT_EQ(live->size(), 1u);
}

TEST_F(KRAnnotationTest, PerAssetMaxima)
{
    auto a1 = insert("asset-1");
    a1->setAnnotationVersion("9");
    pf::Clock::advance(10);
    auto a2 = insert("asset-1");
    // "9" and "10" are chosen because comparing them as text would rank "9" higher; the expected
    // maximum is "10", so versions are compared as numbers.
    a2->setAnnotationVersion("10");
    // Read after the version was set, since that setter moves the modification date as well. The
    // clock has not advanced in between.
    pf::Date asset1Max = now();
    pf::Clock::advance(10);
    auto b1 = insert("asset-2");
    pf::Date asset2Max = now();
    save();

    auto dates = KRAnnotation::maxModificationDateForAssetsWithPredicate(
        KRAnnotation::predicateForAllAnnotationsIncludingDeleted(true), context.get());
    ASSERT_TRUE(dates);
    EXPECT_EQ(dates->size(), 2u);
    EXPECT_EQ((*dates)["asset-1"].dateValue(), asset1Max);
    EXPECT_EQ((*dates)["asset-2"].dateValue(), asset2Max);

    auto versions = KRAnnotation::maxAnnotationVersionForAssetsWithPredicate(
        KRAnnotation::predicateForAllAnnotationsIncludingDeleted(true), context.get());
    ASSERT_TRUE(versions);
    EXPECT_EQ((*versions)["asset-1"].dictionaryValue()[kKRAnnotationAnnotationVersionKey].stringValue(), "10");
    EXPECT_EQ((*versions)["asset-1"].dictionaryValue()["annotationAssetID"].stringValue(), "asset-1");
    // No version was set on the asset-2 record, so there is no maximum; a missing entry and a null
    // one both pass.
    EXPECT_TRUE((*versions)["asset-2"].dictionaryValue()[kKRAnnotationAnnotationVersionKey].isNoneOrNull());

    // The maximum over the whole context is that of asset-2, the record inserted last.
    EXPECT_EQ(KRAnnotation::maxModificationDateForAllAnnotationsInManagedObjectContext(*context), asset2Max);
    // Without a predicate and a context the answer is an empty result, not an exception.
    EXPECT_FALSE(KRAnnotation::maxModificationDateForAssetsWithPredicate(nullptr, nullptr));
}

TEST(KRAnnotationExtras, FlatteningAndCounting)
{
    using namespace String_KRAnnotationExtras;
    // Carriage return and line feed each become a space of their own, so two spaces appear and the
    // length stays at 8.
    EXPECT_EQ(flattenedAnnotationString("one\r\ntwo"), "one  two");
    EXPECT_EQ(flattenedAnnotationString("one\ttwo"), "one two");
    // Matches do not overlap: "aa" is found in "aaaa" at 0 and 2, giving 2, where overlapping
    // matches would give 3.
    EXPECT_EQ(kr_occurrenceCountOfString("aaaa", "aa"), 2u);
    EXPECT_EQ(kr_occurrenceCountOfString("aaaa", ""), 0u);
    EXPECT_EQ(kr_occurrenceCountOfString("abcab", "ab"), 2u);
}

// An annotation-like object for the display strings, so each case states only its texts.
struct Excerpt : KRAnnotationProtocol {
    pf::String representative;
    pf::String selected;
    int32_t style { 2 };
    // Empty unless a test sets it, and handed out unchecked, so a test can offer a range that does
    // not fit the text.
    std::optional<pf::Range> syncedRange;

    int32_t annotationType() const override { return 2; }
    pf::String annotationLocation() const override { return pf::String(); }
    pf::String annotationNote() const override { return pf::String(); }
    pf::String annotationRepresentativeText() const override { return representative; }
    pf::String annotationSelectedText() const override { return selected; }
    pf::String annotationUuid() const override { return "E"; }
    std::optional<pf::Date> annotationCreationDate() const override { return std::nullopt; }
    std::optional<pf::Date> annotationModificationDate() const override { return std::nullopt; }
    int32_t annotationStyle() const override { return style; }
    std::optional<pf::Range> optionalAnnotationSelectedTextRange() const override { return syncedRange; }
};

// The display string with its styled part in brackets: "a [b] c".
std::string marked(const std::shared_ptr<pf::MutableAttributedString>& text)
{
    // Gives a missing result a text of its own, so it cannot be mistaken for an empty string.
    if (!text)
        return "(none)";
    std::string out;
    // Walks the whole text in runs. The value pointer is null for a run without the attribute,
    // which decides whether brackets are added; the unnamed bool& can stop the walk early and is
    // left alone.
    text->enumerateAttribute(
        kKRAnnotationStyleAttributeName, { 0, text->length() }, [&](const pf::Value* value, pf::Range range, bool&) {
            std::string part = text->string().substring(range).utf8();
            out += value ? "[" + part + "]" : part;
        });
    return out;
}

struct DisplayCase {
    const char* representative;
    const char* selected;
    // The room for the text, in characters. In the row with 22, "the quick brown fox" takes 19 and
    // the ellipsis one more, while starting a clause earlier at "second part" would take 32.
    uint64_t possibleLength;
    // Written in the notation of marked(), with the styled part in brackets.
    const char* expected;
};

std::ostream& operator<<(std::ostream& out, const DisplayCase& display)
{
    return out << "\"" << display.selected << "\" in \"" << display.representative << "\" within "
               << display.possibleLength;
}

class DisplayStrings : public ::testing::TestWithParam<DisplayCase> { };

TEST_P(DisplayStrings, MarkTheSelectedPart)
{
    Excerpt excerpt;
    excerpt.representative = GetParam().representative;
    excerpt.selected = GetParam().selected;
    auto text = KRAnnotation::annotatedAttributedStringForAnnotation(excerpt, GetParam().possibleLength);
    EXPECT_EQ(marked(text), GetParam().expected);
    if (text) {
        // Checked for each case that yields a text, not only for the one whose input has a
        // carriage return.
        EXPECT_FALSE(text->string().contains("\r"));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, DisplayStrings,
    ::testing::Values(
        // The whole sentence fits: only the selection is styled.
        DisplayCase { "The quick brown fox jumps.", "brown fox", 100, "The quick [brown fox] jumps." },
        // A selection longer than the space is shown whole.
        DisplayCase { "The quick brown fox jumps.", "brown fox", 5, "[brown fox]" },
        // Not found in the sentence: the selection alone.
        DisplayCase { "The quick brown fox jumps.", "lazy dog", 100, "[lazy dog]" },
        // Repeated in the sentence: the selection alone.
        DisplayCase { "A fox, a fox.", "fox", 100, "[fox]" },
        // Cut after the last clause mark before the selection, with an ellipsis in front.
        DisplayCase { "First part, second part, the quick brown fox", "brown fox", 22, "\u2026the quick [brown fox]" },
        // Carriage returns become line feeds.
        DisplayCase { "Line one\rline two", "", 100, "[Line one\nline two]" },
        // No texts at all.
        DisplayCase { "", "", 100, "" }));

TEST(KRAnnotationDisplay, CutsBySentenceWordsAndLetters)
{
    Excerpt excerpt;
    excerpt.selected = "fox";
    pf::String sentence = "alpha beta gamma fox";
    // The selection "fox" starts at 17 in the 20-character sentence. The cutting functions take
    // this range by pointer and move it to the selection's place in the shortened text.
    pf::Range range { 17, 3 };
    // The sentence has no punctuation to cut after, and the answer is null. The range is not reset
    // afterwards, so the next call relies on it still being { 17, 3 }.
    EXPECT_TRUE(KRAnnotation::clauseForSelectedTextForAnnotation(excerpt, sentence, 5, &range).isNull());
    pf::String words = KRAnnotation::wordsForSelectedTextForAnnotation(excerpt, sentence, 10, &range);
    // "gamma fox" has 9 characters and fits into 10, while "beta gamma fox" would need 14. "gamma
    // " takes six places, so the selection now starts at 6.
    EXPECT_EQ(words, "gamma fox");
    EXPECT_EQ(range, (pf::Range { 6, 3 }));
    // Set again because the word cut has rewritten it.
    range = { 17, 3 };
    pf::String letters = KRAnnotation::lettersForSelectedTextForAnnotation(excerpt, sentence, 5, &range);
    // Five characters leave two in front of the three of "fox", even in the middle of a word, so
    // the selection starts at 2.
    EXPECT_EQ(letters, "a fox");
    EXPECT_EQ(range, (pf::Range { 2, 3 }));
    // The range is required; a null pointer raises.
    EXPECT_THROW(KRAnnotation::lettersForSelectedTextForAnnotation(excerpt, sentence, 5, nullptr), pf::Exception);
}

TEST(KRAnnotationDisplay, ContextAwareSelectedText)
{
    Excerpt excerpt;
    excerpt.representative = "It was late. The fox ran home quickly. Then it slept.";
    excerpt.selected = "fox ran home";
    // The selection begins and ends inside its sentence, so an ellipsis marks the omitted words on
    // both sides.
    EXPECT_EQ(KRAnnotation::contextAwareSelectedTextFromAnnotation(excerpt), "\u2026fox ran home\u2026");
    excerpt.selected = "The fox ran home quickly";
    // The selection covers the sentence except for its full stop, so the stop is added and no
    // ellipsis is needed.
    EXPECT_EQ(KRAnnotation::contextAwareSelectedTextFromAnnotation(excerpt), "The fox ran home quickly.");
    // Occurring twice: no context can be placed.
    excerpt.representative = "fox and fox";
    excerpt.selected = "fox";
    EXPECT_EQ(KRAnnotation::contextAwareSelectedTextFromAnnotation(excerpt), "fox");
}

TEST(KRAnnotationDisplay, ASyncedRangeOutsideTheTextIsNotUsed)
{
    Excerpt excerpt;
    excerpt.representative = "It was late. The fox ran home quickly.";
    excerpt.selected = "fox ran home";
    // This range fits: "fox" starts at 17 and "fox ran home" is 12 long, ending at 29 in a text of
    // 38 characters.
    excerpt.syncedRange = pf::Range { 17, 12 };
    EXPECT_EQ(KRAnnotation::contextAwareSelectedTextFromAnnotation(excerpt), "\u2026fox ran home\u2026");
    // Ranges from another device that do not fit this text (past its end, or wrapping around) fall back to the
    // selected text's own position.
    for (pf::Range bad : { pf::Range { 30, 20 }, pf::Range { 500, 1 }, pf::Range { 5, UINT64_MAX - 2 } }) {
        // { 30, 20 } would end at 50, past the 38 characters, and { 500, 1 } starts beyond them.
        // In the last range 5 + (UINT64_MAX - 2) wraps around to 2, so a check that only compares
        // location + length with the text length would accept it.
        excerpt.syncedRange = bad;
        EXPECT_EQ(KRAnnotation::contextAwareSelectedTextFromAnnotation(excerpt), "\u2026fox ran home\u2026")
            << bad.location << ", " << bad.length;
    }
}

} // namespace
