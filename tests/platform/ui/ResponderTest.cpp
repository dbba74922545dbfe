/*
 * Exercises the responder chain and the hand-over of first-responder status inside a window. The
 * chain test walks nextResponder() from a button up to the shared application, with a controller
 * attached to the middle view. The other tests use a view whose two flags decide whether it
 * accepts or gives up the status, then compare what the view reports with what the window reports.
 * Focus belongs to a window, so each Field must be under one before it can succeed.
 */
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

using namespace pf;

namespace {

// A view that can be asked to refuse either side of the first-responder hand-over.
class Field : public View {
public:
    using View::View;
    // Both answers are read from plain public members, so a test can change a view's mind between
    // two calls without building another view.
    bool canBecomeFirstResponder() override { return becomes; }
    bool canResignFirstResponder() override { return resigns; }
    bool becomes { true };
    bool resigns { true };
};

// Sits in the chain between its view and that view's superview: the view passes on to the
// controller, and the controller passes on to whatever contains the view. The view given must not
// be null, because nextResponder() follows it unchecked.
class Controller : public Responder {
public:
    explicit Controller(std::shared_ptr<View> view)
        : m_view(std::move(view))
    {
    }
    std::shared_ptr<Responder> nextResponder() const override { return m_view->superview(); }

private:
    // This side owns the view. The view's link back is weak, so the pair forms no ownership cycle.
    std::shared_ptr<View> m_view;
};

} // namespace

TEST(Responder, TheChainRunsThroughControllersAndSuperviewsToTheApplication)
{
    auto window = Window::create(Rect(0, 0, 320, 480));
    auto content = View::create(Rect(0, 0, 320, 480));
    auto button = View::create(Rect(10, 10, 40, 40));
    window->addSubview(content);
    content->addSubview(button);
    auto controller = std::make_shared<Controller>(content);
    content->setViewController(controller);

    std::vector<const Responder*> chain;
    // The shared pointer keeps each responder alive while its successor is looked up, and the walk
    // ends at the first null successor. The raw pointers stored stay valid because the test still
    // holds the objects.
    for (std::shared_ptr<Responder> r = button; r; r = r->nextResponder())
        chain.push_back(r.get());
    EXPECT_EQ(chain,
        (std::vector<const Responder*> {
            button.get(), content.get(), controller.get(), window.get(), Application::sharedApplication().get() }));

    // The controller is held weakly: once it goes, the chain skips to the superview.
    controller.reset();
    EXPECT_EQ(content->nextResponder().get(), window.get());
}

TEST(Responder, BecomingFirstResponderAsksTheCurrentOneToResign)
{
    auto window = Window::create(Rect(0, 0, 320, 480));
    auto first = std::make_shared<Field>(Rect(0, 0, 10, 10));
    auto second = std::make_shared<Field>(Rect(0, 20, 10, 10));
    window->addSubview(first);
    window->addSubview(second);

    EXPECT_TRUE(first->becomeFirstResponder());
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_EQ(window->firstResponder().get(), first.get());
    // Asking again while already first responder succeeds and is not treated as a refusal.
    EXPECT_TRUE(first->becomeFirstResponder());

    first->resigns = false;
    // The second view is willing, so the failure comes from the first one's refusal to resign, and
    // the status stays where it was.
    EXPECT_FALSE(second->becomeFirstResponder());
    EXPECT_TRUE(first->isFirstResponder());
    EXPECT_FALSE(first->resignFirstResponder());

    first->resigns = true;
    EXPECT_TRUE(second->becomeFirstResponder());
    EXPECT_FALSE(first->isFirstResponder());
    EXPECT_TRUE(second->isFirstResponder());

    EXPECT_TRUE(second->resignFirstResponder());
    EXPECT_EQ(window->firstResponder(), nullptr);
    // Resigning when not first responder is fine.
    EXPECT_TRUE(second->resignFirstResponder());
}

TEST(Responder, RefusalsAndViewsOutsideAWindow)
{
    auto window = Window::create(Rect(0, 0, 320, 480));
    auto unwilling = std::make_shared<Field>(Rect(0, 0, 10, 10));
    unwilling->becomes = false;
    window->addSubview(unwilling);
    EXPECT_FALSE(unwilling->becomeFirstResponder());

    auto loose = std::make_shared<Field>(Rect(0, 0, 10, 10));
    // Both flags are still true here, so the missing window alone accounts for the refusal.
    EXPECT_FALSE(loose->becomeFirstResponder());
    EXPECT_FALSE(loose->isFirstResponder());
    EXPECT_FALSE(View::create()->becomeFirstResponder());
}

TEST(Responder, AFirstResponderThatLeavesItsWindowStopsBeingOne)
{
    auto window = Window::create(Rect(0, 0, 320, 480));
    auto container = View::create(Rect(0, 0, 100, 100));
    auto field = std::make_shared<Field>(Rect(0, 0, 10, 10));
    window->addSubview(container);
    container->addSubview(field);
    ASSERT_TRUE(field->becomeFirstResponder());
    // Removes the parent, not the field. The field is still the container's child, so the window
    // has to notice the loss of a whole subtree.
    container->removeFromSuperview();
    EXPECT_EQ(window->firstResponder(), nullptr);
    EXPECT_FALSE(field->isFirstResponder());
}
