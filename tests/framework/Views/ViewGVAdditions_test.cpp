/*
 * Exercises helper functions added to views, labels, view controllers and table views by building
 * small hierarchies in memory and reading back the pixels, layer properties, text or return values
 * that result. Tests in the ViewAdditions fixture share a fixed main screen, and the image scales
 * and full-screen answers they expect follow from it. Screen, device orientation, clock and class
 * registry are process-wide, so the fixture restores the screen, while the tests that change
 * orientation or clock restore those themselves as their last steps. The table and size class
 * tests stand outside the fixture and run with whatever screen is current.
 */
#include "framework/View Controllers/Application+GVViewControllerAdditions.h"
#include "framework/View Controllers/ViewController+GVAdditions.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "framework/Views/Label+Label_GVAdditions.h"
#include "framework/Views/View+GVAdditions.h"
#include "platform/device/Device.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Transaction.h"
#include "tests/support/GoldenImage.h"

#include <gtest/gtest.h>

namespace {

using namespace View_GVAdditions;
using pf::Rect;
using pf::View;

// Gives each test a portrait screen of 768 by 1024 points at scale 2, whatever machine runs it. A
// test that needs another screen attaches it to a window of its own and leaves this one alone.
class ViewAdditions : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The facts are copied whole before three fields are changed, so the other fields keep
        // their real values and TearDown can put everything back in one call.
        saved = pf::Device::current().mainScreen();
        pf::ScreenFacts facts = saved;
        facts.boundsWidth = 768;
        facts.boundsHeight = 1024;
        // A scale other than 1 lets the snapshot tests tell the two functions apart: 100 by 40
        // points become 200 by 80 pixels at the screen's scale, but 100 by 40 at scale 1.
        facts.scale = 2;
        pf::Device::current().setMainScreen(facts);
    }
    void TearDown() override
    {
        // Work still queued by the test runs first, while the substitute screen is in place;
        // restoring the screen earlier would let that work see different measurements.
        pf::testing::runMainUntilIdle();
        pf::Device::current().setMainScreen(saved);
    }
    pf::ScreenFacts saved;
};

TEST_F(ViewAdditions, SnapshotsAndTheirSizes)
{
    // One zero side is enough to make a view empty: the height here is 10, yet neither snapshot
    // function returns an image.
    auto empty = View::create(Rect(0, 0, 0, 10));
    testing::internal::CaptureStdout();
    EXPECT_EQ(imageSnapshot(*empty), nullptr);
    std::string logged = testing::internal::GetCapturedStdout();
    // The log line is matched in two pieces, so what stands between the prefix and the message may
    // vary.
    EXPECT_NE(logged.find("[View+GVAdditions:"), std::string::npos) << logged;
    EXPECT_NE(logged.find("Snapshotting a GVSizeZero view: "), std::string::npos) << logged;

    auto view = View::create(Rect(30, 40, 100, 40));
    view->setBackgroundColor(pf::Color::red());
    auto image = imageSnapshot(*view);
    ASSERT_TRUE(image);
    // The size is in points, so it equals the view's bounds although the bitmap behind it has
    // twice as many pixels each way.
    EXPECT_EQ(image->size(), (pf::Size { 100, 40 }));
    EXPECT_EQ(image->scale(), 2) << "the main screen's scale";

    auto bitmap = snapshot_cg(*view);
    ASSERT_TRUE(bitmap);
    EXPECT_EQ(bitmap->scale(), 1);
    EXPECT_EQ(bitmap->size(), (pf::Size { 100, 40 })) << "whatever the screen's scale";
    EXPECT_EQ(snapshot_cg(*empty), nullptr);
}

// Red over its top 20 points, blue below; the bounds start 10 points down, so the snapshot shows 10 points of red.
std::shared_ptr<View> redOverBlue()
{
    // The frame starts at (30, 40) rather than at zero, so a snapshot that wrongly drew at the
    // view's place in its superview would be shifted and miss the expected colours.
    auto view = View::create(Rect(30, 40, 100, 40));
    view->setBackgroundColor(pf::Color::blue());
    auto top = View::create(Rect(0, 0, 100, 20));
    top->setBackgroundColor(pf::Color::red());
    view->addSubview(top);
    // The visible range in the view's own coordinates becomes y 10 to 50. Red ends at y 20, so at
    // scale 1 image rows 0 to 9 are red and rows 10 to 39 are blue.
    view->setBounds(Rect(0, 10, 100, 40));
    return view;
}

