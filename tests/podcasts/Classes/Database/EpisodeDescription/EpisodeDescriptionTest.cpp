/*
 * Checks an episode's description and subtitle, the styled rendering made from the description,
 * and the date and duration labels. Setting a new description updates four stored keys together
 * and clears the old rendering. A rendering is built later on request, handed to the caller at
 * once and saved by uuid through another context, so those tests read the stored value back
 * instead of looking at the object in hand. The label tests depend on the locale, zone and clock
 * pinned by the fixture, and duration texts go through one shared cache.
 */
#include "tests/platform/text/PinnedText.h"
#include "tests/podcasts/Classes/LibraryOperations/LibraryTestLibrary.h"

#include <map>

namespace {

// Makes noon public, so that the fixture can call it without deriving from PinnedText.
struct Days : PinnedText {
    using PinnedText::noon;
};

// Strips to "Hello world". The link covers "world", which starts at index 6.
constexpr const char* kMarkedUp = "<p>Hello <a href=\"https://example.com/x\">world</a></p>";

// The small library on the main-queue context, with the locale, zone and clock pinned for the date texts.
class EpisodeDescriptionTest : public LibraryTestLibrary {
protected:
    // The pins come before the base setup, so that the library is already built under the fixed
    // locale, zone and clock.
    void SetUp() override
    {
        pf::Locale::setCurrent(pf::Locale("en_US"));
        pf::TimeZone::setSystem(pf::TimeZone::named("America/New_York"));
        // Wednesday 5 March 2025, 07:00 in New York.
        pf::Clock::setVirtual(localNoon(2025, 3, 5).timeIntervalSinceReferenceDate());
        LibraryTestLibrary::SetUp();
    }
    // The library goes first, while the pins still hold. The pins are global state, so one left
    // behind would change the results of later tests in the same process.
    void TearDown() override
    {
        LibraryTestLibrary::TearDown();
        pf::Locale::resetCurrent();
        pf::TimeZone::resetSystem();
        pf::Clock::setReal();
    }

    // Noon UTC: the same calendar day in New York.
    static pf::Date localNoon(int64_t year, int64_t month, int64_t day) { return Days::noon(year, month, day); }

    // Gives E1 a marked-up description and saves it, so the library's other contexts find it.
    std::shared_ptr<MTEpisode> savedMarkedUpEpisode()
    {
        auto e1 = episode("E1");
        e1->setItemDescription(kMarkedUp);
        EXPECT_TRUE(ManagedObjectContext_MTAdditions::saveInCurrentBlock(*m_context));
        return e1;
    }
};

// Counts the did-change notices per key.
struct Notices {
    // Observes from construction to destruction, so the block around a setter call bounds what is
    // counted. The callback captures this and the object is held by reference, so a Notices must
    // not be copied and must not outlive its episode.
    explicit Notices(pf::ManagedObject& object)
        : m_object(object)
    {
        // Counts just the Did phase, so that one change adds one to its key whatever other phases
        // are announced.
        m_token = object.addChangeObserver([this](pf::ManagedObject&, const pf::String& key, auto phase) {
            if (phase == pf::ManagedObject::ChangePhase::Did)
                counts[key.utf8()]++;
        });
    }
    // Without this, the next change to the episode would call back into a map that no longer
    // exists.
    ~Notices() { m_object.removeChangeObserver(m_token); }

