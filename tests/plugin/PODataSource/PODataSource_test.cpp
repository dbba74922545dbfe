/*
 * Tests the data source that reads a library snapshot and a change file from the app's container
 * and answers queries about shows, stations and revisions. A typical test installs the container,
 * writes one or both files, creates a data source and then compares what its accessors return. The
 * accessors also notice changed files, so many tests rewrite a file and simply ask again, counting
 * log lines to learn whether it was really read. Together they pin down when data is replaced,
 * when the earlier data is kept and when a reading is tried again.
 */
#include "platform/assistant/AssistantDomainObject.h"
#include "platform/assistant/AssistantPodcastCollection.h"
#include "platform/assistant/AssistantPodcastStation.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/FileManager.h"
#include "platform/log/LogCapture.h"
#include "plugin/PODataSource.h"
#include "plugin/POPodcastCollection.h"
#include "plugin/POPodcastRevision.h"
#include "plugin/POPodcastStation.h"
#include "tests/plugin/PODataSource/SnapshotFixture.h"

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

class PODataSourceTest : public SnapshotFixture {
protected:
    // Goes through podcastCollections, so each call is also an access that makes the data source
    // look at its files again.
    std::vector<pf::String> showTitles(PODataSource& dataSource)
    {
        std::vector<pf::String> titles;
        for (auto& show : dataSource.podcastCollections())
            titles.push_back(show->title());
        return titles;
    }
    static std::vector<pf::String> titlesOf(const std::vector<std::shared_ptr<POPodcastModelObject>>& objects)
    {
        std::vector<pf::String> titles;
        for (auto& object : objects)
            titles.push_back(object->title());
        return titles;
    }
    // Counts messages that contain the text, not occurrences: the bool adds 0 or 1 for each
    // message.
    static size_t count(const pf::testing::LogCapture& capture, const char* text)
    {
        size_t found = 0;
        for (auto& message : capture.messages())
            found += message.contains(text);
        return found;
    }
};

using Titles = std::vector<pf::String>;

TEST_F(PODataSourceTest, ReadsShowsStationsAndUuidsOfBothFiles)
{
    install();
    writeSnapshot(snapshot("DB-1", { { "s1", "Morning News" }, { "s2", "Tech Talk" } }, { { "t1", "Commute" } }));
    writeChanges(changes({ { { "s1", "s2" }, {}, { "t1" }, {}, "REV-1" } }));
    auto dataSource = PODataSource::create();

    EXPECT_EQ(showTitles(*dataSource), (Titles { "Morning News", "Tech Talk" }));
    auto shows = dataSource->podcastCollections();
    ASSERT_EQ(shows.size(), 2u);
    EXPECT_EQ(shows[1]->uuid(), pf::String("s2"));
    // The first index is the branch of the snapshot, 0 for shows and 1 for stations; the second is
    // the position within that branch.
    EXPECT_EQ(shows[1]->indexPath(), (pf::IndexPath { 0, 1 }));
    auto stations = dataSource->podcastStations();
    ASSERT_EQ(stations.size(), 1u);
    EXPECT_EQ(stations[0]->indexPath(), (pf::IndexPath { 1, 0 }));
    EXPECT_EQ(dataSource->podcastStationWithUUID("t1"), stations[0]);
    EXPECT_EQ(dataSource->podcastCollectionWithUUID("t1"), nullptr);
    // The snapshot's uuid and the change file's uuid joined by a dash, so a change in either one
    // gives a new validity.
    EXPECT_EQ(dataSource->validity(), pf::String("DB-1-REV-1"));
    // One revision for each uuid in the change file, here s1, s2 and t1, not one for each change
    // set.
    EXPECT_EQ(dataSource->podcastRevisions().size(), 3u);
    EXPECT_TRUE(dataSource->isPodcastsInstalled());
    EXPECT_FALSE(dataSource->isPodcastDataStale());
    EXPECT_FALSE(dataSource->isPodcastRevisionDataStale());
    EXPECT_EQ(dataSource->dbPlistURL().lastPathComponent(), pf::String("PodcastsDB.plist"));
    EXPECT_EQ(dataSource->revisionPlistURL().lastPathComponent(), pf::String("PodcastsDiff.plist"));
}

