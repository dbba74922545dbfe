/*
 * Tests a wrapper around a fetched results controller that holds back updates of attributes nobody
 * watches. The wrapper listens to the wrapped controller, compares the watched attributes with
 * cached values, and passes on what remains to its own delegate, here a recorder that turns each
 * report into a line. Watched keys and delegate are set before the fetch; edits are then made
 * through the fixture's change().
 */
#include "podcasts/Classes/View Controllers/MTFetchedResultsController.h"
#include "tests/podcasts/Classes/View Controllers/DetailFixture.h"

namespace {

// Writes every report it gets as a line: "will", "did", or "<type> <old row> -> <new row> <uuid>".
class Recorder : public pf::FetchedResultsControllerDelegate {
public:
    void controllerWillChangeContent(pf::FetchedResultsController&) override { lines.push_back("will"); }
    void controller(pf::FetchedResultsController& controller, const pf::ManagedObjectRef& object,
        const std::optional<pf::IndexPath>& from, pf::FetchedResultsChangeType type,
        const std::optional<pf::IndexPath>& to) override
    {
        // The delegate is given the wrapped controller, not the wrapper, so code that compares
        // controllers must compare with frc().
        EXPECT_EQ(&controller, wrapped);
        // A missing path is written as "-": inserts have no old row and deletes no new one.
        auto row = [](const std::optional<pf::IndexPath>& path) { return path ? std::to_string(path->row()) : "-"; };
        // The type is written as its number: 1 is an insert, 2 a delete and 4 an update in the
        // lines expected below.
        lines.push_back(std::to_string(static_cast<int>(type)) + " " + row(from) + " -> " + row(to) + " "
            + object->stringForKey(kEpisodeUuid).utf8());
    }
    void controllerDidChangeContent(pf::FetchedResultsController&) override { lines.push_back("did"); }

    // Must be set before the first report, or the check on the controller fails.
    const pf::FetchedResultsController* wrapped { nullptr };
    std::vector<std::string> lines;
};

class FetchedResultsWrapperTest : public detail::DetailTest {
protected:
    void SetUp() override
    {
        open(0, { { "E0", 0 }, { "E1", 1 }, { "E2", 2 } });
        auto request = pf::FetchRequest::fetchRequestWithEntityName(kMTEpisodeEntityName);
        // Ascending level makes an episode's row equal to its level, so E1 sits in row 1.
        request->setSortDescriptors({ { kEpisodeLevel, true } });
        m_controller = MTFetchedResultsController::initWithFetchRequest(request, context());
        m_recorder = std::make_shared<Recorder>();
        m_recorder->wrapped = m_controller->frc().get();
        // The fetch is left to each test, because some of them set watched keys beforehand.
        m_controller->setDelegate(m_recorder);
    }
    std::shared_ptr<MTFetchedResultsController> m_controller;
    std::shared_ptr<Recorder> m_recorder;
};

TEST_F(FetchedResultsWrapperTest, WatchedKeysHoldBackUpdatesOfOtherAttributes)
{
    m_controller->setPropertyKeys({ kEpisodeTitle });
    ASSERT_TRUE(m_controller->performFetch());
    EXPECT_EQ(m_controller->fetchedObjects()->size(), 3u);

    change([&] { episode("E1")->setPlayhead(120); });
    EXPECT_TRUE(m_recorder->lines.empty()) << "a batch of unwatched updates reaches the delegate not at all";

    // Both edits fall into one batch. E1's new title lets the batch through, while E2's playhead
    // is still filtered out of it.
    change([&] {
        episode("E1")->setValueForKey(pf::Value("Renamed"), kEpisodeTitle);
        episode("E2")->setPlayhead(30);
    });
    EXPECT_EQ(m_recorder->lines, (std::vector<std::string> { "will", "4 1 -> 1 E1", "did" }));

    // The cache now holds the new title: the same title again is no change.
    m_recorder->lines.clear();
    change([&] { episode("E1")->setPlayhead(240); });
    EXPECT_TRUE(m_recorder->lines.empty());
}

TEST_F(FetchedResultsWrapperTest, WatchedKeysPassInsertsAndDeletesAtTheBatchEnd)
{
    m_controller->setPropertyKeys({ kEpisodeTitle });
    ASSERT_TRUE(m_controller->performFetch());
    change([&] {
        context()->deleteObject(episode("E0"));
        auto added = testsupport::insertEpisode(*context(), podcast(), "E9", "Added");
        added->setValueForKey(pf::Value(int64_t(9)), kEpisodeLevel);
    });
    // The delete gives the old row 0. The insert gives the row after the batch: with E0 gone, E1
    // and E2 move to rows 0 and 1, and level 9 sorts last, in row 2.
    EXPECT_EQ(m_recorder->lines, (std::vector<std::string> { "will", "2 0 -> - E0", "1 - -> 2 E9", "did" }));
}

TEST_F(FetchedResultsWrapperTest, WithoutWatchedKeysEveryReportGoesThrough)
{
    // With no keys set there is nothing to compare, so even a playhead change is reported, unlike
    // in the first test.
    ASSERT_TRUE(m_controller->performFetch());
    change([&] { episode("E1")->setPlayhead(120); });
    EXPECT_EQ(m_recorder->lines, (std::vector<std::string> { "will", "4 1 -> 1 E1", "did" }));
}

TEST_F(FetchedResultsWrapperTest, UncachedObjectCountsAsChanged)
{
    m_controller->setPropertyKeys({ kEpisodeTitle });
    ASSERT_TRUE(m_controller->performFetch());
    // An episode made after the fetch that the controller never reported.
    auto stranger = testsupport::insertEpisode(*context(), podcast(), "E7", "Stranger");
    auto& wrapped = *m_controller->frc();
    // The delegate methods are called by hand to bring in an object the cache has no entry for.
    m_controller->controllerWillChangeContent(wrapped);
    m_controller->controller(wrapped, stranger, pf::IndexPath::forRow(3, 0), pf::FetchedResultsChangeType::Update,
        pf::IndexPath::forRow(3, 0));
    // Even "will" is held until the batch ends, since before that the wrapper cannot know whether
    // anything is left to report.
    EXPECT_TRUE(m_recorder->lines.empty());
    m_controller->controllerDidChangeContent(wrapped);
    // With no cached values to compare against, the update is passed on rather than lost.
    EXPECT_EQ(m_recorder->lines, (std::vector<std::string> { "will", "4 3 -> 3 E7", "did" }));
}

TEST_F(FetchedResultsWrapperTest, AnswersForTheWrappedController)
{
    m_controller->setPropertyKeys({ kEpisodeTitle, kEpisodeTitle });
    // The keys are kept as given, duplicates included, and a second call replaces them instead of
    // adding: two keys, not four or one.
    m_controller->setPropertyKeys({ kEpisodeTitle, kEpisodeTitle });
    EXPECT_EQ(m_controller->propertyKeys().size(), 2u);
    ASSERT_TRUE(m_controller->performFetch());
    auto e2 = episode("E2");
    EXPECT_EQ(m_controller->indexPathForObject(e2), pf::IndexPath::forRow(2, 0));
    EXPECT_EQ(m_controller->objectAtIndexPath(pf::IndexPath::forRow(2, 0)), e2);
    EXPECT_EQ(m_controller->managedObjectContext(), context());
    EXPECT_EQ(m_controller->fetchRequest()->entityName(), pf::String(kMTEpisodeEntityName));
}

} // namespace
