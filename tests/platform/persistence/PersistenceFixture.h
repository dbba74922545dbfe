/*
 * Gives store tests a real SQLite file in a folder of its own, plus helpers to fill it and read it
 * back. Setup builds the model and names the file, but the store is first opened when a test asks
 * for a coordinator or for a context without passing one. Separate coordinators share the model,
 * the URL and the options, so they meet only through the file, as separate users of one database
 * would. Data goes in through an insert followed by a save, and comes out through a fetch that is
 * flattened into plain vectors for comparison.
 */
#pragma once

#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistenceError.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace persistence_test {

// A folder under the system's temporary directory, removed with everything in it.
class TemporaryFolder {
public:
    TemporaryFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "persistence-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so it needs the string's own writable
        // buffer, and the path can be taken from it only afterwards.
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TemporaryFolder()
    {
        // The error_code overload reports a failed removal here instead of throwing, which would
        // end the process if it left a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }
    const std::filesystem::path& path() const { return m_path; }
    pf::URL fileURL(const std::string& name) const { return pf::URL::fileURL(pf::String((m_path / name).string())); }

private:
    std::filesystem::path m_path;
};

// Shows with episodes (to-many / to-one) and stations holding an ordered list of shows (many-to-many).
inline pf::ManagedObjectModelRef makeLibraryModel(bool extraAttribute = false)
{
    using pf::AttributeType;
    auto model = pf::ManagedObjectModel::create();
    auto& show = model->addEntity("Show");
    show.addAttribute("uuid", AttributeType::String).setIndexed(true);
    show.addAttribute("title", AttributeType::String);
    show.addAttribute("subscribed", AttributeType::Boolean).setDefaultValue(false);
    show.addAttribute("sortOrder", AttributeType::Integer64).setDefaultValue(0);
    // Passing true gives Show five attributes instead of four, which makes a model that a store
    // written with the default one refuses as incompatible.
    if (extraAttribute)
        show.addAttribute("author", AttributeType::String);
    show.addRelationship("episodes", "Episode", "show", true);
    show.addRelationship("stations", "Station", "shows", true);

    auto& episode = model->addEntity("Episode");
    episode.addAttribute("uuid", AttributeType::String).setIndexed(true);
    episode.addAttribute("title", AttributeType::String);
    episode.addAttribute("pubDate", AttributeType::Date);
    episode.addAttribute("level", AttributeType::Integer16);
    episode.addAttribute("playCount", AttributeType::Integer32);
    episode.addAttribute("byteSize", AttributeType::Integer64);
    episode.addAttribute("duration", AttributeType::Double);
    episode.addAttribute("score", AttributeType::Float);
    episode.addAttribute("isExplicit", AttributeType::Boolean);
    episode.addAttribute("artwork", AttributeType::Binary);
    episode.addAttribute("info", AttributeType::Transformable);
    // Without the trailing flag this side is to-one. Its name and its inverse must mirror the
    // "episodes" relationship declared on Show.
    episode.addRelationship("show", "Show", "episodes");

    auto& station = model->addEntity("Station");
    station.addAttribute("title", AttributeType::String);
    station.addRelationship("shows", "Show", "stations", true, true);
    return model;
}

// A model, a store file in a temporary folder and contexts over coordinators of that file.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = makeLibraryModel();
        storeURL = folder.fileURL("Library.sqlite");
    }

    // Each call opens the same file again through a new coordinator. A failed open records a test
    // failure and returns null, so callers that go on must check the result.
    pf::PersistentStoreCoordinatorRef makeCoordinator(pf::ErrorRef* error = nullptr)
    {
        auto coordinator = pf::PersistentStoreCoordinator::create(model);
        pf::ErrorRef addError;
        auto store = coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(), storeURL, options, &addError);
        // The caller's error is overwritten on success too. The local copy lets the message below
        // explain a failure even when the caller passed no pointer.
        if (error)
            *error = addError;
        EXPECT_TRUE(store) << (addError ? addError->description() : pf::String());
        return store ? coordinator : nullptr;
    }

    // A main-queue context: usable directly from the test's (main) thread.
    pf::ManagedObjectContextRef makeContext(pf::PersistentStoreCoordinatorRef coordinator = nullptr)
    {
        auto context = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        // A coordinator made here is not kept by the fixture; only the context is given it.
        context->setPersistentStoreCoordinator(coordinator ? coordinator : makeCoordinator());
        return context;
    }

    pf::ManagedObjectRef insertShow(
        pf::ManagedObjectContext& context, const char* uuid, const char* title, int64_t sortOrder = 0)
    {
        auto show = context.insertNewObjectForEntityForName("Show");
        show->setString("uuid", uuid);
        show->setString("title", title);
        show->setInteger("sortOrder", sortOrder);
        return show;
    }

    // A failed assertion returns from this helper only, so the calling test carries on unless it
    // checks for fatal failures itself.
    static void saveOrFail(pf::ManagedObjectContext& context)
    {
        pf::ErrorRef error;
        ASSERT_TRUE(context.save(&error)) << (error ? error->description() : pf::String());
    }

    // Missing results become an empty list, so a failed fetch looks like one without matches,
    // apart from the failure that fetch records.
    static std::vector<pf::ManagedObjectRef> objects(const std::optional<pf::Array>& results)
    {
        std::vector<pf::ManagedObjectRef> list;
        if (results) {
            for (auto& value : *results)
                list.push_back(value.objectAs<pf::ManagedObject>());
        }
        return list;
    }

    std::vector<pf::ManagedObjectRef> fetch(pf::ManagedObjectContext& context, const char* entity,
        pf::PredicateRef predicate = nullptr, std::vector<pf::SortDescriptor> sort = {})
    {
        pf::FetchRequest request(entity);
        request.setPredicate(std::move(predicate));
        request.setSortDescriptors(std::move(sort));
        pf::ErrorRef error;
        auto results = context.executeFetchRequest(request, &error);
        EXPECT_TRUE(results) << (error ? error->description() : pf::String());
        return objects(results);
    }

    static std::vector<std::string> titles(const std::vector<pf::ManagedObjectRef>& list)
    {
        std::vector<std::string> result;
        for (auto& object : list)
            result.push_back(object->stringForKey("title").utf8());
        return result;
    }

    // Declared first and therefore destroyed last: the folder is deleted after the other members,
    // and after the contexts local to a test body.
    TemporaryFolder folder;
    pf::ManagedObjectModelRef model;
    pf::URL storeURL;
    pf::Dictionary options { { pf::SQLitePragmasOption, pf::Dictionary { { "journal_mode", "WAL" } } } };
};

} // namespace persistence_test
