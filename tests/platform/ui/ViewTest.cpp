/*
 * Checks views against the layers beneath them: geometry, subview order, resizing, layout,
 * drawing, hit testing, coordinate conversion, tint, window hooks and accessibility. Small
 * subclasses count or log the hooks they receive, so a test can tell both that a hook ran and that
 * it did not run again. Drawing tests render a window or a layer into a bitmap and read single
 * pixels, which needs a main screen of known size or an image context at scale 1.
 */
#include "platform/device/Device.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Accessibility.h"
#include "platform/ui/Window.h"
#include "tests/support/ScopedMainScreen.h"

#include <gtest/gtest.h>

namespace {

using pf::Color;
using pf::Rect;
using pf::View;

// Counts layout passes and moves nothing, so a pass cannot mark further views by itself.
class CountingView : public View {
public:
    using View::View;
    void layoutSubviews() override { ++layouts; }
    int layouts { 0 };
};

// Paints only the left half, so one pixel on each side of the middle tells whether the drawing
// took place and at what width.
class DrawingView : public View {
public:
    using View::View;
    void drawRect(const Rect& rect) override
    {
        ++draws;
        // Kept so a test can check which area it was asked to draw.
        lastRect = rect;
        auto* context = pf::GraphicsContext::current();
        context->setFillColor(Color::red());
        context->fillRect(Rect(0, 0, bounds().size.width / 2, bounds().size.height));
    }
    int draws { 0 };
    Rect lastRect;
};

class ScreenFixture : public ::testing::Test {
protected:
    // Lives as long as the fixture, so the 40 by 20 screen is in place for the whole test body.
    ScopedMainScreen screen { pf::Size(40, 20) };
};

TEST(View, GeometryLivesInTheLayer)
{
    auto view = View::create(Rect(10, 20, 30, 40));
    EXPECT_EQ(view->frame(), Rect(10, 20, 30, 40));
    EXPECT_EQ(view->bounds(), Rect(0, 0, 30, 40));
    // The centre is the origin plus half the size: 10 + 15 and 20 + 20.
    EXPECT_EQ(view->center(), (pf::Point { 25, 40 }));
    // Moving the centre keeps the size, so the origin becomes minus half of it, and the layer's
    // position follows.
    view->setCenter({ 0, 0 });
    EXPECT_EQ(view->frame(), Rect(-15, -20, 30, 40));
    EXPECT_EQ(view->layer().position(), (pf::Point { 0, 0 }));
}

// Views and layers are two lists in one order, where the layer list may hold extra layers that
// belong to no view. Inserting or moving a view has to place its layer correctly around those.
TEST(View, SubviewsAndLayersKeepOneOrder)
{
    auto parent = View::create(Rect(0, 0, 10, 10));
    auto a = View::create(), b = View::create(), c = View::create();
    auto plain = pf::Layer::create();
    parent->addSubview(a);
    parent->layer().addSublayer(plain);
    parent->addSubview(b);
    // Below a means in front of it in the list, so the views read c, a, b and the layers c, a,
    // plain, b.
    parent->insertSubviewBelow(c, a.get());
    ASSERT_EQ(parent->subviews().size(), 3u);
    EXPECT_EQ(parent->subviews()[0], c);
    EXPECT_EQ(parent->subviews()[1], a);
    EXPECT_EQ(parent->subviews()[2], b);
    const auto& layers = parent->layer().sublayers();
    ASSERT_EQ(layers.size(), 4u);
    EXPECT_EQ(layers[0], c->layerPointer());
    EXPECT_EQ(layers[1], a->layerPointer());
    EXPECT_EQ(layers[2], plain);
    EXPECT_EQ(layers[3], b->layerPointer());
    // The end of the list is the front, so c moves last in both lists, past the plain layer as
    // well.
    parent->bringSubviewToFront(c.get());
    EXPECT_EQ(parent->subviews().back(), c);
    EXPECT_EQ(parent->layer().sublayers().back(), c->layerPointer());
    a->removeFromSuperview();
    EXPECT_FALSE(a->superview());
    EXPECT_FALSE(a->layer().superlayer());
    EXPECT_EQ(parent->subviews().size(), 2u);
}

TEST(View, AViewCannotBecomeItsOwnAncestorsSubview)
{
    auto parent = View::create(), child = View::create();
    parent->addSubview(child);
    // Adding an ancestor would close a loop in the tree, so the call has to leave both views as
    // they were.
    child->addSubview(parent);
    EXPECT_FALSE(parent->superview());
    EXPECT_TRUE(child->subviews().empty());
}

// The parent grows from 50 to 100 wide, and the 50 extra points are split among the flexible parts
// in proportion to their old sizes. The child starts with a left margin of 10, a width of 20 and a
// right margin of 20. With width and right margin flexible, each takes 25, giving a width of 45.
// The height does not change, so the vertical values stay as they were.
TEST(View, AutoresizingSharesTheChangeAmongFlexibleParts)
{
    struct Case {
        uint32_t mask;
        Rect expected;
    } cases[] = {
        { pf::ViewAutoresizingNone, Rect(10, 10, 20, 20) },
        { pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleHeight, Rect(10, 10, 70, 20) },
        { pf::ViewAutoresizingFlexibleLeftMargin, Rect(60, 10, 20, 20) },
        // Margins of 10 and 20 take a third and two thirds of the 50 points.
        { pf::ViewAutoresizingFlexibleLeftMargin | pf::ViewAutoresizingFlexibleRightMargin,
            Rect(10 + 50.0 / 3, 10, 20, 20) },
        { pf::ViewAutoresizingFlexibleWidth | pf::ViewAutoresizingFlexibleRightMargin, Rect(10, 10, 45, 20) },
    };
    for (const auto& c : cases) {
        auto parent = View::create(Rect(0, 0, 50, 40));
        auto child = View::create(Rect(10, 10, 20, 20));
        child->setAutoresizingMask(c.mask);
        parent->addSubview(child);
        parent->setFrame(Rect(0, 0, 100, 40));
        Rect frame = child->frame();
        // Horizontal values can involve thirds, so they are compared with a tolerance; vertical
        // ones are untouched and must match exactly.
        EXPECT_NEAR(frame.origin.x, c.expected.origin.x, 1e-9) << "mask " << c.mask;
        EXPECT_NEAR(frame.size.width, c.expected.size.width, 1e-9) << "mask " << c.mask;
        EXPECT_EQ(frame.origin.y, c.expected.origin.y);
        EXPECT_EQ(frame.size.height, c.expected.size.height);
    }
}

TEST(View, LayoutRunsOncePerMarkTopDown)
{
    auto parent = std::make_shared<CountingView>(Rect(0, 0, 10, 10));
    auto child = std::make_shared<CountingView>(Rect(0, 0, 5, 5));
    parent->addSubview(child);
    // New views start out marked, so the first pass reaches both.
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 1);
    EXPECT_EQ(child->layouts, 1);
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 1) << "nothing marked";
    // A new size marks the parent only; the pass then visits it without laying out the unmarked
    // child again.
    parent->setFrame(Rect(0, 0, 20, 10));
    child->setFrame(Rect(0, 0, 5, 5)); // same size: no mark
    parent->layoutIfNeeded();
    EXPECT_EQ(parent->layouts, 2);
    EXPECT_EQ(child->layouts, 1);
}

