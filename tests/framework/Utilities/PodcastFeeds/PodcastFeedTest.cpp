#include "framework/Utilities/GVPodcastFeed.h"

#include <gtest/gtest.h>

TEST(GVPodcastFeed, StartsEmptyWithAnItemsList)
{
    GVPodcastFeed feed;
    EXPECT_TRUE(feed.items().empty());
    EXPECT_TRUE(feed.title().isNull());
    EXPECT_TRUE(feed.feedDescription().isNull());
    EXPECT_TRUE(feed.imageURL().isNull());
    EXPECT_TRUE(feed.webpageURL().isNull());
    EXPECT_FALSE(feed.isExplicit());
}

TEST(GVPodcastFeedItem, DescriptionLabelsUnsetFieldsAsNull)
{
    auto item = std::make_shared<GVPodcastFeedItem>();
    std::string text = item->description().utf8();
    EXPECT_EQ(0u, text.find("<GVPodcastFeedItem: 0x")) << text;
    EXPECT_NE(std::string::npos, text.find("> Title: (null) GUID: (null) MIME: (null)")) << text;

    item->setTitle("A");
    item->setGuid("g");
    item->setMimeType("audio/mpeg");
    text = item->description().utf8();
    EXPECT_NE(std::string::npos, text.find("> Title: A GUID: g MIME: audio/mpeg")) << text;
}
