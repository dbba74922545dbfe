/*
 * Checks UserDefaults end to end: typed setters and getters, the property list on disk, change
 * notifications, recovery from failed writes, and writers on several threads. The fixture gives
 * each test a fresh temporary folder, drops the suite objects held by the process and counts
 * didChangeNotification posts. Tests write through a suite object, then judge the result either by
 * reading the file directly or by calling resetAll() and opening the suite again, which tells what
 * reached the disk from what is merely held in memory.
 */
#include "platform/defaults/UserDefaults.h"

#include "platform/fs/Bundle.h"
#include "platform/fs/StandardFolders.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/plist/PropertyList.h"

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

using namespace pf;

namespace {

class UserDefaultsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer that
        // outlives the call; a temporary string would not do.
        std::string pattern = (std::filesystem::temp_directory_path() / "defaults-XXXXXX").string();
        m_folder = ::mkdtemp(pattern.data());
        // Suite objects are shared within the process, so those left by an earlier test go before
        // this one opens its own.
        UserDefaults::resetAll();
        // The block captures this, so the token is kept and TearDown must remove the observer
        // before the fixture is destroyed.
        m_token = NotificationCenter::defaultCenter()->addObserver(
            UserDefaults::didChangeNotification, nullptr, nullptr, [this](const Notification& notification) {
                // Runs on whichever thread wrote, so several may be here at once.
                std::lock_guard lock(m_observed);
                ++m_changes;
                m_lastSender = notification.object();
            });
    }
    void TearDown() override
    {
        // The observer goes first, so no later post can reach a fixture about to be destroyed. The
        // folder goes last, after the suite objects whose files lie in it.
        NotificationCenter::defaultCenter()->removeObserver(m_token);
        UserDefaults::resetAll();
        std::filesystem::remove_all(m_folder);
    }

    String folder() const { return String(m_folder); }
    std::shared_ptr<UserDefaults> suite() const { return UserDefaults::suite("group.test", folder()); }
    // Goes around the suite object and reads the file afresh. Callers compare the whole dictionary
    // or its size, so an unexpected extra key fails the test too.
    Dictionary fileContents() const
    {
        return PropertyList::valueFromFile(folder().appendingPathComponent("group.test.plist")).dictionaryValue();
    }

    std::string m_folder;
    NotificationCenter::Token m_token;
    ObjectRef lastSender() const
    {
        // The reference is copied while the lock is held, so a post on another thread cannot
        // replace it halfway through the read.
        std::lock_guard lock(m_observed);
        return m_lastSender;
    }

    // Mutable so that the const lastSender() can lock it.
    mutable std::mutex m_observed;
    // Atomic because tests read it without taking m_observed, although the observer raises it
    // under that lock.
    std::atomic<int> m_changes { 0 };
    ObjectRef m_lastSender; // guarded by m_observed
};

} // namespace

