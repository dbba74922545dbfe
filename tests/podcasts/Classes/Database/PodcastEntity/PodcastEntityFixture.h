/*
 * Gives each test an opened library with a frozen clock and a cleared sync flag, plus helpers to
 * insert objects and count their change notices. SetUp fixes the clock before it builds the
 * library and opens the context; TearDown lets go of the context while the library and its
 * container still exist.
 */
#pragma once

#include "platform/defaults/UserDefaults.h"
#include "platform/dispatch/Clock.h"
#include "platform/persistence/ManagedObject.h"
#include "podcasts/Classes/Database/MTDB.h"
#include "podcasts/Classes/Database/MTPlaylist.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "podcasts/Classes/Database/MTPodcastPlaylistSettings.h"
#include "podcasts/Classes/Database/MTSyncUtil.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <map>
#include <string>

// A real library store (data version 31) opened through MTDB, its main-queue context used from the test's main
// thread, and virtual time.
class PodcastEntityFixture : public ::testing::Test {
protected:
    // Virtual time stands still until a test advances it, so dates stamped during a test can be
    // compared with this value exactly.
    static constexpr double startTime = 700000000.0;

    void SetUp() override
    {
        pf::Clock::setVirtual(startTime);
        m_library.build();
        m_context = MTDB::sharedInstance()->mainQueueContext();
        // A fatal failure in SetUp makes gtest skip the test body, so tests may use m_context
        // without a check.
        ASSERT_TRUE(m_context);
        // Cleared last, so that a set flag seen by a test comes from the test's own steps.
        MTSyncUtil::setSyncDirtyFlag(false);
    }
    void TearDown() override
    {
        // The updater belongs to the class, not to an object, so it would otherwise carry over
        // into the next test.
        MTPodcast::setCursorUpdater(nullptr);
        m_context.reset();
        pf::Clock::setReal();
    }

    // A second call with the same feed URL finds the first podcast again, so tests that need two
    // must pass different URLs.
    std::shared_ptr<MTPodcast> newPodcast(const char* feedUrl = "https://example.com/feed", bool subscribed = true)
    {
        return MTPodcast::insertNewPodcastInManagedObjectContext(*m_context, subscribed, feedUrl, "Title", "Author",
            "Provider", pf::String(), "https://example.com/art.png", "About");
    }
    // Skips the podcast creation defaults. The result is null if the entity's object is not a T.
    template <typename T> std::shared_ptr<T> insert(const char* entityName)
    {
        return std::dynamic_pointer_cast<T>(m_context->insertNewObjectForEntityForName(entityName));
    }

    // Declared before the library, so it is constructed first and destroyed last.
    testsupport::TemporaryContainer m_container;
    testsupport::LibraryFixture m_library;
    MTManagedObjectContextRef m_context;
};

// Counts the did-change notices an object sends, by key.
class ChangeNotices {
public:
    // The callback captures this and the object is held by reference, so the watched object must
    // outlive the counter and the counter must stay where it was built.
    explicit ChangeNotices(pf::ManagedObject& object)
        : m_object(object)
    {
        m_token = object.addChangeObserver(
            [this](pf::ManagedObject&, const pf::String& key, pf::ManagedObject::ChangePhase phase) {
                // Other phases of the same write are ignored, so one write counts once.
                if (phase == pf::ManagedObject::ChangePhase::Did)
                    ++m_counts[key.utf8()];
            });
    }
    ~ChangeNotices() { m_object.removeChangeObserver(m_token); }
    int count(const std::string& key) const
    {
        // A lookup with find keeps the method const and adds no entry; a key never notified
        // answers 0.
        auto found = m_counts.find(key);
        return found == m_counts.end() ? 0 : found->second;
    }
    void clear() { m_counts.clear(); }

private:
    pf::ManagedObject& m_object;
    uint64_t m_token { 0 };
    std::map<std::string, int> m_counts;
};
