/*
 * Loads a JSON scenario into the shared MediaService before each test, then reads option groups
 * back through items and assets made from the scenario's URLs. The URL ties an asset to its entry,
 * so the strings in the tests must match those in the scenario. The tests follow an option from
 * parsing, through its localized name, to being the default or the selected one of an item.
 * Selections belong to an item, while the call record belongs to the process-wide service, which
 * is reset after each test.
 */
#include "platform/av/MediaAsset.h"
#include "platform/av/MediaPlayerItem.h"
#include "platform/av/MediaService.h"
#include "platform/foundation/JSONReader.h"
#include "platform/text/Locale.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// The entries differ on purpose. The film's legible group has no default and holds a stray string,
// its audible group names a default by zero-based index (1 is "Described"), the dub has a group
// without a default, and the last asset has no groups. Changing an entry changes what several
// tests expect.
const char* scenario = R"({ "assets": [
  { "url": "https://example.com/film.mov", "mediaSelectionGroups": {
      "legible": { "options": [
          { "displayName": "English", "displayNames": { "fr": "Anglais" }, "locale": "en", "mediaType": "sbtl" },
          { "displayName": "French", "locale": "fr", "mediaType": "sbtl" },
          "not an option" ] },
      "audible": { "defaultOption": 1, "options": [
          { "displayName": "Original", "mediaType": "soun" },
          { "displayName": "Described", "mediaType": "soun" } ] } } },
  { "url": "https://example.com/dub.mov", "mediaSelectionGroups": {
      "audible": { "options": [ { "displayName": "Main", "mediaType": "soun" } ] } } },
  { "url": "https://example.com/plain.mp3" } ] })";

class MediaSelectionGroupTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so a scenario that does not load is
    // reported once and not as a string of null groups.
    void SetUp() override { ASSERT_TRUE(MediaService::shared().load(JSONReader::read(scenario))); }
    void TearDown() override { MediaService::shared().reset(); }

    // Each call makes a new asset and a new item, so two calls with one URL share the scenario
    // entry but neither the item nor its selection.
    static std::shared_ptr<MediaPlayerItem> item(const char* url)
    {
        return MediaPlayerItem::create(MediaAsset::create(URL::fromString(url)));
    }
    // Keeps the group's own order, so comparing the result checks the order of the options as well
    // as their names.
    static std::vector<std::string> names(const MediaSelectionGroup& group)
    {
        std::vector<std::string> names;
        for (const auto& option : group.options())
            names.push_back(option->displayName().utf8());
        return names;
    }
};

TEST_F(MediaSelectionGroupTest, AnAssetOffersTheGroupsItsScenarioGives)
{
    auto film = item("https://example.com/film.mov");
    auto legible = film->asset()->mediaSelectionGroupForMediaCharacteristic(MediaCharacteristicLegible);
    auto audible = film->asset()->mediaSelectionGroupForMediaCharacteristic(MediaCharacteristicAudible);
    ASSERT_TRUE(legible && audible);
    EXPECT_EQ(names(*legible), (std::vector<std::string> { "English", "French" })) << "a non-dictionary is skipped";
    EXPECT_EQ(names(*audible), (std::vector<std::string> { "Original", "Described" }));
    EXPECT_EQ(legible->options()[0]->localeIdentifier(), "en");
    EXPECT_EQ(legible->options()[0]->mediaType(), MediaTypeSubtitle);
    // An asset without groups answers null, not an empty group, so callers have to test the
    // pointer before using it.
    EXPECT_EQ(item("https://example.com/plain.mp3")
                  ->asset()
                  ->mediaSelectionGroupForMediaCharacteristic(MediaCharacteristicLegible),
        nullptr);
}

TEST_F(MediaSelectionGroupTest, DisplayNamesFollowTheLocaleWhereTheScenarioGivesOne)
{
    auto group = item("https://example.com/film.mov")
                     ->asset()
                     ->mediaSelectionGroupForMediaCharacteristic(MediaCharacteristicLegible);
    struct Case {
        size_t option;
        const char* locale;
        const char* name;
    };
    // "fr_FR" finds the name stored under "fr", so the region need not match. Option 0 has no "en"
    // entry and falls back to its displayName, and option 1 has no displayNames at all, so even a
    // French locale gets "French".
    const Case cases[] = { { 0, "fr_FR", "Anglais" }, { 0, "en_US", "English" }, { 1, "fr_CA", "French" } };
    for (const auto& c : cases)
        EXPECT_EQ(group->options()[c.option]->displayNameWithLocale(Locale(c.locale)), c.name) << c.locale;
}