TEST_F(PODataSourceTest, RebuildsOnlyWhenAFileDateChanges)
{
    install();
    writeSnapshot(snapshot("DB-1", { { "s1", "Old" } }, {}));
    auto dataSource = PODataSource::create();
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Old" }));

    // Same date, new content: the stored data stands.
    writeSnapshotKeepingDate(snapshot("DB-2", { { "s1", "New" } }, {}));
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Old" }));

    // The show gets a new uuid this time, so a leftover s1 in the table would be noticed below.
    writeSnapshot(snapshot("DB-2", { { "s9", "New" } }, {}));
    EXPECT_EQ(showTitles(*dataSource), (Titles { "New" }));
    // The rebuild replaced the table instead of adding to it.
    EXPECT_EQ(dataSource->podcastCollectionWithUUID("s1"), nullptr);
    // No change file was written in this test, so only the snapshot's half of the validity is
    // compared.
    EXPECT_TRUE(dataSource->validity().hasPrefix("DB-2-"));
}

TEST_F(PODataSourceTest, ChildrenNotAPairKeepEverythingAndRetry)
{
    install();
    writeSnapshot(snapshot("DB-1", { { "s1", "Kept" } }, {}));
    writeChanges(changes({ { { "s1" }, {}, {}, {}, "REV-1" } }));
    auto dataSource = PODataSource::create();

    pf::testing::LogCapture capture;
    // Three children where exactly two are expected, one for the shows and one for the stations.
    pf::Dictionary root { { "uuid", "DB-2" },
        { "children", pf::Array { pf::Dictionary {}, pf::Dictionary {}, pf::Dictionary {} } } };
    writeSnapshot(pf::Array { root });
    // Written together with the refused snapshot. It has to wait: its REV-2 and its two revisions
    // appear only once a good snapshot follows.
    writeChanges(changes({ { { "s7", "s8" }, {}, {}, {}, "REV-2" } }));

    EXPECT_EQ(showTitles(*dataSource), (Titles { "Kept" }));
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Kept" }));
    // Neither the snapshot's uuid nor the change file was taken.
    EXPECT_EQ(dataSource->validity(), pf::String("DB-1-REV-1"));
    // Refused once: the unchanged file is not read again.
    EXPECT_EQ(count(capture, "First child's children isn't of length 2"), 1u);
    // A refused file counts as seen, so the data is not stale although nothing was taken from it.
    EXPECT_FALSE(dataSource->isPodcastDataStale());

    writeSnapshot(snapshot("DB-3", { { "s2", "Fixed" } }, {}));
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Fixed" }));
    // These are s7 and s8 from the change file that was held back above.
    EXPECT_EQ(dataSource->podcastRevisions().size(), 2u);
    EXPECT_EQ(dataSource->validity(), pf::String("DB-3-REV-2"));
}

TEST_F(PODataSourceTest, MissingPiecesKeepWhatWasReadBefore)
{
    install();
    writeSnapshot(snapshot("DB-1", { { "s1", "Kept" } }, {}));
    writeChanges(changes({ { { "s1" }, {}, {}, {}, "REV-1" } }));
    auto dataSource = PODataSource::create();

    // No "children": the tables stay, the uuid is still read.
    writeSnapshot(pf::Array { pf::Dictionary { { "uuid", "DB-2" } } });
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Kept" }));
    // The uuid is taken independently of the tables, which leaves the new DB-2 beside the shows of
    // DB-1.
    EXPECT_EQ(dataSource->databaseUUID(), pf::String("DB-2"));

    // No uuids: the previous ones stay, the rest is read.
    writeSnapshot(snapshot(nullptr, { { "s2", "Second" } }, {}));
    writeChanges(changes({ { { "s2" }, { "s1" }, {}, {}, nullptr } }));
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Second" }));
    EXPECT_EQ(dataSource->podcastRevisions().size(), 2u);
    // The halves come from different writes: DB-2 from the step before and REV-1 from the first
    // change file, since neither of the latest files has a uuid.
    EXPECT_EQ(dataSource->validity(), pf::String("DB-2-REV-1"));

    // Files gone: everything stays and every access tries again.
    pf::testing::LogCapture capture;
    std::filesystem::remove_all(documentsPath().utf8());
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Second" }));
    EXPECT_EQ(dataSource->podcastRevisions().size(), 2u);
    // Unlike a refused file, a missing one leaves the data stale, which is why each access tries
    // again.
    EXPECT_TRUE(dataSource->isPodcastDataStale());
    EXPECT_TRUE(dataSource->isPodcastRevisionDataStale());
    // A lower bound, because several accesses have run by now and either file can log the error.
    EXPECT_GE(count(capture, "Error reading plist at"), 2u);
}

