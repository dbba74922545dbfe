/*
 * Exercises managed objects and their contexts: ids and their URIs, faults, change notices,
 * relationships, merges, and predicates evaluated in memory. An object starts as inserted with a
 * temporary id and gets a permanent one at the save; in another context it can stand as a fault,
 * which reads its row when first touched and which refreshObject can bring back. The tests write
 * through one context and read through another on the same file, so that what an object holds can
 * be told from what the store holds. Most use the fixture below, whose model makes episodes that
 * count their awake calls; the last test builds a model of its own.
 */
#include "PersistenceFixture.h"
#include "platform/foundation/Exception.h"
#include "platform/persistence/FetchRequest.h"
#include "platform/persistence/PersistentStoreCoordinator.h"
#include "platform/persistence/Predicate.h"

#include <functional>
#include <string>
#include <string_view>

using namespace pf;
using persistence_test::StoreFixture;

namespace {

// Counts the awake hook, so that a test sees how often a fault fired.
class CountingEpisode : public ManagedObject {
public:
    void awakeFromFetch() override { ++awakeCount; }
    void awakeFromInsert() override { ++insertCount; }
    int awakeCount { 0 };
    int insertCount { 0 };
};

// The class is set on the model before a test body makes a coordinator or a context, so episodes
// made from this model are CountingEpisode objects and the static casts in the tests hold. Models
// that a test builds for itself do not have it.
class PersistenceObjectTest : public StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        const_cast<EntityDescription*>(model->entity("Episode"))
            ->setManagedObjectClass<CountingEpisode>("CountingEpisode");
    }
};

TEST_F(PersistenceObjectTest, IdsAreTemporaryUntilSavedThenPermanentWithAStableURI)
{
    auto context = makeContext();
    auto show = insertShow(*context, "s1", "One");
    EXPECT_TRUE(show->objectID()->isTemporaryID());
    EXPECT_TRUE(show->isInserted());
    auto temporaryURI = show->objectID()->URIRepresentation();
    // No row stands behind a temporary id, so its URI cannot be resolved, not even by the
    // coordinator of the context that holds the object.
    EXPECT_EQ(context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(temporaryURI), nullptr);
    saveOrFail(*context);

    auto id = show->objectID();
    EXPECT_FALSE(id->isTemporaryID());
    EXPECT_FALSE(show->isInserted());
    auto storeUUID = context->persistentStoreCoordinator()->persistentStores().front()->identifier();
    // The URI is put together from the store's identifier, the entity's name and the letter p with
    // the row's key; the first show saved in a new store has key 1. As the identifier is kept in
    // the file, the URI means the same row after reopening.
    EXPECT_EQ(id->URIRepresentation().absoluteString(), "x-objectstore://" + storeUUID + "/Show/p1");
    EXPECT_EQ(context->objectRegisteredForID(id), show);

    // Another coordinator on the same file resolves the URI to its own id of the same row.
    auto otherCoordinator = makeCoordinator();
    auto otherID = otherCoordinator->managedObjectIDForURIRepresentation(id->URIRepresentation());
    ASSERT_TRUE(otherID);
    // The two ids are different objects for one row, so ids from different coordinators have to be
    // compared with isEqual and not by pointer. The context below is made on the coordinator that
    // gave the second id.
    EXPECT_NE(otherID, id);
    EXPECT_TRUE(otherID->isEqual(*id));
    auto other = makeContext(otherCoordinator);
    auto found = other->existingObjectWithID(otherID);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->stringForKey("title"), String("One"));

    // STORE is replaced with the real identifier further down, so that the rows using it fail for
    // their own reason: an unknown entity, no p, no digits, a sign, a number beyond the int64
    // range, or a further path component.
    const char* bad[] = {
        "x-objectstore://ABC/Show/p1", // unknown store
        "http://host/Show/p1",
        "x-objectstore://STORE/NoSuchEntity/p1",
        "x-objectstore://STORE/Show/1",
        "x-objectstore://STORE/Show/p",
        "x-objectstore://STORE/Show/p-1",
        "x-objectstore://STORE/Show/p99999999999999999999999",
        "x-objectstore://STORE/Show/p1/extra",
    };
    for (const char* text : bad) {
        auto uri = URL::fromString(String(text).replacing("STORE", storeUUID));
        EXPECT_EQ(otherCoordinator->managedObjectIDForURIRepresentation(uri), nullptr) << text;
    }
    // A row that is not there gives an id, but no existing object.
    auto missing = otherCoordinator->managedObjectIDForURIRepresentation(
        URL::fromString("x-objectstore://" + storeUUID + "/Show/p42"));
    // Resolving a URI checks its form, store and entity but not whether the row exists. That
    // question is left to existingObjectWithID, which answers with null and ObjectNotFoundError.
    ASSERT_TRUE(missing);
    ErrorRef error;
    EXPECT_EQ(other->existingObjectWithID(missing, &error), nullptr);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), ObjectNotFoundError);
}

