/*
 * Tests how the sync handler numbers the library's changes as revisions and hands them out one
 * anchor at a time. A sync opens with begin, which fills the handler's map from anchor to
 * revision; changeAfter then returns the change at an anchor together with the anchor to ask for
 * next, and a null one means there is nothing further. Most tests write the snapshot and change
 * files first, because begin and the object lookups work from what is on disk. One test sets the
 * map by hand instead, to get gaps in the numbering.
 */
#include "platform/assistant/AssistantPodcastCollection.h"
#include "platform/assistant/AssistantPodcastStation.h"
#include "platform/log/LogCapture.h"
#include "platform/runtime/ClassRegistry.h"
#include "plugin/POClassRegistration.h"
#include "plugin/PODataSource.h"
#include "plugin/POPodcastRevision.h"
#include "plugin/POPodcastSyncHandler.h"
#include "tests/plugin/PODataSource/SnapshotFixture.h"

namespace {

class POPodcastSyncHandlerTest : public SnapshotFixture {
protected:
    // Revisions 0 to 5: shows a, b, c added; show c deleted; station x added, station y deleted.
    void writeLibrary()
    {
        install();
        writeSnapshot(snapshot("DB", { { "a", "Show A" }, { "b", "Show B" } }, { { "x", "Station X" } }));
        // Numbers run on across both entries, insertions before deletions: a, b, c are 0 to 2, the
        // deletion of c is 3, x is 4 and y is 5. Only the first entry has a uuid, and it supplies
        // the second half of the validity "DB-REV".
        writeChanges(changes({ { { "a", "b", "c" }, { "c" }, {}, {}, "REV" }, { {}, {}, { "x" }, { "y" }, nullptr } }));
    }

    pf::String currentValidity() { return PODataSource::sharedInstance()->validity(); }

    std::vector<pf::String> anchors() const
    {
        std::vector<pf::String> keys = m_handler.anchorToRevision().keys();
        // The keys are text, so they are compared as numbers: "10" has to come after "2". The sort
        // also frees the tests from the dictionary's own key order.
        std::sort(keys.begin(), keys.end(),
            [](const pf::String& a, const pf::String& b) { return a.compare(b, pf::Numeric) == pf::OrderedAscending; });
        return keys;
    }

    pf::AssistantSyncChangeInfoRef changeAfter(const pf::String& anchor)
    {
        auto changeInfo = std::make_shared<pf::AssistantSyncChangeInfo>();
        // The handler fills in the object it is given, so what it leaves alone keeps the default
        // of a new change info.
        m_handler.getChangeAfterAnchor(anchor, changeInfo);
        return changeInfo;
    }

    pf::AssistantSyncBeginInfoRef begin(
        const pf::String& anchor, const pf::String& validity, const pf::String& key = POPodcastSyncHandler::syncKey)
    {
        auto beginInfo = std::make_shared<pf::AssistantSyncBeginInfo>();
        m_handler.beginSyncWithAnchor(anchor, validity, 0, key, beginInfo);
        return beginInfo;
    }