TEST_F(ScreenFixture, DisplayDrawsOnceAndOnlyForViewsThatDraw)
{
    auto window = pf::Window::create(Rect(0, 0, 40, 20));
    auto drawing = std::make_shared<DrawingView>(Rect(0, 0, 20, 20));
    auto plain = View::create(Rect(20, 0, 20, 20));
    window->addSubview(drawing);
    window->addSubview(plain);
    auto render = pf::testing::renderWindow(*window);
    EXPECT_EQ(drawing->draws, 1);
    EXPECT_EQ(drawing->lastRect, Rect(0, 0, 20, 20));
    // The layer gets contents through the drawing, which is why the plain view beside it has none.
    EXPECT_TRUE(drawing->layer().contents());
    EXPECT_FALSE(plain->layer().contents()) << "no backing store without drawRect";
    // Pixels read as alpha, red, green, blue. The view is 20 wide, so 5 falls in its painted half
    // and 15 in the empty one, where nothing else has painted.
    EXPECT_EQ(render->pixel(5, 10), 0xFFFF0000u);
    EXPECT_EQ(render->pixel(15, 10), 0u);
    pf::testing::renderWindow(*window);
    EXPECT_EQ(drawing->draws, 1) << "nothing marked";
    // Without this mark the third render would reuse the stored drawing, as the second one did.
    drawing->setNeedsDisplay();
    pf::testing::renderWindow(*window);
    EXPECT_EQ(drawing->draws, 2);
}

