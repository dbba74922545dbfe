/*
 * Checks how trait collections pass down from a window or controller through views, and who is
 * told when they change. Listening views and a listening controller append to one log, which is
 * compared in order with the expected entries. The fixture clears that log once its tree is built,
 * so a test sees only the changes it makes itself.
 */
#include "platform/ui/View.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using pf::Rect;
using pf::TraitCollection;
using SizeClass = pf::UserInterfaceSizeClass;

// The two collections differ only in their first size class, which is enough for them to compare
// unequal.
const TraitCollection compact { SizeClass::Compact, SizeClass::Regular };
const TraitCollection regular { SizeClass::Regular, SizeClass::Regular };

// Who heard a change, in order, and what each saw before it.
struct Heard {
    std::string who;
    // A change reported without previous traits is stored as a default collection, so the two
    // cases look alike in the log.
    TraitCollection previous;
    friend bool operator==(const Heard&, const Heard&) = default;
};
using Log = std::vector<Heard>;

class ListeningView : public pf::View {
public:
    ListeningView(std::string name, Log& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void traitCollectionDidChange(const std::optional<TraitCollection>& previous) override
    {
        m_log.push_back({ m_name, previous.value_or(TraitCollection()) });
    }

private:
    std::string m_name;
    // Held by reference, so a log has to be declared before the listeners that write to it.
    Log& m_log;
};

class ListeningController : public pf::ViewController {
public:
    explicit ListeningController(Log& log)
        : m_log(log)
    {
    }
    void traitCollectionDidChange(const std::optional<TraitCollection>& previous) override
    {
        m_log.push_back({ "controller", previous.value_or(TraitCollection()) });
    }

private:
    Log& m_log;
};

class TraitCollectionTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = pf::Window::create(Rect(0, 0, 320, 480));
        window->setTraitCollection(compact);
        controller = std::make_shared<ListeningController>(log);
        controller->setView(std::make_shared<ListeningView>("root", log));
        root = controller->view();
        child = std::make_shared<ListeningView>("child", log);
        own = std::make_shared<ListeningView>("own", log);
        // Traits of its own make this view stop the window's traits from reaching it and its
        // grandchild.
        own->setTraitCollection(regular);
        grandchild = std::make_shared<ListeningView>("grandchild", log);
        root->addSubview(child);
        root->addSubview(own);
        own->addSubview(grandchild);
        window->addSubview(root);
        // Building the tree can itself change traits, and those calls are not what the tests
        // compare.
        log.clear();
    }

    Log log;
    std::shared_ptr<pf::Window> window;
    std::shared_ptr<ListeningController> controller;
    std::shared_ptr<pf::View> root, child, own, grandchild;
};

TEST_F(TraitCollectionTest, AChangeOnTheWindowReachesWhatSeesItTopDownWithThePreviousTraits)
{
    window->setTraitCollection(regular);
    // The controller hears after its view; a view with traits of its own, and what lies under it, hear nothing.
    EXPECT_EQ(log, (Log { { "root", compact }, { "controller", compact }, { "child", compact } }));
    EXPECT_EQ(child->traitCollection(), regular);

    log.clear();
    // The same value again is no change, so nobody is told.
    window->setTraitCollection(regular);
    EXPECT_TRUE(log.empty());
}

TEST_F(TraitCollectionTest, TraitsSetOnTheControllerReachItsViewAndThoseInside)
{
    controller->setTraitCollection(regular);
    EXPECT_EQ(log, (Log { { "root", compact }, { "controller", compact }, { "child", compact } }));
    EXPECT_EQ(controller->traitCollection(), regular);

    // A controller whose view is not loaded yet holds them for it.
    Log later;
    auto unloaded = std::make_shared<ListeningController>(later);
    unloaded->setTraitCollection(regular);
    EXPECT_EQ(unloaded->traitCollection(), regular);
    // Asking for the view loads it, and it comes up with the traits set beforehand.
    EXPECT_EQ(unloaded->view()->traitCollection(), regular);
}

TEST_F(TraitCollectionTest, MovingAViewUnderOtherTraitsTellsItsSubtree)
{
    // Without traits of its own, the view falls back to the compact ones inherited from root. Both
    // it and grandchild had seen regular until now.
    own->setTraitCollection(std::nullopt);
    EXPECT_EQ(log, (Log { { "own", regular }, { "grandchild", regular } }));

    log.clear();
    auto elsewhere = pf::View::create();
    elsewhere->setTraitCollection(regular);
    // The new parent is in no window: traits come from the superview chain, so child goes from
    // root's compact to regular.
    elsewhere->addSubview(child);
    EXPECT_EQ(log, (Log { { "child", compact } }));

    log.clear();
    // A view with no superview and no traits of its own sees the default collection, which differs
    // from regular and so is reported.
    child->removeFromSuperview();
    EXPECT_EQ(log, (Log { { "child", regular } }));
    EXPECT_EQ(child->traitCollection(), TraitCollection());

    // Into a tree of the same traits: nothing to tell.
    log.clear();
    auto unspecified = pf::View::create();
    unspecified->addSubview(child);
    EXPECT_TRUE(log.empty());
}

} // namespace
