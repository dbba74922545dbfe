/*
 * Gives a test its own SQLite store in a fresh temporary folder and the helpers to fill and query
 * it. SetUp builds the model, the coordinator, the store and the context in that order, since each
 * step uses what came before. A test then calls insert, save and fetch on a context of its choice;
 * contexts from makeContext share the one coordinator and so work on the same store. TearDown lets
 * go of these objects before it deletes the folder.
 */
#pragma once

#include "platform/persistence/EntityDescription.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistentStore.h"

#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

// A small podcast library in a SQLite store in a temporary folder.
class PredicateStoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "predicates-XXXXXX").string();
        // mkdtemp writes the final name over the XXXXXX in place, so it needs the string's own
        // writable buffer. If it fails, the test body is skipped but TearDown still runs, with
        // m_folder empty and nothing to delete.
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
        model = makeModel();
        coordinator = pf::PersistentStoreCoordinator::create(model);
        pf::ErrorRef error;
        store = coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(),
            pf::URL::fileURL(pf::String((m_folder / "Library.sqlite").string())), {}, &error);
        ASSERT_TRUE(store) << (error ? error->description() : pf::String());
        context = makeContext();
    }

    void TearDown() override
    {
        context = nullptr;
        store = nullptr;
        coordinator = nullptr;
        // The error_code form does not throw, so a folder that cannot be deleted does not fail the
        // test.
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    static pf::ManagedObjectModelRef makeModel()
    {
        using pf::AttributeType;
        auto model = pf::ManagedObjectModel::create();
        auto& podcast = model->addEntity("Podcast");
        podcast.addAttribute("uuid", AttributeType::String);
        podcast.addAttribute("title", AttributeType::String);
        podcast.addAttribute("hidden", AttributeType::Boolean);
        // Episode is named here before it is added below. The third argument names the inverse on
        // the other side, so renaming a relationship means changing both ends.
        podcast.addRelationship("episodes", "Episode", "podcast", true);
        auto& episode = model->addEntity("Episode");
        episode.addAttribute("uuid", AttributeType::String).setIndexed(true);
        episode.addAttribute("title", AttributeType::String);
        episode.addAttribute("episodeType", AttributeType::String);
        episode.addAttribute("creator", AttributeType::String);
        episode.addAttribute("version", AttributeType::String);
        episode.addAttribute("playState", AttributeType::Integer64);
        episode.addAttribute("level", AttributeType::Integer16);
        episode.addAttribute("seasonNumber", AttributeType::Integer32);
        episode.addAttribute("storeTrackId", AttributeType::Integer64);
        episode.addAttribute("saved", AttributeType::Boolean);
        episode.addAttribute("duration", AttributeType::Double);
        episode.addAttribute("pubDate", AttributeType::Date);
        episode.addAttribute("lastDatePlayed", AttributeType::Date);
        episode.addRelationship("podcast", "Podcast", "episodes");
        episode.addRelationship("settings", "Setting", "episodes", true);
        auto& setting = model->addEntity("Setting");
        setting.addAttribute("uuid", AttributeType::String);
        setting.addRelationship("episodes", "Episode", "settings", true);
        return model;
    }

    pf::ManagedObjectContextRef makeContext()
    {
        // Needs the coordinator, so SetUp can call this only after creating it.
        auto result = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        result->setPersistentStoreCoordinator(coordinator);
        return result;
    }

    pf::ManagedObjectRef insert(pf::ManagedObjectContext& into, const char* entity, const pf::Dictionary& values)
    {
        auto object = into.insertNewObjectForEntityForName(entity);
        for (auto& [key, value] : values)
            object->setValueForKey(value, key);
        return object;
    }

    void save(pf::ManagedObjectContext& which)
    {
        pf::ErrorRef error;
        // A fatal assertion leaves just this helper: the calling test goes on after a failed save.
        ASSERT_TRUE(which.save(&error)) << (error ? error->description() : pf::String());
    }

    std::vector<pf::ManagedObjectRef> fetch(pf::ManagedObjectContext& from, const char* entity,
        pf::PredicateRef predicate, std::vector<pf::SortDescriptor> sort = {})
    {
        pf::FetchRequest request(entity);
        request.setPredicate(std::move(predicate));
        request.setSortDescriptors(std::move(sort));
        pf::ErrorRef error;
        auto results = from.executeFetchRequest(request, &error);
        // Fatal assertions need a void function, so a failed fetch is recorded here and the caller
        // gets an empty vector, the same as for no match.
        EXPECT_TRUE(results) << (error ? error->description() : pf::String());
        std::vector<pf::ManagedObjectRef> objects;
        if (results) {
            for (auto& value : *results)
                objects.push_back(value.objectAs<pf::ManagedObject>());
        }
        return objects;
    }

    pf::ManagedObjectModelRef model;
    pf::PersistentStoreCoordinatorRef coordinator;
    pf::PersistentStoreRef store;
    pf::ManagedObjectContextRef context;

private:
    std::filesystem::path m_folder;
};