TEST_F(ScreenFixture, RedrawContentModeRedrawsOnResize)
{
    auto window = pf::Window::create(Rect(0, 0, 40, 20));
    auto drawing = std::make_shared<DrawingView>(Rect(0, 0, 20, 20));
    window->addSubview(drawing);
    pf::testing::renderWindow(*window);
    // In the default content mode a new size reuses the old drawing, so the count stays at 1.
    drawing->setFrame(Rect(0, 0, 40, 20));
    pf::testing::renderWindow(*window);
    EXPECT_EQ(drawing->draws, 1) << "scale to fill stretches the old drawing";
    // Set before the next resize, because it is the change of size under this mode that asks for a
    // new drawing.
    drawing->setContentMode(pf::ViewContentMode::Redraw);
    drawing->setFrame(Rect(0, 0, 30, 20));
    auto render = pf::testing::renderWindow(*window);
    EXPECT_EQ(drawing->draws, 2);
    EXPECT_EQ(render->pixel(20, 10), 0u) << "the new half of 30 points ends at 15";
}

// The point (30, 30) lies in both subviews, so taking them out one after the other shows the
// search going from front to back and ending at the root.
TEST(View, HitTestFindsTheFrontmostInteractiveView)
{
    auto root = View::create(Rect(0, 0, 100, 100));
    auto back = View::create(Rect(0, 0, 50, 50));
    auto front = View::create(Rect(25, 25, 50, 50));
    root->addSubview(back);
    root->addSubview(front);
    EXPECT_EQ(root->hitTest({ 30, 30 }), front);
    front->setUserInteractionEnabled(false);
    EXPECT_EQ(root->hitTest({ 30, 30 }), back);
    back->setHidden(true);
    EXPECT_EQ(root->hitTest({ 30, 30 }), root);
    // A point outside the root finds nothing, not even the root itself.
    EXPECT_FALSE(root->hitTest({ 130, 30 }));
}

TEST(View, PointsConvertBetweenViewsAndTheWindow)
{
    auto window = pf::Window::create(Rect(0, 0, 100, 100));
    auto a = View::create(Rect(10, 10, 50, 50));
    auto b = View::create(Rect(5, 5, 10, 10));
    window->addSubview(a);
    a->addSubview(b);
    // A null view stands for the window. The origins add up to 15, so (1, 1) becomes (16, 16).
    EXPECT_EQ(b->convertPointToView({ 1, 1 }, nullptr), (pf::Point { 16, 16 }));
    EXPECT_EQ(b->convertPointFromView({ 16, 16 }, nullptr), (pf::Point { 1, 1 }));
    EXPECT_EQ(b->convertRectToView(Rect(0, 0, 2, 2), a.get()), Rect(5, 5, 2, 2));
    EXPECT_EQ(b->window(), window);
    // The search begins with the receiver, and an untouched tag is 0, so the view finds itself.
    EXPECT_EQ(b->viewWithTag(0), b);
}

TEST(View, TintComesFromTheNearestAncestor)
{
    auto parent = View::create(), child = View::create();
    parent->addSubview(child);
    // With no tint set anywhere up the chain, there is none to inherit.
    EXPECT_FALSE(child->tintColor());
    parent->setTintColor(Color::red());
    EXPECT_EQ(child->tintColor(), Color::red());
}

} // namespace