TEST_F(ViewAdditions, TheLayerSnapshotIsUprightFromTheBoundsOrigin)
{
    auto image = snapshot_cg(*redOverBlue());
    ASSERT_TRUE(image);
    const auto& bitmap = *image->bitmap();
    // Pixels read as alpha, red, green, blue from the high byte down, so this is opaque red. Rows
    // 9 and 10 sit on either side of the colour edge and catch an offset of a single row; an
    // upside-down image would fail at row 2.
    EXPECT_EQ(bitmap.pixel(50, 2), 0xFFFF0000u) << "the top of the view at the top of the image";
    EXPECT_EQ(bitmap.pixel(50, 9), 0xFFFF0000u);
    EXPECT_EQ(bitmap.pixel(50, 10), 0xFF0000FFu) << "from the bounds' origin: 10 points of red, then blue";
    EXPECT_EQ(bitmap.pixel(50, 39), 0xFF0000FFu);
    EXPECT_TRUE(voxlet::testing::matchesGolden(
        bitmap, voxlet::testing::goldenFolder("framework/Views") + "/snapshot-cg-upright.png"));
    auto snapshot = imageSnapshot(*redOverBlue());
    ASSERT_TRUE(snapshot);
    // This bitmap is at scale 2, so pixel (100, 10) is point (50, 5), in the red part, and pixel
    // (100, 30) is point (50, 15), in the blue. The edge lies at pixel row 20.
    EXPECT_EQ(snapshot->bitmap()->pixel(100, 10), 0xFFFF0000u) << "the two snapshots agree";
    EXPECT_EQ(snapshot->bitmap()->pixel(100, 30), 0xFF0000FFu);
}

TEST_F(ViewAdditions, AViewScaledToNothingSnapshotsAsClear)
{
    auto view = View::create(Rect(0, 0, 40, 20));
    view->setBackgroundColor(pf::Color::red());
    // Claiming to be opaque is the hard case: a bitmap made without alpha on the strength of that
    // flag would show black where nothing was drawn, and the test wants alpha 0.
    view->setOpaque(true);
    // A scale of zero cannot be inverted and leaves nothing to draw, but the bounds stay 40 by 20,
    // so an image is still expected rather than null.
    view->setTransform(pf::AffineTransform::makeScale(0, 0));
    for (const auto& image : { imageSnapshot(*view), snapshot_cg(*view) }) {
        ASSERT_TRUE(image);
        const auto& bitmap = *image->bitmap();
        // The centre is worked out from each bitmap's own size because the two images differ in
        // scale: (40, 20) for the one at scale 2 and (20, 10) for the one at scale 1.
        const std::pair<int64_t, int64_t> points[] = { { 0, 0 }, { bitmap.width() / 2, bitmap.height() / 2 } };
        for (auto [x, y] : points)
            EXPECT_EQ(bitmap.pixel(x, y), 0u) << "clear, not black, at (" << x << ", " << y << ")";
    }
}

TEST_F(ViewAdditions, SearchesPreferDirectSubviewsAndNeverTheReceiver)
{
    auto root = View::create();
    auto plain = View::create();
    auto deep = std::make_shared<pf::ImageView>();
    auto direct = std::make_shared<pf::ImageView>();
    // The branch holding the deeper image view is added first. A plain depth-first search from the
    // root would meet it before the direct one, so the expected result proves that direct subviews
    // are tried before their descendants.
    root->addSubview(plain);
    plain->addSubview(deep);
    root->addSubview(direct);
    EXPECT_EQ(subviewOfClass<pf::ImageView>(*root), direct);
    EXPECT_EQ(subviewOfClass<pf::ImageView>(*plain), deep);
    // The receiver is itself an image view with no subviews, so null shows that it does not count
    // as its own match.
    EXPECT_EQ(subviewOfClass<pf::ImageView>(*deep), nullptr);

    // The same rule holds upwards: the starting view is a View too, yet the answer is its
    // superview.
    EXPECT_EQ(ancestorOfClass<View>(*deep), plain);
    EXPECT_EQ(ancestorOfClass<pf::ImageView>(*deep), nullptr);
    auto nested = std::make_shared<pf::ImageView>();
    deep->addSubview(nested);
    EXPECT_EQ(ancestorOfClass<pf::ImageView>(*nested), deep) << "the direct superview first";
}

