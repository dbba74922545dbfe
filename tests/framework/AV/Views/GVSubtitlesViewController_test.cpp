/*
 * Exercises a table that lets the user choose one subtitle option or none, and the container that
 * shows a controller's view on a blurred backdrop. For the table, a fixture builds a chooser over
 * three options, taps rows and compares the visible rows and the reports a recording delegate
 * collects. Row 0 stands for no subtitles, so row n maps to option n - 1. For the container, the
 * tests follow the parent and child calls and the view hierarchy while its content is set,
 * replaced and removed. One test joins the two by placing the chooser two levels below the
 * container.
 */
#include "framework/AV/Views/GVBackdropContentViewController.h"
#include "framework/AV/Views/GVSubtitlesViewController.h"
#include "platform/ui/Application.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::IndexPath;
using pf::MediaSelectionGroup;
using pf::MediaSelectionOption;
using pf::TableViewCellAccessoryType;

// The chooser's rows are addressed in section 0 throughout these tests.
IndexPath row(uint64_t row)
{
    return IndexPath::forRow(row, 0);
}

// Builds the group from plain dictionaries, with the options in the order that the row numbers
// below rely on.
std::shared_ptr<MediaSelectionGroup> threeSubtitles()
{
    pf::Array options;
    for (const char* name : { "English", "French", "German" })
        options.push_back(pf::Dictionary { { "displayName", name }, { "mediaType", "sbtl" } });
    return std::make_shared<MediaSelectionGroup>(
        pf::MediaCharacteristicLegible, pf::Dictionary { { "options", std::move(options) } });
}

// Turns each delegate call into one string, so a test can compare both the kind of report and the
// number of reports at once.
class Reports : public GVSubtitlesViewControllerDelegate {
public:
    void subtitlesViewControllerDidCancel(GVSubtitlesViewController&) override { log.push_back("cancel"); }
    void subtitlesViewController(GVSubtitlesViewController&, const std::shared_ptr<MediaSelectionOption>& option,
        const std::shared_ptr<MediaSelectionGroup>& group) override
    {
        // A null option is a valid report, meaning "Off", so it is written as "nil" and not
        // dereferenced. The group is noted separately because it is expected even then.
        log.push_back("select " + (option ? option->displayName().utf8() : std::string("nil"))
            + (group ? " in group" : " without group"));
    }
    std::vector<std::string> log;
};

class GVSubtitlesViewControllerTest : public ::testing::Test {
protected:
    // Each test starts with English, the first option, as the original choice. A test that needs
    // another start calls make again, which replaces the chooser.
    void SetUp() override { make(group->options()[0]); }
    void make(std::shared_ptr<MediaSelectionOption> option)
    {
        chooser = GVSubtitlesViewController::create(group, std::move(option));
        chooser->setDelegate(reports);
        // The view is made shorter than the 480 point screen, so a table that kept the screen's
        // size would fail the frame check. The height also has to show all four rows, because
        // rows() lists visible ones only.
        chooser->view()->setFrame(pf::Rect(0, 0, 320, 400));
        chooser->tableView()->reloadData();
    }
    // Each visible row as its text, with a "*" for a check mark.
    std::vector<std::string> rows()
    {
        std::vector<std::string> shown;
        auto& table = *chooser->tableView();
        for (const auto& path : table.indexPathsForVisibleRows()) {
            auto cell = table.cellForRowAtIndexPath(path);
            bool checked = cell->accessoryType() == TableViewCellAccessoryType::Checkmark;
            shown.push_back(cell->textLabel()->text().utf8() + (checked ? " *" : ""));
        }
        return shown;
    }

    // Members are built in this order and destroyed in reverse, so the screen exists before the
    // chooser and outlives it. The group is ready by the time SetUp reads its first option.
    ScopedMainScreen screen { pf::Size { 320, 480 } };
    std::shared_ptr<MediaSelectionGroup> group = threeSubtitles();
    std::shared_ptr<Reports> reports = std::make_shared<Reports>();
    std::shared_ptr<GVSubtitlesViewController> chooser;
};

TEST_F(GVSubtitlesViewControllerTest, TheViewIsAGroupedTableUnderATitleWithDone)
{
    EXPECT_EQ(chooser->navigationItem()->title(), "SUBTITLES");
    const auto& items = chooser->navigationItem()->rightBarButtonItems();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->systemItem(), pf::BarButtonSystemItem::Done);
    auto table = chooser->tableView();
    EXPECT_EQ(table->style(), pf::TableViewStyle::Grouped);
    EXPECT_EQ(table->superview(), chooser->view());
    EXPECT_EQ(table->frame(), pf::Rect(0, 0, 320, 400)) << "it follows the view's size";
    EXPECT_EQ(table->dataSource(), chooser);
}

