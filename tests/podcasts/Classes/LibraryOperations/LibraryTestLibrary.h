#pragma once

#include "platform/dispatch/Testing.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTLibrary.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/Classes/Database/MTSyncUtil.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTAdditions.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <functional>
#include <gtest/gtest.h>
#include <thread>

// A small library, used from the main thread through the main-queue context (the library's main-or-private context
// there):
//   podcasts P1 (subscribed, sort order 3, feed F1), P2 (subscribed, 1), P3 (not subscribed, 0), PH (hidden)
//   episodes E1 (P1, saved), E2 (P1), E3 (P2), EO (podcast uuid "gone": an orphan)
//   stations S1 (top level: P1, episodes E1 E2, show groups G1 (P1) G2), S2 (top level: P2), S3 (top level),
//   SH (hidden), SM (media library id 9); sort orders 0.
class LibraryTestLibrary : public ::testing::Test {
protected:
    void SetUp() override
    {
        testsupport::LibraryFixture { .populate = populate }.build();
        m_library = MTLibrary::sharedInstance();
        m_context = m_library->mainOrPrivateContext();
        ASSERT_TRUE(m_context);
        MTSyncUtil::setSyncDirtyFlag(false);
        MTSyncUtil::setPlaylistSyncDirtyFlag(false);
    }
    void TearDown() override
    {
        pf::testing::runMainUntilIdle();
        m_context.reset();
    }

    static void populate(pf::ManagedObjectContext& context)
    {
        auto podcast = [&](const char* uuid, bool subscribed, int64_t sortOrder) {
            auto object = testsupport::insertPodcast(context, uuid, uuid);
            object->setBool(kPodcastSubscribed, subscribed);
            object->setInteger(kPodcastSortOrder, sortOrder);
            object->setString(kPodcastFeedUrl, pf::String("https://example.com/") + uuid);
            return object;
        };
        auto p1 = podcast("P1", true, 3);
        auto p2 = podcast("P2", true, 1);
        podcast("P3", false, 0);
        podcast("PH", true, 2)->setBool(kPodcastHidden, true);
        auto e1 = testsupport::insertEpisode(context, p1, "E1", "One");
        e1->setBool(kEpisodeSaved, true);
        auto e2 = testsupport::insertEpisode(context, p1, "E2", "Two");
        testsupport::insertEpisode(context, p2, "E3", "Three");
        testsupport::insertEpisode(context, nullptr, "EO", "Orphan")->setString(kEpisodePodcastUuid, "gone");

        auto station = [&](const char* uuid) {
            auto object = context.insertNewObjectForEntityForName(kMTPlaylistEntityName);
            object->setString(kPlaylistUuid, uuid);
            return object;
        };
        auto s1 = station("S1");
        s1->addObjectForKey(p1, kPlaylistPodcasts);
        s1->addObjectForKey(e1, kPlaylistEpisodes);
        s1->addObjectForKey(e2, kPlaylistEpisodes);
        for (auto* uuid : { "G1", "G2" }) {
            auto group = context.insertNewObjectForEntityForName(kMTPodcastPlaylistSettingsEntityName);
            group->setString(kPlaylistSettingUuid, uuid);
            if (pf::String(uuid) == "G1")
                group->setObjectForKey(p1, kPlaylistSettingPodcast);
            s1->addObjectForKey(group, kPlaylistSettings);
        }
        station("S2")->addObjectForKey(p2, kPlaylistPodcasts);
        station("S3");
        station("SH")->setBool(kPlaylistHidden, true);
        station("SM")->setInteger(kPlaylistMediaLibraryId, 9);
    }

    template <typename T> std::shared_ptr<T> object(const char* uuid, const char* entityName)
    {
        return std::dynamic_pointer_cast<T>(
            ManagedObjectContext_MTAdditions::objectForUuid(*m_context, uuid, entityName));
    }
    std::shared_ptr<MTPodcast> podcast(const char* uuid) { return object<MTPodcast>(uuid, kMTPodcastEntityName); }
    std::shared_ptr<MTEpisode> episode(const char* uuid) { return object<MTEpisode>(uuid, kMTEpisodeEntityName); }
    std::shared_ptr<MTPlaylist> station(const char* uuid) { return object<MTPlaylist>(uuid, kMTPlaylistEntityName); }
    // Runs block inside the private-queue context, waiting from another thread than the main one.
    void onPrivateContext(const std::function<void(pf::ManagedObjectContext&)>& block)
    {
        auto context = MTDB::sharedInstance()->privateQueueContext();
        std::thread([&] { context->performBlockAndWait([&] { block(*context); }); }).join();
    }
    // Saved state, as the private-queue context reads it from the store.
    pf::Value storedValue(const char* uuid, const char* entityName, const char* key)
    {
        pf::Value value;
        onPrivateContext([&](pf::ManagedObjectContext& context) {
            value = ManagedObjectContext_MTAdditions::valueForProperty(context, key, uuid, entityName);
        });
        return value;
    }

    testsupport::TemporaryContainer m_container;
    std::shared_ptr<MTLibrary> m_library;
    MTManagedObjectContextRef m_context;
};