TEST_F(ViewAdditions, ResponderChainPrintsNumberedMacRomanLines)
{
    // Replaces the description with chosen text, since the responder chain is printed from
    // descriptions and a default one would not give a fixed line to compare.
    struct Described : View {
        explicit Described(pf::String text)
            : text(std::move(text))
        {
        }
        pf::String description() const override { return text; }
        pf::String text;
    };
    // The snowman has no code in Mac Roman, so this description cannot be converted; its line
    // still appears, numbered, with (null) as the text.
    auto outer = std::make_shared<Described>(pf::String(u"Snow \u2603"));
    auto inner = std::make_shared<Described>(pf::String(u"Caf\u00E9"));
    outer->addSubview(inner);
    ::testing::internal::CaptureStdout();
    printResponderChain(*inner);
    // The accented e is the single byte 0x8E in Mac Roman, where UTF-8 would need two. Printing
    // starts at the given view and goes outwards, and the outer view has no superview, so the
    // chain ends at 2.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "1. Caf\x8E\n2. (null)\n");
}

TEST_F(ViewAdditions, RoundedCornersCurveOnlyTheChosenOnes)
{
    auto view = View::create(Rect(0, 0, 100, 50));
    // With radius 8 the top left arc is centred on (8, 8). The point (0.5, 0.5) lies about 10.6
    // from that centre, outside the curve, while the same inset at a square corner remains inside
    // the path.
    setRoundedCorners(*view, TopLeft | TopRight, 8);
    auto mask = std::dynamic_pointer_cast<pf::ShapeLayer>(view->layer().mask());
    ASSERT_TRUE(mask);
    const auto& path = mask->path();
    EXPECT_FALSE(path.contains({ 0.5, 0.5 })) << "top left is cut";
    EXPECT_FALSE(path.contains({ 99.5, 0.5 })) << "top right is cut";
    EXPECT_TRUE(path.contains({ 0.5, 49.5 })) << "bottom left stays square";
    EXPECT_TRUE(path.contains({ 99.5, 49.5 })) << "bottom right stays square";
    EXPECT_TRUE(path.contains({ 50, 25 }));
    setRoundedCorners(*view, BottomRight, 8);
    // The first mask is still held by the local pointer, so its address cannot be reused and
    // unequal pointers really mean a second object.
    EXPECT_NE(view->layer().mask(), mask) << "a new mask each time";
}

TEST_F(ViewAdditions, PopUpAnimationScalesThroughItsKeyframesAndHoldsTheEnd)
{
    // Virtual time is switched on before the animation is attached, so the animation runs on the
    // clock that the test advances by hand.
    pf::Clock::setVirtual();
    auto view = View::create(Rect(0, 0, 10, 10));
    attachPopUpAnimation(*view);
    auto animation = std::dynamic_pointer_cast<pf::KeyframeAnimation>(view->layer().animationForKey("popup"));
    ASSERT_TRUE(animation);
    EXPECT_EQ(animation->duration(), 0.2);
    // Key times are fractions of the 0.2 second duration, so the second keyframe falls at 0.1
    // seconds and the third at 0.18.
    EXPECT_EQ(animation->keyTimes(), (std::vector<double> { 0, 0.5, 0.9, 1.0 }));
    // Work queued by attaching the animation is finished before time moves, so the next 0.1
    // seconds count from its start and land exactly on the 1.2 keyframe.
    pf::testing::runMainUntilIdle();
    pf::Clock::advance(0.1);
    auto shown = std::get<pf::Transform3D>(view->layer().presentationValue("transform"));
    EXPECT_NEAR(shown.m11, 1.2, 1e-9);
    // 1.1 seconds have now passed, well beyond the end. The scale alone could not tell a held
    // animation from a removed one, since an untransformed view also gives 1.0; the lookup by key
    // settles it.
    pf::Clock::advance(1);
    shown = std::get<pf::Transform3D>(view->layer().presentationValue("transform"));
    EXPECT_NEAR(shown.m11, 1.0, 1e-9);
    EXPECT_TRUE(view->layer().animationForKey("popup")) << "not removed on completion";
    // The view is released and the queue and animations are cleared while time is still virtual,
    // so nothing from this test carries on under the real clock.
    view.reset();
    pf::testing::runMainUntilIdle();
    pf::testing::resetAnimations();
    pf::Clock::setReal();
}

