#pragma once

#include "platform/dispatch/Testing.h"
#include "platform/foundation/Set.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/ManagedObjectContext+MTPodcast.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>

namespace updater {

// Sorted uuid texts of a set, "none" for no set, so that a failure shows the uuids.
inline std::vector<std::string> sorted(const std::optional<pf::Set>& set)
{
    if (!set)
        return { "none" };
    std::vector<std::string> uuids;
    for (const auto& value : *set)
        uuids.push_back(value.stringValue().utf8());
    std::sort(uuids.begin(), uuids.end());
    return uuids;
}

inline pf::Set uuidSet(std::initializer_list<const char*> uuids)
{
    pf::Set set;
    for (auto* uuid : uuids)
        set.add(pf::Value(uuid));
    return set;
}

// A library database of podcasts with the given uuids (titled as listed), opened through MTDB.
class LibraryTest : public ::testing::Test {
protected:
    void open(std::vector<std::pair<const char*, const char*>> podcasts)
    {
        m_library.populate = [podcasts](pf::ManagedObjectContext& context) {
            for (auto& [uuid, title] : podcasts)
                testsupport::insertPodcast(context, uuid, title);
        };
        m_library.build();
        ASSERT_TRUE(main());
    }
    MTManagedObjectContextRef main() { return MTDB::sharedInstance()->mainQueueContext(); }
    MTManagedObjectContextRef background() { return MTDB::sharedInstance()->privateQueueContext(); }

    // Changes the main-queue context and lets its fetched results controllers hear of it at once.
    template <typename Change> void changeMain(Change&& change)
    {
        change(*main());
        main()->processPendingChanges();
    }
    // Changes and saves the private-queue context; the main-queue context takes the save in on the main queue.
    template <typename Change> void saveInBackground(Change&& change)
    {
        auto context = background();
        context->performBlockAndWait([&] {
            change(*context);
            ASSERT_TRUE(context->save());
        });
        pf::testing::runMainUntilIdle();
    }
    static std::shared_ptr<MTPodcast> podcast(pf::ManagedObjectContext& context, const char* uuid)
    {
        return ManagedObjectContext_MTPodcast::podcastForUuid(context, uuid);
    }

    testsupport::TemporaryContainer m_container;
    testsupport::LibraryFixture m_library;
};

} // namespace updater