// A URI kept outside the store must not come to mean another object. SQLite without AUTOINCREMENT
// gives a new row the largest key in the table plus one, so once the sole row is deleted its key
// would come round again; the store has to remember the keys it has used, also after reopening.
TEST_F(PersistenceObjectTest, KeysOfDeletedRowsAreNeverHandedOutAgain)
{
    URL firstURI;
    {
        auto context = makeContext();
        auto show = insertShow(*context, "s1", "One");
        saveOrFail(*context);
        firstURI = show->objectID()->URIRepresentation();
        // The show is saved before it is deleted, since a key is needed that a row has really
        // used. An insert undone before the save would not test this.
        context->deleteObject(show);
        saveOrFail(*context);
    }
    auto context = makeContext();
    auto show = insertShow(*context, "s2", "Two");
    saveOrFail(*context);
    EXPECT_NE(show->objectID()->URIRepresentation(), firstURI);
    auto stale = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(firstURI);
    EXPECT_EQ(context->existingObjectWithID(stale), nullptr);
}

TEST_F(PersistenceObjectTest, FaultsFireOnceAndOnlyWhenTouched)
{
    ManagedObjectIDRef id;
    {
        auto context = makeContext();
        auto episode = context->insertNewObjectForEntityForName("Episode");
        // Inserting runs awakeFromInsert alone; awakeFromFetch is kept for objects whose values
        // come from the store.
        EXPECT_EQ(std::static_pointer_cast<CountingEpisode>(episode)->insertCount, 1);
        EXPECT_EQ(std::static_pointer_cast<CountingEpisode>(episode)->awakeCount, 0);
        episode->setString("title", "Pilot");
        saveOrFail(*context);
        id = episode->objectID();
    }
    auto context = makeContext();
    // The id was obtained from a context that is gone, so it is turned through its URI into the id
    // that this context's coordinator uses.
    auto canonical
        = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(id->URIRepresentation());
    auto fault = std::static_pointer_cast<CountingEpisode>(context->objectWithID(canonical));
    ASSERT_TRUE(fault);
    EXPECT_TRUE(fault->isFault());
    EXPECT_EQ(context->objectWithID(canonical), fault); // one object per id
    EXPECT_EQ(fault->awakeCount, 0);
    // The first read fires the fault, and the reads after it find the values in place, so three
    // reads add up to one awake call.
    EXPECT_EQ(fault->stringForKey("title"), String("Pilot"));
    EXPECT_FALSE(fault->isFault());
    EXPECT_EQ(fault->stringForKey("title"), String("Pilot"));
    fault->valueForKey("pubDate");
    EXPECT_EQ(fault->awakeCount, 1);

    // A fetch that asks for faults does not fire them; one that does not ask fires each once.
    auto second = makeContext();
    FetchRequest request("Episode");
    auto asFaults = objects(second->executeFetchRequest(request));
    ASSERT_EQ(asFaults.size(), 1u);
    auto episode = std::static_pointer_cast<CountingEpisode>(asFaults.front());
    EXPECT_TRUE(episode->isFault());
    EXPECT_EQ(episode->awakeCount, 0);
    request.setReturnsObjectsAsFaults(false);
    // The context keeps one object per id, so this fetch finds the fault handed out before and
    // fills it instead of making a second object. The fetch after it finds a filled object and
    // does not wake it again.
    auto loaded = objects(second->executeFetchRequest(request));
    EXPECT_EQ(loaded.front(), episode);
    EXPECT_FALSE(episode->isFault());
    EXPECT_EQ(episode->awakeCount, 1);
    objects(second->executeFetchRequest(request));
    episode->stringForKey("title");
    EXPECT_EQ(episode->awakeCount, 1);
}