// Whatever stands at a snapshot file's name that is not an ordinary file of a snapshot's size is answered as a file
// that cannot be read: the data read before stays, and nothing blocks or fills memory.
TEST_F(PODataSourceTest, OnlyRegularFilesOfASnapshotsSizeAreRead)
{
    // The make function is called with the snapshot's path after the good file has been removed;
    // reason is the text expected in the log.
    struct Case {
        const char* name;
        std::function<void(const std::string& path)> make;
        const char* reason;
    };
    const std::vector<Case> cases {
        { "a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, "Not a regular file" },
        { "a link to /dev/zero", [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
            "Not a regular file" },
        { "a sparse file past the limit",
            [](const std::string& path) {
                int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
                ASSERT_GE(fd, 0);
                // Extends the file to one byte past the limit without writing any data, so the
                // case needs hardly any disk space.
                ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(PODataSource::maximumPlistFileSize + 1)), 0);
                ::close(fd);
            },
            "File too large for a property list" },
    };
    install();
    writeChanges(changes({ { { "s1" }, {}, {}, {}, "REV-1" } }));
    for (auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        // Each case starts from a good snapshot and a new data source, and the read below must
        // happen before the swap so that there is something to keep.
        writeSnapshot(snapshot("DB-1", { { "s1", "Kept" } }, {}));
        auto dataSource = PODataSource::create();
        ASSERT_EQ(showTitles(*dataSource), (Titles { "Kept" }));

        auto path = documentsPath().appendingPathComponent("PodcastsDB.plist").utf8();
        std::filesystem::remove(path);
        testCase.make(path);
        // An ASSERT inside the lambda returns from the lambda alone, so the test has to look for
        // the failure itself.
        if (::testing::Test::HasFatalFailure())
            return;

        // Should the read block on the FIFO, a writer that comes and goes lets it return, and the case fails.
        std::atomic<bool> done { false };
        std::atomic<bool> unblocked { false };
        // Waits up to 1000 times 10 ms, about ten seconds, for the read to finish before it steps
        // in.
        std::thread watchdog([&] {
            for (int waited = 0; waited < 1000 && !done; ++waited)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (done)
                return;
            unblocked = true;
            // With O_NONBLOCK, opening a FIFO that has no reader fails instead of hanging this
            // thread, hence the check of the descriptor. If a reader is waiting, the open and
            // close give it an end of file.
            int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0)
                ::close(fd);
        });
        // The argument makes the capture show private text, so the reason is found even where the
        // log would mask it.
        pf::testing::LogCapture capture(true);
        auto titles = showTitles(*dataSource);
        // Must be set before the join, or the watchdog would sit out its full ten seconds and
        // report a blocked read.
        done = true;
        watchdog.join();

        EXPECT_FALSE(unblocked);
        EXPECT_EQ(titles, (Titles { "Kept" }));
        EXPECT_EQ(dataSource->databaseUUID(), pf::String("DB-1"));
        EXPECT_EQ(count(capture, "Error reading plist at"), 1u);
        EXPECT_EQ(count(capture, testCase.reason), 1u);
        // Refused once, until it changes.
        EXPECT_FALSE(dataSource->isPodcastDataStale());
        EXPECT_EQ(showTitles(*dataSource), (Titles { "Kept" }));
        EXPECT_EQ(count(capture, "Error reading plist at"), 1u);
        // Frees the name, so the next case writes its good snapshot to an ordinary new file.
        std::filesystem::remove(path);
    }
}

