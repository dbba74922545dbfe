/*
 * Tests the property list that carries annotations between devices: the producer writes the
 * store's annotations into it and the consumer merges it back. The file has a container dictionary
 * with a generation, which is the newest modification second, and a list of entries; both sides
 * also cache the generation in the user defaults. A matching default can let the producer skip a
 * rewrite, so several tests make it match while the store and the file differ. The fixture moves
 * the folder into the test's own container, and its helpers build rows and files, run one side and
 * read back the result.
 */
#include "AnnotationFixture.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationSidecarConsumer.h"
#include "framework/Kestrun/KRCore/Annotations/KRAnnotationSidecarProducer.h"
#include "framework/Utilities/GVLogger.h"
#include "framework/Utilities/GVPlatform.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/device/Device.h"
#include "platform/fs/CloudContainer.h"
#include "platform/fs/FileManager.h"
#include "platform/plist/PropertyList.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

using namespace annotations_test;
using pf::Array;
using pf::Dictionary;
using pf::Value;

// The names of the user defaults begin with this file name, as in "Bookmarks.plist-Generation".
constexpr const char* fileName = "Bookmarks.plist";

// Reads bytes without translating line ends. A file that cannot be opened gives an empty string,
// so a missing golden shows up as a difference and a missing log as no message.
std::string readFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

Value seconds(uint64_t value)
{
    // The cast names one exact constructor, because uint64_t is unsigned long on some platforms
    // and unsigned long long on others. The generation has to be an unsigned number to be
    // accepted.
    return Value(static_cast<unsigned long long>(value));
}

// A modern entry as another device's producer writes it.
Dictionary fileEntry(
    const char* uuid, uint64_t modified, const char* note = "from the file", const char* asset = "asset-1")
{
    // The creation date lies 100 seconds before the modification, as it does for the rows made by
    // highlight.
    return Dictionary { { "annotationUuid", Value(uuid) }, { "annotationAssetID", Value(asset) },
        { "annotationCreatorIdentifier", Value("com.vornel.lectorn") }, { "annotationDeleted", Value(false) },
        { "annotationType", Value(2) }, { "annotationNote", Value(note) }, { "plLocationRangeStart", Value(10) },
        { "annotationCreationDate", seconds(modified - 100) }, { "annotationModificationDate", seconds(modified) } };
}

// Adds a sidecar folder and a fixed system release to the store fixture, together with the helpers
// that write, merge and inspect the file.
class SidecarTest : public AnnotationStoreTest {
protected:
    // The base class goes first because it provides the container. The media root must be set
    // before the default folder is asked for, and the platform caches are dropped after the
    // version changes so that the new release is the one seen.
    void SetUp() override
    {
        AnnotationStoreTest::SetUp();
        pf::CloudContainer::shared().setSharedMediaRoot(container.root().appendingPathComponent("Media"));
        pf::FileManager::defaultManager().createDirectory(KRAnnotationSidecarProducer::defaultSidecarDirectory(), true);
        pf::Device::current().setSystemVersion("10.1");
        GVResetPlatformCaches();
    }
    // Puts the shared cloud container and device back before the base class takes its own fixture
    // down, since both are used by the whole process.
    void TearDown() override
    {
        pf::CloudContainer::shared().reset();
        pf::Device::current().reset();
        GVResetPlatformCaches();
        AnnotationStoreTest::TearDown();
    }

    pf::String sidecarPath() const
    {
        return KRAnnotationSidecarProducer::defaultSidecarDirectory().appendingPathComponent(fileName);
    }
    Value sidecar() const { return pf::PropertyList::valueFromFile(sidecarPath()); }
    // Returns a reference into the value it is given, so that value has to outlive it. Passing a
    // temporary works within one full expression; for anything longer the callers keep the file in
    // a named variable.
    const Value& containerOf(const Value& file) const
    {
        return file.dictionaryValue()[KRAnnotationSidecarProducer::defaultBookmarkContainerKey()];
    }
    // Spells the container key out instead of asking the producer for it, so the files made here
    // stay the same even if that function changes. A failed write ends this helper but not the
    // calling test.
    void writeSidecar(const Dictionary& container, Dictionary others = {}) const
    {
        others.set("Bookmark-Container-12202011", container);
        ASSERT_TRUE(pf::PropertyList::writeValueToFile(others, sidecarPath(), pf::PropertyList::Format::Binary));
    }