TEST_F(ViewAdditions, FullScreenTurnedAQuarterCountsOnlyInAWindowOrWhenAsked)
{
    // The screen's size with its sides swapped. It matches only a turned screen, which is accepted
    // if the last argument asks for it or, as below, once the view is in a window.
    auto landscape = View::create(Rect(0, 0, 1024, 768));
    EXPECT_FALSE(isViewSizeFullScreenInWindow(*landscape, nullptr, false));
    EXPECT_TRUE(isViewSizeFullScreenInWindow(*landscape, nullptr, true));
    auto window = pf::Window::create(Rect(0, 0, 768, 1024));
    window->addSubview(landscape);
    EXPECT_TRUE(isViewSizeFullScreenInWindow(*landscape, window.get(), false));
    // An exact match needs neither a window nor the flag.
    auto portrait = View::create(Rect(0, 0, 768, 1024));
    EXPECT_TRUE(isViewSizeFullScreenInWindow(*portrait, nullptr, false));
    auto small = View::create(Rect(0, 0, 100, 100));
    EXPECT_FALSE(isViewSizeFullScreenInWindow(*small, nullptr, true));
}

TEST_F(ViewAdditions, FullScreenIsMeasuredAgainstTheGivenWindowsScreen)
{
    // This screen differs from the main one in both sides, so each expectation shows which of the
    // two was measured.
    auto television = std::make_shared<pf::Screen>(Rect(0, 0, 1920, 1080), 1);
    auto window = pf::Window::create(Rect(0, 0, 1920, 1080));
    window->setScreen(television);
    auto outside = View::create(Rect(0, 0, 1920, 1080));
    EXPECT_TRUE(isViewSizeFullScreenInWindow(*outside, window.get(), false)) << "a view in no window yet";
    auto mainSized = View::create(Rect(0, 0, 768, 1024));
    // The flag is true here to rule out the turned match as well: neither 768 by 1024 nor 1024 by
    // 768 equals 1920 by 1080.
    EXPECT_FALSE(isViewSizeFullScreenInWindow(*mainSized, window.get(), true));
    EXPECT_TRUE(isViewSizeFullScreenInWindow(*mainSized, nullptr, false)) << "no window: the main screen";
}

TEST_F(ViewAdditions, DebugBordersLiveInTheLayer)
{
    auto view = View::create(Rect(0, 0, 10, 10));
    debugHighlightView(*view);
    EXPECT_EQ(view->layer().borderWidth(), 2);
    EXPECT_EQ(view->layer().cornerRadius(), 4);
    EXPECT_EQ(view->layer().backgroundColor(), pf::Color::red().withAlpha(0.3));
    // Setting a colour also sets a width of its own, so the 2 left by the highlight becomes 1.
    // Passing no colour removes the border by taking the width to 0.
    setDebugingBorderColor(*view, pf::Color::blue());
    EXPECT_EQ(debugingBorderColor(*view), pf::Color::blue());
    EXPECT_EQ(view->layer().borderWidth(), 1);
    setDebugingBorderColor(*view, std::nullopt);
    EXPECT_EQ(view->layer().borderWidth(), 0);
}

// Refuses both portrait orientations, so a preferred orientation of portrait has to be passed
// over.
class LandscapeOnly : public pf::ViewController {
public:
    bool shouldAutorotateToInterfaceOrientation(pf::InterfaceOrientation orientation) override
    {
        return orientation == pf::InterfaceOrientation::LandscapeLeft
            || orientation == pf::InterfaceOrientation::LandscapeRight;
    }
};