// A snapshot the data source refuses is read once, not on every access: it is read again only when its date or its
// size changes. Before, a 2.5 MB snapshot nested too deeply was parsed on each of the 49 accesses of one sync.
TEST_F(PODataSourceTest, ARefusedSnapshotIsReadOnceUntilItChanges)
{
    // Reads a corpus file byte for byte. A file that cannot be opened gives an empty string, which
    // the ASSERT at the top of the loop catches.
    auto fixture = [](const char* name) {
        std::ifstream in(std::string(VOXLET_SOURCE_DIR "/fuzz/corpus/snapshot_plist/") + name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), {});
    };
    // Built in memory: 100,000 pairs of a 7-character opening tag and an 8-character closing tag
    // make 1.5 million characters.
    std::string deep = "<?xml version=\"1.0\"?><plist version=\"1.0\">";
    for (int level = 0; level < 100000; ++level)
        deep += "<array>";
    deep += "<integer>1</integer>";
    for (int level = 0; level < 100000; ++level)
        deep += "</array>";
    deep += "</plist>";
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        { "100,000 nested arrays in XML (1.5 MB)", deep },
        { "shared references expanding to 262,143 values", fixture("expansion-262k-values.bin") },
        { "600 nested arrays in binary", fixture("deep-array-600.bin") },
        { "no property list", fixture("not-a-plist.txt") },
        { "a root of another shape", fixture("root-dictionary.xml") },
        { "children that are not a pair", fixture("children-of-three.xml") },
    };
    install();
    writeChanges(changes({ { { "s1" }, {}, {}, {}, "REV-1" } }));
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        ASSERT_FALSE(testCase.bytes.empty());
        writeSnapshot(snapshot("DB-1", { { "s1", "Kept" } }, {}));
        auto dataSource = PODataSource::create();
        ASSERT_EQ(showTitles(*dataSource), (Titles { "Kept" }));

        // Starts after the good snapshot was read, so that reading is not in the counts below.
        pf::testing::LogCapture capture;
        writeFile("PodcastsDB.plist", testCase.bytes);
        // Ten rounds of four accessors make 40 accesses, of which just the first may read the
        // refused file.
        for (int access = 0; access < 10; ++access) {
            EXPECT_EQ(showTitles(*dataSource), (Titles { "Kept" }));
            dataSource->podcastStations();
            dataSource->domainObjectWithUUID("s1");
            dataSource->podcastRevisions();
        }
        EXPECT_EQ(count(capture, "Constructing data source from"), 1u);
        EXPECT_FALSE(dataSource->isPodcastDataStale());

        // The same date with other bytes of another length is a change.
        auto path = documentsPath().appendingPathComponent("PodcastsDB.plist");
        // The date is saved, the file is rewritten one byte longer and the date is put back, which
        // leaves the size as the only sign of a change.
        auto before = pf::FileManager::defaultManager().attributesOfItem(path);
        ASSERT_TRUE(before);
        ASSERT_TRUE(pf::FileManager::defaultManager().writeFile(path, pf::Data::fromBytes(testCase.bytes + " ")));
        ASSERT_TRUE(pf::FileManager::defaultManager().setModificationDate(path, before->modificationDate));
        EXPECT_TRUE(dataSource->isPodcastDataStale());
        EXPECT_EQ(showTitles(*dataSource), (Titles { "Kept" }));
        EXPECT_EQ(showTitles(*dataSource), (Titles { "Kept" }));
        // The first of the two accesses read the file again and refused it again; the second did
        // not, so the count rises from 1 to 2.
        EXPECT_EQ(count(capture, "Constructing data source from"), 2u);

        // A good snapshot is taken at once.
        writeSnapshot(snapshot("DB-2", { { "s2", "Taken" } }, {}));
        EXPECT_EQ(showTitles(*dataSource), (Titles { "Taken" }));
        EXPECT_EQ(dataSource->validity(), pf::String("DB-2-REV-1"));
    }
}