namespace {

// Logs each window hook as "name will <window>" or "name did <window>", the window named by its tag.
class WindowWatchingView : public View {
public:
    WindowWatchingView(std::string name, std::vector<std::string>& log)
        : m_name(std::move(name))
        , m_log(log)
    {
    }
    void willMoveToWindow(const std::shared_ptr<pf::Window>& window) override
    {
        // The window passed in is the one being moved to, null when the view leaves its window.
        m_log.push_back(m_name + " will " + (window ? std::to_string(window->tag()) : "none"));
    }
    void didMoveToWindow() override
    {
        // Asks the view itself, so the line also shows that window() already gives the new answer
        // when this hook runs.
        auto window = this->window();
        m_log.push_back(m_name + " did " + (window ? std::to_string(window->tag()) : "none"));
    }

private:
    std::string m_name;
    std::vector<std::string>& m_log;
};

} // namespace

TEST(View, WindowHooksReachTheWholeSubtreeWhenItsWindowChanges)
{
    // Declared before the views, which hold a reference to it, so that it is destroyed after them.
    std::vector<std::string> log;
    auto first = pf::Window::create(Rect(0, 0, 100, 100));
    first->setTag(1);
    auto second = pf::Window::create(Rect(0, 0, 100, 100));
    second->setTag(2);
    auto container = std::make_shared<WindowWatchingView>("container", log);
    auto child = std::make_shared<WindowWatchingView>("child", log);
    container->addSubview(child);
    EXPECT_TRUE(log.empty()) << "no window yet, so nothing changes";

    first->addSubview(container);
    // The whole subtree hears the will call, parent first, before anyone in it hears the did call.
    EXPECT_EQ(log, (std::vector<std::string> { "container will 1", "child will 1", "container did 1", "child did 1" }));

    log.clear();
    auto sibling = View::create();
    first->addSubview(sibling);
    // The container changes its superview here but stays under the first window.
    sibling->addSubview(container);
    first->bringSubviewToFront(sibling.get());
    EXPECT_TRUE(log.empty()) << "moves within one window send nothing";

    // Going straight from one window to another gives a single round of calls, with no step
    // through none in between.
    second->addSubview(container);
    EXPECT_EQ(log, (std::vector<std::string> { "container will 2", "child will 2", "container did 2", "child did 2" }));

    log.clear();
    container->removeFromSuperview();
    EXPECT_EQ(log,
        (std::vector<std::string> {
            "container will none", "child will none", "container did none", "child did none" }));

    log.clear();
    // The container is already outside any window, so the child's window is none both before and
    // after.
    child->removeFromSuperview();
    EXPECT_TRUE(log.empty()) << "leaving a tree outside every window sends nothing";
}