    pf::ManagedObject& m_object;
    uint64_t m_token { 0 };
    std::map<std::string, int> counts;
};

// What one description change must announce. Comparing the whole map also catches a key announced
// twice or a key that should have stayed silent.
const std::map<std::string, int> allFour {
    { kEpisodeDescription, 1 },
    { kEpisodeDescriptionHasHTML, 1 },
    { kEpisodeDescriptionWithoutHTML, 1 },
    { kEpisodeDescriptionWithHTML, 1 },
};

// Takes one episode through plain text, the same text, marked-up text, null and null again. Each
// step starts from the state the one before it left, so the steps can't be reordered freely.
TEST_F(EpisodeDescriptionTest, DescriptionSetterKeepsTheFormsInStep)
{
    auto e1 = episode("E1");
    {
        Notices notices(*e1);
        e1->setItemDescription("Plain & simple");
        EXPECT_EQ(notices.counts, allFour);
    }
    EXPECT_EQ(e1->itemDescription(), "Plain & simple");
    EXPECT_FALSE(e1->itemDescriptionHasHTML());
    // The stripped form is filled in just for a description with markup; for plain text it is
    // null, not a copy.
    EXPECT_TRUE(e1->itemDescriptionWithoutHTML().isNull());
    EXPECT_TRUE(e1->valueForKey(kEpisodeDescriptionWithHTML).isNone());
    {
        Notices notices(*e1);
        e1->setItemDescription("Plain & simple");
        EXPECT_TRUE(notices.counts.empty());
    }

    // A rendering left from before is dropped by a new description.
    e1->setValueForKey(pf::AttributedString("old").propertyList(), kEpisodeDescriptionWithHTML);
    {
        // Observation starts after the old rendering is planted, so that the planting itself is
        // not counted.
        Notices notices(*e1);
        e1->setItemDescription(kMarkedUp);
        EXPECT_EQ(notices.counts, allFour);
    }
    EXPECT_TRUE(e1->itemDescriptionHasHTML());
    EXPECT_EQ(e1->itemDescriptionWithoutHTML(), "Hello world");
    EXPECT_TRUE(e1->valueForKey(kEpisodeDescriptionWithHTML).isNone());

    // None over a stored description stores all four again.
    e1->setValueForKey(pf::AttributedString("old").propertyList(), kEpisodeDescriptionWithHTML);
    {
        Notices notices(*e1);
        e1->setItemDescription(pf::String());
        EXPECT_EQ(notices.counts, allFour);
    }
    EXPECT_TRUE(e1->itemDescription().isNull());
    EXPECT_FALSE(e1->itemDescriptionHasHTML());
    EXPECT_TRUE(e1->itemDescriptionWithoutHTML().isNull());
    EXPECT_TRUE(e1->valueForKey(kEpisodeDescriptionWithHTML).isNone());
    {
        // Null over null is no change, so a second clearing is as silent as the repeated text
        // above.
        Notices notices(*e1);
        e1->setItemDescription(pf::String());
        EXPECT_TRUE(notices.counts.empty());
    }
}

TEST_F(EpisodeDescriptionTest, SubtitleIsStoredWithoutMarkupAndOnlyOnAChange)
{
    auto e1 = episode("E1");
    {
        Notices notices(*e1);
        e1->setMelvikSubtitle(pf::String());
        EXPECT_TRUE(notices.counts.empty());
    }
    {
        Notices notices(*e1);
        e1->setMelvikSubtitle("<b>Bold</b> words");
        EXPECT_EQ(notices.counts, (std::map<std::string, int> { { kEpisodeMelvikSubtitle, 1 } }));
    }
    EXPECT_EQ(e1->melvikSubtitle(), "Bold words");
    {
        // The same marked-up text strips to the stored one.
        Notices notices(*e1);
        // The comparison has to be made after stripping: the raw "<b>Bold</b> words" differs from
        // the stored "Bold words" and would otherwise give a notice.
        e1->setMelvikSubtitle("<b>Bold</b> words");
        e1->setMelvikSubtitle("Bold words");
        EXPECT_TRUE(notices.counts.empty());
    }
    e1->setMelvikSubtitle(pf::String());
    EXPECT_TRUE(e1->melvikSubtitle().isNull());
}

TEST_F(EpisodeDescriptionTest, RenderingWithoutHTMLIsNoneAndSavesNothing)
{
    auto e1 = episode("E1");
    e1->setItemDescription("Plain & simple");
    // Saved first, so that the hasChanges check at the end can reflect nothing but the rendering
    // calls.
    ASSERT_TRUE(ManagedObjectContext_MTAdditions::saveInCurrentBlock(*m_context));
    EXPECT_FALSE(e1->lazyDescriptionWithHTML(false));
    EXPECT_FALSE(e1->lazyDescriptionWithHTML(true));
    EXPECT_TRUE(storedValue("E1", kMTEpisodeEntityName, kEpisodeDescriptionWithHTML).isNone());
    EXPECT_FALSE(m_context->hasChanges());
}

TEST_F(EpisodeDescriptionTest, RenderingIsAnsweredAtOnceAndSavedByUuidOnThePrivateContext)
{
    auto e1 = savedMarkedUpEpisode();
    auto rendering = e1->lazyDescriptionWithHTML(false);
    ASSERT_TRUE(rendering);
    EXPECT_EQ(rendering->string(), "Hello world");
    // Index 6 is the "w" of "world", the first character under the link.
    const pf::Value* link = rendering->attributesAt(6).get(pf::LinkAttributeName);
    ASSERT_TRUE(link);
    EXPECT_EQ(link->stringValue(), "https://example.com/x");
    // The caller's object is left alone; the save happens on the other context.
    EXPECT_FALSE(m_context->hasChanges());

    // Waiting on the private context from another thread lets the queued save run first.
    pf::Value stored = storedValue("E1", kMTEpisodeEntityName, kEpisodeDescriptionWithHTML);
    // The rendering is stored as a property list, so it has to be turned back before it can be
    // compared with the one the caller got.
    auto readBack = pf::AttributedString::fromPropertyList(stored);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(*readBack, *rendering);
}

TEST_F(EpisodeDescriptionTest, ASaveForAGoneEpisodeIsDropped)
{
    auto e1 = episode("E1");
    e1->setItemDescription(kMarkedUp);
    // Never saved under this uuid: no context of the library finds it.
    e1->setUuid("E-unsaved");
    // The rendering is made from the object in hand, so it succeeds even though the save, which
    // looks the episode up by uuid, has nothing to write to.
    auto rendering = e1->lazyDescriptionWithHTML(true);
    ASSERT_TRUE(rendering);
    EXPECT_EQ(rendering->string(), "Hello world");
    // Looks under E1 because that is the uuid the store still knows.
    EXPECT_TRUE(storedValue("E1", kMTEpisodeEntityName, kEpisodeDescriptionWithHTML).isNone());
}

TEST_F(EpisodeDescriptionTest, ParseAndPersistRendersOnceFromAnyThread)
{
    savedMarkedUpEpisode();
    // Just the uuid crosses to the other thread, not the managed object, which is bound to its
    // context's queue. The join makes sure the call has returned before the stored value is read.
    std::thread([] { MTEpisode::parseAndPersistHTMLDescriptionIfNeededForEpisodeUuid("E1"); }).join();
    pf::Value stored = storedValue("E1", kMTEpisodeEntityName, kEpisodeDescriptionWithHTML);
    auto readBack = pf::AttributedString::fromPropertyList(stored);
    ASSERT_TRUE(readBack);
    EXPECT_EQ(readBack->string(), "Hello world");

    // Plain episodes and unknown uuids are left as they are.
    MTEpisode::parseAndPersistHTMLDescriptionIfNeededForEpisodeUuid("E2");
    MTEpisode::parseAndPersistHTMLDescriptionIfNeededForEpisodeUuid("E-none");
    EXPECT_TRUE(storedValue("E2", kMTEpisodeEntityName, kEpisodeDescriptionWithHTML).isNone());
}

TEST_F(EpisodeDescriptionTest, FriendlyPublicationDates)
{
    auto e1 = episode("E1");
    struct Row {
        const char* name;
        pf::Value pubDate;
        const char* friendly; // null for none
        const char* abbreviated;
    };
    // With the clock at Wednesday 5 March 2025, 3 March is two days back and gets its weekday
    // name, while 1 February is 32 days back and gets a full date. A date of 0 counts as no date,
    // like a missing value.
    const Row rows[] = {
        { "none", pf::Value(), nullptr, nullptr },
        { "reference date", pf::Value(pf::Date(0)), nullptr, nullptr },
        { "two days ago", pf::Value(localNoon(2025, 3, 3)), "Monday", "Mon" },
        { "older", pf::Value(localNoon(2025, 2, 1)), "Feb 1, 2025", "2/1/25" },
    };
    for (auto& row : rows) {
        SCOPED_TRACE(row.name);
        e1->setValueForKey(row.pubDate, kEpisodePubDate);
        pf::String friendly = MTEpisode::friendlyPubDateStringForEpisode(*e1);
        pf::String abbreviated = MTEpisode::friendlyPubDateStringForEpisode(*e1, true);
        // Such a row expects no text in either form, and the continue keeps its null pointers out
        // of the comparisons below.
        if (!row.friendly) {
            EXPECT_TRUE(friendly.isNull());
            EXPECT_TRUE(abbreviated.isNull());
            continue;
        }
        EXPECT_EQ(friendly, row.friendly);
        EXPECT_EQ(abbreviated, row.abbreviated);
    }
}

TEST_F(EpisodeDescriptionTest, DateLabelJoinsDateAndDuration)
{
    auto e1 = episode("E1");
    // The episode's own date and duration are cleared, so that each part of the label can be added
    // by itself.
    e1->setValueForKey(pf::Value(), kEpisodePubDate);
    e1->setValueForKey(pf::Value(), kEpisodeDuration);
    EXPECT_EQ(MTEpisode::dateLabelDescriptionForEpisode(*e1), "");

    e1->setValueForKey(pf::Value(localNoon(2025, 2, 1)), kEpisodePubDate);
    EXPECT_EQ(MTEpisode::dateLabelDescriptionForEpisode(*e1), "Feb 1, 2025");

    e1->setValueForKey(pf::Value(3900.0), kEpisodeDuration);
    // 3900 seconds are 65 minutes, hence 1 hr 5 min. The bullet appears just when both parts are
    // there.
    EXPECT_EQ(MTEpisode::dateLabelDescriptionForEpisode(*e1), "Feb 1, 2025 \u2022 1 hr 5 min");
    // The cache is keyed by the duration number itself, so the lookup needs the same 3900.0 that
    // was stored on the episode.
    auto cached = MTEpisode::formattedStringCache().objectForKey(pf::Value(3900.0));
    ASSERT_TRUE(cached);
    EXPECT_EQ(cached->stringValue(), "1 hr 5 min");

    e1->setValueForKey(pf::Value(), kEpisodePubDate);
    EXPECT_EQ(MTEpisode::dateLabelDescriptionForEpisode(*e1), "1 hr 5 min");
}

TEST_F(EpisodeDescriptionTest, DurationTextComesFromTheCacheOnTheSecondCall)
{
    auto e1 = episode("E1");
    e1->setValueForKey(pf::Value(), kEpisodePubDate);
    e1->setValueForKey(pf::Value(61.0), kEpisodeDuration);
    // A part minute counts as a whole one: 61 seconds show as 2 min. This first call also fills
    // the cache entry that is overwritten next.
    EXPECT_EQ(MTEpisode::dateLabelDescriptionForEpisode(*e1), "2 min");
    // A text planted under the same number shows that the second call does not format again.
    MTEpisode::formattedStringCache().setObject(pf::Value("planted"), pf::Value(61.0));
    EXPECT_EQ(MTEpisode::dateLabelDescriptionForEpisode(*e1), "planted");
    EXPECT_EQ(&MTEpisode::formattedStringCache(), &MTEpisode::formattedStringCache());
    // The cache outlives this test, so a planted text left in it would turn up in any later label
    // for 61 seconds.
    MTEpisode::formattedStringCache().removeObjectForKey(pf::Value(61.0));
}

} // namespace