// The held attribute value that predicates compare in place: the same value as valueForKey, read from a fault after
// firing it, and none for what is not an attribute.
TEST_F(PersistenceObjectTest, HeldAttributeValuesAreTheKeyValues)
{
    ManagedObjectIDRef id;
    {
        auto context = makeContext();
        auto episode = context->insertNewObjectForEntityForName("Episode");
        episode->setString("title", "Pilot");
        episode->setValueForKey(Value(int64_t(3)), "level");
        auto show = context->insertNewObjectForEntityForName("Show");
        episode->setValueForKey(Value(show), "show");
        saveOrFail(*context);
        id = episode->objectID();
    }
    auto context = makeContext();
    auto canonical
        = context->persistentStoreCoordinator()->managedObjectIDForURIRepresentation(id->URIRepresentation());
    auto fault = context->objectWithID(canonical);
    ASSERT_TRUE(fault->isFault());
    // The call hands out a pointer to the value that the object holds, so the fault has to fire
    // inside the call before there is something to point at.
    const Value* title = fault->attributeValueForKey("title");
    ASSERT_NE(title, nullptr);
    EXPECT_FALSE(fault->isFault());
    EXPECT_EQ(*title, fault->valueForKey("title"));
    EXPECT_EQ(*title, Value("Pilot"));
    ASSERT_NE(fault->attributeValueForKey("level"), nullptr);
    EXPECT_EQ(*fault->attributeValueForKey("level"), fault->valueForKey("level"));
    // A null pointer and a pointer to none mean different things. pubDate is an attribute without
    // a value and gives a pointer to none; a relationship, self and an unknown key give a null
    // pointer, and the unknown key does not throw here as it does with valueForKey.
    ASSERT_NE(fault->attributeValueForKey("pubDate"), nullptr);
    EXPECT_TRUE(fault->attributeValueForKey("pubDate")->isNoneOrNull());
    EXPECT_EQ(fault->attributeValueForKey("show"), nullptr);
    EXPECT_EQ(fault->attributeValueForKey("self"), nullptr);
    EXPECT_EQ(fault->attributeValueForKey("missing"), nullptr);

    // Predicates reading the held values decide as the key values do.
    const Value object(fault);
    EXPECT_TRUE(Predicate::withFormat("title == %@", "Pilot")->evaluate(object));
    EXPECT_FALSE(Predicate::withFormat("title == %@", "Other")->evaluate(object));
    EXPECT_TRUE(Predicate::withFormat("level > 2 AND level < 4")->evaluate(object));
    EXPECT_TRUE(Predicate::withFormat("pubDate == nil")->evaluate(object));
    EXPECT_TRUE(Predicate::withFormat("show != nil")->evaluate(object));
    // The path crosses a relationship before it reaches an attribute, and the show was saved
    // without a title, so its end is none.
    EXPECT_TRUE(Predicate::withFormat("show.title == nil")->evaluate(object));
}

TEST_F(PersistenceObjectTest, AFaultWhoseRowIsGoneRaises)
{
    ManagedObjectIDRef id;
    auto writer = makeContext();
    auto show = insertShow(*writer, "s1", "Gone soon");
    saveOrFail(*writer);
    auto reader = makeContext();
    // The writer's id is first mapped to the one of the reader's coordinator. Making the fault
    // does not fetch its values, so the reader holds nothing of the row when the writer deletes
    // it, and the first read has nothing to answer with.
    auto fault = reader->objectWithID(reader->persistentStoreCoordinator()->canonicalObjectID(show->objectID()));
    ASSERT_TRUE(fault);
    writer->deleteObject(show);
    saveOrFail(*writer);
    EXPECT_THROW(fault->valueForKey("title"), Exception);
}

TEST_F(PersistenceObjectTest, ChangeNoticesFrameEveryChangeAndObserversCanCountThem)
{
    auto context = makeContext();
    auto show = insertShow(*context, "s1", "One");
    auto episode = context->insertNewObjectForEntityForName("Episode");
    std::vector<std::string> notices;
    // A notice is written as entity, key and phase, so one list shows both which object changed
    // and in what order the will and did calls came.
    auto observe = [&](ManagedObject& object, const String& key, ManagedObject::ChangePhase phase) {
        notices.push_back(object.entity().name().utf8() + "." + key.utf8()
            + (phase == ManagedObject::ChangePhase::Will ? ":will" : ":did"));
    };
    // The show's token is kept to end its observation later. The episode's observer stays on for
    // the whole test, which shows that removing one does not affect the other.
    auto showToken = show->addChangeObserver(observe);
    episode->addChangeObserver(observe);

    show->setString("title", "Two");
    show->setString("title", "Two"); // unchanged: no notice
    // The object being set finishes its own will and did pair before the inverse side starts its
    // pair: the two are not nested. An observer of the episode's did notice therefore runs before
    // the show's notices begin.
    episode->setObjectForKey(show, "show"); // both sides of the relationship change
    EXPECT_EQ(notices,
        (std::vector<std::string> { "Show.title:will", "Show.title:did", "Episode.show:will", "Episode.show:did",
            "Show.episodes:will", "Show.episodes:did" }));

    notices.clear();
    show->removeChangeObserver(showToken);
    // The show is no longer observed, so this change must leave no trace in the list, while the
    // episode's change still does.
    show->setString("title", "Three");
    episode->setInteger("playCount", 3);
    EXPECT_EQ(notices, (std::vector<std::string> { "Episode.playCount:will", "Episode.playCount:did" }));
    // Primitive setters change the value without notices.
    notices.clear();
    episode->setPrimitiveValueForKey(Value(4), "playCount");
    EXPECT_TRUE(notices.empty());
    EXPECT_EQ(episode->integerForKey("playCount"), 4);
}