TEST_F(UserDefaultsTest, PersistsTypedValuesAsABinaryPropertyList)
{
    auto defaults = suite();
    defaults->setInteger(31, "MTLibraryMigrationVersion");
    defaults->setBool(true, "MTDetectedCorruptDB");
    defaults->setDouble(1.5, "rate");
    defaults->setString("hello", "greeting");
    ASSERT_TRUE(defaults->setObject(Value(Date(1000)), "when"));
    ASSERT_TRUE(defaults->setObject(Value(Data::fromBytes("raw")), "blob"));
    ASSERT_TRUE(defaults->setObject(Value(Array { Value(1), Value("a") }), "list"));
    ASSERT_TRUE(defaults->setObject(Value(Dictionary { { "k", Value(2) } }), "map"));

    // Starts as XML, so the check below passes only if the reader really reported Binary.
    PropertyList::Format format = PropertyList::Format::XML;
    PropertyList::valueFromFile(defaults->path(), nullptr, &format);
    EXPECT_EQ(format, PropertyList::Format::Binary);
    EXPECT_EQ(defaults->path(), folder().appendingPathComponent("group.test.plist"));

    // Makes the next suite() load from disk. The local variable still keeps the first object
    // alive, so the inequality compares two live objects and cannot be upset by a reused address.
    UserDefaults::resetAll();
    auto reread = suite();
    EXPECT_NE(reread, defaults);
    EXPECT_EQ(reread->integerForKey("MTLibraryMigrationVersion"), 31);
    EXPECT_TRUE(reread->boolForKey("MTDetectedCorruptDB"));
    EXPECT_EQ(reread->doubleForKey("rate"), 1.5);
    EXPECT_EQ(reread->stringForKey("greeting"), String("hello"));
    EXPECT_EQ(reread->dateForKey("when"), Date(1000));
    EXPECT_EQ(reread->dataForKey("blob"), Data::fromBytes("raw"));
    EXPECT_EQ(reread->arrayForKey("list")->size(), 2u);
    EXPECT_EQ((*reread->dictionaryForKey("map"))["k"].int64Value(), 2);
    // Four typed setters and four setObject() calls, all with different keys, make eight entries.
    EXPECT_EQ(reread->persistentDomain().size(), 8u);
}

TEST_F(UserDefaultsTest, TypedGettersConvertWhatTheyCanAndAnswerEmptyOtherwise)
{
    auto defaults = suite();
    defaults->setObject(Value("42"), "numericText");
    defaults->setObject(Value("YES"), "yesText");
    defaults->setObject(Value(7), "seven");
    defaults->setObject(Value(1e300), "huge");
    defaults->setObject(Value(-2.75), "negative");
    defaults->setObject(Value(Array {}), "list");

    EXPECT_EQ(defaults->integerForKey("numericText"), 42);
    EXPECT_EQ(defaults->doubleForKey("numericText"), 42.0);
    EXPECT_TRUE(defaults->boolForKey("yesText"));
    EXPECT_EQ(defaults->stringForKey("seven"), String("7"));
    EXPECT_TRUE(defaults->boolForKey("seven"));
    // 1e300 is far outside 64 bits, so the reading is clamped to the largest integer; a bare cast
    // of such a double is undefined in C++.
    EXPECT_EQ(defaults->integerForKey("huge"), INT64_MAX);
    // The fraction is cut off toward zero: -2.75 gives -2, where rounding down or to the nearest
    // would give -3.
    EXPECT_EQ(defaults->integerForKey("negative"), -2);

    // Kinds that do not fit, and absent keys.
    for (const char* key : { "list", "absent" }) {
        // A stored value of the wrong kind must look just like a missing key: null, 0, false or no
        // value, according to the getter. The trace names the key when a check fails.
        SCOPED_TRACE(key);
        EXPECT_TRUE(defaults->stringForKey(key).isNull());
        EXPECT_EQ(defaults->integerForKey(key), 0);
        EXPECT_FALSE(defaults->boolForKey(key));
        EXPECT_FALSE(defaults->dateForKey(key));
        EXPECT_TRUE(defaults->dataForKey(key).isNull());
        EXPECT_FALSE(defaults->dictionaryForKey(key));
    }
    // The mismatch the other way round: a number is not wrapped into an array of one element.
    EXPECT_FALSE(defaults->arrayForKey("seven"));
    EXPECT_TRUE(defaults->objectForKey("absent").isNone());
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAnswerUntilSetAndAreNeverPersisted)
{
    auto defaults = suite();
    // Registered values lie beneath the stored ones. Here true is registered, a stored false hides
    // it, and removing the stored value brings true back.
    defaults->registerDefaults(
        { { "MTContinuousPlaybackEnabled", Value(true) }, { "MTWiFiDownloadOnly", Value(false) } });
    EXPECT_TRUE(defaults->boolForKey("MTContinuousPlaybackEnabled"));
    defaults->setBool(false, "MTContinuousPlaybackEnabled");
    EXPECT_FALSE(defaults->boolForKey("MTContinuousPlaybackEnabled"));
    // MTWiFiDownloadOnly was registered but never set, so it must not show up in the file.
    EXPECT_EQ(fileContents(), (Dictionary { { "MTContinuousPlaybackEnabled", Value(false) } }));
    defaults->removeObject("MTContinuousPlaybackEnabled");
    EXPECT_TRUE(defaults->boolForKey("MTContinuousPlaybackEnabled"));
    EXPECT_TRUE(fileContents().isEmpty());
    // This view merges both layers and so still has the two registered keys, while
    // persistentDomain() covers stored values alone and is empty after the removal.
    Dictionary all = defaults->dictionaryRepresentation();
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(defaults->persistentDomain().isEmpty());
}