TEST_F(MediaSelectionGroupTest, AnItemPlaysTheDefaultUntilAnOptionIsSelected)
{
    struct Case {
        const char* url;
        const char* characteristic;
        bool allowsEmpty;
        const char* selected; // null: none
    };
    // A legible group may be empty and starts with nothing selected when no default is given. An
    // audible group must have a selection: the film's comes from defaultOption 1, and the dub,
    // which names none, gets its first option.
    const Case cases[] = {
        { "https://example.com/film.mov", MediaCharacteristicLegible, true, nullptr },
        { "https://example.com/film.mov", MediaCharacteristicAudible, false, "Described" },
        { "https://example.com/dub.mov", MediaCharacteristicAudible, false, "Main" },
    };
    for (const auto& c : cases) {
        auto played = item(c.url);
        auto group = played->asset()->mediaSelectionGroupForMediaCharacteristic(c.characteristic);
        ASSERT_TRUE(group);
        EXPECT_EQ(group->allowsEmptySelection(), c.allowsEmpty) << c.url << " " << c.characteristic;
        auto selected = played->selectedMediaOptionInMediaSelectionGroup(*group);
        // Both sides turn null into "none", so a missing option is compared as text and a null is
        // never dereferenced.
        EXPECT_EQ(selected ? selected->displayName().utf8() : "none", c.selected ? c.selected : "none")
            << c.url << " " << c.characteristic;
    }
}

TEST_F(MediaSelectionGroupTest, SelectingTakesTheGroupsOwnOptionAndRefusesStrangers)
{
    auto film = item("https://example.com/film.mov");
    auto legible = film->asset()->mediaSelectionGroupForMediaCharacteristic(MediaCharacteristicLegible);
    auto audible = film->asset()->mediaSelectionGroupForMediaCharacteristic(MediaCharacteristicAudible);
    // An equal option from another copy of the asset's groups selects the group's own.
    auto copy = MediaAsset::create(URL::fromString("https://example.com/film.mov"))
                    ->mediaSelectionGroupForMediaCharacteristic(MediaCharacteristicLegible);
    // Makes sure the two options really are separate objects. If they were one, the pointer
    // comparison after the selection would prove nothing.
    ASSERT_NE(copy->options()[1], legible->options()[1]);
    // Starts the count afresh, so the total checked at the end covers the selections made from
    // here on.
    MediaService::shared().clearRecord();
    film->selectMediaOption(copy->options()[1], *legible);
    // Compares pointers: what comes back is the object from the group passed in, not the equal one
    // that was handed over.
    EXPECT_EQ(film->selectedMediaOptionInMediaSelectionGroup(*legible), legible->options()[1]);

    film->selectMediaOption(audible->options()[0], *legible);
    EXPECT_EQ(film->selectedMediaOptionInMediaSelectionGroup(*legible), legible->options()[1]) << "not a subtitle";

    film->selectMediaOption(nullptr, *legible);
    EXPECT_EQ(film->selectedMediaOptionInMediaSelectionGroup(*legible), nullptr);
    // Moves off the default first. Otherwise "Described" would already be selected and the
    // fallback after null could not be seen.
    film->selectMediaOption(audible->options()[0], *audible);
    film->selectMediaOption(nullptr, *audible);
    EXPECT_EQ(film->selectedMediaOptionInMediaSelectionGroup(*audible), audible->options()[1])
        << "audio cannot be turned off: back to the default";
    // Five selections were asked for. The French option, null for legible, "Original" and null for
    // audible are recorded, and the audible option offered to the legible group is not, which
    // leaves four.
    EXPECT_EQ(MediaService::shared().recordOf("selectMediaOption").size(), 4u) << "the refused one is not recorded";
    EXPECT_EQ(item("https://example.com/film.mov")->selectedMediaOptionInMediaSelectionGroup(*legible), nullptr)
        << "another item keeps its own selection";
}

} // namespace
