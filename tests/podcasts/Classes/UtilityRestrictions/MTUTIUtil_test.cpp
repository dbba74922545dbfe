/*
 * Checks that type identifiers are matched by their exact text, with one conversion, from
 * public.video to public.movie.
 */
#include "podcasts/Classes/Utility/MTUTIUtil.h"

#include <gtest/gtest.h>

TEST(MTUTIUtilTest, IdentifiersAreComparedAsTextsNotByConformance)
{
    struct Case {
        pf::String uti;
        pf::String converted;
        bool video;
        bool audio;
    };
    // By conformance public.mp3 would be audio and public.mpeg-4 a movie, yet both answer false.
    // Letter case counts too: Public.Movie is neither converted nor taken as video.
    const Case cases[] = {
        { "public.video", "public.movie", true, false },
        { "public.movie", "public.movie", true, false },
        { "public.audio", "public.audio", false, true },
        { "public.mp3", "public.mp3", false, false },
        { "public.mpeg-4", "public.mpeg-4", false, false },
        { "Public.Movie", "Public.Movie", false, false },
        { "", "", false, false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MTUTIUtil::convertUti(c.uti), c.converted) << c.uti.utf8();
        EXPECT_EQ(MTUTIUtil::isVideo(c.uti), c.video) << c.uti.utf8();
        EXPECT_EQ(MTUTIUtil::isAudio(c.uti), c.audio) << c.uti.utf8();
    }
    EXPECT_TRUE(MTUTIUtil::convertUti(pf::String()).isNull());
    EXPECT_FALSE(MTUTIUtil::isVideo(pf::String()));
    EXPECT_FALSE(MTUTIUtil::isAudio(pf::String()));
}