TEST_F(PersistenceObjectTest, InsertedUpdatedDeletedStates)
{
    auto context = makeContext();
    auto show = insertShow(*context, "s1", "One");
    EXPECT_TRUE(context->hasChanges());
    EXPECT_EQ(context->insertedObjects(), std::vector<ManagedObjectRef> { show });
    saveOrFail(*context);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(show->hasChanges());

    show->setBool("subscribed", true);
    EXPECT_TRUE(show->isUpdated());
    // Changed values list the keys altered since the last save and not the whole object.
    EXPECT_EQ(show->changedValues(), (Dictionary { { "subscribed", true } }));
    EXPECT_EQ(context->updatedObjects(), std::vector<ManagedObjectRef> { show });
    saveOrFail(*context);
    EXPECT_FALSE(show->isUpdated());

    context->deleteObject(show);
    EXPECT_TRUE(show->isDeleted());
    EXPECT_EQ(context->deletedObjects(), std::vector<ManagedObjectRef> { show });
    // Deleting moves the object out of the updated list, so an object is not reported as both
    // updated and deleted.
    EXPECT_TRUE(context->updatedObjects().empty());
    saveOrFail(*context);
    EXPECT_FALSE(context->hasChanges());
    EXPECT_TRUE(fetch(*context, "Show").empty());

    // An object inserted and deleted before any save leaves nothing behind.
    auto transient = insertShow(*context, "s2", "Transient");
    context->deleteObject(transient);
    EXPECT_FALSE(context->hasChanges());
    // Deleting null is accepted and changes nothing, and a save without changes succeeds.
    context->deleteObject(nullptr);
    saveOrFail(*context);
    EXPECT_TRUE(fetch(*context, "Show").empty());
}

TEST_F(PersistenceObjectTest, RelationshipsKeepBothSidesInStepAndSurviveReopen)
{
    {
        auto context = makeContext();
        auto first = insertShow(*context, "s1", "First");
        auto second = insertShow(*context, "s2", "Second");
        auto a = context->insertNewObjectForEntityForName("Episode");
        auto b = context->insertNewObjectForEntityForName("Episode");
        a->setString("title", "A");
        b->setString("title", "B");
        // The two episodes join the show from opposite ends, one through its to-one side and one
        // through the show's to-many side. Both ways must lead to the same state, with the other
        // side following at once and before a save.
        a->setObjectForKey(first, "show");
        first->addObjectForKey(b, "episodes");
        EXPECT_EQ(b->objectForKey("show"), first);
        EXPECT_EQ(first->objectsForKey("episodes"), (std::vector<ManagedObjectRef> { a, b }));
        saveOrFail(*context);

        // Moving an episode takes it out of the old show.
        b->setObjectForKey(second, "show");
        EXPECT_EQ(first->objectsForKey("episodes"), std::vector<ManagedObjectRef> { a });
        EXPECT_EQ(second->objectsForKey("episodes"), std::vector<ManagedObjectRef> { b });
        saveOrFail(*context);
    }
    auto context = makeContext();
    auto shows = fetch(*context, "Show", nullptr, { SortDescriptor("uuid") });
    ASSERT_EQ(shows.size(), 2u);
    // After reopening, each side is read for itself: the shows list their episodes, and the
    // episodes name their show. The comparisons by pointer below work because the context gives
    // one object per row.
    EXPECT_EQ(titles(shows[0]->objectsForKey("episodes")), std::vector<std::string> { "A" });
    EXPECT_EQ(titles(shows[1]->objectsForKey("episodes")), std::vector<std::string> { "B" });
    auto episodes = fetch(*context, "Episode", nullptr, { SortDescriptor("title") });
    EXPECT_EQ(episodes[0]->objectForKey("show"), shows[0]);
    EXPECT_EQ(episodes[1]->objectForKey("show"), shows[1]);
    EXPECT_EQ(episodes[0]->valueForKey("show"), Value(shows[0]));

    // Key-value coding sets relationships too; a to-many takes an array.
    shows[0]->setValueForKey(Array { Value(episodes[0]), Value(episodes[1]) }, "episodes");
    // The second episode belonged to the other show until now. Assigning the whole array changes
    // its to-one side and also takes it out of the list it was in.
    EXPECT_EQ(episodes[1]->objectForKey("show"), shows[0]);
    EXPECT_TRUE(shows[1]->objectsForKey("episodes").empty());
    // The shape has to fit the relationship: an array is refused for a to-one, and the to-one
    // setter is refused for a to-many.
    EXPECT_THROW(episodes[0]->setValueForKey(Value(Array { Value(shows[0]) }), "show"), Exception);
    EXPECT_THROW(shows[0]->setObjectForKey(episodes[0], "episodes"), Exception);
    EXPECT_THROW(episodes[0]->setObjectForKey(episodes[1], "show"), Exception); // wrong entity
    auto elsewhere = makeContext();
    auto foreign = insertShow(*elsewhere, "s9", "Foreign");
    // The entity is right here, but the object lives in another context, and relationships cannot
    // join objects across contexts.
    EXPECT_THROW(episodes[0]->setObjectForKey(foreign, "show"), Exception);
}