TEST_F(UserDefaultsTest, RefusesValuesAPropertyListCannotHold)
{
    auto defaults = suite();
    // The array shows that containers are checked inside as well, since only its element is null.
    // UINT64_MAX is refused because it does not fit a signed 64-bit integer.
    for (const Value& value : { Value::null(), Value(Set { Value(1) }), Value(Array { Value::null() }),
             Value(static_cast<unsigned long long>(UINT64_MAX)) }) {
        EXPECT_FALSE(defaults->setObject(value, "bad"));
    }
    // A refused value leaves nothing behind: the key stays absent and no change is posted.
    EXPECT_TRUE(defaults->objectForKey("bad").isNone());
    EXPECT_EQ(m_changes, 0);
}

TEST_F(UserDefaultsTest, PostsDidChangeOnlyForRealChanges)
{
    auto defaults = suite();
    struct Step {
        const char* what;
        std::function<void()> action;
        int posts;
    };
    // Each row starts from the state the rows before it left, so they cannot be reordered or
    // removed singly. A post is due when the value a getter would find changes. Setting "x" over a
    // registered "x" changes nothing visible, and registering "y" beneath that set key stays
    // hidden. Going from the integer 2 to the double 2.0 does count, because the kind differs.
    const Step steps[] = {
        { "new value", [&] { defaults->setInteger(1, "a"); }, 1 },
        { "same value", [&] { defaults->setInteger(1, "a"); }, 0 },
        { "other value", [&] { defaults->setInteger(2, "a"); }, 1 },
        { "same number as another kind", [&] { defaults->setDouble(2.0, "a"); }, 1 },
        { "remove present", [&] { defaults->removeObject("a"); }, 1 },
        { "remove absent", [&] { defaults->removeObject("a"); }, 0 },
        { "register new",
            [&] {
                defaults->registerDefaults({ { "b", Value("x") } });
            },
            1 },
        { "register same",
            [&] {
                defaults->registerDefaults({ { "b", Value("x") } });
            },
            0 },
        { "set the registered value", [&] { defaults->setString("x", "b"); }, 0 },
        { "register under a set key",
            [&] {
                defaults->registerDefaults({ { "b", Value("y") } });
            },
            0 },
        { "synchronize with nothing new", [&] { defaults->synchronize(); }, 0 },
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        // Comparing the difference keeps a wrong count in one row from failing the rows after it.
        int before = m_changes;
        step.action();
        EXPECT_EQ(m_changes - before, step.posts);
    }
    EXPECT_EQ(lastSender(), std::static_pointer_cast<Object>(defaults));
}

