/*
 * Asks the static MTEpisode queries about episode uuids after a library has been built, with the
 * database and without. The library holds an episode in a visible podcast, one in a hidden podcast
 * and one with no podcast, and a table gives the expected answers. Each existence query is
 * repeated on a second thread.
 */
#include "podcasts/Classes/Database/MTEpisode.h"
#include "podcasts/Classes/Database/MTPodcast.h"
#include "tests/support/LibraryFixture.h"
#include "tests/support/TemporaryContainer.h"

#include <gtest/gtest.h>
#include <thread>

namespace {

// exists and isExternalMedia ask the library's own database, from any thread.
class EpisodeLibraryTest : public ::testing::Test {
protected:
    // Being a fixture member, it is in place before a test body builds its library and lasts until
    // that body has ended.
    testsupport::TemporaryContainer m_container;
};

TEST_F(EpisodeLibraryTest, ExistenceAndExternalMediaFromTheLibrary)
{
    testsupport::LibraryFixture {
        .populate =
            [](pf::ManagedObjectContext& context) {
                auto visible = testsupport::insertPodcast(context, "P", "Show");
                auto hidden = testsupport::insertPodcast(context, "H", "Hidden");
                hidden->setValueForKey(pf::Value(true), kPodcastHidden);
                auto add = [&](const char* uuid, const pf::ManagedObjectRef& podcast, const char* uti) {
                    auto episode = std::dynamic_pointer_cast<MTEpisode>(
                        testsupport::insertEpisode(context, podcast, uuid, uuid));
                    episode->setUti(uti);
                };
                // The type is neither audio nor movie, which makes this the one external episode.
                add("E-visible", visible, "com.adobe.pdf");
                add("E-hidden", hidden, "public.audio");
                add("E-orphan", nullptr, "public.movie");
            },
    }
        .build();

    struct Row {
        const char* uuid;
        bool exists, external;
    };
    const Row rows[] = {
        { "E-visible", true, true },
        { "E-hidden", false, false },
        { "E-orphan", true, false }, // without a podcast an episode counts as visible
        { "E-none", false, false },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.uuid);
        EXPECT_EQ(MTEpisode::exists(row.uuid), row.exists);
        EXPECT_EQ(MTEpisode::isExternalMedia(row.uuid), row.external);
        // Starts as the wrong answer, so a thread that fails to write its result is noticed.
        bool existsElsewhere = !row.exists;
        // The join comes before the result is read, which makes the capture by reference sound.
        std::thread([&] { existsElsewhere = MTEpisode::exists(row.uuid); }).join();
        EXPECT_EQ(existsElsewhere, row.exists);
    }
}

TEST_F(EpisodeLibraryTest, NoDatabaseAnswersNo)
{
    // Both queries must answer false here instead of failing.
    testsupport::LibraryFixture { .database = false }.build();
    EXPECT_FALSE(MTEpisode::exists("E"));
    EXPECT_FALSE(MTEpisode::isExternalMedia("E"));
}

} // namespace