    // True means that the completion ran before the call returned, not that the file was written:
    // a skipped rewrite gives true as well. The completion refers to a local variable, so it must
    // not run later.
    bool rewrite()
    {
        bool called = false;
        KRAnnotationSidecarProducer::initWithName(fileName)->rewriteWithAnnotationProvider(
            provider, [&] { called = true; });
        return called;
    }
    // Uses a new consumer for each call, so nothing from an earlier read is carried over. As with
    // rewrite, true says nothing about whether an entry was merged.
    bool merge()
    {
        bool called = false;
        KRAnnotationSidecarConsumer::initWithName(fileName)->mergeIntoAnnotationProvider(
            provider, [&] { called = true; });
        return called;
    }
    Value generationDefault() const { return pf::UserDefaults::standard()->objectForKey("Bookmarks.plist-Generation"); }

    // Type and tombstone mark first: their setters move the modification date, which is set last.
    KRAnnotationRef highlight(const char* uuid, uint64_t modified, int32_t type = 2, bool deleted = false)
    {
        // The row is left unsaved; callers change it further if they need to and then save.
        auto annotation = insert("asset-1", uuid);
        annotation->setAnnotationType(type);
        annotation->setAnnotationNote("local");
        annotation->setPlLocationRangeStart(10);
        annotation->setAnnotationDeleted(deleted);
        annotation->setAnnotationCreationDate(pf::Date::fromUnixTime(static_cast<double>(modified - 100)));
        annotation->setAnnotationModificationDate(pf::Date::fromUnixTime(static_cast<double>(modified)));
        return annotation;
    }

    // The stored note and modification second of each uuid, read through a fresh context.
    std::string stored(const char* uuid)
    {
        auto reader = freshContext();
        // A stored row reads like "local @1700000100 deleted", so the note shows which side won.
        // Two rows with the same uuid would add " x2", which makes a duplicate fail the
        // comparison.
        std::string result = "none";
        reader->performBlockAndWait([&] {
            auto found = KRAnnotation::annotationsForPredicate(
                pf::Predicate::withFormat("annotationUuid == %@", Value(uuid)), *reader);
            if (!found || found->empty())
                return;
            auto& annotation = found->front();
            result = annotation->annotationNote().utf8() + " @"
                + std::to_string(KRAnnotationSidecarWholeSeconds(annotation->annotationModificationDate()))
                + (annotation->annotationDeleted() ? " deleted" : "")
                + (found->size() > 1 ? " x" + std::to_string(found->size()) : "");
        });
        return result;
    }
};

// Compares the whole file byte by byte and then its meaning. Four annotations go in: a tombstone,
// two ordinary ones and a global one whose date of 1700000900 is the newest of all but must count
// neither for the list nor for the generation.
TEST_F(SidecarTest, GoldenBinarySidecar)
{
    highlight("H-1", 1700000100);
    highlight("N-2", 1700000300, 1);
    highlight("D-3", 1700000200, 2, true);
    highlight("G-4", 1700000900, KRAnnotation::globalAnnotationType);
    save();

    // Set to a fixed moment shortly after the dates used, so the tombstone is 800 seconds old and
    // well within the time for which tombstones are still written.
    pf::Clock::setVirtual(pf::Date::fromUnixTime(1700001000).timeIntervalSinceReferenceDate());
    ASSERT_TRUE(rewrite());

    std::string golden
        = std::string(VOXLET_SOURCE_DIR) + "/tests/framework/Kestrun/KRCore/Annotations/golden/sidecar.bplist";
    std::string written = readFile(sidecarPath().utf8());
    // In update mode the golden is replaced before the comparison, so the comparison passes and
    // the new bytes have to be looked at by hand.
    if (std::getenv("VOXLET_UPDATE_GOLDENS")) {
        std::ofstream(golden, std::ios::binary) << written;
    }
    EXPECT_EQ(written, readFile(golden)) << "the sidecar's bytes changed; VOXLET_UPDATE_GOLDENS=1 rewrites the golden";

    pf::PropertyList::Format format;
    Value file = pf::PropertyList::valueFromFile(sidecarPath(), nullptr, &format);
    EXPECT_EQ(format, pf::PropertyList::Format::Binary);
    const Dictionary& container = containerOf(file).dictionaryValue();
    // The newest user annotation; the global annotation's later date does not count.
    EXPECT_EQ(container["Generation"], seconds(1700000300));
    EXPECT_FALSE(container.contains("Wrapper-Revision"));
    std::vector<std::string> uuids;
    // The uuids are collected and sorted because the meaning of the list does not depend on its
    // order; the golden already fixes that.
    for (const auto& bookmark : container["Bookmarks"].arrayValue())
        uuids.push_back(bookmark.dictionaryValue()["annotationUuid"].stringValue().utf8());
    std::sort(uuids.begin(), uuids.end());
    EXPECT_EQ(uuids, (std::vector<std::string> { "D-3", "H-1", "N-2" })) << "never the global annotation";
    EXPECT_EQ(generationDefault(), seconds(1700000300));
}