TEST_F(UserDefaultsTest, SynchronizeReadsWhatOthersWrote)
{
    auto defaults = suite();
    defaults->setInteger(1, "mine");
    // Plays another program writing the same file. It uses XML where the suite itself writes
    // binary, so synchronize() has to accept either format.
    ASSERT_TRUE(PropertyList::writeValueToFile(Value(Dictionary { { "mine", Value(1) }, { "theirs", Value(5) } }),
        defaults->path(), PropertyList::Format::XML));
    // The suite answers from memory, so the outside change stays unseen until synchronize() is
    // called.
    EXPECT_TRUE(defaults->objectForKey("theirs").isNone());
    int before = m_changes;
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_EQ(defaults->integerForKey("theirs"), 5);
    EXPECT_EQ(m_changes - before, 1);

    { // a damaged file reads as empty and is rewritten on the next change
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before synchronize() reads it.
        std::ofstream(defaults->path().utf8()) << "garbage";
    }
    defaults->synchronize();
    EXPECT_TRUE(defaults->objectForKey("mine").isNone());
    defaults->setInteger(3, "fresh");
    // The damaged file replaced what was in memory with nothing, so neither "mine" nor "theirs"
    // comes back with this write.
    EXPECT_EQ(fileContents(), (Dictionary { { "fresh", Value(3) } }));
}

TEST_F(UserDefaultsTest, AFailedWriteKeepsTheValueAndIsRetriedBySynchronize)
{
    // A file where the suite's folder should be makes every write fail, whatever the privileges.
    std::string blocker = m_folder + "/blocked";
    std::ofstream(blocker) << "";
    auto defaults = UserDefaults::suite("s", String(blocker));
    // False reports the failed write only; the value itself is accepted and can be read back at
    // once.
    EXPECT_FALSE(defaults->setObject(Value(1), "k"));
    EXPECT_EQ(defaults->integerForKey("k"), 1);
    EXPECT_FALSE(defaults->synchronize());
    EXPECT_EQ(defaults->integerForKey("k"), 1);
    // With the blocking file gone the folder can be made, and synchronize() writes the value left
    // over from the failed attempt. Reopening the suite then proves that it came from disk.
    std::filesystem::remove(blocker);
    EXPECT_TRUE(defaults->synchronize());
    UserDefaults::resetAll();
    EXPECT_EQ(UserDefaults::suite("s", String(blocker))->integerForKey("k"), 1);
}

TEST_F(UserDefaultsTest, OneObjectPerSuiteFileAndTheStandardSuiteFollowsTheMainBundle)
{
    EXPECT_EQ(suite(), suite());
    // The same suite name in another folder means another file, and therefore another object.
    EXPECT_NE(suite(), UserDefaults::suite("group.test", folder().appendingPathComponent("elsewhere")));
    // Each slash becomes an underscore, so "a/../b" ends up as a single file name in the given
    // folder and not as a path leading elsewhere.
    EXPECT_EQ(UserDefaults::suite("a/../b", folder())->path(), folder().appendingPathComponent("a_.._b.plist"));

    // The home folder and the main bundle are process-wide and must be set before standard() is
    // called, because its path is built from both. They are put back at the end of the test.
    StandardFolders::setHome(folder());
    Bundle::setMainBundle(Bundle::create("/nowhere", { { Bundle::IdentifierKey, Value("com.example.host") } }));
    auto standard = UserDefaults::standard();
    EXPECT_EQ(standard, UserDefaults::standard());
    EXPECT_EQ(standard->path(), folder().appendingPathComponent("Library/Preferences/com.example.host.plist"));
    standard->setBool(true, "written");
    EXPECT_TRUE(std::filesystem::exists(standard->path().utf8())); // the folder is made on the first write
    Bundle::setMainBundle(nullptr);
    StandardFolders::setHome(String());
}

TEST_F(UserDefaultsTest, ConcurrentWritersAllLand)
{
    auto defaults = suite();
    std::vector<std::thread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        // Keys never overlap: thread 2 writes key-200 to key-224. Four threads with 25 keys each
        // must leave 100 entries and 100 posts, so a single update lost between threads shows up
        // as a smaller file.
        threads.emplace_back([&, thread] {
            for (int index = 0; index < 25; ++index)
                defaults->setInteger(index, String("key-") + String::number(thread * 100 + index));
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(fileContents().size(), 100u);
    EXPECT_EQ(m_changes, 100);
    EXPECT_EQ(lastSender(), std::static_pointer_cast<Object>(defaults));
}