TEST_F(PersistenceObjectTest, OrderedRelationshipsKeepTheirOrder)
{
    {
        auto context = makeContext();
        auto station = context->insertNewObjectForEntityForName("Station");
        station->setString("title", "Mix");
        std::vector<ManagedObjectRef> shows;
        // The titles are not in alphabetical order, so a relationship read back sorted by title
        // would be noticed.
        for (const char* title : { "C", "A", "B" })
            shows.push_back(insertShow(*context, title, title));
        station->setObjectsForKey(shows, "shows");
        saveOrFail(*context);
        EXPECT_EQ(shows[0]->objectsForKey("stations"), std::vector<ManagedObjectRef> { station });
    }
    {
        auto context = makeContext();
        auto station = fetch(*context, "Station").front();
        EXPECT_EQ(titles(station->objectsForKey("shows")), (std::vector<std::string> { "C", "A", "B" }));
        auto d = insertShow(*context, "D", "D");
        // Index 1 puts the new show between C and A, which makes the order C, D, A, B.
        station->insertObjectForKey(d, 1, "shows");
        auto members = station->objectsForKey("shows");
        std::reverse(members.begin(), members.end()); // B A D C
        station->setObjectsForKey(members, "shows");
        station->removeObjectForKey(members[1], "shows"); // drop A
        saveOrFail(*context);
    }
    auto context = makeContext();
    auto station = fetch(*context, "Station").front();
    // Taking A out of B, A, D, C leaves B, D, C. This is neither the order in which the shows were
    // made nor that of their titles, so the position itself must have been saved.
    EXPECT_EQ(titles(station->objectsForKey("shows")), (std::vector<std::string> { "B", "D", "C" }));
    auto a = fetch(*context, "Show", Predicate::comparison("title", PredicateOperatorType::EqualTo, "A"));
    ASSERT_EQ(a.size(), 1u);
    // Removing the show from the station ended the membership and not the show: its row is still
    // there, and its inverse side is empty.
    EXPECT_TRUE(a.front()->objectsForKey("stations").empty());
}

TEST_F(PersistenceObjectTest, DeleteRulesNullifyOrCascade)
{
    auto cascadeModel = persistence_test::makeLibraryModel();
    // The rule is set on a model that no coordinator uses yet. It is changed for the episodes
    // alone, so the show's stations follow their own rule in both rounds.
    const_cast<RelationshipDescription*>(cascadeModel->entity("Show")->relationship("episodes"))
        ->setDeleteRule(DeleteRule::Cascade);
    for (bool cascade : { false, true }) {
        // Each round has a folder and a file of its own, so rows saved under one rule are not seen
        // under the other.
        persistence_test::TemporaryFolder where;
        auto coordinator = PersistentStoreCoordinator::create(cascade ? cascadeModel : model);
        ASSERT_TRUE(coordinator->addPersistentStore(SQLiteStoreType, String(), where.fileURL("s.sqlite"), {}));
        auto context = makeContext(coordinator);
        auto show = insertShow(*context, "s1", "Show");
        auto station = context->insertNewObjectForEntityForName("Station");
        station->addObjectForKey(show, "shows");
        auto episode = context->insertNewObjectForEntityForName("Episode");
        episode->setObjectForKey(show, "show");
        saveOrFail(*context);

        context->deleteObject(show);
        // The rules act when the object is deleted and not at the save, so the effects are visible
        // in memory at once. The station loses the show in both rounds; the episode is deleted
        // under cascade and otherwise stays with an empty show.
        EXPECT_TRUE(station->objectsForKey("shows").empty());
        EXPECT_EQ(episode->isDeleted(), cascade);
        if (!cascade) {
            EXPECT_EQ(episode->objectForKey("show"), nullptr);
        }
        saveOrFail(*context);

        // A new context starts without objects, so its fetches show that the effects of the rule
        // were saved and not just held by the deleting context.
        auto fresh = makeContext(coordinator);
        EXPECT_EQ(fetch(*fresh, "Episode").size(), cascade ? 0u : 1u);
        if (!cascade) {
            EXPECT_EQ(fetch(*fresh, "Episode").front()->objectForKey("show"), nullptr);
        }
        EXPECT_TRUE(fetch(*fresh, "Station").front()->objectsForKey("shows").empty());
    }
}

} // namespace