// Goes through three states: the generation matches and the file is there, the store has become
// newer, and the generation matches but the file is gone. The second and third must write.
TEST_F(SidecarTest, AnUnchangedStoreIsNotRewritten)
{
    highlight("H-1", 1700000100);
    save();
    ASSERT_TRUE(rewrite());
    ASSERT_EQ(generationDefault(), seconds(1700000100));
    // A mark in the file shows whether the next rewrite touched it.
    Value file = sidecar();
    // Placed beside the container at the top level, where the producer keeps what it does not own.
    // It therefore survives the later rewrite, and the first check compares the whole file
    // instead.
    file.mutableDictionary()->set("Mark", Value(1));
    ASSERT_TRUE(pf::PropertyList::writeValueToFile(file, sidecarPath(), pf::PropertyList::Format::Binary));
    auto bookmarkCount = [&] { return containerOf(sidecar()).dictionaryValue()["Bookmarks"].arrayValue().size(); };

    ASSERT_TRUE(rewrite());
    EXPECT_EQ(sidecar(), file) << "the generation matched and the file exists";

    // Moves the newest date from 1700000100 to 1700000500, so the cached generation no longer
    // matches.
    highlight("H-2", 1700000500);
    save();
    ASSERT_TRUE(rewrite());
    EXPECT_EQ(bookmarkCount(), 2u);
    EXPECT_EQ(sidecar().dictionaryValue()["Mark"], Value(1)) << "other top-level keys survive a rewrite";
    EXPECT_EQ(generationDefault(), seconds(1700000500));

    // A missing file is written again whatever the default says.
    ASSERT_TRUE(pf::FileManager::defaultManager().removeItem(sidecarPath()));
    // The default still says 1700000500, equal to the store's newest date, so the absence of the
    // file is the one reason to write here.
    ASSERT_TRUE(rewrite());
    EXPECT_EQ(bookmarkCount(), 2u);
}

// Changes that leave the newest modification date, and so the generation, as it was.
enum class QuietChange { OlderAnnotationArrives, ValueChangesWithItsDate, BecomesATombstoneWithItsDate, RowIsRemoved };

// Names a change and the complete list the file should hold after it, so a case also fails when an
// entry it does not mention turns up.
struct QuietChangeCase {
    const char* name;
    QuietChange change;
    std::vector<std::string> expected; // "uuid note" of each bookmark in the file, sorted; tombstones marked
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const QuietChangeCase& entry)
{
    return out << entry.name;
}

class SidecarQuietChange : public SidecarTest, public ::testing::WithParamInterface<QuietChangeCase> {
protected:
    std::vector<std::string> bookmarksInFile() const
    {
        std::vector<std::string> summary;
        // Kept in a variable because the loop runs over a reference into it. A temporary inside
        // the loop's range expression would be destroyed before the first round.
        Value file = sidecar();
        for (const auto& bookmark : containerOf(file).dictionaryValue()["Bookmarks"].arrayValue()) {
            const Dictionary& entry = bookmark.dictionaryValue();
            summary.push_back(entry["annotationUuid"].stringValue().utf8() + " "
                + entry["annotationNote"].stringValue().utf8()
                + (entry["annotationDeleted"].boolValue() ? " deleted" : ""));
        }
        // Sorted so that the expected lists can be written in alphabetical order, whatever order
        // the producer used.
        std::sort(summary.begin(), summary.end());
        return summary;
    }
};