// The files' URLs are made once, but a container that moves is still followed.
TEST_F(PODataSourceTest, FollowsTheContainerWhenItsRootChanges)
{
    install();
    writeSnapshot(snapshot("DB-1", { { "s1", "First root" } }, {}));
    auto dataSource = PODataSource::create();
    EXPECT_EQ(showTitles(*dataSource), (Titles { "First root" }));
    auto firstURL = dataSource->dbPlistURL();

    // Creating a second container moves the root, so the install and the snapshot that follow land
    // there while the data source is still the old one.
    testsupport::TemporaryContainer other;
    install();
    writeSnapshot(snapshot("DB-2", { { "s2", "Second root" } }, {}));
    EXPECT_NE(dataSource->dbPlistURL(), firstURL);
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Second root" }));
    EXPECT_EQ(dataSource->databaseUUID(), pf::String("DB-2"));
}

TEST_F(PODataSourceTest, NotInstalledGivesAnEmptyLibrary)
{
    auto dataSource = PODataSource::create();
    EXPECT_FALSE(dataSource->isPodcastsInstalled());
    EXPECT_TRUE(dataSource->containerURL().isNull());
    EXPECT_TRUE(dataSource->podcastCollections().empty());
    EXPECT_TRUE(dataSource->podcastRevisions().empty());
    // Both uuids are null, and each is written as (null) on its side of the dash.
    EXPECT_EQ(dataSource->validity(), pf::String("(null)-(null)"));
    EXPECT_EQ(dataSource->domainObjectWithUUID("anything"), nullptr);
}

TEST_F(PODataSourceTest, RevisionsAreNumberedOverTheWholeFile)
{
    install();
    // In each change set the first list holds added shows, the third added stations and the fourth
    // deleted stations, followed by the uuid of the set.
    writeChanges(changes({ { { "a", "b" }, {}, {}, { "x" }, "REV-1" }, { {}, {}, { "y" }, {}, "REV-2" } }));
    auto dataSource = PODataSource::create();

    struct Expected {
        uint64_t revisionID;
        int64_t type;
        const char* objectID;
        bool isPodcastCollection;
    };
    // Numbering runs on across the change sets: the first one gives a, b and x the numbers 0 to 2,
    // and y in the second gets 3 instead of starting again at 0.
    const Expected expected[]
        = { { 0, 0, "a", true }, { 1, 0, "b", true }, { 2, 2, "x", false }, { 3, 0, "y", false } };
    auto revisions = dataSource->podcastRevisions();
    ASSERT_EQ(revisions.size(), std::size(expected));
    for (size_t i = 0; i < revisions.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(revisions[i]->revisionID(), expected[i].revisionID);
        EXPECT_EQ(revisions[i]->revisionType(), expected[i].type);
        EXPECT_EQ(revisions[i]->objectID(), pf::String(expected[i].objectID));
        EXPECT_EQ(revisions[i]->isPodcastCollection(), expected[i].isPodcastCollection);
    }
    // With several change sets, the uuid comes from the first.
    EXPECT_EQ(dataSource->firstRevisionUUID(), pf::String("REV-1"));

    EXPECT_EQ(dataSource->podcastRevisionsSinceAnchor(0).size(), 4u);
    // The anchor itself is included: 2 returns revisions 2 and 3, while 4, one past the last,
    // returns nothing.
    auto fromTwo = dataSource->podcastRevisionsSinceAnchor(2);
    ASSERT_EQ(fromTwo.size(), 2u);
    EXPECT_EQ(fromTwo[0]->revisionID(), 2u);
    EXPECT_TRUE(dataSource->podcastRevisionsSinceAnchor(4).empty());
}

