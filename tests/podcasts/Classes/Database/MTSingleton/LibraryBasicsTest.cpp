/*
 * Exercises the small helpers beneath the podcast library: predicate building, hand-off to the
 * main thread, preference storage and the shared documents directory. Most preference tests write
 * to one of two suites, the shared one or the process's standard one, and then check which suite
 * holds the value. They run in a fixture that builds a library without a database, so settings
 * land in a temporary container. The system log is shared state as well, so a test clears it
 * before the step whose messages it counts.
 */
#include "framework/Utilities/GVLogger.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Testing.h"
#include "platform/fs/Applications.h"
#include "platform/fs/FileManager.h"
#include "platform/log/SystemLog.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTLibraryMigrationUtil.h"
#include "podcasts/Classes/Database/MTPreferences.h"
#include "podcasts/Classes/Database/MTShowsPreferencesDataStore.h"
#include "podcasts/Classes/Database/MTSyncUtil.h"
#include "podcasts/Classes/Database/Predicate+MTAdditions.h"
#include "podcasts/Classes/Database/Thread+MTAdditions.h"
#include "podcasts/MTConstants.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <thread>

using namespace Predicate_MTAdditions;

namespace {

// Counts log records, not occurrences: a message that holds the text twice still adds one. The
// match is a case-sensitive substring search, so callers choose how much of a message to pin.
int systemLogLinesContaining(const std::string& text)
{
    int count = 0;
    for (auto& record : pf::SystemLog::sentMessages()) {
        if (record.message["Message"].stringValue().utf8().find(text) != std::string::npos)
            ++count;
    }
    return count;
}

TEST(PredicateAdditionsTest, CombinationsKeepTheirOperands)
{
    auto title = pf::Predicate::withFormat("title == 'A'");
    auto hidden = pf::Predicate::withFormat("hidden == NO");
    // A null operand drops out and the other operand comes back as it is, not wrapped in a
    // compound of one.
    EXPECT_EQ(AND(title, nullptr), title);
    EXPECT_EQ(OR(title, nullptr), title);
    auto both = AND(title, truePredicate());
    // The kind is asserted, as is the size below, because the lines after them read parts that
    // exist just on a compound with two operands.
    ASSERT_EQ(both->kind(), pf::Predicate::Kind::Compound);
    EXPECT_EQ(both->compoundPredicateType(), pf::CompoundPredicateType::And);
    ASSERT_EQ(both->subpredicates().size(), 2u);
    EXPECT_EQ(both->subpredicates()[0], title);
    auto either = OR(both, hidden);
    EXPECT_EQ(either->compoundPredicateType(), pf::CompoundPredicateType::Or);
    EXPECT_EQ(either->subpredicates()[0], both) << "nested compounds are not flattened";

    // The row has the right title but is hidden. So `either` holds through its left side alone,
    // while title AND hidden fails through its right side.
    pf::Value row(pf::Dictionary { { "title", pf::Value("A") }, { "hidden", pf::Value(true) } });
    EXPECT_TRUE(truePredicate()->evaluate(row));
    EXPECT_FALSE(falsePredicate()->evaluate(row));
    EXPECT_TRUE(either->evaluate(row));
    EXPECT_FALSE(AND(title, hidden)->evaluate(row));
}

TEST(PredicateAdditionsTest, DateComparisonsNeverMatchAMissingDate)
{
    // One date lies below the limit (500), one exactly on it (1000), and one row has no date at
    // all.
    pf::Date limit(1000);
    pf::Value before(pf::Dictionary { { "pubDate", pf::Value(pf::Date(500)) } });
    pf::Value at(pf::Dictionary { { "pubDate", pf::Value(limit) } });
    pf::Value missing(pf::Dictionary {});
    struct Case {
        pf::PredicateRef predicate;
        bool before, at;
    };
    // The row on the limit tells inclusive from strict: at 1000 both "or equal" forms hold and
    // both strict forms fail. The row at 500 tells the direction, true just for the two less-than
    // forms.
    const Case cases[] = {
        { predicateForDateKeyIsGreaterThanOrEqualToDate("pubDate", limit), false, true },
        { predicateForDateKeyIsLessThanOrEqualToDate("pubDate", limit), true, true },
        { predicateForDateKeyIsGreaterThanDate("pubDate", limit), false, false },
        { predicateForDateKeyIsLessThanDate("pubDate", limit), true, false },
    };
    for (auto& entry : cases) {
        SCOPED_TRACE(entry.predicate->predicateFormat().utf8());
        EXPECT_EQ(entry.predicate->evaluate(before), entry.before);
        EXPECT_EQ(entry.predicate->evaluate(at), entry.at);
        // This matters most for the less-than forms: a missing date read as zero would be below
        // 1000 and match.
        EXPECT_FALSE(entry.predicate->evaluate(missing));
    }
}

TEST(ThreadAdditionsTest, MainThreadRunsAtOnceOnlyOnTheMainThread)
{
    EXPECT_TRUE(Thread_MTAdditions::mt_isMain());
    bool ran = false;
    // On the main thread the block has finished by the time the call returns, so a plain bool is
    // enough here.
    Thread_MTAdditions::mainThread([&] { ran = true; });
    EXPECT_TRUE(ran);

    // Atomic because the main thread writes it while the worker reads it.
    std::atomic<bool> queuedRan { false };
    bool ranBeforeReturn = true;
    // The main thread sits in join() for the whole life of the worker, so a queued block cannot
    // run before the worker has read the flag. That makes the false result below certain rather
    // than a matter of timing.
    std::thread([&] {
        EXPECT_FALSE(Thread_MTAdditions::mt_isMain());
        Thread_MTAdditions::mainThread([&] { queuedRan = true; });
        ranBeforeReturn = queuedRan;
    }).join();
    EXPECT_FALSE(ranBeforeReturn);
    // The block is still waiting for the main thread, so the test has to let main-thread work run
    // here, after the join.
    EXPECT_TRUE(pf::testing::runMainUntil([&] { return queuedRan.load(); }, 5));
}

// The container is a member, so it exists before SetUp builds the library into it and lasts until
// the test is over. The library fixture itself is a temporary, since the tests need just what
// build() leaves behind.
class PreferencesTest : public ::testing::Test {
protected:
    void SetUp() override { testsupport::LibraryFixture { .database = false }.build(); }
    testsupport::TemporaryContainer m_container;
};

TEST_F(PreferencesTest, RegisteredDefaultsAnswerUntilTheSuiteHoldsAValue)
{
    auto shared = MTPreferences::sharedUserDefaults();
    EXPECT_FALSE(shared->boolForKey(kMTContinuousPlaybackEnabledKey)) << "nothing registered before the library";
    // Asking for the library registers the defaults, so the check for an unregistered key has to
    // come before this line.
    MTLibrary::sharedInstance();
    EXPECT_EQ(MTPreferences::_defaultSettings().size(), 7u);
    EXPECT_TRUE(shared->boolForKey(kMTContinuousPlaybackEnabledKey));
    EXPECT_TRUE(shared->boolForKey(kMTWiFiDownloadOnly));
    EXPECT_EQ(shared->integerForKey(kMTPodcastAutoDownloadStateDefaultKey), 3);
    // No default is registered for the episode limit, so a reader gets no object at all rather
    // than a number.
    EXPECT_TRUE(shared->objectForKey(kMTPodcastEpisodeLimitDefaultKey).isNone());
    EXPECT_TRUE(MTSyncUtil::isSubscriptionSyncEnabled());
    // Sync is on through its registered default; a stored false then wins over it.
    shared->setBool(false, kMTSyncSubscriptionsKey);
    EXPECT_FALSE(MTSyncUtil::isSubscriptionSyncEnabled());
    // The suite is the podcast app's file in its shared container.
    auto expected = pf::Applications::groupContainerLocation(kMTSharedGroupContainerId)
                        .appendingPathComponent(pf::String(kMTSharedGroupContainerId) + ".plist");
    EXPECT_EQ(shared->path(), expected);
    EXPECT_TRUE(pf::FileManager::defaultManager().fileExists(expected));
}

TEST_F(PreferencesTest, SyncFlagsLiveInTheProcessPreferences)
{
    // The two flags get opposite values, so a mix-up of their keys would show.
    MTSyncUtil::setSyncDirtyFlag(true);
    MTSyncUtil::setPlaylistSyncDirtyFlag(false);
    EXPECT_TRUE(MTSyncUtil::syncDirtyFlag());
    EXPECT_FALSE(MTSyncUtil::playlistSyncDirtyFlag());
    EXPECT_TRUE(pf::UserDefaults::standard()->boolForKey("MTLibrarySyncIsDirty"));
    // The shared suite must stay empty for this key, which proves that the flag was not written to
    // both places.
    EXPECT_TRUE(MTPreferences::sharedUserDefaults()->objectForKey("MTLibrarySyncIsDirty").isNone());
    EXPECT_TRUE(MTSyncUtil::podcastsDomainVersion().isNull());
    // Unlike the sync flags above, the domain version is read from the shared suite, so a value
    // put straight into that suite is what the getter answers.
    MTPreferences::sharedUserDefaults()->setString("7", kMTPodcastsDomainVersionKey);
    MTSyncUtil::setPodcastsDomainVersion("8");
    EXPECT_EQ(MTSyncUtil::podcastsDomainVersion(), "7");
}

TEST_F(PreferencesTest, ShowsSortOrderWords)
{
    // Words are matched with their case: "Manual" and the empty string are unknown and fall back
    // to 2, the same answer as for no stored value.
    const std::pair<const char*, int64_t> words[]
        = { { "manual", 0 }, { "added", 1 }, { "title", 2 }, { "updated", 3 }, { "Manual", 2 }, { "", 2 } };
    auto store = MTShowsPreferencesDataStore::sharedInstance();
    auto shared = MTPreferences::sharedUserDefaults();
    // This has to run before the loop, which stores a word under the key.
    EXPECT_EQ(store->sortOrder(), 2) << "no stored value";
    for (auto& [word, type] : words) {
        shared->setString(word, kShowsSortOrderKey);
        EXPECT_EQ(store->sortOrder(), type) << word;
    }
    // A number with no word of its own, such as 7, is stored as "title".
    store->setSortOrder(7);
    EXPECT_EQ(shared->stringForKey(kShowsSortOrderKey), "title");
    store->setSortOrder(0);
    EXPECT_EQ(shared->stringForKey(kShowsSortOrderKey), "manual");
    ASSERT_EQ(store->sortDescriptors().size(), 1u);
    EXPECT_EQ(store->sortDescriptors()[0].key(), "sortOrder");
    // Manual order runs downwards, so the show with the highest sortOrder comes first.
    EXPECT_FALSE(store->sortDescriptors()[0].ascending());
    EXPECT_EQ(MTShowsPreferencesDataStore::sortDescriptorsForSortType(9)[0].key(), "title");
}

TEST_F(PreferencesTest, MovingKeysIntoTheSharedSuite)
{
    auto standard = pf::UserDefaults::standard();
    auto shared = MTPreferences::sharedUserDefaults();
    pf::SystemLog::clearSentMessages();
    // The key is in neither suite, so the move must write nothing and log nothing.
    MTPreferences::moveUserDefaultToSharedContainer("MTAbsentKey");
    EXPECT_TRUE(shared->objectForKey("MTAbsentKey").isNone());
    EXPECT_EQ(systemLogLinesContaining("WARNING: Overwriting shared user default"), 0);

    // Two cases are prepared: the migration version exists in both suites with different values,
    // the corruption mark just in the standard one.
    standard->setInteger(31, kMTLibraryMigrationVersion);
    standard->setBool(true, kMTDetectedCorruptDB);
    shared->setInteger(30, kMTLibraryMigrationVersion);
    MTLibraryMigrationUtil::migrateDatabasePropertiesToSharedContainerIfNeeded();
    // The standard value wins the conflict, 31 over 30, and the move then removes both keys from
    // the standard suite.
    EXPECT_EQ(shared->integerForKey(kMTLibraryMigrationVersion), 31);
    EXPECT_TRUE(shared->boolForKey(kMTDetectedCorruptDB));
    EXPECT_TRUE(standard->objectForKey(kMTLibraryMigrationVersion).isNone());
    EXPECT_TRUE(standard->objectForKey(kMTDetectedCorruptDB).isNone());
    EXPECT_EQ(
        systemLogLinesContaining("WARNING: Overwriting shared user default MTLibraryMigrationVersion with 31 from 30"),
        1);

    EXPECT_FALSE(MTPreferences::copySettingsToSharedContainer());
    standard->setString("a", "MTCopied");
    // The result tells whether the shared suite changed: the first copy writes "a", the second
    // finds it there already and answers false.
    EXPECT_TRUE(MTPreferences::_copyUserDefaultToSharedContainer("MTCopied", true));
    EXPECT_FALSE(MTPreferences::_copyUserDefaultToSharedContainer("MTCopied", true)) << "already equal";
    EXPECT_EQ(standard->stringForKey("MTCopied"), "a") << "a copy leaves the standard value";
}

TEST(MTConstantsTest, SharedDocumentsDirectory)
{
    // The container exists before any library is built in it, which gives the state where the
    // app's shared location cannot be found. PreferencesTest would have built the library already.
    testsupport::TemporaryContainer container;
    pf::SystemLog::clearSentMessages();
    EXPECT_TRUE(MTConstants::sharedDocumentsDirectory().isNull()) << "app not installed";
    EXPECT_EQ(systemLogLinesContaining("Error retrieving shared documents directory: (null)"), 1);

    testsupport::LibraryFixture { .database = false }.build();
    auto documents = testsupport::LibraryFixture::documentsPath();
    // The directory is removed so that the next call has to create it.
    pf::FileManager::defaultManager().removeItem(documents);
    auto url = MTConstants::sharedDocumentsDirectory();
    EXPECT_TRUE(pf::FileManager::defaultManager().isDirectory(documents)) << "created when missing";
    EXPECT_EQ(url, pf::URL::fileURL(documents, true));
    // The failed lookup above left a line with this text, so the log is emptied before the quiet
    // case is counted. The search text is short on purpose: other messages about the directory
    // would match too.
    pf::SystemLog::clearSentMessages();
    EXPECT_EQ(MTConstants::sharedDocumentsDirectory(), url);
    EXPECT_EQ(systemLogLinesContaining("shared documents directory"), 0);
}

} // namespace
