/*
 * Generates a podcast library in a temporary directory, runs the host program on it and compares
 * the JSON answers with the library's own property lists. Each test gets a fresh library, and
 * expected values such as the validity string and revision count are worked out from the snapshot
 * and change list rather than from the host. One test searches for a show by title; the other
 * syncs from nothing, then again from the anchor it reached.
 */
#include "platform/foundation/JSONReader.h"
#include "platform/foundation/Value.h"
#include "platform/plist/PropertyList.h"
#include "tests/e2e/HostProcess.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// A failed parse is recorded without stopping the test, and the empty value still goes back to the
// caller.
pf::Value parseJSON(const std::string& text)
{
    pf::ErrorRef error;
    auto value = pf::JSONReader::read(text, &error);
    EXPECT_FALSE(value.isNone()) << (error ? error->description().utf8() : "") << "\n" << text;
    return value;
}

// A generated library, and what its snapshot files say, read here independently of the bundle.
class HostSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps concurrent test processes apart; removing the directory first
        // clears leftovers from an earlier process with the same id.
        m_root = std::filesystem::temp_directory_path() / ("voxlet-host-sync-" + std::to_string(getpid()));
        std::filesystem::remove_all(m_root);
        auto library = hostprocess::runHost(
            PODCAST_LIBRARY_PATH, { "--out", m_root.string(), "--shows", "8", "--stations", "3" });
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the accessors below can
        // index without checking.
        ASSERT_EQ(library.status, 0) << library.err;
        auto documents = m_root / "Applications" / "com.vornel.podcasts" / "Documents";
        m_snapshot = pf::PropertyList::valueFromFile((documents / "PodcastsDB.plist").string());
        m_changes = pf::PropertyList::valueFromFile((documents / "PodcastsDiff.plist").string());
        ASSERT_TRUE(m_snapshot.isArray());
        ASSERT_TRUE(m_changes.isArray());
    }
    void TearDown() override { std::filesystem::remove_all(m_root); }

    hostprocess::Run host(std::vector<std::string> words)
    {
        words.insert(words.begin(), { "--container", m_root.string() });
        return hostprocess::runHost(VOXLET_HOST_PATH, words);
    }

    const pf::Dictionary& root() const { return m_snapshot.arrayValue()[0].dictionaryValue(); }
    const pf::Array& list(size_t index) const
    {
        return root()["children"].arrayValue()[index].dictionaryValue()["children"].arrayValue();
    }
    pf::String validity() const
    {
        // Snapshot uuid "A" and first change uuid "B" give "A-B".
        return root()["uuid"].stringValue() + "-" + m_changes.arrayValue()[0].dictionaryValue()["uuid"].stringValue();
    }
    size_t revisionCount() const
    {
        // Every inserted or deleted entry is one revision: 8 shows inserted, 1 deleted and 3
        // stations inserted count as 12.
        size_t count = 0;
        for (auto& change : m_changes.arrayValue()) {
            for (const char* part : { "podcasts", "stations" }) {
                const auto& entry = change.dictionaryValue()[part].dictionaryValue();
                count += entry["inserted"].arrayValue().size() + entry["deleted"].arrayValue().size();
            }
        }
        return count;
    }

    std::filesystem::path m_root;
    pf::Value m_snapshot;
    pf::Value m_changes;
};

TEST_F(HostSyncTest, SearchFindsAShowByItsTitle)
{
    ASSERT_FALSE(list(0).empty());
    const auto& show = list(0)[0].dictionaryValue();
    pf::String title = show["title"].stringValue();
    ASSERT_FALSE(title.isEmpty());

    // The upper-cased title shows that case is ignored, and maxResults=0 must still let the show
    // be found.
    auto run = host({ "POBasicPodcastAppSearch", "query=" + title.uppercase().utf8(), "maxResults=0",
        "acceptPodcastCollections=true" });
    ASSERT_EQ(run.status, 0) << run.err;
    pf::Value answer = parseJSON(run.out);
    pf::Value result = answer.dictionaryValue()["result"];
    EXPECT_EQ(result.dictionaryValue()["class"], pf::Value("POBasicPodcastAppSearchCompleted")) << run.out;
    EXPECT_FALSE(result.dictionaryValue().contains("podcastStations")) << run.out;
    bool found = false;
    for (auto& entry : result.dictionaryValue()["podcastCollections"].arrayValue()) {
        const auto& object = entry.dictionaryValue();
        EXPECT_TRUE(object["title"].stringValue().contains(title, pf::CaseInsensitive)) << run.out;
        // Other titles may contain this one, so one matching identifier among the results is
        // enough.
        found = found
            || object["identifier"].stringValue()
                == pf::String("x-sampcollection-podcast://device/") + show["uuid"].stringValue();
    }
    EXPECT_TRUE(found) << run.out;
}

TEST_F(HostSyncTest, SyncOffersEveryRevisionThenNothingNew)
{
    auto first = host({ "sync" });
    ASSERT_EQ(first.status, 0) << first.err;
    pf::Value answer = parseJSON(first.out).dictionaryValue()["result"];
    const auto& sync = answer.dictionaryValue();
    EXPECT_EQ(sync["validity"], pf::Value(validity())) << first.out;
    EXPECT_EQ(sync["reset"], pf::Value(validity())) << first.out;

    pf::Value changes = sync["changes"];
    ASSERT_EQ(changes.arrayValue().size(), revisionCount()) << first.out;
    size_t objects = 0;
    for (size_t i = 0; i < changes.arrayValue().size(); ++i) {
        const auto& change = changes.arrayValue()[i].dictionaryValue();
        // Anchors form a chain without gaps: of 12 changes, the last goes from "11" to "12", and
        // "12" is the final anchor.
        EXPECT_EQ(change["anchor"], pf::Value(std::to_string(i))) << first.out;
        EXPECT_EQ(change["postAnchor"], pf::Value(std::to_string(i + 1))) << first.out;
        objects += change.contains("object");
    }
    // Every listed show and station is named; a hidden show's addition has no object, its removal does.
    size_t hiddenRevisions = revisionCount() - list(0).size() - list(1).size();
    // With 8 shows, 3 stations and 13 revisions, 2 are hidden, an addition and a removal, so 11 +
    // 1 = 12 objects are expected.
    EXPECT_EQ(objects, list(0).size() + list(1).size() + hiddenRevisions / 2) << first.out;
    EXPECT_EQ(sync["anchor"], pf::Value(std::to_string(revisionCount())));

    // Handing back the final anchor with the matching validity must give neither changes nor a
    // reset.
    auto second = host({ "sync", "--anchor", std::to_string(revisionCount()), "--validity", validity().utf8() });
    ASSERT_EQ(second.status, 0) << second.err;
    pf::Value again = parseJSON(second.out).dictionaryValue()["result"];
    EXPECT_FALSE(again.dictionaryValue().contains("reset")) << second.out;
    EXPECT_TRUE(again.dictionaryValue()["changes"].arrayValue().empty()) << second.out;
}

} // namespace