TEST_F(PODataSourceTest, BadInputIsSkipped)
{
    struct Case {
        const char* name;
        pf::Value snapshotValue;
        pf::Value changesValue;
        Titles shows;
        size_t revisions;
    };
    // The root has two children, so it passes the pair check and the entries themselves are
    // judged. Of the four in the first child, the one whose uuid is a string is kept; the second
    // child is no dictionary and gives no stations.
    pf::Dictionary mixedRoot { { "uuid", "DB" },
        { "children",
            pf::Array { pf::Dictionary { { "children",
                            pf::Array { "not a dictionary", pf::Dictionary { { "title", "No uuid" } },
                                pf::Dictionary { { "uuid", 7 }, { "title", "Number uuid" } },
                                pf::Dictionary { { "uuid", "ok" }, { "title", "Good" } } } } },
                "not a dictionary" } } };
    // Two of the six entries under podcasts become revisions; the string in front and the stations
    // value of the wrong type add none.
    pf::Array mixedChanges { "not a dictionary",
        pf::Dictionary {
            { "podcasts",
                pf::Dictionary {
                    { "inserted", pf::Array { "x", pf::Dictionary {}, pf::Dictionary { { "uuid", "a" } } } },
                    { "deleted", pf::Array { 5, pf::Dictionary {}, "b" } } } },
            { "stations", "not a dictionary" } } };
    const Case cases[] = {
        { "root is a dictionary", pf::Dictionary { { "uuid", "DB" } }, pf::Dictionary {}, {}, 0 },
        { "root is empty", pf::Array {}, pf::Array {}, {}, 0 },
        { "element 0 is a string", pf::Array { "x" }, pf::Array { 1, 2 }, {}, 0 },
        { "children is a string", pf::Array { pf::Dictionary { { "children", "x" } } }, pf::Value(3), {}, 0 },
        { "entries of every kind", pf::Array { mixedRoot }, mixedChanges, { "Good" }, 2 },
    };
    install();
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        writeSnapshot(testCase.snapshotValue);
        writeChanges(testCase.changesValue);
        // A new data source for each case, because an existing one would keep the shows of the
        // case before and hide an empty result.
        auto dataSource = PODataSource::create();
        EXPECT_EQ(showTitles(*dataSource), testCase.shows);
        EXPECT_TRUE(dataSource->podcastStations().empty());
        EXPECT_EQ(dataSource->podcastRevisions().size(), testCase.revisions);
    }

    // Bytes that are no property list at all.
    writeFile("PodcastsDB.plist", "<?xml version=\"1.0\"?><plist><array><dict><key>uuid");
    // The length is given because the text ends in a NUL byte, at which a plain C string would
    // stop one byte short.
    writeFile("PodcastsDiff.plist", std::string("bplist00\xff\xff\x00", 11));
    auto dataSource = PODataSource::create();
    EXPECT_TRUE(dataSource->podcastCollections().empty());
    EXPECT_TRUE(dataSource->podcastRevisions().empty());
}

TEST_F(PODataSourceTest, ALaterEntryWithTheSameUuidReplacesTheEarlierOne)
{
    install();
    writeSnapshot(snapshot("DB", { { "s1", "First" }, { "s2", "Other" }, { "s1", "Again" } }, {}));
    auto dataSource = PODataSource::create();
    // The replacement takes over the earlier entry's place in the list, but its index path still
    // tells where it stood in the file: third, so {0, 2}.
    EXPECT_EQ(showTitles(*dataSource), (Titles { "Again", "Other" }));
    EXPECT_EQ(dataSource->podcastCollectionWithUUID("s1")->indexPath(), (pf::IndexPath { 0, 2 }));
}

