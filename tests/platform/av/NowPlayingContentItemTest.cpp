/*
 * Checks the values a now-playing item stores and compares, and the playback states the info
 * center reports. Item tests set values and read them back from the item, while the center's
 * states are read from MediaService's record. That record is shared by the process, so tests that
 * count its entries reset it first.
 */
#include "platform/av/MediaService.h"
#include "platform/av/NowPlayingInfoCenter.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

using namespace pf;

namespace {

struct ContainsCase {
    std::string name;
    Dictionary asked;
    bool contained;
};

// Lets a failing case be printed by its name; without this operator gtest would have no readable
// form for the struct.
std::ostream& operator<<(std::ostream& out, const ContainsCase& c)
{
    return out << c.name;
}

class NowPlayingContentItemContains : public ::testing::TestWithParam<ContainsCase> { };

TEST_P(NowPlayingContentItemContains, ComparesEachAskedEntryWithTheStoredOne)
{
    MediaService::shared().reset();
    NowPlayingContentItem item("episode");
    item.setNowPlayingInfo({ { "queueIndex", 2 }, { "totalQueueCount", 5 }, { "title", "Intro" } });
    // Counted after the values are set, so whatever setting them may record does not blur the
    // check that asking adds nothing.
    size_t recorded = MediaService::shared().record().size();
    EXPECT_EQ(item.nowPlayingInfoContains(GetParam().asked), GetParam().contained);
    EXPECT_EQ(MediaService::shared().record().size(), recorded) << "asking records nothing";
    EXPECT_EQ(item.nowPlayingInfo().size(), 3u) << "asking changes nothing";
}

// Only the asked keys matter, so an empty question is contained. Numbers compare by value, which
// makes 2.0 match the stored 2, but a number never matches the string stored as the title. One
// differing or missing key is enough for false.
INSTANTIATE_TEST_SUITE_P(Cases, NowPlayingContentItemContains,
    ::testing::Values(ContainsCase { "nothing asked", Dictionary(), true },
        ContainsCase { "all equal", Dictionary { { "queueIndex", 2 }, { "totalQueueCount", 5 } }, true },
        ContainsCase { "a number of another width", Dictionary { { "queueIndex", 2.0 } }, true },
        ContainsCase { "one differs", Dictionary { { "queueIndex", 2 }, { "totalQueueCount", 6 } }, false },
        ContainsCase { "one is missing", Dictionary { { "queueIndex", 2 }, { "artist", "Someone" } }, false },
        ContainsCase { "another kind", Dictionary { { "title", 1 } }, false }),
    [](const auto& info) {
        // gtest accepts only letters, digits and underscores in these names, so "one differs"
        // becomes "one_differs". The names must also stay distinct after the replacement.
        std::string name = info.param.name;
        for (auto& c : name) {
            if (c == ' ')
                c = '_';
        }
        return name;
    });

TEST(NowPlayingContentItem, SetsValuesInTurnAndRemovesForNone)
{
    NowPlayingContentItem item("episode");
    item.setValue("title", "Intro");
    item.setValue("duration", 30.0);
    const String title("title"), duration("duration"), elapsed("elapsedTime");
    // The pairs are applied in order, and a key may come twice: elapsedTime becomes 5 and then 6.
    // The duration goes from 30 to 60, and the empty Value removes the title.
    item.setValues({ { duration, 60.0 }, { elapsed, 5.0 }, { title, Value() }, { elapsed, 6.0 } });
    EXPECT_EQ(item.values(), (Dictionary { { "duration", 60.0 }, { "elapsedTime", 6.0 } }));
}

// Each state's entry is made once and shared between records: the record still reads as one entry per call, and a
// reader changing its copy of the record changes no other.
TEST(NowPlayingInfoCenter, RecordsEachPlaybackStateAsItsOwnEntry)
{
    MediaService::shared().reset();
    auto center = NowPlayingInfoCenter::create("player-1");
    // The sequence repeats Playing to show that a state set again later gets an entry of its own.
    // The last state is cast from a bare 9, which is kept and recorded as it is.
    for (auto state : { NowPlayingInfoCenter::Playing, NowPlayingInfoCenter::Paused, NowPlayingInfoCenter::Playing,
             static_cast<NowPlayingInfoCenter::PlaybackState>(9) })
        center->setPlaybackState(state);
    EXPECT_EQ(center->playbackState(), static_cast<NowPlayingInfoCenter::PlaybackState>(9));
    auto record = MediaService::shared().recordOf("setPlaybackState");
    ASSERT_EQ(record.size(), 4u);
    std::vector<uint64_t> states;
    for (const auto& entry : record) {
        // Compares the keys as a list, so their order in the entry is checked too.
        EXPECT_EQ(entry.dictionaryValue().keys(), (std::vector<String> { "call", "player", "state" }));
        EXPECT_EQ(entry.dictionaryValue()["player"], Value("player-1"));
        states.push_back(entry.dictionaryValue()["state"].uint64Value());
    }
    EXPECT_EQ(states, (std::vector<uint64_t> { 1, 2, 1, 9 }));

    // Changes the test's copy only. If it reached the shared entry for Playing, both the old first
    // entry and the new fifth one would read 7 instead of 1.
    record[0].mutableDictionary()->set("state", uint64_t { 7 });
    center->setPlaybackState(NowPlayingInfoCenter::Playing);
    auto again = MediaService::shared().recordOf("setPlaybackState");
    ASSERT_EQ(again.size(), 5u);
    EXPECT_EQ(again[0].dictionaryValue()["state"], Value(uint64_t { 1 }));
    EXPECT_EQ(again[4].dictionaryValue()["state"], Value(uint64_t { 1 }));
}

} // namespace
