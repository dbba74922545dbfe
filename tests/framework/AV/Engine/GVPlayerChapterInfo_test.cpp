/*
 * Checks when two chapters count as equal, how chapter artwork is squared, and what the
 * description prints. Equality goes by title and link, with the hash bound to agree with it.
 * Artwork is prepared from the raw data on first request, kept, and dropped when new data is set.
 * The helpers build chapters with optional fields and draw small test pictures, and a scope object
 * fixes the screen scale where pixel sizes matter.
 */
#include "framework/AV/Engine/GVPlayerChapterInfo.h"
#include "platform/device/Device.h"
#include "platform/graphics/ImageContext.h"

#include <gtest/gtest.h>

namespace {

std::shared_ptr<GVPlayerChapterInfo> chapter(const char* title, const char* url, double time = 0)
{
    auto info = std::make_shared<GVPlayerChapterInfo>();
    // A null title or link leaves the field unset, which the equality cases treat differently from
    // a value that differs.
    if (title)
        info->setTitle(title);
    if (url)
        info->setExternalURL(pf::URL::fromString(url));
    info->setTime(time);
    return info;
}

// A picture of the size in pixels at scale 1: dark left part, a light top-right pixel.
pf::Data picture(double width, double height)
{
    // If no context can be opened the result is empty data, which then shows up in the tests as
    // missing artwork.
    if (!pf::ImageContext::begin({ width, height }, true, 1))
        return pf::Data();
    auto& g = *pf::ImageContext::current();
    // In 8-bit channels this is 0.2 * 255 = 51 (0x33) and 0.6 * 255 = 153 (0x99), the 0xFF333399
    // the pixel checks look for. PNG is lossless, so the value survives the encoding.
    g.setFillColor(pf::Color::rgb(0.2, 0.2, 0.6));
    g.fillRect(pf::Rect(0, 0, width, height));
    g.setFillColor(pf::Color::rgb(1, 0.8, 0.4));
    g.fillRect(pf::Rect(width - 1, 0, 1, 1));
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image->pngData();
}

// The screen scale the 600-point limit is read at; the chapter artwork is specified on a screen of scale 1.
class ScreenScale {
public:
    explicit ScreenScale(double scale)
        : m_saved(pf::Device::current().mainScreen())
    {
        // A copy with the scale alone changed, so the other screen facts stay as they were. The
        // destructor restores them even when a failed ASSERT leaves the test early.
        pf::ScreenFacts facts = m_saved;
        facts.scale = scale;
        pf::Device::current().setMainScreen(facts);
    }
    ~ScreenScale() { pf::Device::current().setMainScreen(m_saved); }

private:
    pf::ScreenFacts m_saved;
};

} // namespace

TEST(GVPlayerChapterInfo, Equality)
{
    struct Case {
        const char* name;
        std::shared_ptr<GVPlayerChapterInfo> a, b;
        bool equal;
    };
    // A field counts when both chapters have it: any such field that differs makes them unequal,
    // and at least one must match. Times play no part, and two chapters with nothing to compare
    // are unequal.
    const Case cases[] = {
        { "same title, other times", chapter("Intro", nullptr, 0), chapter("Intro", nullptr, 60), true },
        { "same title, one with a link", chapter("Intro", "https://a.example/1", 0), chapter("Intro", nullptr, 5),
            true },
        { "same title, other links", chapter("Intro", "https://a.example/1"), chapter("Intro", "https://a.example/2"),
            false },
        { "links alone", chapter(nullptr, "https://a.example/1"), chapter(nullptr, "https://a.example/1"), true },
        // Equal to both of these, which are not equal to each other: the hash cannot come from either field.
        { "title and link, the same link alone", chapter("Intro", "https://a.example/1"),
            chapter(nullptr, "https://a.example/1"), true },
        { "title and link, the same title alone", chapter("Intro", "https://a.example/1"), chapter("Intro", nullptr),
            true },
        { "other titles", chapter("Intro", nullptr), chapter("Outro", nullptr), false },
        { "neither title nor link", chapter(nullptr, nullptr), chapter(nullptr, nullptr), false },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.a->isEqual(c.b), c.equal) << c.name;
        // Equality is checked in both directions, since a missing field may be on either side.
        EXPECT_EQ(c.b->isEqual(c.a), c.equal) << c.name;
        if (c.equal)
            EXPECT_EQ(c.a->hash(), c.b->hash()) << c.name;
    }
    auto lonely = chapter(nullptr, nullptr);
    // A chapter without title or link still equals itself, by identity, although two such chapters
    // are unequal.
    EXPECT_TRUE(lonely->isEqual(lonely));
    EXPECT_FALSE(lonely->isEqual(std::make_shared<pf::Object>()));
    EXPECT_EQ(lonely->hash(), 0u);
}