TEST_F(ViewAdditions, PreferredOrientationFallsBackInOrder)
{
    auto& device = pf::Device::current();
    auto savedOrientation = device.orientation();
    // Face up says nothing about how the interface should turn, so the search moves on to the
    // Portrait argument, which the controller refuses, and ends at the first landscape it accepts,
    // LandscapeLeft.
    device.setOrientation(pf::DeviceOrientation::FaceUp);
    LandscapeOnly controller;
    EXPECT_EQ(ViewController_GVAdditions::preferredInterfaceOrientationGivenOrientation(
                  controller, pf::InterfaceOrientation::Portrait),
        pf::InterfaceOrientation::LandscapeLeft);
    EXPECT_EQ(ViewController_GVAdditions::GVDeviceOrientation(controller), pf::InterfaceOrientation::Portrait)
        << "face up is no interface orientation";
    // Now the device's own orientation is usable and accepted, so it wins over the argument.
    // LandscapeRight also differs from the fallback result above, so the two paths cannot be
    // confused.
    device.setOrientation(pf::DeviceOrientation::LandscapeRight);
    EXPECT_EQ(ViewController_GVAdditions::preferredInterfaceOrientationGivenOrientation(
                  controller, pf::InterfaceOrientation::Portrait),
        pf::InterfaceOrientation::LandscapeRight);
    device.setOrientation(savedOrientation);
}

// Gives each controller a fixed description, so the hierarchy text can be compared whole, without
// addresses in it.
class Named : public pf::ViewController {
public:
    explicit Named(std::string name)
        : m_name(std::move(name))
    {
    }
    pf::String description() const override { return pf::String(m_name); }
    std::string m_name;
};

TEST_F(ViewAdditions, RecursiveDescriptionIndentsEachLevel)
{
    auto root = std::make_shared<Named>("root");
    EXPECT_EQ(ViewController_GVAdditions::recursiveDescription(*root), pf::String("root"));
    auto a = std::make_shared<Named>("a");
    auto b = std::make_shared<Named>("b");
    auto a1 = std::make_shared<Named>("a1");
    ViewController_gv_ViewControllerContaining::gv_addChildViewController(*root, a);
    ViewController_gv_ViewControllerContaining::gv_addChildViewController(*root, b);
    // Added last but printed before b: children follow their parent directly, one more tab per
    // level, and siblings keep the order in which they were added. The text has no newline at its
    // end.
    ViewController_gv_ViewControllerContaining::gv_addChildViewController(*a, a1);
    EXPECT_EQ(ViewController_GVAdditions::recursiveDescription(*root), pf::String("root\n\ta\n\t\ta1\n\tb"));

    auto window = pf::Window::create(Rect(0, 0, 10, 10));
    window->setRootViewController(root);
    // The function called next takes no controller, so the tree has to be reachable from the
    // application, here as the root of the key window.
    window->makeKeyAndVisible();
    EXPECT_EQ(
        Application_GVViewControllerAdditions::debugVCHierarchyDescription(), pf::String("root\n\ta\n\t\ta1\n\tb"));
}

TEST_F(ViewAdditions, BackdropGroupNameIsMadeOnceAndKept)
{
    auto controller = pf::ViewController::create();
    pf::String name = ViewController_GVAdditions::backdropGroupName(*controller);
    // The name starts with a description that includes an address, which changes between runs, so
    // only the fixed parts are compared. Searching backwards from position 0 can match only at the
    // very start.
    EXPECT_EQ(name.utf8().rfind("<ViewController:0x", 0), 0u) << name.utf8();
    EXPECT_NE(name.utf8().find("> Backdrop Group"), std::string::npos);
    EXPECT_EQ(ViewController_GVAdditions::backdropGroupName(*controller), name);
}

TEST_F(ViewAdditions, LabelSizesToAWidth)
{
    pf::Label label(Rect(5, 6, 300, 20));
    label.setText("A label long enough to wrap over more than one line at this width");
    // The label starts 300 wide and 20 high. Fitting it to 80 must lift the line limit, which 0
    // stands for, and grow the height while the origin stays put.
    Label_Label_GVAdditions::sizeToFitWidth(label, 80);
    EXPECT_EQ(label.numberOfLines(), 0);
    EXPECT_EQ(label.lineBreakMode(), pf::Label::LineBreak::WordWrap);
    EXPECT_EQ(label.frame().origin, (pf::Point { 5, 6 }));
    EXPECT_LE(label.frame().size.width, 80);
    EXPECT_GT(label.frame().size.height, 20) << "several lines";
}

} // namespace

#include "framework/Views/TableView+Override.h"
#include "platform/runtime/ClassRegistry.h"

