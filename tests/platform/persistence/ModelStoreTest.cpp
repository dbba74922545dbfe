/*
 * Exercises models, coordinators and stores against real SQLite files in a temporary folder. The
 * usual path is that a context in an inner scope writes and saves, ends with its scope, and a
 * second context reads the rows back, so that the answers come from the file and not from objects
 * still in memory. The fixture's model, options, folder and storeURL are the state shared within a
 * test. Misuse such as a bad name, an unknown key or a value of the wrong kind throws, while
 * trouble with a store or a save comes back as an empty or false result with an ErrorRef.
 */
#include "PersistenceFixture.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/UUID.h"
#include "platform/notifications/NotificationCenter.h"

#include <fstream>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace pf;
using persistence_test::StoreFixture;
using PersistenceStoreTest = StoreFixture;

namespace {

// The two models are built apart, so equal hashes show that the hash depends on what a model
// declares and not on the identity of its objects. The variant built with true must hash
// differently; the mismatch test further down relies on that same variant being refused for an
// existing file.
TEST(PersistenceModelTest, VersionHashFollowsTheSchemaOnly)
{
    auto first = persistence_test::makeLibraryModel();
    auto second = persistence_test::makeLibraryModel();
    EXPECT_EQ(first->versionHash(), second->versionHash());
    EXPECT_EQ(first->versionHash().length(), 16u);
    EXPECT_NE(first->versionHash(), persistence_test::makeLibraryModel(true)->versionHash());

    // Index flags and defaults do not shape the tables' contents.
    auto indexed = persistence_test::makeLibraryModel();
    // Look-ups on a model give pointers to const, so the cast is needed to alter an attribute that
    // is already part of it. This test has not asked this model for its hash before, so the
    // comparison below covers a hash taken with the default value in place.
    const_cast<AttributeDescription*>(indexed->entity("Show")->attribute("title"))->setDefaultValue("x");
    EXPECT_EQ(indexed->versionHash(), first->versionHash());
}

// Adding entities, attributes and relationships accepts bad names and dangling references without
// complaint; the checks run in finalize(), when the whole model is known and a relationship may
// name an entity added after it. The build step stands outside the EXPECT_THROW, so an exception
// thrown there would fail the test instead of passing it.
TEST(PersistenceModelTest, FinalisingChecksNamesAndInverses)
{
    struct Case {
        const char* what;
        std::function<void(ManagedObjectModel&)> build;
    };
    const Case cases[] = {
        { "entity name with a quote", [](ManagedObjectModel& model) { model.addEntity("Bad\"Name"); } },
        { "attribute name with a space",
            [](ManagedObjectModel& model) { model.addEntity("A").addAttribute("two words", AttributeType::String); } },
        { "missing destination",
            [](ManagedObjectModel& model) { model.addEntity("A").addRelationship("b", "Nowhere", String()); } },
        { "inverse that does not point back",
            [](ManagedObjectModel& model) {
                // A.b claims B.a as its inverse, but B.a names other and not b, so the pair does
                // not close.
                auto& a = model.addEntity("A");
                auto& b = model.addEntity("B");
                a.addRelationship("b", "B", "a");
                b.addRelationship("a", "A", "other");
                b.addRelationship("other", "A", String());
            } },
    };
    for (auto& testCase : cases) {
        auto model = ManagedObjectModel::create();
        testCase.build(*model);
        EXPECT_THROW(model->finalize(), Exception) << testCase.what;
    }
    auto model = persistence_test::makeLibraryModel();
    model->finalize();
    // Finalising resolves an inverse given by name to the description itself, which is why the two
    // sides can be compared as pointers. From then on the model is closed, and adding an entity
    // throws.
    EXPECT_EQ(model->entity("Episode")->relationship("show")->inverseRelationship(),
        model->entity("Show")->relationship("episodes"));
    EXPECT_THROW(model->addEntity("Late"), Exception);
}

TEST_F(PersistenceStoreTest, EveryAttributeTypeRoundTrips)
{
    Dictionary info { { "chapters", Array { 1, 2, 3 } }, { "name", "intro" }, { "ok", true } };
    // The length is given because the first byte is zero: a view made from the bare literal would
    // stop there and be empty.
    Data artwork = Data::fromBytes(std::string_view("\x00\x01\xff\x7f", 4));
    {
        auto context = makeContext();
        auto full = context->insertNewObjectForEntityForName("Episode");
        full->setString("uuid", "full");
        // The title mixes characters of one, two, three and four bytes in UTF-8; the last one also
        // needs a surrogate pair in UTF-16.
        full->setString("title", "Épisode ☃ 𝄞");
        full->setDate("pubDate", Date(123456.789));
        full->setValueForKey(Value(int64_t(70000)), "level"); // clamped to int16
        full->setValueForKey(Value(int64_t(-3000000000)), "playCount"); // clamped to int32
        // The largest int64 cannot be held exactly by a double, which would round it up to 2^63,
        // so this value reveals a detour through floating point.
        full->setInteger("byteSize", std::numeric_limits<int64_t>::max());
        full->setDouble("duration", 1.0 / 3.0);
        full->setDouble("score", 0.1); // kept as float
        full->setBool("isExplicit", true);
        full->setData("artwork", artwork);
        full->setValueForKey(info, "info");

        auto empty = context->insertNewObjectForEntityForName("Episode");
        empty->setString("uuid", "empty");
        empty->setString("title", "");
        empty->setData("artwork", Data::empty());
        saveOrFail(*context);
    }
    auto context = makeContext();
    // Sorting by uuid puts "empty" before "full", which fixes the indexes used below.
    auto episodes = fetch(*context, "Episode", nullptr, { SortDescriptor("uuid") });
    ASSERT_EQ(episodes.size(), 2u);
    auto& empty = episodes[0];
    auto& full = episodes[1];
    EXPECT_EQ(full->stringForKey("title"), String("Épisode ☃ 𝄞"));
    EXPECT_EQ(full->dateForKey("pubDate"), Date(123456.789));
    // 70000 lies above the int16 maximum and comes back as 32767, where a plain cut to 16 bits
    // would give 4464. In the same way -3000000000 comes back as the int32 minimum, -2147483648.
    EXPECT_EQ(full->integerForKey("level"), 32767);
    EXPECT_EQ(full->integerForKey("playCount"), std::numeric_limits<int32_t>::min());
    EXPECT_EQ(full->integerForKey("byteSize"), std::numeric_limits<int64_t>::max());
    EXPECT_EQ(full->doubleForKey("duration"), 1.0 / 3.0);
    // 0.1 as a float widens to about 0.1000000015, which differs from the double 0.1, so the
    // comparison needs the same narrowing.
    EXPECT_EQ(full->doubleForKey("score"), static_cast<double>(0.1f));
    EXPECT_TRUE(full->boolForKey("isExplicit"));
    // SQLite has no boolean storage class, so the kind of the value has to be restored from the
    // attribute's type in the model.
    EXPECT_TRUE(full->valueForKey("isExplicit").isBool());
    EXPECT_EQ(full->dataForKey("artwork"), artwork);
    EXPECT_EQ(full->valueForKey("info"), Value(info));

    // Empty values stay empty, absent ones stay absent.
    EXPECT_TRUE(empty->valueForKey("title").isString());
    EXPECT_TRUE(empty->stringForKey("title").isEmpty());
    EXPECT_FALSE(empty->stringForKey("title").isNull());
    // An empty blob and NULL are different things in SQLite, but a blob bound from a null pointer
    // is stored as NULL. Empty data must not take that way, or it would read back as absent.
    EXPECT_TRUE(empty->valueForKey("artwork").isData());
    EXPECT_EQ(empty->dataForKey("artwork").size(), 0u);
    for (const char* key : { "pubDate", "level", "playCount", "duration", "score", "isExplicit", "info" })
        EXPECT_TRUE(empty->valueForKey(key).isNone()) << key;
}

// Text read back from the store, plain ASCII or not, is the text written; a string never set reads back as none.
TEST_F(PersistenceStoreTest, TextRoundTripsExactly)
{
    // The second title holds a zero byte in its middle. With its length of 10 given, the part
    // after that byte belongs to the text, and it must not come back cut to 3 characters.
    const std::vector<String> titles { "plain ASCII of some length", String(std::string_view("nul\0inside", 10)),
        "mixed ascii then é", "日本語のタイトル", "x" };
    {
        auto context = makeContext();
        for (size_t i = 0; i < titles.size(); ++i) {
            auto episode = context->insertNewObjectForEntityForName("Episode");
            // The digits sort before "untitled", so the fetched rows follow the order of the
            // vector and the row without a title comes last. This holds for up to ten titles: "10"
            // would sort between "1" and "2".
            episode->setString("uuid", String::number(i));
            episode->setString("title", titles[i]);
        }
        context->insertNewObjectForEntityForName("Episode")->setString("uuid", "untitled");
        saveOrFail(*context);
    }
    auto context = makeContext();
    auto episodes = fetch(*context, "Episode", nullptr, { SortDescriptor("uuid") });
    ASSERT_EQ(episodes.size(), titles.size() + 1);
    for (size_t i = 0; i < titles.size(); ++i) {
        EXPECT_EQ(episodes[i]->stringForKey("title"), titles[i]) << i;
        EXPECT_EQ(episodes[i]->stringForKey("title").length(), titles[i].length()) << i;
    }
    EXPECT_TRUE(episodes.back()->valueForKey("title").isNone());
    EXPECT_TRUE(episodes.back()->stringForKey("title").isNull());
}

// The kind is checked when the value is set and not at the save, and text is not parsed into a
// number. That differs from a number of the right kind but out of range, which is clamped. An
// unknown key throws on reading as well as on writing.
TEST_F(PersistenceStoreTest, SettingAValueOfTheWrongKindThrows)
{
    auto context = makeContext();
    auto episode = context->insertNewObjectForEntityForName("Episode");
    EXPECT_THROW(episode->setValueForKey("ten", "playCount"), Exception);
    EXPECT_THROW(episode->setValueForKey(Value(3), "title"), Exception);
    EXPECT_THROW(episode->setValueForKey(Value(3), "pubDate"), Exception);
    EXPECT_THROW(episode->setValueForKey("x", "noSuchKey"), Exception);
    EXPECT_THROW(episode->valueForKey("noSuchKey"), Exception);
}

TEST_F(PersistenceStoreTest, TransformableThatIsNotAPropertyListFailsTheSave)
{
    auto context = makeContext();
    auto episode = context->insertNewObjectForEntityForName("Episode");
    // Setting the attribute accepts the Set; the save is what finds that it cannot be archived,
    // and it reports that through its result and the error, without throwing.
    episode->setValueForKey(Set { 1, 2 }, "info");
    ErrorRef error;
    EXPECT_FALSE(context->save(&error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ValidationInvalidValueError);
    // Nothing was written: the transaction was rolled back and the object is still pending.
    EXPECT_TRUE(episode->isInserted());
    // Replacing the bad value is all it takes: the object is still pending in the same context, so
    // the next save inserts it.
    episode->setValueForKey(Array { 1, 2 }, "info");
    saveOrFail(*context);
}

// Metadata passes through three places here: the coordinator's memory after setMetadata, the file
// after a save, and a new coordinator after reopening. The static reader takes type and URL alone,
// so it shows what the file holds at that moment.
TEST_F(PersistenceStoreTest, MetadataSurvivesReopenAndIsReadableWithoutAContext)
{
    String storeUUID;
    {
        auto coordinator = makeCoordinator();
        auto store = coordinator->persistentStores().front();
        storeUUID = store->identifier();
        EXPECT_TRUE(UUID::fromString(storeUUID));
        auto metadata = coordinator->metadataForPersistentStore(store);
        EXPECT_EQ(metadata[StoreUUIDKey], Value(storeUUID));
        metadata.set("ZBDatabase-Metadata", Dictionary { { "generation", Value(uint64_t(2)) } });
        metadata.set(StoreUUIDKey, "tampered"); // the store's own keys cannot be replaced
        coordinator->setMetadata(metadata, store);
        // The number was set as a uint64_t and is compared with an int, so the equality is one of
        // numeric value and not of C++ type.
        EXPECT_EQ(coordinator->metadataForPersistentStore(store)["ZBDatabase-Metadata"].dictionaryValue()["generation"],
            Value(2));
        // Not on disk before a save.
        auto onDisk = PersistentStoreCoordinator::metadataForPersistentStoreOfType(SQLiteStoreType, storeURL, {});
        ASSERT_TRUE(onDisk);
        EXPECT_FALSE(onDisk->contains("ZBDatabase-Metadata"));
        // A save with no object changes still writes it.
        auto context = makeContext(coordinator);
        // This context was made on the coordinator that holds the changed metadata, so its save
        // has something to write although no object changed.
        saveOrFail(*context);
    }
    ErrorRef error;
    auto metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(SQLiteStoreType, storeURL, {}, &error);
    ASSERT_TRUE(metadata) << error->description();
    // The identifier read from the file is still the first one, so "tampered" was dropped and did
    // not reach the disk with the save.
    EXPECT_EQ((*metadata)[StoreUUIDKey], Value(storeUUID));
    EXPECT_EQ((*metadata)["ZBDatabase-Metadata"].dictionaryValue()["generation"], Value(2));
    EXPECT_EQ((*metadata)[StoreModelVersionHashKey], Value(model->versionHash()));

    auto reopened = makeCoordinator();
    EXPECT_EQ(reopened->persistentStores().front()->identifier(), storeUUID);
    EXPECT_EQ(reopened->metadataForPersistentStore(reopened->persistentStores().front())["ZBDatabase-Metadata"],
        (*metadata)["ZBDatabase-Metadata"]);
}

// SQLite creates a missing database by default when it opens one, hence the last check: asking for
// metadata must leave no new file behind.
TEST_F(PersistenceStoreTest, MetadataOfAMissingFileIsAnError)
{
    ErrorRef error;
    EXPECT_FALSE(PersistentStoreCoordinator::metadataForPersistentStoreOfType(
        SQLiteStoreType, folder.fileURL("absent.sqlite"), {}, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), FileReadNoSuchFileError);
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "absent.sqlite"));
}