// Writes the file once, changes something below the newest date and writes again. The newest
// second is 1778300000 before and after, equal to the default, so a producer that compared
// generations alone would skip the second write and other devices would not learn of the change.
TEST_P(SidecarQuietChange, ReachesTheFile)
{
    const auto& entry = GetParam();
    // Within the tombstones' 90 days of the virtual clock, so that a tombstone still travels.
    constexpr uint64_t newestSecond = 1778300000, olderSecond = 1778200000, mergedSecond = 1778100000;
    highlight("NEWEST", newestSecond);
    auto older = highlight("OLDER", olderSecond);
    save();
    ASSERT_TRUE(rewrite());
    ASSERT_EQ(generationDefault(), seconds(newestSecond));

    // Setters may move the modification date: each change puts the old one back.
    auto keepDate = [&] { older->setAnnotationModificationDate(pf::Date::fromUnixTime(olderSecond)); };
    switch (entry.change) {
    case QuietChange::OlderAnnotationArrives: {
        auto merged = highlight("MERGED", mergedSecond);
        merged->setAnnotationNote("from another device");
        // highlight had already set this date, but changing the note afterwards may have moved it,
        // so it is set again.
        merged->setAnnotationModificationDate(pf::Date::fromUnixTime(mergedSecond));
        break;
    }
    case QuietChange::ValueChangesWithItsDate:
        older->setAnnotationNote("edited");
        keepDate();
        break;
    case QuietChange::BecomesATombstoneWithItsDate:
        older->setAnnotationDeleted(true);
        keepDate();
        break;
    case QuietChange::RowIsRemoved:
        // The row goes away entirely instead of being marked, so the entry has to vanish from the
        // file without a tombstone.
        context->performBlockAndWait([&] { context->deleteObject(older); });
        break;
    }
    save();
    ASSERT_TRUE(rewrite());

    EXPECT_EQ(bookmarksInFile(), entry.expected);
    // The rewrite must not invent a higher generation in order to announce the change.
    EXPECT_EQ(containerOf(sidecar()).dictionaryValue()["Generation"], seconds(newestSecond))
        << "the generation stays the newest modification";
    EXPECT_EQ(generationDefault(), seconds(newestSecond));
}

// The names become part of the test names, where GoogleTest allows letters, digits and underscores
// and wants each to be unique.
INSTANTIATE_TEST_SUITE_P(Cases, SidecarQuietChange,
    ::testing::Values(QuietChangeCase { "AnOlderAnnotationMergedFromAnotherDevice", QuietChange::OlderAnnotationArrives,
                          { "MERGED from another device", "NEWEST local", "OLDER local" } },
        QuietChangeCase {
            "AValueChangedUnderAnOlderDate", QuietChange::ValueChangesWithItsDate, { "NEWEST local", "OLDER edited" } },
        QuietChangeCase { "ADeletionUnderAnOlderDate", QuietChange::BecomesATombstoneWithItsDate,
            { "NEWEST local", "OLDER local deleted" } },
        QuietChangeCase { "ARemovedAnnotation", QuietChange::RowIsRemoved, { "NEWEST local" } }),
    [](const auto& info) { return std::string(info.param.name); });

// The revision is the expected wrapper value and at the same time the key of the list; a null one
// stands for the older layout.
struct VersionCase {
    const char* version; // null: no annotation has one
    const char* expectedRevision; // null: "Bookmarks"
};

// Up to version 2 the entries stand under "Bookmarks" without a revision; from 3 on both the
// revision and the list key are the version itself. In the last case "10" competes with the other
// row's "2", where a comparison as text would pick "2" and choose the wrong key.
TEST_F(SidecarTest, TheGreatestVersionChoosesTheListKey)
{
    const VersionCase cases[] = { { nullptr, nullptr }, { "2", nullptr }, { "3", "3" }, { "10", "10" } };
    uint64_t second = 1700000000;
    // Goes up by three in each round, so the generations are 1700000003, 1700000006 and so on.
    // Without that rise the producer could take a round for unchanged.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.version ? entry.version : "none");
        auto annotation = highlight("V-1", ++second);
        annotation->setAnnotationVersion(entry.version ? pf::String(entry.version) : pf::String());
        auto older = highlight("V-0", second);
        older->setAnnotationVersion("2");
        // The version setters moved both dates to now; each round must be newer than the last one written.
        older->setAnnotationModificationDate(pf::Date::fromUnixTime(static_cast<double>(++second)));
        annotation->setAnnotationModificationDate(pf::Date::fromUnixTime(static_cast<double>(++second)));
        save();
        ASSERT_TRUE(rewrite());
        Value file = sidecar();
        const Dictionary& container = containerOf(file).dictionaryValue();
        if (!entry.expectedRevision) {
            EXPECT_FALSE(container.contains("Wrapper-Revision"));
            EXPECT_EQ(container["Bookmarks"].arrayValue().size(), 2u);
        } else {
            EXPECT_EQ(container["Wrapper-Revision"], Value(entry.expectedRevision));
            EXPECT_EQ(container[entry.expectedRevision].arrayValue().size(), 2u);
            // The two layouts exclude each other, so the list of the round before must not stay
            // behind in the container.
            EXPECT_FALSE(container.contains("Bookmarks"));
        }
        // Removes both rows so that the greatest version of the next round comes from that round's
        // rows alone.
        context->performBlockAndWait([&] {
            context->deleteObject(annotation);
            context->deleteObject(older);
        });
        save();
    }
}

// Pairs the local modification second with the one in the file. The expected text has the form
// that stored returns, so it gives the surviving note, its second, and the deletion mark if there
// is one.
struct MergeCase {
    const char* name;
    std::optional<uint64_t> stored; // the local annotation's modification second; none: no local annotation
    bool storedDeleted;
    uint64_t inFile;
    std::string expected;
};