// The texts, bytes and archived values of fetched rows are the saved ones whichever way they are first read, and
// they survive changes of the object's other values, saves of those changes and merges from the store.
TEST_F(PersistenceObjectTest, FetchedTextsBytesAndArchivedValuesSurviveChangesSavesAndMerges)
{
    const Dictionary info { { "chapters", Array { 1, 2 } }, { "name", "intro" } };
    const Data artwork = Data::fromBytes(std::string_view("\x00\x01\xff", 3));
    {
        auto context = makeContext();
        auto episode = context->insertNewObjectForEntityForName("Episode");
        episode->setString("uuid", "e1");
        episode->setString("title", "Café ☕ 𝄞");
        episode->setData("artwork", artwork);
        episode->setValueForKey(info, "info");
        saveOrFail(*context);
    }
    struct Read {
        const char* what;
        std::function<Value(ManagedObject&, const char* key)> read;
    };
    const std::vector<Read> reads {
        { "valueForKey", [](ManagedObject& object, const char* key) { return object.valueForKey(key); } },
        { "primitiveValueForKey",
            [](ManagedObject& object, const char* key) { return object.primitiveValueForKey(key); } },
        { "attributeValueForKey",
            [](ManagedObject& object, const char* key) { return *object.attributeValueForKey(key); } },
        { "typed accessor",
            [](ManagedObject& object, const char* key) {
                // The typed accessors are used for the text and the bytes; the other two keys go
                // through valueForKey here.
                return std::string_view(key) == "title"  ? Value(object.stringForKey(key))
                    : std::string_view(key) == "artwork" ? Value(object.dataForKey(key))
                                                         : object.valueForKey(key);
            } },
        { "predicate",
            [](ManagedObject& object, const char* key) {
                // The predicate is what reads the value first; valueForKey then fetches it for the
                // comparison. A predicate that wrongly finds nil gives an empty Value, which makes
                // the comparison fail.
                auto self = Value(object.shared_from_this());
                return Value(
                    Predicate::withFormat(String(key) + " != nil")->evaluate(self) ? object.valueForKey(key) : Value());
            } },
    };
    for (auto& read : reads) {
        // Each way of reading gets a new context and newly fetched objects. With a shared one, the
        // first way would already have read the values, and those after it would no longer meet
        // them as they came from the store.
        auto context = makeContext();
        auto episodes = fetch(*context, "Episode");
        ASSERT_EQ(episodes.size(), 1u);
        auto& episode = *episodes[0];
        EXPECT_EQ(read.read(episode, "title"), Value("Café ☕ 𝄞")) << read.what;
        EXPECT_EQ(read.read(episode, "artwork"), Value(artwork)) << read.what;
        EXPECT_EQ(read.read(episode, "info"), Value(info)) << read.what;
        EXPECT_EQ(read.read(episode, "uuid"), Value("e1")) << read.what;
    }

    // Setting a value it already has is no change.
    {
        auto context = makeContext();
        auto episode = fetch(*context, "Episode").at(0);
        // Nothing has read these values since the fetch, so the setters have to compare the new
        // value with what was fetched before they can tell that nothing changes.
        episode->setString("title", "Café ☕ 𝄞");
        episode->setData("artwork", artwork);
        EXPECT_FALSE(episode->hasChanges());
        EXPECT_FALSE(context->hasChanges());

        // A change of one value saves that value and keeps the others as they were.
        episode->setString("title", "Renamed");
        EXPECT_EQ(episode->changedValues(), (Dictionary { { "title", "Renamed" } }));
        saveOrFail(*context);
    }
    {
        auto context = makeContext();
        auto episode = fetch(*context, "Episode").at(0);
        EXPECT_EQ(episode->stringForKey("title"), String("Renamed"));
        EXPECT_EQ(episode->dataForKey("artwork"), artwork);
        EXPECT_EQ(episode->valueForKey("info"), Value(info));
    }

    // A merge keeps the object's change and takes every other value from the store, unread ones included.
    auto reader = makeContext();
    auto held = fetch(*reader, "Episode").at(0);
    // The uuid is changed and not saved, while the other values are left unread. The writer then
    // saves a newer title and artwork, so the merge has one value to keep and two to take over.
    held->setString("uuid", "mine");
    {
        auto writer = makeContext();
        auto episode = fetch(*writer, "Episode").at(0);
        episode->setString("title", "From elsewhere");
        episode->setData("artwork", Data::fromBytes("new"));
        saveOrFail(*writer);
    }
    // The second argument decides about unsaved changes: true lays them over the store's newer
    // row, while false, as used below, drops them and turns the object into a fault. "mine" was
    // not saved, so after that the uuid is "e1" again.
    reader->refreshObject(held, true);
    EXPECT_EQ(held->stringForKey("uuid"), String("mine"));
    EXPECT_EQ(held->stringForKey("title"), String("From elsewhere"));
    EXPECT_EQ(held->dataForKey("artwork"), Data::fromBytes("new"));
    EXPECT_EQ(held->valueForKey("info"), Value(info));

    // Turned into a fault and read again, the object answers the store's values.
    reader->refreshObject(held, false);
    EXPECT_EQ(held->stringForKey("uuid"), String("e1"));
    EXPECT_EQ(held->stringForKey("title"), String("From elsewhere"));
}

