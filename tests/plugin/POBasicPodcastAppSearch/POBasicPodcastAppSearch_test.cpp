/*
 * Runs podcast searches against a small written snapshot and checks which titles match, which
 * lists the answer holds and in what order. The fixture writes the shows and stations before each
 * test; search() then creates the handler through the class registry, fills it from the request's
 * keys and performs it, so a test states a request and reads a dictionary. The last test skips the
 * command and calls the conversion to domain objects directly.
 */
#include "platform/assistant/AssistantDomainObject.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POBasicPodcastAppSearch.h"
#include "plugin/POClassRegistration.h"
#include "plugin/PODataSource.h"
#include "tests/plugin/PODataSource/SnapshotFixture.h"

#include <algorithm>
#include <optional>

namespace {

class POBasicPodcastAppSearchTest : public SnapshotFixture {
protected:
    void SetUp() override
    {
        SnapshotFixture::SetUp();
        PORegisterSnapshotClasses();
        install();
        // The query "news" matches s1, s3 and t1 whatever the case of the letters, and s2 and t2
        // stay out, so a full search gives two shows and one station.
        writeSnapshot(snapshot("DB", { { "s1", "Daily NEWS" }, { "s2", "Cooking" }, { "s3", "Late news" } },
            { { "t1", "News Mix" }, { "t2", "Chill" } }));
    }

    // The search made by name, as the host makes it, and performed; answers the one result dictionary.
    pf::Dictionary search(const pf::Dictionary& request)
    {
        auto& registry = pf::ClassRegistry::shared();
        auto object = registry.createInstance("POBasicPodcastAppSearch");
        EXPECT_TRUE(object);
        // Each request key names a property of the handler, so a request sets just the properties
        // it lists.
        for (auto& [key, value] : request)
            registry.setValueForKey(*object, value, key);
        auto* command = dynamic_cast<pf::AssistantServiceCommand*>(object.get());
        EXPECT_TRUE(command);
        std::optional<pf::Dictionary> answer;
        int calls = 0;
        // The count is checked as soon as this call returns, so the search has to answer before
        // then.
        command->performWithCompletion([&](pf::Dictionary result) {
            ++calls;
            answer = std::move(result);
        });
        EXPECT_EQ(calls, 1);
        return answer.value_or(pf::Dictionary {});
    }

    static std::vector<std::pair<pf::String, pf::String>> entries(const pf::Value& list)
    {
        std::vector<std::pair<pf::String, pf::String>> found;
        for (auto& entry : list.arrayValue()) {
            const auto& dictionary = entry.dictionaryValue();
            found.emplace_back(dictionary["identifier"].stringValue(), dictionary["title"].stringValue());
        }
        return found;
    }
};

using Entries = std::vector<std::pair<pf::String, pf::String>>;

TEST_F(POBasicPodcastAppSearchTest, FindsShowsAndStationsByTitle)
{
    // A maxResults of 0 sets no limit: both matching shows come back.
    auto answer = search({ { "query", "news" }, { "maxResults", 0 }, { "acceptPodcastCollections", true },
        { "acceptPodcastStations", true } });
    EXPECT_EQ(answer["class"], pf::Value("POBasicPodcastAppSearchCompleted"));
    EXPECT_EQ(entries(answer["podcastCollections"]),
        (Entries { { "x-sampcollection-podcast://device/s1", "Daily NEWS" },
            { "x-sampcollection-podcast://device/s3", "Late news" } }));
    EXPECT_EQ(entries(answer["podcastStations"]),
        (Entries { { "x-sampcollection-podcaststation://device/t1", "News Mix" } }));
    // Checked separately because entries() keeps only the identifier and the title.
    EXPECT_EQ(answer["podcastCollections"].arrayValue()[0].dictionaryValue()["class"],
        pf::Value("AssistantPodcastCollection"));
}

TEST_F(POBasicPodcastAppSearchTest, OnlyTheListsAskedForAreSet)
{
    // Counts of the lists in the answer; nothing when the list must be absent.
    struct Case {
        const char* name;
        pf::Dictionary request;
        std::optional<size_t> shows;
        std::optional<size_t> stations;
    };
    const Case cases[] = {
        { "shows only", { { "query", "news" }, { "acceptPodcastCollections", true } }, 2, std::nullopt },
        { "stations only", { { "query", "news" }, { "acceptPodcastStations", true } }, std::nullopt, 1 },
        { "neither", { { "query", "news" } }, std::nullopt, std::nullopt },
        { "limited to one", { { "query", "news" }, { "maxResults", 1 }, { "acceptPodcastCollections", true } }, 1,
            std::nullopt },
        // A request without a query finds nothing, but still answers the lists it asked for.
        { "no query", { { "acceptPodcastCollections", true }, { "acceptPodcastStations", true } }, 0, 0 },
    };
    // A failed ASSERT leaves only this lambda, so the other list and the remaining cases are still
    // checked.
    auto expectList = [](const pf::Dictionary& answer, const char* key, std::optional<size_t> count) {
        SCOPED_TRACE(key);
        // Tells an empty list from an absent one: a count of 0 needs the key, nullopt forbids it.
        ASSERT_EQ(answer.contains(key), count.has_value()) << answer.description();
        if (count) {
            EXPECT_TRUE(answer[key].isArray());
            EXPECT_EQ(answer[key].arrayValue().size(), *count);
        }
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        auto answer = search(testCase.request);
        expectList(answer, "podcastCollections", testCase.shows);
        expectList(answer, "podcastStations", testCase.stations);
    }
}

TEST_F(POBasicPodcastAppSearchTest, DomainObjectsKeepTheOrderOfTheModelObjects)
{
    auto dataSource = PODataSource::sharedInstance();
    auto matches = dataSource->podcastCollectionsMatchingString("news", 0);
    // Reversed, s3 comes before s1, so a conversion that sorted the objects or fetched them again
    // would fail.
    std::reverse(matches.begin(), matches.end());
    auto objects = POBasicPodcastAppSearch::modelObjectsAsSAMPCollections(matches);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0]->title(), pf::String("Late news"));
    EXPECT_EQ(objects[1]->title(), pf::String("Daily NEWS"));
}

} // namespace