TEST(GVPlayerChapterInfo, ArtworkChaptersAreEqualOnlyToThemselves)
{
    auto a = std::make_shared<GVPlayerChapterInfo>();
    auto b = std::make_shared<GVPlayerChapterInfo>();
    a->setArtworkData(picture(10, 10));
    b->setArtworkData(picture(10, 10));
    EXPECT_FALSE(a->isEqual(b));
    EXPECT_NE(a->hash(), 0u) << "hashed by the artwork, which is built for it";
}

TEST(GVPlayerChapterInfo, ArtworkSquares)
{
    ScreenScale screen(1);
    struct Case {
        double width, height, side;
    };
    // The side is the longer edge, cut to 600: 1200 x 800 and 900 x 300 both give 600. A small
    // oblong such as 100 x 50 is raised to 140, while small squares keep their own side.
    const Case cases[] = { { 1200, 800, 600 }, { 100, 50, 140 }, { 100, 100, 100 }, { 60, 60, 60 }, { 900, 300, 600 } };
    for (const auto& c : cases) {
        auto info = std::make_shared<GVPlayerChapterInfo>();
        info->setArtworkData(picture(c.width, c.height));
        auto artwork = info->artwork();
        ASSERT_TRUE(artwork) << c.width << " x " << c.height;
        EXPECT_EQ(artwork->size(), (pf::Size { c.side, c.side })) << c.width << " x " << c.height;
        EXPECT_EQ(info->artwork(), artwork) << "kept";
    }
    // The 1200 × 800 picture: 600 × 400 centred on bands of its top-right pixel's colour.
    auto info = std::make_shared<GVPlayerChapterInfo>();
    info->setArtworkData(picture(1200, 800));
    auto bitmap = info->artwork()->bitmap();
    // Halving 1200 x 800 gives 600 x 400, which leaves (600 - 400) / 2 = 100 rows above and below.
    // Rows 20, 90 and 580 are therefore band, and rows 100 and 120 picture. The band is compared
    // with the scaled corner pixel, not a fixed colour, because scaling may blend that pixel with
    // its neighbours.
    uint32_t band = bitmap->pixel(300, 20);
    EXPECT_EQ(band, bitmap->pixel(599, 100)) << "the scaled picture's top-right pixel";
    EXPECT_NE(band, 0xFF333399u);
    EXPECT_EQ(bitmap->pixel(300, 580), band);
    EXPECT_EQ(bitmap->pixel(300, 120), 0xFF333399u);
    EXPECT_EQ(bitmap->pixel(300, 90), band) << "the picture starts at y = 100";
}

TEST(GVPlayerChapterInfo, NewArtworkDataDropsThePreparedArtwork)
{
    auto info = std::make_shared<GVPlayerChapterInfo>();
    EXPECT_FALSE(info->artwork());
    info->setArtworkData(picture(20, 20));
    auto first = info->artwork();
    ASSERT_TRUE(first);
    info->setArtworkData(picture(30, 30));
    auto second = info->artwork();
    ASSERT_TRUE(second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->size(), (pf::Size { 30, 30 }));
    // Data that can't be decoded must give no artwork, not the picture prepared before it.
    info->setArtworkData(pf::Data::fromBytes("not an image"));
    EXPECT_FALSE(info->artwork());
}

TEST(GVPlayerChapterInfo, Description)
{
    auto info = std::make_shared<GVPlayerChapterInfo>();
    info->setTitle("Intro");
    info->setTime(1.5);
    info->setMediaTimeRange(pf::MediaTimeRange::make(pf::MediaTime::make(3, 2), pf::MediaTime::make(10, 1)));
    std::string text = info->description().utf8();
    // The text opens with an address that changes from run to run, so this tests just the prefix,
    // and the rest is searched for from the closing bracket on.
    EXPECT_EQ(text.rfind("<0x", 0), 0u) << text;
    EXPECT_NE(text.find("> type=GVMediaChapterTime metadata_type=(null) title=\"Intro\" url=\"(null)\" time=1.500000 "
                        "duration=0.000000 mediaTimeRange={{3/2 = 1.500}, {10/1 = 10.000}} assetTimeRange={INVALID}"),
        std::string::npos)
        << text;
    info->setType(GVMediaChapterMetadata);
    info->setMetadataType(GVMediaChapterArtwork);
    EXPECT_NE(info->description().utf8().find("type=GVMediaChapterMetadata metadata_type=GVMediaChapterArtwork"),
        std::string::npos);
}