// Objects turned back into faults hold no row data: read again together, they answer their values without the store
// (here, after their rows are gone), while one left out of the read needs the store and raises.
TEST_F(PersistenceObjectTest, FaultsReadTogetherAnswerWithoutTheStore)
{
    {
        auto context = makeContext();
        for (const char* uuid : { "e0", "e1", "e2", "e3" }) {
            auto episode = context->insertNewObjectForEntityForName("Episode");
            episode->setString("uuid", uuid);
            episode->setString("title", String("Title ") + uuid);
        }
        saveOrFail(*context);
    }
    auto reader = makeContext();
    auto episodes = fetch(*reader, "Episode", nullptr, { SortDescriptor("uuid", true) });
    ASSERT_EQ(episodes.size(), 4u);
    for (auto& episode : episodes) {
        // Reading the title first makes sure that the object has been filled once, so the refresh
        // after it really has values to drop.
        episode->stringForKey("title");
        reader->refreshObject(episode, false);
        EXPECT_TRUE(episode->isFault());
    }
    // A change made before the read stays: the object is no fault to fill.
    episodes[2]->setString("title", "Mine");
    // The episode has been woken before in this test, so its count is noted here and later
    // compared as a difference and not with a fixed number.
    auto awake = std::static_pointer_cast<CountingEpisode>(episodes[0])->awakeCount;
    reader->fulfillFaults({ episodes[0], episodes[1], episodes[2] });
    EXPECT_TRUE(episodes[0]->isFault()) << "filled, but not fired until touched";
    EXPECT_EQ(std::static_pointer_cast<CountingEpisode>(episodes[0])->awakeCount, awake);
    {
        // The rows are deleted through another context, so the reader's objects are not marked as
        // deleted; they find out when they need a row that is gone.
        auto writer = makeContext();
        for (auto& episode : fetch(*writer, "Episode"))
            writer->deleteObject(episode);
        saveOrFail(*writer);
    }
    // The first two titles come from the rows read together and the third from the unsaved change.
    // Reading them fires the filled faults, which is why the awake count rises by one just now.
    EXPECT_EQ(titles({ episodes[0], episodes[1], episodes[2] }),
        (std::vector<std::string> { "Title e0", "Title e1", "Mine" }));
    EXPECT_EQ(std::static_pointer_cast<CountingEpisode>(episodes[0])->awakeCount, awake + 1);
    EXPECT_THROW(episodes[3]->stringForKey("title"), Exception);
    // A fault whose row is gone stays one.
    reader->fulfillFaults({ episodes[3] });
    EXPECT_THROW(episodes[3]->stringForKey("title"), Exception);
}

// Predicates made apart read the same key through one shared expression; where the key sits in each entity (the
// title is the second attribute of a show, the first of a station) is found again for each object, whichever
// predicate read it last.
TEST_F(PersistenceObjectTest, PredicatesOnOneKeyReadItRightInEveryEntity)
{
    auto context = makeContext();
    auto show = insertShow(*context, "s1", "Alpha");
    auto station = context->insertNewObjectForEntityForName("Station");
    station->setString("title", "Beta");
    auto alpha = Predicate::withFormat("title == %@", "Alpha");
    auto beta = Predicate::withFormat("title == %@", "Beta");
    // The same pointer on both sides proves that the expression is shared. If each predicate had
    // its own, neither could be misled by what the other read last, and the cases below would show
    // nothing.
    ASSERT_EQ(alpha->leftExpression(), beta->leftExpression());
    // The cases alternate between the two entities, so a position remembered from the object
    // before is wrong for the next one. The two crossed pairs check that a predicate also says no
    // to the other entity's title, and the last two repeat the first to show that nothing was left
    // behind.
    struct Case {
        const PredicateRef& predicate;
        const ManagedObjectRef& object;
        bool matches;
    } cases[] = { { alpha, show, true }, { beta, station, true }, { alpha, station, false }, { beta, show, false },
        { alpha, show, true }, { beta, station, true } };
    for (auto& check : cases)
        EXPECT_EQ(check.predicate->evaluate(Value(check.object)), check.matches)
            << check.predicate->predicateFormat() << " on " << check.object->entity().name();
}

