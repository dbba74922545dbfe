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
    size_t recorded = MediaService::shared().record().size();
    EXPECT_EQ(item.nowPlayingInfoContains(GetParam().asked), GetParam().contained);
    EXPECT_EQ(MediaService::shared().record().size(), recorded) << "asking records nothing";
    EXPECT_EQ(item.nowPlayingInfo().size(), 3u) << "asking changes nothing";
}

INSTANTIATE_TEST_SUITE_P(Cases, NowPlayingContentItemContains,
    ::testing::Values(ContainsCase { "nothing asked", Dictionary(), true },
        ContainsCase { "all equal", Dictionary { { "queueIndex", 2 }, { "totalQueueCount", 5 } }, true },
        ContainsCase { "a number of another width", Dictionary { { "queueIndex", 2.0 } }, true },
        ContainsCase { "one differs", Dictionary { { "queueIndex", 2 }, { "totalQueueCount", 6 } }, false },
        ContainsCase { "one is missing", Dictionary { { "queueIndex", 2 }, { "artist", "Someone" } }, false },
        ContainsCase { "another kind", Dictionary { { "title", 1 } }, false }),
    [](const auto& info) {
        std::string name = info.param.name;
        for (auto& c : name) {
            if (c == ' ')
                c = '_';
        }
        return name;
    });

} // namespace