std::ostream& operator<<(std::ostream& out, const MergeCase& entry)
{
    return out << entry.name;
}

class SidecarMergeTable : public SidecarTest, public ::testing::WithParamInterface<MergeCase> { };

// The uuid is the same on both sides, so the outcome depends on the two dates and on the local
// deletion mark. The result is read from the store after the merge, not from the local object.
TEST_P(SidecarMergeTable, Merge)
{
    const auto& entry = GetParam();
    if (entry.stored) {
        highlight("M-1", *entry.stored, 2, entry.storedDeleted);
        // Another stored row, so that the merge compares instead of inserting everything.
        highlight("OTHER", 1600000000);
        save();
    }
    writeSidecar(Dictionary {
        { "Generation", seconds(entry.inFile) }, { "Bookmarks", Array { fileEntry("M-1", entry.inFile) } } });
    ASSERT_TRUE(merge());
    EXPECT_EQ(stored("M-1"), entry.expected);
}

// An entry has to be newer by at least a whole second: at 1700000500 on both sides the local note
// stays. A local tombstone ignores the dates, so even an entry from 1800000000 does not bring the
// annotation back.
INSTANTIATE_TEST_SUITE_P(Cases, SidecarMergeTable,
    ::testing::Values(
        MergeCase { "NoLocalCounterpartIsInserted", std::nullopt, false, 1700000500, "from the file @1700000500" },
        MergeCase { "ANewerEntryIsApplied", 1700000100, false, 1700000500, "from the file @1700000500" },
        MergeCase { "TheSameSecondIsNotApplied", 1700000500, false, 1700000500, "local @1700000500" },
        MergeCase { "AnOlderEntryIsNotApplied", 1700000900, false, 1700000500, "local @1700000900" },
        MergeCase { "ALocalTombstoneWinsOverANewerEntry", 1700000100, true, 1800000000, "local @1700000100 deleted" }),
    [](const auto& info) { return std::string(info.param.name); });

// After the merge the cached generation and the store's newest date are both 1700000900, which
// looks like an unchanged store. Still the file lacks LOCAL, so the rewrite must happen, or that
// annotation would not reach the other devices until something newer was edited.
TEST_F(SidecarTest, AMergedGenerationIsCachedAndNeverSkipsTheNextRewrite)
{
    // A local annotation the file does not have, older than the file's generation.
    highlight("LOCAL", 1700000100);
    save();
    writeSidecar(Dictionary {
        { "Generation", seconds(1700000900) }, { "Bookmarks", Array { fileEntry("REMOTE", 1700000900) } } });
    ASSERT_TRUE(merge());
    EXPECT_EQ(stored("REMOTE"), "from the file @1700000900");
    EXPECT_EQ(generationDefault(), seconds(1700000900)) << "a merge caches the file's generation";

    ASSERT_TRUE(rewrite());
    Value file = sidecar();
    std::vector<std::string> uuids;
    for (const auto& bookmark : containerOf(file).dictionaryValue()["Bookmarks"].arrayValue())
        uuids.push_back(bookmark.dictionaryValue()["annotationUuid"].stringValue().utf8());
    std::sort(uuids.begin(), uuids.end());
    EXPECT_EQ(uuids, (std::vector<std::string> { "LOCAL", "REMOTE" }));
    EXPECT_EQ(generationDefault(), seconds(1700000900));
}

// The negative number is present but is not an unsigned generation, so it is treated as missing.
// The old default of 5 must go, because it would otherwise describe a file that has been replaced.
TEST_F(SidecarTest, AFileWithoutGenerationRemovesTheDefault)
{
    pf::UserDefaults::standard()->setObject(seconds(5), "Bookmarks.plist-Generation");
    writeSidecar(Dictionary { { "Generation", Value(-4) }, { "Bookmarks", Array {} } });
    ASSERT_TRUE(merge());
    EXPECT_TRUE(generationDefault().isNone());
}

TEST_F(SidecarTest, TheTimestampDefaultFollowsTheFile)
{
    auto key = "Bookmarks.plist-Timestamp";
    ASSERT_TRUE(merge());
    EXPECT_TRUE(pf::UserDefaults::standard()->objectForKey(key).isNone()) << "no file";
    writeSidecar(Dictionary { { "Bookmarks", Array {} } });
    // Done after the write, since writing the file sets its modification date anew.
    ASSERT_TRUE(
        pf::FileManager::defaultManager().setModificationDate(sidecarPath(), pf::Date::fromUnixTime(1700000000)));
    auto consumer = KRAnnotationSidecarConsumer::initWithName(fileName);
    // A null completion is accepted here. The consumer is kept in a variable because its timestamp
    // is read after the merge.
    consumer->mergeIntoAnnotationProvider(provider, nullptr);
    pf::String timestamp = consumer->timestamp();
    // Checks the length of 19 characters and not the digits, so the result does not depend on the
    // machine's time zone.
    EXPECT_EQ(timestamp.length(), pf::String("HH:mm:ss;yyyy-MM-dd").length()) << timestamp;
    EXPECT_EQ(pf::UserDefaults::standard()->stringForKey(key), timestamp);
}