    POPodcastSyncHandler m_handler;
};

using Anchors = std::vector<pf::String>;

TEST_F(POPodcastSyncHandlerTest, BeginsAtTheStoredAnchorWhenTheValidityHolds)
{
    writeLibrary();
    EXPECT_EQ(m_handler.validity(), pf::String("DB-REV"));
    auto beginInfo = begin("3", currentValidity());
    EXPECT_FALSE(beginInfo->wasReset());
    // Anchor 3 is the next revision to send, so 0 to 2 are left out and 3 itself stays in.
    EXPECT_EQ(anchors(), (Anchors { "3", "4", "5" }));

    auto change = changeAfter("3");
    EXPECT_EQ(change->postAnchor(), pf::String("4"));
    EXPECT_TRUE(change->isDelete());
    EXPECT_EQ(changeAfter("6")->postAnchor(), pf::String());
    // Asks for null outright, so the end of the sync does not rest on how equality treats null and
    // empty strings.
    EXPECT_TRUE(changeAfter("6")->postAnchor().isNull());
}

TEST_F(POPodcastSyncHandlerTest, AChangedOrMissingValidityResetsFromZero)
{
    writeLibrary();
    for (const pf::String& stored : { pf::String("OLD-REV"), pf::String() }) {
        SCOPED_TRACE(stored);
        // Had the anchor been honoured, only "4" and "5" would be left. All six keys show that a
        // reset ignores it.
        auto beginInfo = begin("4", stored);
        EXPECT_TRUE(beginInfo->wasReset());
        EXPECT_EQ(beginInfo->resetValidity(), pf::String("DB-REV"));
        EXPECT_EQ(anchors(), (Anchors { "0", "1", "2", "3", "4", "5" }));
    }
}

TEST_F(POPodcastSyncHandlerTest, AnchorsThatAreNoRevisionNumberStartFromZero)
{
    writeLibrary();
    // A negative anchor taken as unsigned would skip every revision.
    for (const char* stored : { "junk", "-3", "" }) {
        SCOPED_TRACE(stored);
        auto beginInfo = begin(stored, currentValidity());
        // The validity matches, so this is no reset although the sync starts at zero: the anchor
        // alone was unusable.
        EXPECT_FALSE(beginInfo->wasReset());
        EXPECT_EQ(anchors(), (Anchors { "0", "1", "2", "3", "4", "5" }));
    }
}

TEST_F(POPodcastSyncHandlerTest, ChangesCarryTheirObjects)
{
    writeLibrary();
    begin(pf::String(), pf::String());

    struct Expected {
        const char* anchor;
        const char* postAnchor;
        bool isDelete;
        const char* identifier; // null: no object
        const char* title;
        bool isStation;
    };
    const Expected expected[] = {
        { "0", "1", false, "x-sampcollection-podcast://device/a", "Show A", false },
        { "1", "2", false, "x-sampcollection-podcast://device/b", "Show B", false },
        // Added and removed again: the addition has no object left.
        { "2", "3", false, nullptr, nullptr, false },
        { "3", "4", true, "x-sampcollection-podcast://device/c", nullptr, false },
        { "4", "5", false, "x-sampcollection-podcaststation://device/x", "Station X", true },
        { "5", "6", true, "x-sampcollection-podcaststation://device/y", nullptr, true },
    };
    for (const auto& entry : expected) {
        SCOPED_TRACE(entry.anchor);
        auto change = changeAfter(entry.anchor);
        EXPECT_EQ(change->postAnchor(), pf::String(entry.postAnchor));
        EXPECT_EQ(change->isDelete(), entry.isDelete);
        // Revision 2 still moves the anchor on from 2 to 3, so the sync does not stall on a change
        // that has no object.
        if (!entry.identifier) {
            EXPECT_EQ(change->object(), nullptr);
            continue;
        }
        ASSERT_TRUE(change->object());
        EXPECT_EQ(change->object()->identifier().absoluteString(), pf::String(entry.identifier));
        // The snapshot lists neither c nor y, so their deletions carry an identifier but no title.
        EXPECT_EQ(change->object()->title(), entry.title ? pf::String(entry.title) : pf::String());
        if (entry.isStation)
            EXPECT_TRUE(std::dynamic_pointer_cast<pf::AssistantPodcastStation>(change->object()));
        else
            EXPECT_TRUE(std::dynamic_pointer_cast<pf::AssistantPodcastCollection>(change->object()));
    }

    // A missing anchor is the change after anchor 0.
    EXPECT_EQ(changeAfter(pf::String())->postAnchor(), pf::String("1"));
}

// Every change reads the snapshot through the data source, so one written in the middle of a sync is seen by the
// next change, and an unchanged one is not read again.
TEST_F(POPodcastSyncHandlerTest, EachChangeSeesTheSnapshotAsItIsThen)
{
    writeLibrary();
    begin(pf::String(), pf::String());
    // Capturing starts after begin, so a load made for begin is not counted.
    pf::testing::LogCapture capture;
    auto rebuilds = [&] {
        size_t found = 0;
        // Rebuilds are counted by their log message, compared in full, so a change to its wording
        // has to be made here too.
        for (auto& message : capture.messages())
            found += message == pf::String("Podcast data is stale, going to reinitialize from plist.");
        return found;
    };

    EXPECT_EQ(changeAfter("0")->object()->title(), pf::String("Show A"));
    EXPECT_EQ(changeAfter("1")->object()->title(), pf::String("Show B"));
    EXPECT_EQ(rebuilds(), 0u);

    // This renames a and also drops b, while the change file stays as it was. The revisions from
    // begin therefore still hold, and only the objects looked up for them differ.
    writeSnapshot(snapshot("DB", { { "a", "Show A, renamed" } }, { { "x", "Station X" } }));
    EXPECT_EQ(changeAfter("0")->object()->title(), pf::String("Show A, renamed"));
    EXPECT_EQ(changeAfter("1")->object(), nullptr);
    // Two changes were requested after the write, but only the first found the snapshot stale.
    EXPECT_EQ(rebuilds(), 1u);
}

TEST_F(POPodcastSyncHandlerTest, AGapIsSteppedOverByNumber)
{
    auto revision = [](uint64_t revisionID) {
        auto made = std::make_shared<POPodcastRevision>();
        made->setRevisionID(revisionID);
        made->setObjectID("u");
        return pf::Value(made);
    };
    // The map is set without begin or any files. It holds 2 and 12 only, so the anchors between
    // them have no revision.
    m_handler.setAnchorToRevision(pf::Dictionary { { "2", revision(2) }, { "12", revision(12) } });

    struct Case {
        const char* anchor;
        const char* postAnchor; // null: no further change
    };
    // Text order would make "2" the highest key and end the sync at 10.
    const Case cases[]
        = { { "10", "11" }, { "0", "1" }, { "11", "12" }, { "12", "13" }, { "13", nullptr }, { "junk", "1" } };
    for (auto [anchor, postAnchor] : cases) {
        SCOPED_TRACE(anchor);
        auto change = changeAfter(anchor);
        EXPECT_EQ(change->postAnchor(), postAnchor ? pf::String(postAnchor) : pf::String());
        // Anchor 12 is the only row with a revision behind it, so its object is left unchecked;
        // the other rows have nothing to build one from.
        if (pf::String(anchor) != pf::String("12"))
            EXPECT_EQ(change->object(), nullptr);
        EXPECT_FALSE(change->isDelete());
    }
}

TEST_F(POPodcastSyncHandlerTest, NothingToSync)
{
    // The podcast app is not installed and the host holds nothing.
    auto beginInfo = begin(pf::String(), pf::String());
    EXPECT_FALSE(beginInfo->wasReset());
    EXPECT_TRUE(m_handler.anchorToRevision().isEmpty());
    EXPECT_TRUE(changeAfter("0")->postAnchor().isNull());

    // A foreign key, with a library present.
    writeLibrary();
    // The library is on disk by now, so the empty map can only come from the key.
    beginInfo = begin(pf::String(), pf::String(), "com.vornel.media.music");
    EXPECT_FALSE(beginInfo->wasReset());
    EXPECT_TRUE(m_handler.anchorToRevision().isEmpty());
    EXPECT_TRUE(changeAfter("0")->postAnchor().isNull());
}

TEST_F(POPodcastSyncHandlerTest, EachSyncStartsFromItsOwnRevisions)
{
    writeLibrary();
    begin("4", currentValidity());
    m_handler.syncDidEnd();
    // Ending the sync empties the map, so an anchor that was valid a moment ago now yields
    // nothing.
    EXPECT_TRUE(m_handler.anchorToRevision().isEmpty());
    EXPECT_TRUE(changeAfter("4")->postAnchor().isNull());

    // A second sync on the same handler sees the library as it is now.
    writeChanges(changes({ { { "a" }, {}, {}, {}, "REV" } }));
    begin("0", currentValidity());
    // The new history holds one revision. Keys "4" or "5" here would be left over from the first
    // sync.
    EXPECT_EQ(anchors(), (Anchors { "0" }));
    EXPECT_EQ(changeAfter("0")->postAnchor(), pf::String("1"));
    EXPECT_TRUE(changeAfter("1")->postAnchor().isNull());
}

TEST_F(POPodcastSyncHandlerTest, TheHostFindsTheHandlerByProtocol)
{
    // Registration has to come first, since the search below goes through the class registry.
    PORegisterSnapshotClasses();
    bool found = false;
    for (auto& entry :
        pf::ClassRegistry::shared().classesConformingToProtocol(pf::AssistantSyncHandler::protocolName)) {
        auto object = entry->createInstance();
        // Other classes may conform to the protocol as well; one instance of this handler among
        // them is enough.
        found = found || std::dynamic_pointer_cast<POPodcastSyncHandler>(object) != nullptr;
    }
    EXPECT_TRUE(found);
}

} // namespace