TEST_F(PersistenceStoreTest, AModelMismatchRefusesToAddTheStore)
{
    {
        auto context = makeContext();
        insertShow(*context, "s1", "Kept");
        saveOrFail(*context);
    }
    // Asking for automatic migration changes nothing in the outcome: the store is refused with the
    // same error, and the coordinator is left without stores.
    for (bool migrate : { false, true }) {
        auto other = PersistentStoreCoordinator::create(persistence_test::makeLibraryModel(true));
        Dictionary withMigration = options;
        withMigration.set(MigratePersistentStoresAutomaticallyOption, migrate);
        withMigration.set(InferMappingModelAutomaticallyOption, migrate);
        ErrorRef error;
        EXPECT_FALSE(other->addPersistentStore(SQLiteStoreType, String(), storeURL, withMigration, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PersistentStoreIncompatibleModelError);
        EXPECT_TRUE(other->persistentStores().empty());
    }
    // The file is untouched and still opens with its own model.
    auto context = makeContext();
    EXPECT_EQ(titles(fetch(*context, "Show")), std::vector<std::string> { "Kept" });
}

// Four calls are made and two notices are expected, as the second add of the same URL and the
// second removal are refused and post nothing. The observer is bound to this coordinator, so
// changes of other coordinators do not count.
TEST_F(PersistenceStoreTest, AddingAndRemovingAStorePostsStoresDidChange)
{
    auto coordinator = PersistentStoreCoordinator::create(model);
    std::vector<Notification> posted;
    auto token = NotificationCenter::defaultCenter()->addObserver(PersistentStoreCoordinatorStoresDidChangeNotification,
        coordinator, nullptr, [&](const Notification& notification) { posted.push_back(notification); });
    auto store = coordinator->addPersistentStore(SQLiteStoreType, String(), storeURL, options);
    ASSERT_TRUE(store);
    EXPECT_EQ(coordinator->persistentStoreForURL(storeURL), store);
    EXPECT_FALSE(coordinator->addPersistentStore(SQLiteStoreType, String(), storeURL, options)); // already added
    EXPECT_TRUE(coordinator->removePersistentStore(store));
    EXPECT_FALSE(coordinator->removePersistentStore(store));
    // The observer writes to the local vector through a reference, and the default centre outlives
    // the test, so the registration has to end before the vector does.
    NotificationCenter::defaultCenter()->removeObserver(token);
    EXPECT_TRUE(coordinator->persistentStores().empty());
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0].userInfo()[AddedPersistentStoresKey], Value(Array { Value(store) }));
    EXPECT_EQ(posted[1].userInfo()[RemovedPersistentStoresKey], Value(Array { Value(store) }));
}