// Describes a container and what reading it should give. The last field tells a file refused for
// its revision from one that is merely empty or malformed, which yields no entries but no message
// either.
struct ReadCase {
    const char* name;
    Value container; // under the container key; none: the file holds no container
    std::vector<std::string> expectedUuids;
    Value expectedGeneration;
    bool refusedWithLog;
};

std::ostream& operator<<(std::ostream& out, const ReadCase& entry)
{
    return out << entry.name;
}

class SidecarRead : public SidecarTest, public ::testing::WithParamInterface<ReadCase> { };

// Calls read alone, without a provider, so the parsing is tested apart from the merging.
TEST_P(SidecarRead, Read)
{
    const auto& entry = GetParam();
    Dictionary file { { "Other", Value("kept") } };
    if (!entry.container.isNone())
        file.set("Bookmark-Container-12202011", entry.container);
    ASSERT_TRUE(pf::PropertyList::writeValueToFile(file, sidecarPath(), pf::PropertyList::Format::Binary));
    // The framework logger's lines also go to an aux file, which the test reads back.
    pf::String logPath = container.root().appendingPathComponent("framework.log");
    // The extra log goes into the test's own container. It is switched off again right after the
    // read, so the text holds this consumer's lines and later logging does not go to a file that
    // is about to disappear.
    GVLogger::sharedLogger()->setAuxPath(logPath);
    auto consumer = KRAnnotationSidecarConsumer::initWithName(fileName);
    consumer->read();
    GVLogger::sharedLogger()->setAuxPath(pf::String());
    std::vector<std::string> uuids;
    for (const auto& bookmark : consumer->bookmarks())
        uuids.push_back(bookmark.dictionaryValue()["annotationUuid"].stringValue().utf8());
    EXPECT_EQ(uuids, entry.expectedUuids);
    EXPECT_EQ(consumer->generation(), entry.expectedGeneration);
    std::string log = readFile(logPath.utf8());
    // Looks for three pieces instead of one line, leaving out the source line number and the
    // revision found. 4 is the highest revision the consumer accepts.
    bool logged = log.find("[KRAnnotationSidecarConsumer.cpp:") != std::string::npos
        && log.find("] Can't consume sidecar. Wrapper-Revision too high. Wrapper-Revision {") != std::string::npos
        && log.find("} Annotation-Current {4}") != std::string::npos;
    // Compared in both directions: a refused file must be logged, and an accepted or malformed one
    // must not be.
    EXPECT_EQ(logged, entry.refusedWithLog) << log;
}

// Takes the entry by value and returns the changed copy. Despite its name it sets whatever key it
// is given; one case uses it for a note.
Dictionary withDate(Dictionary base, const char* key, Value value)
{
    base.set(key, std::move(value));
    return base;
}