// A predicate evaluated in memory reads texts that a fetch left as stored, on the first object and on the next ones
// (where the comparison remembers where its attribute stands).
TEST_F(PersistenceObjectTest, PredicatesInMemoryReadFetchedTextsNotYetRead)
{
    {
        auto context = makeContext();
        for (const char* uuid : { "e1", "e2", "e3" }) {
            auto episode = context->insertNewObjectForEntityForName("Episode");
            episode->setString("uuid", uuid);
            episode->setString("title", "Café");
        }
        saveOrFail(*context);
    }
    auto context = makeContext();
    auto episodes = fetch(*context, "Episode");
    ASSERT_EQ(episodes.size(), 3u);
    // The text has a character outside ASCII: "Café" is 4 characters but 5 bytes in UTF-8, so a
    // comparison that mixed up the two counts would fail.
    auto isCafe = Predicate::withFormat("title == 'Café'");
    auto isOther = Predicate::withFormat("title == 'Other'");
    for (auto& episode : episodes) {
        // The first predicate meets the title before anything else has read it, and the second
        // reads the same title again. One must match and the other must not, so neither an answer
        // that is fixed nor one carried over can pass.
        EXPECT_TRUE(isCafe->evaluate(Value(episode->shared_from_this())));
        EXPECT_FALSE(isOther->evaluate(Value(episode->shared_from_this())));
    }
}

// An entity with more texts than a row keeps as stored reads every one of them.
TEST(PersistenceManyTextsTest, EveryTextOfAWideEntityReadsBack)
{
    persistence_test::TemporaryFolder folder;
    auto model = ManagedObjectModel::create();
    auto& wide = model->addEntity("Wide");
    // The number has to stay above the count of texts that a row keeps as stored, or the test
    // would no longer reach the texts beyond it.
    constexpr int textCount = 70;
    for (int i = 0; i < textCount; ++i)
        wide.addAttribute(String("text" + std::to_string(i)), AttributeType::String);
    // The number is declared after the texts, so a wrong offset behind the wide run of texts would
    // show in it too.
    wide.addAttribute("count", AttributeType::Integer64);
    // Each call opens the same file through a new coordinator and context, so the reading part
    // shares the model with the writing part but none of its objects.
    auto open = [&] {
        auto coordinator = PersistentStoreCoordinator::create(model);
        ErrorRef error;
        // The lambda returns a value, and a fatal ASSERT_ macro works in functions returning void,
        // so a failure here is recorded without stopping.
        EXPECT_TRUE(coordinator->addPersistentStore(
            SQLiteStoreType, String(), folder.fileURL("Wide.sqlite"), Dictionary(), &error));
        auto context = std::make_shared<ManagedObjectContext>(ConcurrencyType::MainQueue);
        context->setPersistentStoreCoordinator(coordinator);
        return context;
    };
    {
        auto context = open();
        auto object = context->insertNewObjectForEntityForName("Wide");
        // The text is seven times the index, so text10 holds "value 70". Each column has a text of
        // its own, and two columns exchanged on the way would be noticed.
        for (int i = 0; i < textCount; ++i)
            object->setString(String("text" + std::to_string(i)), String("value " + std::to_string(i * 7)));
        object->setInteger("count", 5);
        ErrorRef error;
        ASSERT_TRUE(context->save(&error));
    }
    auto context = open();
    auto results = context->executeFetchRequest(FetchRequest("Wide"));
    ASSERT_TRUE(results);
    ASSERT_EQ(results->size(), 1u);
    auto object = (*results)[0].objectAs<ManagedObject>();
    // From the last to the first, so that the texts read as stored are not all read in their order.
    for (int i = textCount; i-- > 0;)
        EXPECT_EQ(object->stringForKey(String("text" + std::to_string(i))), String("value " + std::to_string(i * 7)))
            << i;
    EXPECT_EQ(object->integerForKey("count"), 5);
}
