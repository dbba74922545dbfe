// From release 5.0: the load hook installs nothing and every gv_ operation is the platform's.
#include "ContainingLog.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/device/Device.h"
#include "platform/foundation/Exception.h"

#include <gtest/gtest.h>

namespace {

using namespace ViewController_gv_ViewControllerContaining;

// Needs a process in which the fallback was not installed before, because the first test expects
// the class entry to be free of the fallback's methods.
class ContainingPlatform : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // Set before load(), which decides by the release whether to install anything.
        pf::Device::current().setSystemVersion("5.0");
        pf::registerViewControllerClasses(pf::ClassRegistry::shared());
        load();
    }
    void SetUp() override { LoggedController::log().clear(); }
};

TEST_F(ContainingPlatform, NothingIsInstalledAndTheGvOperationsAreThePlatforms)
{
    auto entry = pf::ClassRegistry::shared().classNamed("ViewController");
    EXPECT_FALSE(entry->ownMethod("lg_viewWillAppear:"));
    // Neither the lg_ selectors nor the gv_ ones may appear on the class here; the gv_ functions
    // work without them.
    EXPECT_FALSE(entry->ownMethod("gv_childViewControllers"));

    auto parent = std::make_shared<LoggedController>("parent");
    auto child = std::make_shared<LoggedController>("child");
    gv_addChildViewController(*parent, child);
    EXPECT_EQ(gv_childViewControllers(*parent), parent->childViewControllers());
    EXPECT_EQ(gv_parentViewController(*child), parent);
    parent->view()->addSubview(child->view());
    LoggedController::log().clear();
    parent->beginAppearanceTransition(true, false);
    parent->endAppearanceTransition();
    EXPECT_EQ(LoggedController::log(),
        (Lines { "parent viewWillAppear NO", "child viewWillAppear NO", "parent viewDidAppear NO",
            "child viewDidAppear NO" }))
        << "the platform forwards by itself";
    gv_removeFromParentViewController(*child);
    EXPECT_TRUE(parent->childViewControllers().empty());
    // The direct removal was exchanged for nothing on this release, so it still reaches the
    // original, which raises. Removing through the child, as above, is the route that works.
    EXPECT_THROW(gv_removeChildViewController(*parent, child), pf::Exception);
}

TEST_F(ContainingPlatform, PresentationClimbsToTheTopmostAncestor)
{
    auto top = pf::ViewController::create();
    auto middle = pf::ViewController::create();
    auto bottom = pf::ViewController::create();
    gv_addChildViewController(*top, middle);
    gv_addChildViewController(*middle, bottom);
    auto sheet = pf::ViewController::create();
    // The request starts two levels down and climbs from bottom over middle to top, so the sheet
    // hangs on top and bottom itself presents nothing.
    gv_presentModalViewController(*bottom, sheet, false);
    EXPECT_EQ(top->presentedViewController(), sheet);
    EXPECT_EQ(bottom->presentedViewController(), nullptr);
    // Dismissal climbs the same way; asked on bottom alone it would find no sheet.
    gv_dismissModalViewControllerAnimated(*bottom, false);
    EXPECT_EQ(top->presentedViewController(), nullptr);
}

} // namespace
