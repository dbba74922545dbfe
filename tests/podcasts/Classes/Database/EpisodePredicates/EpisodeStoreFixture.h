/*
 * Runs a predicate over the same episodes in two ways, so that a test can compare the answers.
 * SetUp opens an on-disk store behind one coordinator and one main-queue context; a test inserts
 * podcasts and episodes there and calls save(). storeMatches() then fetches through a second
 * context, which sees what was saved, while memoryMatches() evaluates the predicate on the objects
 * registered in the first. Both give sets of titles.
 */
#pragma once

#include "platform/dispatch/Clock.h"
#include "platform/persistence/ManagedObjectContext.h"
#include "platform/persistence/PersistentStore.h"
#include "platform/text/Calendar.h"
#include "platform/text/TimeZone.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibraryModel.h"
#include "podcasts/Classes/Database/MTPodcast.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>

// The library's model in a SQLite store in a temporary folder, with the clock and the time zone pinned.
class EpisodeStoreFixture : public ::testing::Test {
protected:
    // Monday 3 March 2025, 10:00 in the pinned zone (UTC-8).
    static constexpr const char* zoneName = "America/Los_Angeles";

    void SetUp() override
    {
        // The zone and the clock are set for the whole process, so TearDown has to put both back.
        pf::TimeZone::setSystem(pf::TimeZone::named(zoneName));
        pf::Clock::setVirtual(localTime(2025, 3, 3, 10).timeIntervalSinceReferenceDate());
        // mkdtemp overwrites the six X characters in place, so it needs a writable string, and
        // m_folder is taken from it only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "episodes-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
        coordinator = pf::PersistentStoreCoordinator::create(MTLibraryModel::create());
        pf::ErrorRef error;
        auto store = coordinator->addPersistentStore(pf::SQLiteStoreType, pf::String(),
            pf::URL::fileURL(pf::String((m_folder / "MTLibrary.sqlite").string())), {}, &error);
        ASSERT_TRUE(store) << (error ? error->description() : pf::String());
        context = makeContext();
    }

    void TearDown() override
    {
        // Both references go before the folder does, so the fixture no longer holds the store when
        // its files are deleted. A failed deletion is ignored and does not fail the test.
        context = nullptr;
        coordinator = nullptr;
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
        pf::Clock::setReal();
        pf::TimeZone::resetSystem();
    }

    // Goes through the zone's rules and not a fixed offset: 10:00 on 3 March 2025 is 18:00 UTC,
    // but 10:00 on 10 March, after the change to summer time, is 17:00 UTC.
    static pf::Date localTime(
        int64_t year, int64_t month, int64_t day, int64_t hour = 0, int64_t minute = 0, int64_t second = 0)
    {
        pf::Calendar calendar;
        calendar.setTimeZone(pf::TimeZone::named(zoneName));
        pf::DateComponents components;
        components.year = year;
        components.month = month;
        components.day = day;
        components.hour = hour;
        components.minute = minute;
        components.second = second;
        return calendar.date(components).value();
    }

    static double now() { return pf::Clock::now(); }

    pf::ManagedObjectContextRef makeContext()
    {
        auto result = std::make_shared<pf::ManagedObjectContext>(pf::ConcurrencyType::MainQueue);
        result->setPersistentStoreCoordinator(coordinator);
        return result;
    }

    std::shared_ptr<MTPodcast> insertPodcast(const char* uuid, bool hidden = false)
    {
        auto podcast
            = std::dynamic_pointer_cast<MTPodcast>(context->insertNewObjectForEntityForName(kMTPodcastEntityName));
        podcast->setValueForKey(pf::Value(uuid), kPodcastUuid);
        podcast->setValueForKey(pf::Value(hidden), kPodcastHidden);
        return podcast;
    }

    // An episode with raw attribute values (no setter side effects); the title names it in the tests.
    std::shared_ptr<MTEpisode> insertEpisode(
        const char* name, const std::shared_ptr<MTPodcast>& podcast, const pf::Dictionary& values = {})
    {
        auto episode
            = std::dynamic_pointer_cast<MTEpisode>(context->insertNewObjectForEntityForName(kMTEpisodeEntityName));
        episode->setValueForKey(pf::Value(name), kEpisodeUuid);
        episode->setValueForKey(pf::Value(name), kEpisodeTitle);
        // Only a starting value: the caller's values are applied last, so an entry for
        // kEpisodePlayState replaces the 2.
        episode->setValueForKey(pf::Value(int64_t(2)), kEpisodePlayState);
        if (podcast) {
            // The relationship and the copied uuid are set together, so predicates on either
            // agree. With a null podcast neither is set.
            episode->setObjectForKey(podcast, kEpisodePodcast);
            episode->setValueForKey(podcast->valueForKey(kPodcastUuid), kEpisodePodcastUuid);
        }
        for (auto& [key, value] : values)
            episode->setValueForKey(value, key);
        return episode;
    }

    void save()
    {
        pf::ErrorRef error;
        ASSERT_TRUE(context->save(&error)) << (error ? error->description() : pf::String());
    }

    // Titles of the episodes a fresh context fetches from the store, in the store's order.
    std::vector<std::string> fetchTitles(pf::PredicateRef predicate, std::vector<pf::SortDescriptor> order = {})
    {
        // A new context has no objects of its own yet, so the answer comes from the store and not
        // from unsaved edits in the shared context.
        auto fresh = makeContext();
        pf::FetchRequest request(kMTEpisodeEntityName);
        request.setPredicate(std::move(predicate));
        request.setSortDescriptors(std::move(order));
        pf::ErrorRef error;
        auto results = fresh->executeFetchRequest(request, &error);
        // ASSERT_TRUE needs a void function; here a failed fetch is reported and an empty list
        // returned.
        EXPECT_TRUE(results) << (error ? error->description() : pf::String());
        std::vector<std::string> titles;
        if (results) {
            for (auto& value : *results)
                titles.push_back(value.objectAs<MTEpisode>()->title().utf8());
        }
        return titles;
    }

    std::set<std::string> storeMatches(const pf::PredicateRef& predicate)
    {
        // Turning the list into a set drops order and repeats, so two episodes with the same title
        // count as one.
        auto titles = fetchTitles(predicate);
        return { titles.begin(), titles.end() };
    }

    // The same question asked of the objects in memory.
    std::set<std::string> memoryMatches(const pf::PredicateRef& predicate)
    {
        std::set<std::string> titles;
        for (auto& object : context->registeredObjects()) {
            // Podcasts are registered in the context too; the cast skips them.
            auto episode = std::dynamic_pointer_cast<MTEpisode>(object);
            if (episode && predicate->evaluate(pf::Value(episode)))
                titles.insert(episode->title().utf8());
        }
        return titles;
    }

    pf::PersistentStoreCoordinatorRef coordinator;
    pf::ManagedObjectContextRef context;

private:
    std::filesystem::path m_folder;
};