// With revision 4 the list under "4" is read and the one under "Bookmarks" ignored. Revision 5 is
// refused but its generation is still reported. "3a" is not a number and the 23-digit revision
// does not fit in 64 bits, so both are refused too. A bad entry costs just itself: of seven in the
// last case A remains, while those with a negative, oversized or NaN date, a numeric note or no
// dictionary at all drop out.
INSTANTIATE_TEST_SUITE_P(Cases, SidecarRead,
    ::testing::Values(
        ReadCase { "Legacy",
            Dictionary { { "Generation", seconds(7) }, { "Bookmarks", Array { fileEntry("A", 1700000000) } } }, { "A" },
            seconds(7), false },
        ReadCase { "RevisionFour",
            Dictionary { { "Generation", seconds(7) }, { "Wrapper-Revision", Value("4") },
                { "4", Array { fileEntry("B", 1700000000) } }, { "Bookmarks", Array { fileEntry("A", 1700000000) } } },
            { "B" }, seconds(7), false },
        ReadCase { "RevisionFiveIsRefused",
            Dictionary { { "Generation", seconds(7) }, { "Wrapper-Revision", Value("5") },
                { "5", Array { fileEntry("B", 1700000000) } } },
            {}, seconds(7), true },
        ReadCase { "ANonDigitRevisionIsRefused",
            Dictionary { { "Wrapper-Revision", Value("3a") }, { "3a", Array { fileEntry("B", 1700000000) } } }, {},
            Value(), true },
        ReadCase { "AHugeRevisionIsRefused", Dictionary { { "Wrapper-Revision", Value("99999999999999999999999") } },
            {}, Value(), true },
        ReadCase { "ContainerNotADictionary", Value(Array { fileEntry("A", 1700000000) }), {}, Value(), false },
        ReadCase { "NoContainer", Value(), {}, Value(), false },
        ReadCase { "GenerationNotAnUnsignedNumber",
            Dictionary { { "Generation", Value("12") }, { "Bookmarks", Array { fileEntry("A", 1700000000) } } },
            { "A" }, Value(), false },
        ReadCase { "NegativeGeneration", Dictionary { { "Generation", Value(-1) } }, {}, Value(), false },
        ReadCase { "ListNotAnArray", Dictionary { { "Bookmarks", Value("A") } }, {}, Value(), false },
        ReadCase { "StrayAndMistypedEntriesAreSkipped",
            Dictionary { { "Bookmarks",
                Array { Value("stray"), Value(3), fileEntry("A", 1700000000),
                    withDate(fileEntry("NEG", 1700000000), "annotationModificationDate", Value(-5)),
                    withDate(fileEntry("INF", 1700000000), "annotationModificationDate", Value(1e300)),
                    withDate(fileEntry("NAN", 1700000000), "annotationCreationDate", Value(std::nan(""))),
                    withDate(fileEntry("STR", 1700000000), "annotationNote", Value(12)) } } },
            { "A" }, Value(), false }),
    [](const auto& info) { return std::string(info.param.name); });

// A name that is not a plain file name inside the folder gives a null path. The rewrite then
// writes nothing but still calls its completion, so a caller waiting for it does not hang.
TEST_F(SidecarTest, NamesThatLeaveTheFolderGiveNoPath)
{
    for (const char* name : { "", "a/b", "../escape", ".", "..", "/abs" }) {
        auto producer = KRAnnotationSidecarProducer::initWithName(name);
        EXPECT_TRUE(producer->filePath().isNull()) << name;
        bool called = false;
        producer->rewriteWithAnnotationProvider(provider, [&] { called = true; });
        EXPECT_TRUE(called) << name;
    }
    EXPECT_EQ(KRAnnotationSidecarProducer::initWithName(fileName)->filePath(), sidecarPath());
    auto listing
        = pf::FileManager::defaultManager().contentsOfDirectory(KRAnnotationSidecarProducer::defaultSidecarDirectory());
    // The folder must be empty at the end, which shows that no attempt left a file in it. The
    // valid name before this was asked for its path and not written.
    ASSERT_TRUE(listing);
    EXPECT_TRUE(listing->empty());
}

// On an older system both directions do nothing and just call their completions. The file holds an
// entry and the store has a row, so either side would have had something to do.
TEST_F(SidecarTest, BeforeReleaseFiveNothingIsReadOrWritten)
{
    highlight("H-1", 1700000100);
    save();
    writeSidecar(Dictionary { { "Bookmarks", Array { fileEntry("REMOTE", 1700000900) } } });
    Value before = sidecar();
    pf::Device::current().setSystemVersion("4.3");
    // Has to follow the change of version; otherwise the release found during set-up could still
    // be used.
    GVResetPlatformCaches();
    EXPECT_TRUE(rewrite());
    EXPECT_TRUE(merge());
    EXPECT_EQ(sidecar(), before);
    EXPECT_EQ(stored("REMOTE"), "none");
    EXPECT_TRUE(generationDefault().isNone());
}

// Without a provider there is nothing to read from or merge into, yet both completions must run,
// and the producer must not leave an empty file that others would take for a valid one.
TEST_F(SidecarTest, WithoutProviderTheCompletionStillRuns)
{
    bool produced = false;
    bool consumed = false;
    KRAnnotationSidecarProducer::initWithName(fileName)->rewriteWithAnnotationProvider(
        nullptr, [&] { produced = true; });
    KRAnnotationSidecarConsumer::initWithName(fileName)->mergeIntoAnnotationProvider(nullptr, [&] { consumed = true; });
    EXPECT_TRUE(produced);
    EXPECT_TRUE(consumed);
    EXPECT_FALSE(pf::FileManager::defaultManager().fileExists(sidecarPath()));
}