// A store change tells of itself once the lock is let go: an observer sees the lock free (another thread could take
// it) and the notices in the order of the changes, also when the change ends by throwing.
TEST_F(PersistenceStoreTest, AStoreChangeTellsOfItselfOnceTheLockIsLetGo)
{
    for (bool throwing : { false, true }) {
        SCOPED_TRACE(throwing ? "a change that throws" : "a change");
        auto coordinator = PersistentStoreCoordinator::create(model);
        auto first = coordinator->addPersistentStore(SQLiteStoreType, String(), storeURL, options);
        ASSERT_TRUE(first);
        std::vector<std::string> posted;
        std::vector<bool> lockFreeOnAnotherThread;
        auto token
            = NotificationCenter::defaultCenter()->addObserver(PersistentStoreCoordinatorStoresDidChangeNotification,
                coordinator, nullptr, [&](const Notification& notification) {
                    posted.push_back(notification.userInfo().get(AddedPersistentStoresKey) ? "added" : "removed");
                    bool free = false;
                    // The lock is tried on a second thread because a recursive lock would let the
                    // thread that holds it in again and so look free. The join makes the result
                    // complete before it is stored.
                    std::thread([&] {
                        if ((free = coordinator->tryLock()))
                            coordinator->unlock();
                    }).join();
                    lockFreeOnAnotherThread.push_back(free);
                });
        auto change = [&] {
            // Both changes are made inside one call, which holds their notices back until it ends;
            // that is why the list is still empty as its last step.
            coordinator->performStoreChanges([&] {
                EXPECT_TRUE(coordinator->removePersistentStore(first));
                EXPECT_TRUE(coordinator->addPersistentStore(
                    SQLiteStoreType, String(), folder.fileURL(throwing ? "Thrown.sqlite" : "Second.sqlite"), options));
                EXPECT_TRUE(posted.empty());
                // The exception comes after both changes, so the notices for them are still due,
                // and it must reach the caller as the same type.
                if (throwing)
                    throw std::runtime_error("the change went wrong");
            });
        };
        if (throwing)
            EXPECT_THROW(change(), std::runtime_error);
        else
            change();
        NotificationCenter::defaultCenter()->removeObserver(token);
        EXPECT_EQ(posted, (std::vector<std::string> { "removed", "added" }));
        EXPECT_EQ(lockFreeOnAnotherThread, (std::vector<bool> { true, true }));
    }
}

