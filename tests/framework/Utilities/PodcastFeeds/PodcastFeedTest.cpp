/*
 * Checks the plain data objects for a podcast feed and its items: their empty state, the item's
 * description text, and fields that can hold either a text of their own or a reference to a
 * lasting one.
 */
#include "framework/Utilities/GVPodcastFeed.h"

#include <gtest/gtest.h>

// Unset texts are null strings, whereas the item list exists from the start and is merely empty.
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
    // The address differs from run to run, so only the text before and after it is compared.
    EXPECT_EQ(0u, text.find("<GVPodcastFeedItem: 0x")) << text;
    EXPECT_NE(std::string::npos, text.find("> Title: (null) GUID: (null) MIME: (null)")) << text;

    item->setTitle("A");
    item->setGuid("g");
    item->setMimeType("audio/mpeg");
    text = item->description().utf8();
    EXPECT_NE(std::string::npos, text.find("> Title: A GUID: g MIME: audio/mpeg")) << text;
}

// Each of these fields has two setters, and whichever was called last decides what the getter
// returns. The table runs the same sequence over all three fields through member pointers.
TEST(GVPodcastFeedItem, LastingTextsAndOwnTextsReplaceEachOther)
{
    // Static, because an item refers to this very string instead of copying it; it has to outlive
    // every item that was given it.
    static const pf::String lasting("public.audio");
    using Getter = const pf::String& (GVPodcastFeedItem::*)() const;
    using OwnSetter = void (GVPodcastFeedItem::*)(pf::String);
    using LastingSetter = void (GVPodcastFeedItem::*)(const pf::String&);
    struct Field {
        const char* name;
        Getter get;
        OwnSetter setOwn;
        LastingSetter setLasting;
    } fields[] = {
        { "uti", &GVPodcastFeedItem::uti, &GVPodcastFeedItem::setUti, &GVPodcastFeedItem::setLastingUti },
        { "description source", &GVPodcastFeedItem::itemDescriptionSourceElement,
            &GVPodcastFeedItem::setItemDescriptionSourceElement,
            &GVPodcastFeedItem::setLastingItemDescriptionSourceElement },
        { "summary source", &GVPodcastFeedItem::itemSummarySourceElement,
            &GVPodcastFeedItem::setItemSummarySourceElement, &GVPodcastFeedItem::setLastingItemSummarySourceElement },
    };
    for (const auto& field : fields) {
        GVPodcastFeedItem item;
        EXPECT_TRUE((item.*field.get)().isNull()) << field.name;
        (item.*field.setLasting)(lasting);
        // Compares addresses, not contents, to prove that no copy was made.
        EXPECT_EQ(&lasting, &(item.*field.get)()) << field.name;
        // Taken while the lasting text is set, and checked again after the original has changed,
        // to show that the two items are independent.
        GVPodcastFeedItem copy = item;
        EXPECT_EQ(lasting, (copy.*field.get)()) << field.name;
        (item.*field.setOwn)(pf::String("own"));
        EXPECT_EQ(pf::String("own"), (item.*field.get)()) << field.name;
        EXPECT_EQ(lasting, (copy.*field.get)()) << field.name;
        (item.*field.setOwn)(pf::String());
        // A null text of the item's own also displaces the lasting one; the getter does not fall
        // back to it.
        EXPECT_TRUE((item.*field.get)().isNull()) << field.name;
        (item.*field.setLasting)(lasting);
        // The way back works too: a lasting text can be set again after an own one.
        EXPECT_EQ(lasting, (item.*field.get)()) << field.name;
    }
}
