/*
 * Exercises annotations as property list dictionaries, in a modern form with keys such as
 * annotationUuid and a legacy form with keys such as serverSyncUniqueId, and merges server
 * dictionaries into a managed object context. Tests start from goldenAnnotation for writers and
 * readers or from serverHighlight for merges, then read the result back through the annotation's
 * accessors. Dictionary dates are whole seconds since 1970, while pf::Date counts from its own
 * reference date, so fractions are dropped when crossing over. Merges change the context alone, so
 * a test that reads through a fresh context has to save first.
 */
#include "AnnotationFixture.h"
#include "framework/Kestrun/KRCore/Annotations/GVUserDataCull.h"
#include "platform/plist/PropertyList.h"

#include <cmath>
#include <fstream>
#include <sstream>

namespace {

using namespace annotations_test;
using KRAnnotationDictionariesTest = AnnotationStoreTest;

constexpr double day = 86400;

// Shifts the interval from pf::Date's reference date to 1970, then lets the cast drop the
// fraction. The result is in the same unit as the date values in the dictionaries and can be
// compared with them directly.
uint64_t unixNow()
{
    return static_cast<uint64_t>(pf::Date::now().timeIntervalSinceReferenceDate() + pf::Date::UnixToReferenceInterval);
}

// Binary mode keeps the bytes as they are on disk, which the golden comparison needs. A file that
// cannot be opened gives an empty string, so a missing golden shows up as a mismatch and not as an
// exception.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

// Copies the serialized bytes into a string within the one expression, so the result does not
// depend on how long the data behind the view lives.
std::string xmlOf(const pf::Dictionary& dictionary)
{
    return std::string(pf::PropertyList::dataFromValue(dictionary, pf::PropertyList::Format::XML).view());
}

std::string goldenPath(const char* name)
{
    return std::string(VOXLET_SOURCE_DIR) + "/tests/framework/Kestrun/KRCore/Annotations/golden/" + name;
}

// A modern dictionary of a highlight of asset-1, last modified at the given seconds since 1970.
pf::Dictionary serverHighlight(const char* uuid, uint64_t modified)
{
    // The creation date lies 100 seconds before the modification date, so 1700000000 gives
    // 1699999900. The subtraction is unsigned and would wrap around for small values, hence the 0
    // for anything up to 100; the merge test that passes 0 relies on this.
    return pf::Dictionary { { "annotationUuid", pf::Value(uuid) }, { "annotationAssetID", pf::Value("asset-1") },
        { "annotationCreatorIdentifier", pf::Value("com.vornel.lectorn") }, { "annotationDeleted", pf::Value(false) },
        { "annotationType", pf::Value(2) }, { "annotationNote", pf::Value("from the server") },
        { "plLocationRangeStart", pf::Value(10) },
        { "annotationCreationDate", pf::Value(static_cast<unsigned long long>(modified > 100 ? modified - 100 : 0)) },
        { "annotationModificationDate", pf::Value(static_cast<unsigned long long>(modified)) },
        { "annotationSelectedText", pf::Value("selected") }, { "annotationStyle", pf::Value(3) } };
}

// One annotation with every field set, at fixed instants.
KRAnnotationRef goldenAnnotation(pf::ManagedObjectContext& context)
{
    // The values set here are also written in both golden files and repeated in the round trip
    // tests, so a change to one of them has to be made in all these places.
    auto annotation = KRAnnotation::insertAnnotationWithAssetID("asset-gold", creator, "GOLD-1", context);
    annotation->setAnnotationLocation("epubcfi(/6/4!/4/2)");
    annotation->setAnnotationNote("A note");
    annotation->setAnnotationRepresentativeText("The whole sentence around it.");
    annotation->setAnnotationSelectedText("sentence");
    annotation->setAnnotationStyle(6);
    annotation->setPlLocationRangeStart(120);
    annotation->setPlLocationRangeEnd(128);
    annotation->setPlAbsolutePhysicalLocation(4096);
    annotation->setPlStorageUUID("STORE");
    annotation->setPlUserData(pf::Data("loc", 3));
    annotation->setPhysicalPageNumber("17");
    annotation->setAnnotationVersion("4");
    annotation->setChapterTitle("Chapter 2");
    // Location and length within the representative text: "sentence" starts at index 10 of "The
    // whole sentence around it." and is 8 characters long.
    annotation->setAnnotationSelectedTextRange({ 10, 8 });
    // The three dates differ on purpose: creation at 1700000000, user modification 400 seconds
    // later, modification 500 seconds later. A writer or reader that swaps two of them is then
    // caught by the value.
    annotation->setAnnotationCreationDate(pf::Date::fromUnixTime(1700000000));
    annotation->setAnnotationModificationDate(pf::Date::fromUnixTime(1700000500));
    annotation->setUserModificationDate(pf::Date::fromUnixTime(1700000400));
    return annotation;
}

// Both forms are taken from the same annotation and compared byte for byte as XML, so a change in
// a key's name, a value's type or the layout of the XML fails here, even where a round trip would
// still succeed.
TEST_F(KRAnnotationDictionariesTest, GoldenModernAndLegacyDictionaries)
{
    auto annotation = goldenAnnotation(*context);
    EXPECT_EQ(xmlOf(annotation->dictionaryRepresentation()), readFile(goldenPath("modern.plist")));
    EXPECT_EQ(xmlOf(annotation->Pagrin_dictionaryRepresentation()), readFile(goldenPath("legacy.plist")));
}

TEST_F(KRAnnotationDictionariesTest, ATombstoneCarriesOnlyRequiredKeysAndDates)
{
    auto annotation = goldenAnnotation(*context);
    annotation->setAnnotationDeleted(true);
    pf::Dictionary dictionary = annotation->dictionaryRepresentation();
    // The expected list is the required keys followed by the date keys. Comparing two lists is
    // sensitive to order, so the writer has to emit them in this sequence, with nothing between or
    // after.
    std::vector<pf::String> expected = KRAnnotation::requiredKeysForDictionaryRepresentation();
    for (const auto& key : KRAnnotation::dateKeysForDictionaryRepresentation())
        expected.push_back(key);
    EXPECT_EQ(dictionary.keys(), expected);

    // Its reader skips the optional keys as well.
    auto copy = insert("asset-gold", "COPY");
    // Adds keys to a tombstone's dictionary by hand, to test the reader apart from the writer. The
    // note gets through to the deleted annotation and the selected text does not, so the reader
    // picks the keys itself and does not rely on the sender having left them out.
    pf::Dictionary withOptional = dictionary;
    withOptional.set("annotationNote", pf::Value("kept"));
    withOptional.set("annotationSelectedText", pf::Value("skipped"));
    copy->krAnnotationDeserializeFromDictionary(withOptional, false);
    EXPECT_TRUE(copy->annotationDeleted());
    EXPECT_EQ(copy->annotationNote(), "kept");
    EXPECT_TRUE(copy->annotationSelectedText().isNull());
}

// The copy starts with another asset ID and UUID, so equality of the two whole dictionaries proves
// that the identifying keys are taken over too, and not just the contents.
TEST_F(KRAnnotationDictionariesTest, ModernRoundTripKeepsEveryValue)
{
    auto original = goldenAnnotation(*context);
    pf::Dictionary dictionary = original->dictionaryRepresentation();
    auto copy = insert("elsewhere", "OTHER");
    copy->setUserModificationDate(pf::Date(1)); // had a user date: the dictionary's column wins
    copy->deserializeFromDictionary(dictionary, false);
    EXPECT_EQ(copy->dictionaryRepresentation(), dictionary);
    EXPECT_EQ(copy->annotationStyle(), 6);
    EXPECT_EQ(copy->userModificationDate(), original->userModificationDate());
    EXPECT_EQ(copy->annotationCreatorIdentifier(), creator);
}

TEST_F(KRAnnotationDictionariesTest, LegacyRoundTrip)
{
    auto original = goldenAnnotation(*context);
    pf::Dictionary legacy = original->Pagrin_dictionaryRepresentation();
    auto copy = insert("x", "Y");
    // This is the same entry point that the modern round trip uses; it is given legacy keys here
    // without being told, so it has to recognise the form from the dictionary.
    copy->deserializeFromDictionary(legacy, false);
    EXPECT_EQ(copy->annotationAssetID(), "asset-gold");
    EXPECT_EQ(copy->annotationUuid(), "GOLD-1");
    // Style 6 is outside the range of 1 to 5 that bookmarkColorFromAnnotationStyle keeps, so the
    // colour mapping alone would turn it into 0. The legacy form has to preserve the style beyond
    // that mapping.
    EXPECT_EQ(copy->annotationStyle(), 6);
    EXPECT_EQ(copy->annotationNote(), "A note");
    EXPECT_EQ(copy->annotationSelectedText(), "sentence");
    EXPECT_EQ(copy->annotationRepresentativeText(), "The whole sentence around it.");
    EXPECT_EQ(copy->plUserData(), pf::Data("loc", 3));
    EXPECT_EQ(copy->plLocationRangeStart(), 120);
    // The forms number their types differently. By the mapping in MapsBetweenTheForms a 2 travels
    // as legacy type 3 and is turned back into 2 on reading.
    EXPECT_EQ(copy->annotationType(), 2);
    EXPECT_EQ(copy->annotationCreationDate(), pf::Date::fromUnixTime(1700000000));
    EXPECT_EQ(copy->annotationModificationDate(), pf::Date::fromUnixTime(1700000500));
    // Without a user date of its own, it takes the modification date.
    EXPECT_EQ(copy->userModificationDate(), pf::Date::fromUnixTime(1700000500));
}

TEST_F(KRAnnotationDictionariesTest, LegacyReaderRepairsTypeAndUnderline)
{
    struct Case {
        pf::Dictionary dictionary;
        int32_t type;
        bool underline;
    };
    // Legacy type 3 maps to 2, and colour 0 on it means an underline. Legacy type 0 maps to no
    // type, so the reader picks one: 2 if there is text, 3 if there is none. In the second row the
    // type is still unrepaired when the underline is decided, so it stays false. The last row
    // needs no repair: legacy type 2 becomes 1, and colour 4 is a real colour.
    const Case cases[] = {
        { { { "bookDatabaseKey", pf::Value("a") }, { "type", pf::Value(3) }, { "highlightColor", pf::Value(0) } }, 2,
            true },
        { { { "bookDatabaseKey", pf::Value("a") }, { "type", pf::Value(0) }, { "text", pf::Value("words") } }, 2,
            false }, // the underline repair comes before the type repair
        { { { "bookDatabaseKey", pf::Value("a") }, { "type", pf::Value(0) } }, 3, false },
        { { { "bookDatabaseKey", pf::Value("a") }, { "type", pf::Value(2) }, { "highlightColor", pf::Value(4) } }, 1,
            false },
    };
    for (const auto& entry : cases) {
        auto annotation = insert("a");
        annotation->Pagrin_deserializeFromDictionary(entry.dictionary, false);
        EXPECT_EQ(annotation->annotationType(), entry.type) << entry.dictionary.description().utf8();
        EXPECT_EQ(annotation->annotationIsUnderline(), entry.underline) << entry.dictionary.description().utf8();
    }
}

TEST_F(KRAnnotationDictionariesTest, MapsBetweenTheForms)
{
    // The known types rotate: 1 to 3, 2 to 1 and 3 to 2. The values on either side, -1, 0 and 4,
    // give 0. The way back is checked for nonzero results only, because several legacy values
    // collapse into 0 and it has no single inverse.
    for (int64_t type = -1; type <= 4; ++type) {
        int32_t expected = type == 1 ? 3 : type == 2 ? 1 : type == 3 ? 2 : 0;
        EXPECT_EQ(KRAnnotation::annotationTypeFromBookmarkType(type), expected) << type;
        if (expected)
            EXPECT_EQ(KRAnnotation::bookmarkTypeFromAnnotationType(expected).int64Value(), type) << type;
    }
    EXPECT_EQ(KRAnnotation::bookmarkTypeFromAnnotationType(7).int64Value(), 0);
    // Colours 1 to 5 have the same number in both forms and pass unchanged in both directions; -1,
    // 0, 6 and 7 lie outside and become 0.
    for (int64_t color = -1; color <= 7; ++color) {
        int32_t expected = color >= 1 && color <= 5 ? static_cast<int32_t>(color) : 0;
        EXPECT_EQ(KRAnnotation::annotationStyleFromBookmarkColor(color), expected);
        EXPECT_EQ(KRAnnotation::bookmarkColorFromAnnotationStyle(color).int64Value(), expected);
    }
    // A null creator counts as the legacy one, which lets annotations without a creator go through
    // the legacy path.
    EXPECT_TRUE(KRAnnotation::isZBBookmarkCreatorIdentifier(pf::String()));
    EXPECT_TRUE(KRAnnotation::isZBBookmarkCreatorIdentifier("com.vornel.Pagrin"));
    EXPECT_FALSE(KRAnnotation::isZBBookmarkCreatorIdentifier("com.vornel.lectorn"));
}

TEST_F(KRAnnotationDictionariesTest, ReadersOfEitherForm)
{
    // When a dictionary has keys of both forms, the legacy key wins. An empty legacy UUID counts
    // as absent, so the modern "A" is returned after the second set.
    pf::Dictionary both { { "serverSyncUniqueId", pf::Value("S") }, { "annotationUuid", pf::Value("A") } };
    EXPECT_EQ(KRAnnotation::annotationUuidFromDictionaryRepresentation(both), "S");
    both.set("serverSyncUniqueId", pf::Value(""));
    EXPECT_EQ(KRAnnotation::annotationUuidFromDictionaryRepresentation(both), "A");
    EXPECT_EQ(KRAnnotation::annotationCreatorIdentifierFromDictionaryRepresentation({}), "com~vornel~Pagrin");
    // The same number 1 means different types depending on the key: under the legacy "type" it is
    // mapped to 3, under "annotationType" it is taken as it is.
    EXPECT_EQ(KRAnnotation::annotationTypeFromDictionaryRepresentation({ { "type", pf::Value(1) } }), 3);
    EXPECT_EQ(KRAnnotation::annotationTypeFromDictionaryRepresentation({ { "annotationType", pf::Value(1) } }), 1);
    EXPECT_EQ(KRAnnotation::lastModificationFromDictionaryRepresentation(
                  { { "lastModification", pf::Value(5) }, { "annotationModificationDate", pf::Value(9) } })
                  .int64Value(),
        5);
}

// An annotation with an empty UUID gets one derived from its own values, so equal values lead to
// equal UUIDs. Type 3 has a fixed text. The highlights get the creation date in whole seconds, cut
// and not rounded (1700000000.6 gives 1700000000), and the CRC-32 of the user data as eight hex
// digits. Without user data the checksum is that of no bytes, 00000000; for "abc" it is 352441c2.
TEST_F(KRAnnotationDictionariesTest, UuidRepair)
{
    auto reading = insert("a", "");
    reading->setAnnotationType(3);
    EXPECT_EQ(reading->validateAnnotationUuid(), "Reading Location");
    auto highlight = insert("a", "");
    highlight->setAnnotationCreationDate(pf::Date::fromUnixTime(1700000000.6));
    EXPECT_EQ(highlight->validateAnnotationUuid(), "1700000000-crc32(00000000)");
    // The derived UUID is also stored in the annotation, not just returned.
    EXPECT_EQ(highlight->annotationUuid(), "1700000000-crc32(00000000)");
    auto withData = insert("a", "");
    withData->setAnnotationCreationDate(pf::Date::fromUnixTime(1700000000));
    withData->setPlUserData(pf::Data("abc", 3));
    EXPECT_EQ(withData->validateAnnotationUuid(), "1700000000-crc32(352441c2)");
}

TEST_F(KRAnnotationDictionariesTest, TombstonesAreCulledAfterNinetyDays)
{
    struct Case {
        const char* name;
        double age; // days before now
        bool kept;
    };
    // The ages lie one day to either side of the limit of 90 days. Writing and reading are checked
    // with the same expectation: a tombstone too old to be sent must also be refused when it
    // arrives, or it could come back from a peer.
    const Case cases[] = { { "89 days", 89, true }, { "91 days", 91, false } };
    for (const auto& entry : cases) {
        auto annotation = insert("a");
        annotation->setAnnotationDeleted(true);
        annotation->setAnnotationModificationDate(now().addingTimeInterval(-entry.age * day));
        EXPECT_EQ(annotation->isValidForSerialization(), entry.kept) << entry.name;
        EXPECT_EQ(KRAnnotation::isValidForDeserialization(annotation->dictionaryRepresentation()), entry.kept)
            << entry.name;
    }
    // Far older than 90 days, but its age is not used: 1200000000 is below 1229904001, the first
    // timestamp taken as trustworthy. A tombstone whose date cannot be relied on is kept, also by
    // the batch writer.
    auto ancient = insert("a");
    ancient->setAnnotationDeleted(true);
    ancient->setAnnotationModificationDate(pf::Date::fromUnixTime(1200000000)); // 2008, before trust begins
    EXPECT_TRUE(ancient->isValidForSerialization());
    EXPECT_EQ(KRAnnotation::dictionaryRepresentationsForAnnotations({ ancient }).size(), 1u);

    // The lower bound is exclusive: 1229904000 itself is refused and the next second accepted. The
    // largest 64-bit value is refused as well.
    EXPECT_TRUE(GVUserDataCull::isTimestampTrustworthy(1229904001));
    EXPECT_FALSE(GVUserDataCull::isTimestampTrustworthy(1229904000));
    EXPECT_FALSE(GVUserDataCull::isTimestampTrustworthy(UINT64_MAX));
    // A timestamp at the top of the range does not wrap around into the past.
    EXPECT_TRUE(GVUserDataCull::isTimestampNewerThanMaxDeletedAge(UINT64_MAX - 1));
    // The limit is exclusive too: an age of exactly 90 * 86400 = 7776000 seconds already counts as
    // too old.
    EXPECT_TRUE(GVUserDataCull::isTimestamp(unixNow() - 100, unixNow()));
    EXPECT_FALSE(GVUserDataCull::isTimestamp(unixNow() - 7776000, unixNow()));
}

// The merge table: the local annotation's whole-second date against the server's.
TEST_F(KRAnnotationDictionariesTest, MergeOfOneDictionaryByModificationDate)
{
    struct Case {
        const char* name;
        double serverOffset; // seconds after the local date
        bool answer; // local is newer
        bool applied;
    };
    // The cast to whole seconds below turns 1700000000.4 into 1700000000, so the second row is a
    // tie: the local values stay, yet the answer is false because the local side is not newer. A
    // false answer therefore does not mean that the server's values were applied; only the third
    // row applies them, with the date 1700000001.
    const Case cases[] = {
        { "server older", -1, true, false },
        { "same second", 0.4, false, false },
        { "server newer", 1, false, true },
    };
    for (const auto& entry : cases) {
        auto local = insert("asset-1", "U");
        local->setAnnotationNote("local");
        local->setAnnotationModificationDate(pf::Date::fromUnixTime(1700000000));
        pf::Dictionary server = serverHighlight("U", static_cast<uint64_t>(1700000000 + entry.serverOffset));
        EXPECT_EQ(KRAnnotation::mergeAnnotation(local, server, *context), entry.answer) << entry.name;
        EXPECT_EQ(local->annotationNote(), entry.applied ? "from the server" : "local") << entry.name;
        if (entry.applied) {
            EXPECT_EQ(local->annotationModificationDate(), pf::Date::fromUnixTime(1700000001)) << entry.name;
        }
    }
    // Without a local annotation the server's is inserted.
    EXPECT_FALSE(KRAnnotation::mergeAnnotation(nullptr, serverHighlight("NEW", 1700000000), *context));
    // The lookup finds the annotation without a save in between, so the merge has inserted it into
    // the context it was given.
    auto inserted = KRAnnotation::annotationWithUUID("NEW", "asset-1", *context);
    ASSERT_TRUE(inserted);
    EXPECT_EQ(inserted->annotationCreatorIdentifier(), "com.vornel.lectorn");
    EXPECT_EQ(inserted->annotationStyle(), 3);
}

TEST_F(KRAnnotationDictionariesTest, MergeIntoAnAssetWithoutAnnotationsInsertsEveryValidDictionary)
{
    pf::Array server;
    server.push_back(serverHighlight("A", 1700000000));
    server.push_back(serverHighlight("B", 1700000100));
    server.push_back(serverHighlight("ZERO", 0)); // never after 0 seconds: nothing to merge
    // Type 3 makes this one the asset's global annotation, which globalAnnotationForAssetID has to
    // find after the merge. It also counts among the 3 stored ones, together with A and B.
    pf::Dictionary reading = serverHighlight("R", 1700000200);
    reading.set("annotationType", pf::Value(3));
    server.push_back(reading);
    EXPECT_FALSE(KRAnnotation::mergeServerAnnotations(server, "asset-1", *context));
    // The count is read through a fresh context, which sees what has been saved and not the
    // pending inserts of this one.
    save();
    auto merged = KRAnnotation::annotationsForAssetID("asset-1", true, *freshContext());
    ASSERT_TRUE(merged);
    EXPECT_EQ(merged->size(), 3u);
    EXPECT_TRUE(KRAnnotation::globalAnnotationForAssetID("asset-1", *context));

    // Merged again, the same values change nothing; an older copy makes the local side newer.
    EXPECT_FALSE(KRAnnotation::mergeServerAnnotations(server, "asset-1", *context));
    // A tie must leave the context without changes, otherwise each repeated merge would cause
    // another save.
    EXPECT_FALSE(context->hasChanges());
    pf::Array older;
    // A was merged with the date 1700000000, so this copy from 1600000000 loses, and the answer
    // becomes true for the whole batch.
    older.push_back(serverHighlight("A", 1600000000));
    EXPECT_TRUE(KRAnnotation::mergeServerAnnotations(older, "asset-1", *context));
}

// The second dictionary has to find the annotation that the first one inserted moments before,
// still unsaved. Being 100 seconds newer, it then updates that one, which is why the later date
// remains.
TEST_F(KRAnnotationDictionariesTest, OneDictionaryTwiceInABatchMakesOneAnnotation)
{
    pf::Array server;
    server.push_back(serverHighlight("TWICE", 1700000000));
    server.push_back(serverHighlight("TWICE", 1700000100));
    KRAnnotation::mergeServerAnnotations(server, "asset-1", *context);
    auto merged = KRAnnotation::annotationsForAssetID("asset-1", true, *context);
    ASSERT_EQ(merged->size(), 1u);
    EXPECT_EQ((*merged)[0]->annotationModificationDate(), pf::Date::fromUnixTime(1700000100));
}

// Peer values that must not reach the store: each is skipped alone, and the rest of the batch is merged and saved.
TEST_F(KRAnnotationDictionariesTest, MistypedPeerDictionariesAreSkipped)
{
    struct Case {
        const char* name;
        // Changes one key of a dictionary that is otherwise valid, so a skipped entry can be put
        // down to that key alone.
        std::function<void(pf::Dictionary&)> spoil;
    };
    // Legacy keys are spoiled inside a modern dictionary as well, because the readers prefer them
    // when both are present. The date cases cover values that a conversion to unsigned seconds
    // cannot hold (negative, 1e300, not a number) and the largest value, which fits but is refused
    // as untrustworthy.
    const Case cases[] = {
        { "note as a number", [](pf::Dictionary& d) { d.set("annotationNote", pf::Value(5)); } },
        { "type as text", [](pf::Dictionary& d) { d.set("annotationType", pf::Value("2")); } },
        { "deleted as text", [](pf::Dictionary& d) { d.set("annotationDeleted", pf::Value("NO")); } },
        { "user data as text", [](pf::Dictionary& d) { d.set("plUserData", pf::Value("bytes")); } },
        { "column as a number", [](pf::Dictionary& d) { d.set("futureProofing3", pf::Value(3)); } },
        { "creation date as text", [](pf::Dictionary& d) { d.set("annotationCreationDate", pf::Value("today")); } },
        { "legacy text as data", [](pf::Dictionary& d) { d.set("text", pf::Value(pf::Data("x", 1))); } },
        { "legacy date as text", [](pf::Dictionary& d) { d.set("lastModification", pf::Value("later")); } },
        { "negative date", [](pf::Dictionary& d) { d.set("annotationModificationDate", pf::Value(-5)); } },
        { "date out of range", [](pf::Dictionary& d) { d.set("annotationModificationDate", pf::Value(1e300)); } },
        { "date not finite", [](pf::Dictionary& d) { d.set("annotationModificationDate", pf::Value(NAN)); } },
        { "date at the top", [](pf::Dictionary& d) { d.set("annotationModificationDate", pf::Value(UINT64_MAX)); } },
        { "another asset", [](pf::Dictionary& d) { d.set("annotationAssetID", pf::Value("asset-2")); } },
        { "another legacy asset", [](pf::Dictionary& d) { d.set("bookDatabaseKey", pf::Value("asset-2")); } },
    };
    for (const auto& entry : cases) {
        pf::Array server;
        // The array starts with an entry that is no dictionary at all and ends with the valid one,
        // so the merge must step over both kinds of bad entry before it reaches GOOD.
        server.push_back(pf::Value("not a dictionary"));
        pf::Dictionary bad = serverHighlight("BAD", 1700000000);
        entry.spoil(bad);
        server.push_back(bad);
        server.push_back(serverHighlight("GOOD", 1700000000));
        EXPECT_FALSE(KRAnnotation::mergeServerAnnotations(server, "asset-1", *context)) << entry.name;
        EXPECT_TRUE(provider->saveManagedObjectContext(*context)) << entry.name;
        EXPECT_FALSE(KRAnnotation::annotationWithUUID("BAD", pf::String(), *context)) << entry.name;
        EXPECT_TRUE(KRAnnotation::annotationWithUUID("GOOD", "asset-1", *context)) << entry.name;
    }
    // Two of the cases name asset-2 while asset-1 is being merged; neither may leave an annotation
    // there.
    EXPECT_TRUE(KRAnnotation::annotationsForAssetID("asset-2", true, *context)->empty());
}

TEST_F(KRAnnotationDictionariesTest, APeerCannotMoveALocalAnnotationToAnotherAsset)
{
    auto local = insert("asset-1", "MINE");
    local->setAnnotationModificationDate(pf::Date::fromUnixTime(1600000000));
    pf::Dictionary moved = serverHighlight("MINE", 1700000000);
    // The two forms of the asset key now disagree: the legacy one names the asset being merged,
    // the modern one another. Checking just the preferred legacy key would let this dictionary
    // through.
    moved.set("annotationAssetID", pf::Value("asset-2"));
    moved.set("bookDatabaseKey", pf::Value("asset-1"));
    pf::Array server;
    server.push_back(moved);
    KRAnnotation::mergeServerAnnotations(server, "asset-1", *context);
    EXPECT_EQ(local->annotationAssetID(), "asset-1");
    // The server's date is the newer one, so the merge would have applied it if the dictionary had
    // been accepted. The unchanged date shows that it was skipped as a whole, not merely stripped
    // of the asset ID.
    EXPECT_EQ(local->annotationModificationDate(), pf::Date::fromUnixTime(1600000000));
}

TEST_F(KRAnnotationDictionariesTest, BulkFormsFromTheStore)
{
    auto legacy = insert("a", "L"); // the legacy creator without a version
    legacy->setAnnotationSelectedText("old");
    legacy->setAnnotationType(1);
    auto modern = KRAnnotation::insertAnnotationWithAssetID("a", "com.vornel.lectorn", "M", *context);
    auto versioned = insert("a", "V");
    versioned->setAnnotationVersion("3");
    auto tomb = insert("a", "T");
    tomb->setAnnotationDeleted(true);
    auto oldTomb = insert("a", "OLD");
    oldTomb->setAnnotationDeleted(true);
    // 100 days is past the limit of 90, so of the five annotations inserted here this one is
    // missing from both bulk forms.
    oldTomb->setAnnotationModificationDate(now().addingTimeInterval(-100 * day));
    save();

    pf::Array rows = KRAnnotation::modernDictionaryRepresentationForAnnotationsMatchingPredicate(
        KRAnnotation::predicateForAnnotationsWithAssetID("a", true), context.get());
    // Collected by UUID, so that the checks do not depend on the order of the rows.
    std::map<pf::String, pf::Dictionary> byUuid;
    for (const auto& row : rows)
        byUuid[row.dictionaryValue()["annotationUuid"].stringValue()] = row.dictionaryValue();
    EXPECT_EQ(byUuid.size(), 4u);
    EXPECT_FALSE(byUuid.count("OLD"));
    EXPECT_FALSE(byUuid["T"].contains("annotationSelectedText"));
    EXPECT_FALSE(byUuid["T"].contains("annotationStyle"));
    // The test never gave L a modification date, so it has that of its insertion or save. The
    // comparison is in whole seconds.
    EXPECT_EQ(byUuid["L"]["annotationModificationDate"].uint64Value(), unixNow());
    EXPECT_EQ(byUuid["L"]["annotationSelectedText"].stringValue(), "old");

    // Each annotation is in exactly one of the two sets: legacy names for the legacy-compatible ones.
    pf::Array compatible
        = KRAnnotation::compatibleDictionaryRepresentationForAnnotationsMatchingPredicate(nullptr, context.get());
    // Counts instead of collecting a set, so an annotation that appeared in both the legacy and
    // the modern part would show as 2.
    std::map<pf::String, int> seen;
    for (const auto& row : compatible) {
        const pf::Dictionary& values = row.dictionaryValue();
        // The rows are mixed: legacy ones carry their UUID under serverSyncUniqueId, modern ones
        // under annotationUuid.
        pf::String uuid = values.contains("serverSyncUniqueId") ? values["serverSyncUniqueId"].stringValue()
                                                                : values["annotationUuid"].stringValue();
        ++seen[uuid];
        if (uuid == "L") {
            EXPECT_EQ(values["type"].int64Value(), 2);
            EXPECT_EQ(values["text"].stringValue(), "old");
            EXPECT_EQ(values["lastModification"].uint64Value(), unixNow());
            // The legacy form leaves the creator out; a reader fills in the legacy creator when
            // the key is missing.
            EXPECT_FALSE(values.contains("annotationCreatorIdentifier"));
        }
    }
    EXPECT_EQ(seen, (std::map<pf::String, int> { { "L", 1 }, { "M", 1 }, { "T", 1 }, { "V", 1 } }));
}

// Needs both the legacy creator and a version below 3, where no version counts as below. Version
// 10 shows that versions are compared as numbers: as text, "10" would sort before "3" and be taken
// for legacy. Another creator is never legacy here, even without a version.
TEST_F(KRAnnotationDictionariesTest, LegacySerializationMethod)
{
    auto legacy = insert("a");
    EXPECT_TRUE(legacy->usesLegacySerializationMethod());
    legacy->setAnnotationVersion("2");
    EXPECT_TRUE(legacy->usesLegacySerializationMethod());
    legacy->setAnnotationVersion("3");
    EXPECT_FALSE(legacy->usesLegacySerializationMethod());
    legacy->setAnnotationVersion("10");
    EXPECT_FALSE(legacy->usesLegacySerializationMethod());
    auto other = KRAnnotation::insertAnnotationWithAssetID("a", "com.vornel.lectorn", pf::String(), *context);
    EXPECT_FALSE(other->usesLegacySerializationMethod());
}

} // namespace