// Entries are indexed by uuid, so two without one fall on the same key and the later replaces the
// earlier. Both carry a date, and the second is newer as well as last.
TEST_F(SidecarTest, EntriesWithoutUuidShareOneKey)
{
    Dictionary first = fileEntry("X", 1700000000, "first");
    first.remove("annotationUuid");
    Dictionary second = fileEntry("X", 1700000001, "second");
    second.remove("annotationUuid");
    writeSidecar(Dictionary { { "Bookmarks", Array { first, second } } });
    ASSERT_TRUE(merge());
    auto reader = freshContext();
    std::vector<std::string> notes;
    reader->performBlockAndWait([&] {
        auto annotations = KRAnnotation::annotationsForPredicate(pf::Predicate::truePredicate(), *reader);
        // Returns from the block alone, so the comparison after it still runs and fails on the
        // empty list.
        ASSERT_TRUE(annotations);
        for (auto& annotation : *annotations)
            notes.push_back(annotation->annotationNote().utf8());
    });
    EXPECT_EQ(notes, std::vector<std::string> { "second" }) << "with no stored match the last one is inserted";
}

// Both rows exist with older dates, so both entries are updates and need the version check. They
// share the asset and the version, and the provider remembers the first consent, so the delegate
// hears one question although two annotations are changed.
TEST_F(SidecarTest, UpdatesAskTheProviderAboutTheirAssetVersion)
{
    class Recorder : public KRAnnotationProviderDelegate {
    public:
        std::optional<bool> annotationProvider(
            KRAnnotationProvider&, const pf::String& version, const pf::String& assetID) override
        {
            asked.push_back(assetID.utf8() + ":" + version.utf8());
            return true;
        }
        std::vector<std::string> asked;
    };
    auto recorder = std::make_shared<Recorder>();
    provider->setDelegate(recorder);
    highlight("U-1", 1700000100);
    highlight("U-2", 1700000100);
    save();
    Dictionary one = fileEntry("U-1", 1700000500);
    // The entry's version of the asset travels under this key, which is how "v2" comes to be in
    // the question.
    one.set("futureProofing3", Value("v2"));
    Dictionary two = fileEntry("U-2", 1700000500);
    two.set("futureProofing3", Value("v2"));
    writeSidecar(Dictionary { { "Bookmarks", Array { one, two } } });
    ASSERT_TRUE(merge());
    EXPECT_EQ(recorder->asked, std::vector<std::string> { "asset-1:v2" });
    EXPECT_EQ(stored("U-2"), "from the file @1700000500");
}

// A failed fetch must not be taken for an empty store. In that case H-1, which is already stored,
// would count as new and be inserted a second time.
TEST_F(SidecarTest, AStoreThatCannotBeReadMergesNothing)
{
    highlight("H-1", 1700000100);
    save();
    writeSidecar(Dictionary { { "Bookmarks", Array { fileEntry("H-1", 1700000900), fileEntry("NEW", 1700000900) } } });
    // The store goes away under the provider: fetches and saves both fail from here on.
    auto coordinator = provider->persistentStoreCoordinator();
    for (auto& store : coordinator->persistentStores())
        ASSERT_TRUE(coordinator->removePersistentStore(store));

    pf::String logPath = container.root().appendingPathComponent("framework.log");
    // Switched on after the stores are gone, so the log covers the merge and nothing of the
    // preparation.
    GVLogger::sharedLogger()->setAuxPath(logPath);
    EXPECT_TRUE(merge());
    GVLogger::sharedLogger()->setAuxPath(pf::String());
    std::string log = readFile(logPath.utf8());
    EXPECT_NE(log.find("Can't merge sidecar. The stored annotations could not be read"), std::string::npos) << log;
    // No message about a failed save means that no save was tried: with the stores removed, one
    // would have failed.
    EXPECT_EQ(log.find("Failed to save syncMOC"), std::string::npos) << "no entry may be inserted blindly: " << log;
}

// Needs no store, as both functions work on the entries alone. Older entries use
// serverSyncUniqueId and lastModification, which are read when the modern keys are missing. An
// entry with neither still takes its place in both results, with 0 as its date, so position i in
// each list belongs to entry i.
TEST(KRAnnotationSidecarConsumer, UuidsAndDatesOfEntries)
{
    Array entries { fileEntry("A", 1700000000),
        Dictionary { { "serverSyncUniqueId", Value("L") }, { "lastModification", seconds(9) } }, Dictionary {} };
    EXPECT_EQ(KRAnnotationSidecarConsumer::annotationUuidsFromDictionaryRepresentations(entries),
        (std::vector<pf::String> { "A", "L", "" }));
    EXPECT_EQ(KRAnnotationSidecarConsumer::modificationDatesFromDictionaryRepresentations(entries),
        (Array { seconds(1700000000), seconds(9), Value(0) }));
}

} // namespace