TEST_F(PersistenceStoreTest, UnsafeOrMalformedOptionsAreRefused)
{
    const Dictionary cases[] = {
        { { SQLitePragmasOption, Dictionary { { "journal_mode", "WAL; DROP TABLE x" } } } },
        { { SQLitePragmasOption, Dictionary { { "journal_mode = DELETE; --", "WAL" } } } },
        { { SQLitePragmasOption, "journal_mode=WAL" } },
    };
    for (auto& badOptions : cases) {
        auto coordinator = PersistentStoreCoordinator::create(model);
        ErrorRef error;
        EXPECT_FALSE(coordinator->addPersistentStore(SQLiteStoreType, String(), storeURL, badOptions, &error));
        ASSERT_TRUE(error);
        EXPECT_EQ(error->code(), PersistentStoreOptionError);
    }
    auto coordinator = PersistentStoreCoordinator::create(model);
    ErrorRef error;
    // The store type and the kind of URL are checked as well: an unknown type has an error code of
    // its own, and a URL that names no local file is refused.
    EXPECT_FALSE(coordinator->addPersistentStore("InMemory", String(), storeURL, {}, &error));
    EXPECT_EQ(error->code(), PersistentStoreInvalidTypeError);
    EXPECT_FALSE(
        coordinator->addPersistentStore(SQLiteStoreType, String(), URL::fromString("https://x/y"), {}, &error));
}