// The descriptions of the data source and of its revisions are built for the info log only, and still reach it
// (as private text) when that level is on.
TEST_F(PODataSourceTest, InfoLogCarriesTheDescriptionsAsPrivateText)
{
    install();
    writeSnapshot(snapshot("DB", { { "s1", "Logged Show" } }, {}));
    writeChanges(changes({ { { "s1" }, {}, {}, {}, "REV" } }));
    // Both captures must exist before the data source is created, since creating it is what logs
    // the descriptions. One masks private text and the other shows it.
    pf::testing::LogCapture redacted;
    pf::testing::LogCapture revealed(true);
    auto dataSource = PODataSource::create();

    // Returns the first message with the prefix, or a null string when there is none, which makes
    // the checks below fail.
    auto find = [](const pf::testing::LogCapture& capture, const char* prefix) {
        for (auto& message : capture.messages()) {
            if (message.hasPrefix(prefix))
                return message;
        }
        return pf::String();
    };
    auto revealedSource = find(revealed, "Data source is ");
    EXPECT_TRUE(revealedSource.contains("podcast collections: ")) << revealedSource;
    EXPECT_TRUE(revealedSource.contains("title: Logged Show, index path: ")) << revealedSource;
    EXPECT_EQ(find(redacted, "Data source is "), pf::String("Data source is <private>"));

    auto revealedRevisions = find(revealed, "Podcast revisions are ");
    EXPECT_TRUE(revealedRevisions.hasPrefix("Podcast revisions are (POPodcastRevision (")) << revealedRevisions;
    EXPECT_TRUE(revealedRevisions.hasSuffix("revisionID: 0, type: addition, uuid, s1)")) << revealedRevisions;
    EXPECT_EQ(find(redacted, "Podcast revisions are "), pf::String("Podcast revisions are <private>"));
}

TEST_F(PODataSourceTest, TitleSearch)
{
    install();
    writeSnapshot(snapshot("DB",
        { { "s1", "World NEWS Tonight" }, { "s2", "Sports" }, { "s3", "news at nine" }, { "s4", "Newscast" } },
        { { "t1", "News Station" }, { "t2", "Jazz" } }));
    auto dataSource = PODataSource::create();

    struct Case {
        const char* query;
        int64_t maxResults;
        Titles shows;
        Titles stations;
    };
    // Matching ignores case and accepts the text anywhere in a title, so news also finds Newscast.
    // A limit of 0 or below means no limit. Otherwise it applies to each search separately and
    // keeps the first matches in file order: 1 still gives one show and one station.
    const Case cases[] = {
        { "news", 0, { "World NEWS Tonight", "news at nine", "Newscast" }, { "News Station" } },
        { "news", -1, { "World NEWS Tonight", "news at nine", "Newscast" }, { "News Station" } },
        { "news", 1, { "World NEWS Tonight" }, { "News Station" } },
        { "news", 2, { "World NEWS Tonight", "news at nine" }, { "News Station" } },
        { "JAZZ", 0, {}, { "Jazz" } },
        { "weather", 0, {}, {} },
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.query);
        SCOPED_TRACE(testCase.maxResults);
        EXPECT_EQ(titlesOf(dataSource->podcastCollectionsMatchingString(testCase.query, testCase.maxResults)),
            testCase.shows);
        EXPECT_EQ(titlesOf(dataSource->podcastStationsMatchingString(testCase.query, testCase.maxResults)),
            testCase.stations);
    }

    // An object without a title never matches.
    auto untitled = std::make_shared<POPodcastCollection>();
    untitled->setUuid("u");
    EXPECT_TRUE(PODataSource::podcastModelObjectsInArray({ untitled }, "a", 0).empty());
}

TEST_F(PODataSourceTest, DomainObjectsPreferTheShow)
{
    install();
    // One uuid is used by a show and by a station, so the lookup has to choose between them.
    writeSnapshot(snapshot("DB", { { "both", "The Show" } }, { { "both", "The Station" }, { "t1", "Radio" } }));
    auto dataSource = PODataSource::create();

    auto show = dataSource->domainObjectWithUUID("both");
    ASSERT_TRUE(std::dynamic_pointer_cast<pf::AssistantPodcastCollection>(show));
    EXPECT_EQ(show->title(), pf::String("The Show"));
    EXPECT_EQ(show->identifier().absoluteString(), pf::String("x-sampcollection-podcast://device/both"));

    auto station = dataSource->domainObjectWithUUID("t1");
    ASSERT_TRUE(std::dynamic_pointer_cast<pf::AssistantPodcastStation>(station));
    // Shows and stations differ in the URL scheme alone; the host is device for both and the uuid
    // is the last path component.
    EXPECT_EQ(station->identifier().absoluteString(), pf::String("x-sampcollection-podcaststation://device/t1"));
    EXPECT_EQ(station->identifier().host(), pf::String("device"));
    EXPECT_EQ(station->identifier().lastPathComponent(), pf::String("t1"));

    EXPECT_EQ(dataSource->domainObjectWithUUID("missing"), nullptr);
    // The base class has no assistant object of its own and returns null.
    EXPECT_EQ(POPodcastModelObject().SAMPCollection(), nullptr);
}