TEST_F(GVSubtitlesViewControllerTest, ThreeOptionsGiveFourRowsAndAPickMovesTheMark)
{
    EXPECT_EQ(rows(), (std::vector<std::string> { "Off", "English *", "French", "German" }));
    // Row 0 has no option behind it, and row 3 maps to index 2, the last one.
    EXPECT_EQ(chooser->selectionOptionAtIndexPath(row(0)), nullptr);
    EXPECT_EQ(chooser->selectionOptionAtIndexPath(row(3)), group->options()[2]);

    chooser->tableView()->tapRowAtIndexPath(row(2));
    EXPECT_EQ(rows(), (std::vector<std::string> { "Off", "English", "French *", "German" }));
    EXPECT_EQ(chooser->selectedSelectionOption(), group->options()[1]);
    // The check mark alone shows the choice. The table's own selection is cleared after the tap.
    EXPECT_EQ(chooser->tableView()->indexPathForSelectedRow(), std::nullopt) << "the row is deselected";
    // The original must survive a pick, since Done later compares the new choice with it.
    EXPECT_EQ(chooser->originalSelectionOption(), group->options()[0]);

    chooser->tableView()->reloadData();
    EXPECT_EQ(rows(), (std::vector<std::string> { "Off", "English", "French *", "German" }))
        << "rows made again show the same marks";
    // Choosing "Off" has to clear the mark on French and put one on row 0, although no option
    // matches that row.
    chooser->tableView()->tapRowAtIndexPath(row(0));
    EXPECT_EQ(rows(), (std::vector<std::string> { "Off *", "English", "French", "German" }));
}

// Done compares the choice at that moment with the original and ignores whether a row was tapped.
// Original 0 with row 1 tapped gives option 0 again, so it cancels; row 2 gives option 1, so it
// selects French. A null original is reported as a selection even when nothing was changed.
TEST_F(GVSubtitlesViewControllerTest, DoneReportsACancelOnlyWhenANonNilOriginalIsStillChosen)
{
    struct Case {
        int original; // index of the option, -1 for none
        int picked; // row tapped, -1 for none
        const char* report;
    };
    const Case cases[] = {
        { 0, -1, "cancel" },
        { 0, 1, "cancel" }, // picked English again
        { 0, 2, "select French in group" },
        { 0, 0, "select nil in group" },
        { -1, -1, "select nil in group" },
        { -1, 0, "select nil in group" }, // "Off" while "Off" was the original
        { -1, 3, "select German in group" },
    };
    for (const auto& c : cases) {
        // The original is fixed when the chooser is created, so each case needs a new one.
        make(c.original < 0 ? nullptr : group->options()[size_t(c.original)]);
        if (c.picked >= 0)
            chooser->tableView()->tapRowAtIndexPath(row(uint64_t(c.picked)));
        // The log is emptied after the tap, so it holds only what Done itself reports.
        reports->log.clear();
        chooser->_doneButtonTapped();
        EXPECT_EQ(reports->log, std::vector<std::string> { c.report }) << c.original << " " << c.picked;
    }
}

TEST_F(GVSubtitlesViewControllerTest, TheDoneItemAndTheCancelActionReachTheDelegateBySelector)
{
    const auto& done = chooser->navigationItem()->rightBarButtonItems().at(0);
    done->sendAction();
    // The action is sent by its name, as a bar item would send it, so this fails if the chooser
    // does not answer to that name. Both routes end in "cancel" here because English is still
    // chosen.
    EXPECT_TRUE(pf::Application::sharedApplication()->sendAction("_cancelButtonTapped", chooser, nullptr, nullptr));
    EXPECT_EQ(reports->log, (std::vector<std::string> { "cancel", "cancel" }));
}