// Binary mode keeps line ends from being translated, and truncating keeps the tail of a longer
// earlier case out of a shorter one.
static void writeFile(const std::filesystem::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Stream buffer iterators copy white space and zero bytes as they are. A file that cannot be
// opened gives an empty string, which the caller's size check catches.
static std::string readFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Damage may show at one of two moments, when the store is added or when its rows are fetched, and
// both must report the same error code. If adding fails, reading the metadata must fail too.
TEST_F(PersistenceStoreTest, CorruptOrTruncatedFilesGiveAnErrorNotACrash)
{
    // A real store with enough rows to span several pages.
    {
        auto context = makeContext();
        // 300 titles of 200 bytes are 60000 bytes of text, more than fourteen pages of 4096, so
        // both truncations below cut off real content.
        for (int i = 0; i < 300; ++i)
            insertShow(*context, ("uuid-" + std::to_string(i)).c_str(), std::string(200, 'a' + i % 26).c_str(), i);
        saveOrFail(*context);
    }
    auto path = folder.path() / "Library.sqlite";
    // The file is read after the writing context has ended. In write-ahead mode new rows may stand
    // in the -wal file alone until the last connection closes and they are copied into the main
    // file.
    std::string good = readFile(path);
    ASSERT_GT(good.size(), 8192u);

    std::string garbage(4096, '\0');
    // A fixed formula gives the same bytes in each run, so a failure can be repeated; for i = 1
    // the byte is 0xBB.
    for (size_t i = 0; i < garbage.size(); ++i)
        garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string badHeader = good;
    // An SQLite file starts with a 16-byte signature. The replacement is 16 bytes long too, so
    // everything behind it keeps its offset and the signature alone is damaged.
    badHeader.replace(0, 16, "not a database!!");
    // A database file is a whole number of pages long, so half of its length plus 100 bytes cannot
    // end on a page boundary.
    const std::pair<const char*, std::string> cases[] = {
        { "random bytes", garbage },
        { "text", "hello, this is not a store\n" },
        { "header damaged", badHeader },
        { "truncated to its first page", good.substr(0, 4096) },
        { "truncated mid page", good.substr(0, good.size() / 2 + 100) },
    };
    for (auto& [what, bytes] : cases) {
        // A log left from the round before could be replayed over the bytes written next and hide
        // the damage, so both side files go first.
        std::filesystem::remove(folder.path() / "Library.sqlite-wal");
        std::filesystem::remove(folder.path() / "Library.sqlite-shm");
        writeFile(path, bytes);
        auto coordinator = PersistentStoreCoordinator::create(model);
        ErrorRef error;
        auto store = coordinator->addPersistentStore(SQLiteStoreType, String(), storeURL, options, &error);
        if (!store) {
            ASSERT_TRUE(error) << what;
            EXPECT_EQ(error->code(), FileReadCorruptFileError) << what << ": " << error->description();
            auto metadata = PersistentStoreCoordinator::metadataForPersistentStoreOfType(SQLiteStoreType, storeURL, {});
            EXPECT_FALSE(metadata) << what;
            continue;
        }
        // The damage may only show when the rows are read: the fetch fails with the error instead.
        auto context = makeContext(coordinator);
        FetchRequest request("Show");
        auto results = context->executeFetchRequest(request, &error);
        EXPECT_FALSE(results) << what;
        ASSERT_TRUE(error) << what;
        EXPECT_EQ(error->code(), FileReadCorruptFileError) << what;
    }
}

} // namespace