TEST_F(PODataSourceTest, RevisionsDescribeThemselves)
{
    // Types outside 0 to 2, on either side, are named unknown instead of being refused.
    const std::pair<int64_t, const char*> types[]
        = { { 0, "addition" }, { 1, "update" }, { 2, "deletion" }, { 5, "unknown" }, { -1, "unknown" } };
    for (auto [type, name] : types)
        EXPECT_STREQ(StringFromRevisionType(type), name) << type;

    POPodcastRevision revision;
    revision.setRevisionID(7);
    revision.setRevisionType(2);
    revision.setObjectID("gone");
    auto description = revision.description();
    // The object's address stands in the middle and differs from run to run, so only the text on
    // both sides of it is compared.
    EXPECT_TRUE(description.hasPrefix("POPodcastRevision (0x")) << description;
    EXPECT_TRUE(description.hasSuffix(") revisionID: 7, type: deletion, uuid, gone")) << description;

    struct Case {
        bool isPodcastCollection;
        const char* className;
    };
    for (auto [isPodcastCollection, className] :
        { Case { true, "POPodcastCollection" }, Case { false, "POPodcastStation" } }) {
        revision.setIsPodcastCollection(isPodcastCollection);
        auto deleted = revision.deletedModelObject();
        EXPECT_EQ(deleted->className(), pf::String(className));
        EXPECT_EQ(deleted->uuid(), pf::String("gone"));
        EXPECT_TRUE(deleted->title().isNull());
        EXPECT_EQ(deleted->indexPath().length(), 0u);
    }
}

TEST_F(PODataSourceTest, SharedInstanceFollowsTheTestReset)
{
    auto first = PODataSource::sharedInstance();
    EXPECT_EQ(PODataSource::sharedInstance(), first);
    EXPECT_TRUE(first->podcastCollections().empty());

    install();
    writeSnapshot(snapshot("DB", { { "s1", "Show" } }, {}));
    // Drops the shared instance, so the next call makes a new one that finds the app installed.
    pf::testing::resetSharedInstances();
    auto second = PODataSource::sharedInstance();
    EXPECT_NE(second, first);
    EXPECT_EQ(showTitles(*second), (Titles { "Show" }));
}

TEST_F(PODataSourceTest, ReadersOnManyThreadsWhileTheFileChanges)
{
    install();
    writeSnapshot(snapshot("DB", { { "s1", "A" }, { "s2", "B" } }, { { "t1", "C" } }));
    writeChanges(changes({ { { "s1", "s2" }, {}, { "t1" }, {}, "REV" } }));
    auto dataSource = PODataSource::create();

    std::vector<std::thread> readers;
    // Four readers with 50 rounds of three accessors make 600 reads while the main thread rewrites
    // the snapshot 20 times. A table seen halfway through a rebuild would show a wrong size.
    for (int i = 0; i < 4; ++i) {
        readers.emplace_back([&] {
            for (int round = 0; round < 50; ++round) {
                // Every rebuild writes the same content, so any read sees the whole of it.
                EXPECT_EQ(dataSource->podcastCollections().size(), 2u);
                EXPECT_EQ(dataSource->podcastStationsByUUID().size(), 1u);
                EXPECT_EQ(dataSource->podcastRevisions().size(), 3u);
            }
        });
    }
    for (int round = 0; round < 20; ++round)
        writeSnapshot(snapshot("DB", { { "s1", "A" }, { "s2", "B" } }, { { "t1", "C" } }));
    // The readers hold references to locals of this test, and destroying a thread that was not
    // joined ends the process, so all of them are joined before it returns.
    for (auto& reader : readers)
        reader.join();
}

} // namespace