TEST_F(GVSubtitlesViewControllerTest, OverABackdropContainerTheViewAndTheTableAreClear)
{
    // White is set on both views first, so that a cleared colour can be told from one that was
    // never set.
    chooser->view()->setBackgroundColor(pf::Color::white());
    chooser->tableView()->setBackgroundColor(pf::Color::white());
    chooser->viewWillAppear(false);
    EXPECT_EQ(chooser->view()->backgroundColor(), pf::Color::white()) << "on its own";

    auto navigation = pf::ViewController::create();
    // The chooser sits in a plain controller which is itself the container's content, so its
    // direct parent is not the container. The search has to go further up than one level.
    navigation->addChildViewController(chooser);
    auto container = GVBackdropContentViewController::create(navigation);
    // The check is made on each appearance, so the same chooser that stayed white above turns
    // clear once its ancestors have changed.
    chooser->viewWillAppear(false);
    EXPECT_EQ(chooser->view()->backgroundColor(), std::nullopt) << "a grandparent is the container";
    EXPECT_EQ(chooser->tableView()->backgroundColor(), std::nullopt);
    EXPECT_FALSE(chooser->view()->isOpaque());
    EXPECT_FALSE(chooser->tableView()->isOpaque());
}

TEST(GVBackdropContentViewController, ItShowsItsContentOnABackdropAndPresentsWithABlur)
{
    ScopedMainScreen screen { pf::Size { 320, 480 } };
    auto content = pf::ViewController::create();
    auto container = GVBackdropContentViewController::create(content);
    EXPECT_EQ(container->modalPresentationStyle(), pf::ModalPresentationStyle::BlurOverFullScreen);
    EXPECT_EQ(container->backdropViewPrivateStyle(), 2010);
    EXPECT_FALSE(container->metricsEnabled());
    auto backdrop = container->backdropView();
    ASSERT_TRUE(backdrop);
    EXPECT_EQ(backdrop->style(), 2010);
    EXPECT_EQ(backdrop->frame(), pf::Rect(0, 0, 320, 480));
    EXPECT_TRUE(backdrop->isUserInteractionEnabled());
    EXPECT_EQ(container->childViewControllers(), (std::vector<std::shared_ptr<pf::ViewController>> { content }));
    // The content goes into the backdrop's content view and fills it; it is not added to the
    // backdrop itself.
    EXPECT_EQ(content->view()->superview(), backdrop->contentView());
    EXPECT_EQ(content->view()->frame(), backdrop->contentView()->bounds());

    // The backdrop was already loaded above, so the setter must pass the style on and not just
    // store it for later.
    container->setBackdropViewPrivateStyle(2030);
    EXPECT_EQ(backdrop->style(), 2030) << "the loaded backdrop takes the new style";
}

// Writes the containment calls a controller gets.
class Child : public pf::ViewController {
public:
    // The log is held by reference, so the vector has to outlive the controller. The test declares
    // it before its children for that reason.
    explicit Child(std::vector<std::string>& log, std::string name)
        : m_log(log)
        , m_name(std::move(name))
    {
    }
    void willMoveToParentViewController(pf::ViewController* parent) override
    {
        // The entry is written before the base class runs, so the log keeps the order in which the
        // calls arrive.
        m_log.push_back(m_name + (parent ? " will move in" : " will move out"));
        pf::ViewController::willMoveToParentViewController(parent);
    }
    void didMoveToParentViewController(pf::ViewController* parent) override
    {
        m_log.push_back(m_name + (parent ? " did move in" : " did move out"));
        pf::ViewController::didMoveToParentViewController(parent);
    }

private:
    std::vector<std::string>& m_log;
    std::string m_name;
};

TEST(GVBackdropContentViewController, ReplacingTheContentLeavesOnlyTheNewChild)
{
    ScopedMainScreen screen { pf::Size { 320, 480 } };
    std::vector<std::string> log;
    auto first = std::make_shared<Child>(log, "first");
    auto second = std::make_shared<Child>(log, "second");
    auto container = GVBackdropContentViewController::create(first);
    // Sets the same content a second time. If that added the child twice, a copy would remain
    // after the replacement and the child list below would show it.
    container->setContentViewController(first);
    log.clear();
    container->setContentViewController(second);
    // The old child has to be completely out before the new one starts to move in.
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "first will move out", "first did move out", "second will move in", "second did move in" }));
    EXPECT_EQ(container->childViewControllers(), (std::vector<std::shared_ptr<pf::ViewController>> { second }));
    EXPECT_EQ(first->parentViewController(), nullptr);
    EXPECT_EQ(first->view()->superview(), nullptr);
    EXPECT_EQ(container->backdropView()->contentView()->subviews(),
        (std::vector<std::shared_ptr<pf::View>> { second->view() }));

    // Null is accepted and leaves the container empty, with its backdrop still there.
    container->setContentViewController(nullptr);
    EXPECT_TRUE(container->childViewControllers().empty());
    EXPECT_TRUE(container->backdropView()->contentView()->subviews().empty());
}

} // namespace