namespace {

// Listeners record only their names, so the log gives both who was told and in what order: a view
// first, then what inherits from it.
TEST(ViewTintTest, ATintChangeReachesEveryViewThatShowsIt)
{
    struct Listener : pf::View {
        Listener(std::vector<std::string>& log, std::string name)
            : m_log(log)
            , m_name(std::move(name))
        {
        }
        void tintColorDidChange() override { m_log.push_back(m_name); }
        std::vector<std::string>& m_log;
        std::string m_name;
    };
    std::vector<std::string> log;
    auto top = std::make_shared<Listener>(log, "top");
    auto middle = std::make_shared<Listener>(log, "middle");
    auto own = std::make_shared<Listener>(log, "own");
    auto leaf = std::make_shared<Listener>(log, "leaf");
    top->addSubview(middle);
    top->addSubview(own);
    middle->addSubview(leaf);
    // Set ahead of the clear, so this view's own notice does not show up in the comparison below.
    own->setTintColor(pf::Color::green());
    log.clear();
    top->setTintColor(pf::Color::red());
    EXPECT_EQ(log, (std::vector<std::string> { "top", "middle", "leaf" })) << "a view with its own tint keeps it";
    EXPECT_EQ(leaf->tintColor(), pf::Color::red());
    log.clear();
    top->setTintColor(pf::Color::red());
    EXPECT_TRUE(log.empty()) << "the same tint changes nothing";
    // What counts is the colour that shows: middle inherited red until now, so making it its own
    // changes nothing for it or for leaf.
    middle->setTintColor(pf::Color::red());
    EXPECT_TRUE(log.empty()) << "its own tint, but the same colour shows";
}

TEST(ViewAccessibilityTest, TraitsHintValueAndFrame)
{
    ScopedMainScreen screen;
    // The window starts 20 points down the screen, which separates screen coordinates from window
    // coordinates in the frame check below.
    auto window = pf::Window::create(pf::Rect(0, 20, 320, 460));
    auto parent = pf::View::create(pf::Rect(10, 10, 100, 100));
    auto view = pf::View::create(pf::Rect(5, 6, 30, 40));
    window->addSubview(parent);
    parent->addSubview(view);
    EXPECT_EQ(view->accessibilityTraits(), 0u);
    EXPECT_TRUE(view->accessibilityHint().isNull());
    EXPECT_TRUE(view->valueForKey("accessibilityValue").isNoneOrNull());
    view->setAccessibilityTraits(pf::AccessibilityTraitButton | pf::AccessibilityTraitSelected);
    view->setAccessibilityHint("Plays the episode");
    view->setAccessibilityValue("3 of 5");
    // The setters and the keys reach the same values. The traits are flags combined by or, here 9.
    EXPECT_EQ(view->valueForKey("accessibilityTraits").uint64Value(), 9u);
    EXPECT_EQ(view->valueForKey("accessibilityHint").stringValue().utf8(), "Plays the episode");
    EXPECT_EQ(view->valueForKey("accessibilityValue").stringValue().utf8(), "3 of 5");
    // The origins of window, parent and view add up: 0 + 10 + 5 across and 20 + 10 + 6 down.
    EXPECT_EQ(view->accessibilityFrame(), pf::Rect(15, 36, 30, 40)) << "in screen coordinates";
    // A frame set by hand replaces the computed one and is returned as given.
    view->setAccessibilityFrame(pf::Rect(1, 2, 3, 4));
    EXPECT_EQ(view->accessibilityFrame(), pf::Rect(1, 2, 3, 4));
}

// The subview does not exist until layout makes it, so it can show in the bitmap only if rendering
// runs layout before it draws.
TEST(ViewRenderTest, RenderingALayerLaysOutAndDisplaysItsViewsFirst)
{
    ScopedMainScreen screen;
    struct Painted : pf::View {
        using pf::View::View;
        void layoutSubviews() override
        {
            // The check for existing subviews keeps a later pass from adding another child.
            if (makesChild && subviews().empty()) {
                auto child = std::make_shared<Painted>(pf::Rect(5, 5, 5, 5));
                child->colour = pf::Color::blue();
                // Without this the child would make a child of its own at its layout, and so on
                // without end.
                child->makesChild = false;
                addSubview(child);
            }
        }
        void drawRect(const pf::Rect&) override
        {
            pf::GraphicsContext::current()->setFillColor(colour);
            pf::GraphicsContext::current()->fillRect(bounds());
        }
        pf::Color colour { pf::Color::red() };
        bool makesChild { true };
    };
    auto view = std::make_shared<Painted>(pf::Rect(0, 0, 20, 20));
    // Scale 1 makes a point equal to a pixel, so the coordinates below can be read straight from
    // the frames.
    pf::ImageContext::begin({ 20, 20 }, false, 1);
    view->layer().renderInContext(*pf::ImageContext::current());
    // The image is taken while the context is still open, because end closes it.
    auto image = pf::ImageContext::image()->bitmap();
    pf::ImageContext::end();
    EXPECT_EQ(image->pixel(1, 1), 0xFFFF0000u) << "the view drew";
    // The child covers 5 to 10 both ways, so (7, 7) shows its blue while (1, 1) shows only the
    // parent's red.
    EXPECT_EQ(image->pixel(7, 7), 0xFF0000FFu) << "the subview its layout made drew too";
}

} // namespace