namespace {

// Answers three rows for any section, which gives the selection below a valid row 1.
class OneRow : public pf::TableViewDataSource {
public:
    int64_t numberOfRowsInSection(pf::TableView&, int64_t) override { return 3; }
    std::shared_ptr<pf::TableViewCell> cellForRowAtIndexPath(pf::TableView&, const pf::IndexPath&) override
    {
        return pf::TableViewCell::create("cell");
    }
};

TEST(TableViewAdditions, OverrideSkipsTheTablesOwnIndicatorHandlingAndDeselectionNeedsASelection)
{
    pf::registerTableViewClass(pf::ClassRegistry::shared());
    auto table = pf::TableView::create(Rect(0, 0, 50, 200));
    table->setShowsVerticalScrollIndicator(false);
    // This is the baseline for the counter: one refresh from one setter call before the override
    // is installed.
    EXPECT_EQ(table->scrollIndicatorUpdates(), 1u) << "the table's own setter refreshes";

    // The table already exists at this point, so the checks below also show that the override
    // reaches instances made earlier.
    TableView_Override::install();
    table->setShowsVerticalScrollIndicator(true);
    table->setShowsHorizontalScrollIndicator(false);
    table->_updateShowScrollIndicatorsFlag();
    // The flags are still stored although the refresh is skipped; the counter stays at 1 through
    // two setters and one direct update call.
    EXPECT_TRUE(table->showsVerticalScrollIndicator());
    EXPECT_FALSE(table->showsHorizontalScrollIndicator());
    EXPECT_EQ(table->scrollIndicatorUpdates(), 1u) << "nothing refreshes any more";

    auto source = std::make_shared<OneRow>();
    table->setDataSource(source);
    table->reloadData();
    // Nothing is selected yet, and this call has to return without harm. The second call, after
    // row 1 is selected, must clear the selection.
    TableView_GVAdditions::deselectSelectedCell(*table, true);
    table->selectRowAtIndexPath(pf::IndexPath::forRow(1, 0), false);
    TableView_GVAdditions::deselectSelectedCell(*table, true);
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

} // namespace

namespace {

TEST(SizeClassPredicates, ReadTheTraitsOfTheViewOrItsAncestors)
{
    // One row pairs the two size classes with the six answers expected. Unspecified makes all
    // three predicates of its axis false, and the two mixed rows use opposite values so that
    // swapped axes would be noticed.
    struct Case {
        pf::UserInterfaceSizeClass horizontal, vertical;
        bool hSpecified, hCompact, hRegular, vSpecified, vCompact, vRegular;
    } cases[] = {
        { pf::UserInterfaceSizeClass::Unspecified, pf::UserInterfaceSizeClass::Unspecified, false, false, false, false,
            false, false },
        { pf::UserInterfaceSizeClass::Compact, pf::UserInterfaceSizeClass::Regular, true, true, false, true, false,
            true },
        { pf::UserInterfaceSizeClass::Regular, pf::UserInterfaceSizeClass::Compact, true, false, true, true, true,
            false },
    };
    for (const auto& c : cases) {
        auto controller = pf::ViewController::create();
        auto child = View::create();
        controller->view()->addSubview(child);
        // The traits are set on the controller's view and not on the child, so the child's answers
        // have to come from its ancestor.
        controller->view()->setTraitCollection(pf::TraitCollection { c.horizontal, c.vertical });
        EXPECT_EQ(isHorizontallySpecified(*child), c.hSpecified);
        EXPECT_EQ(isHorizontallyCompact(*child), c.hCompact);
        EXPECT_EQ(isHorizontallyRegular(*child), c.hRegular);
        EXPECT_EQ(isVerticallySpecified(*child), c.vSpecified);
        EXPECT_EQ(isVerticallyCompact(*child), c.vCompact);
        EXPECT_EQ(isVerticallyRegular(*child), c.vRegular);
        EXPECT_EQ(ViewController_GVAdditions::isHorizontallyCompact(*controller), c.hCompact);
        EXPECT_EQ(ViewController_GVAdditions::isVerticallyRegular(*controller), c.vRegular);
        EXPECT_EQ(ViewController_GVAdditions::isHorizontallySpecified(*controller), c.hSpecified);
    }
    EXPECT_FALSE(ViewController_GVAdditions::isVerticallySpecified(*pf::ViewController::create()))
        << "a controller without a view has no traits";
}

} // namespace
