/*
 * Hosts a root view controller's view, keeps track of the key window and routes touches to views
 * and scroll views. A touch that begins is hit-tested once; if admitted, it joins m_activeTouches
 * and gets a route in m_routes, which names its scroll view and says whether its content view has
 * seen it, is still waiting or has been cut off. Later events follow that route until the touch
 * ends or is cancelled, when both entries go away together. Handlers may call back into the
 * window, so state is generally updated before views are told. The window must be owned by a
 * shared_ptr, since several methods use shared_from_this.
 */
#include "platform/ui/Window.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace pf {

namespace {

    // One slot for the whole process. It is weak, so being key does not keep a window alive, and a
    // destroyed key window reads as none.
    std::weak_ptr<Window>& keyWindowSlot()
    {
        static std::weak_ptr<Window> key;
        return key;
    }

} // namespace

std::shared_ptr<Window> Window::create(const Rect& frame)
{
    return std::make_shared<Window>(frame);
}

Window::Window(const Rect& frame)
    : View(frame)
{
    layer().setWindowLayer(true);
}

void Window::setRootViewController(std::shared_ptr<ViewController> controller)
{
    // Setting the same controller again must not run its appearance transitions a second time.
    if (controller == m_rootViewController)
        return;
    // The member is already null while the old controller disappears, so its callbacks find no
    // root controller in the window.
    auto old = std::move(m_rootViewController);
    if (old) {
        old->beginAppearanceTransition(false, false);
        if (old->isViewLoaded())
            old->view()->removeFromSuperview();
        old->endAppearanceTransition();
    }
    m_rootViewController = std::move(controller);
    if (!m_rootViewController)
        return;
    auto view = m_rootViewController->view();
    // The view gets the window's size before the transition starts and before it is added.
    view->setFrame(bounds());
    m_rootViewController->beginAppearanceTransition(true, false);
    addSubview(view);
    m_rootViewController->endAppearanceTransition();
}

bool Window::isKeyWindow() const
{
    return keyWindowSlot().lock().get() == this;
}

void Window::makeKeyAndVisible()
{
    setHidden(false);
    // Overwriting the slot is all it takes for the previous key window to stop being key.
    keyWindowSlot() = std::static_pointer_cast<Window>(shared_from_this());
}

void Window::resignKeyWindow()
{
    // Without this check, a window that is not key would clear the slot of the one that is.
    if (isKeyWindow())
        keyWindowSlot().reset();
}

std::shared_ptr<Window> Window::keyWindow()
{
    return keyWindowSlot().lock();
}

std::shared_ptr<Responder> Window::nextResponder() const
{
    return Application::sharedApplication();
}

void Window::layoutAndDisplay()
{
    // Layout comes first so that drawing uses the final frames.
    layoutIfNeeded();
    displayIfNeeded();
}

namespace {

    // The touches in their order, grouped by view: each view once, at its first touch.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groupByView(const TouchSet& touches)
    {
        // Touches t1 on A, t2 on B and t3 on A give A with t1 and t3, then B with t2. Touches
        // without a view are dropped.
        std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groups;
        for (const auto& touch : touches) {
            auto view = touch->view();
            if (!view)
                continue;
            auto group = std::find_if(groups.begin(), groups.end(), [&](const auto& g) { return g.first == view; });
            if (group == groups.end())
                groups.push_back({ view, { touch } });
            else
                group->second.push_back(touch);
        }
        return groups;
    }

} // namespace

namespace {

    // The scroll view a touch on `hit` goes through: the nearest one with scrolling enabled, `hit` included.
    std::shared_ptr<ScrollView> enclosingScrollView(const std::shared_ptr<View>& hit, const Window* window)
    {
        // A scroll view with scrolling disabled is passed over, so an outer one can still take the
        // touch. The walk stops before the window itself.
        for (auto view = hit; view && view.get() != window; view = view->superview()) {
            auto scrollView = std::dynamic_pointer_cast<ScrollView>(view);
            if (scrollView && scrollView->isScrollEnabled())
                return scrollView;
        }
        return nullptr;
    }

} // namespace

// Null for a touch the window does not follow. The pointer leads into m_routes and is good only
// until that entry is removed.
Window::Route* Window::routeOf(const Touch* touch)
{
    auto found = m_routes.find(touch);
    return found == m_routes.end() ? nullptr : &found->second;
}

// Called when the content delay runs out. If the touch has ended or been cancelled by then, its
// route is gone or no longer Held and nothing happens.
void Window::deliverHeldTouch(const std::shared_ptr<Touch>& touch)
{
    auto route = routeOf(touch.get());
    if (!route || route->content != ContentState::Held)
        return;
    // Marked before the view is called, so a handler that gets back here cannot deliver the touch
    // twice.
    route->content = ContentState::Delivered;
    if (auto view = touch->view())
        view->touchesBegan({ touch }, *Event::create({ touch }, Clock::monotonic()));
}

// Cuts the content views off from touches the scroll view has taken over. The touches stay active,
// so the scroll view goes on receiving them, while the Cancelled state keeps later moves and the
// end from the content.
void Window::cancelContentTouches(const ScrollView& scrollView)
{
    TouchSet cancelled;
    for (const auto& touch : m_activeTouches) {
        auto route = routeOf(touch.get());
        if (!route || route->scrollView.lock().get() != &scrollView)
            continue;
        // Only views that saw the touch begin are told of the cancellation. A held touch changes
        // state silently.
        if (route->content == ContentState::Delivered)
            cancelled.push_back(touch);
        route->content = ContentState::Cancelled;
    }
    if (cancelled.empty())
        return;
    auto event = Event::create(cancelled, Clock::monotonic());
    for (auto& [view, group] : groupByView(cancelled))
        view->touchesCancelled(group, *event);
}

void Window::sendEvent(const Event& event)
{
    // A handler may release the last outside reference to the window; this one keeps it alive
    // until the event is done.
    auto keep = std::static_pointer_cast<Window>(shared_from_this());
    auto isActive = [&](const std::shared_ptr<Touch>& touch) {
        return std::find(m_activeTouches.begin(), m_activeTouches.end(), touch) != m_activeTouches.end();
    };
    // Evaluated anew at each step, so a touch cancelled by an earlier handler of the same event
    // drops out of the later steps.
    auto ofPhase = [&](TouchPhase phase) {
        TouchSet touches;
        for (const auto& touch : event.touchesForWindow(this)) {
            if (touch->phase() == phase && isActive(touch))
                touches.push_back(touch);
        }
        return touches;
    };
    auto contentIs = [&](const TouchSet& touches, ContentState state) {
        TouchSet chosen;
        for (const auto& touch : touches) {
            auto route = routeOf(touch.get());
            if (route && route->content == state)
                chosen.push_back(touch);
        }
        return chosen;
    };
    auto scrollViewOf = [&](const std::shared_ptr<Touch>& touch) {
        auto route = routeOf(touch.get());
        return route ? route->scrollView.lock() : nullptr;
    };

    // Admission comes first, for all new touches, before any handler runs. A touch refused here
    // never becomes active, so its later phases are ignored too.
    for (const auto& touch : event.touchesForWindow(this)) {
        if (touch->phase() != TouchPhase::Began || isActive(touch))
            continue;
        auto hit = hitTest(touch->locationInView(this));
        if (!hit)
            continue;
        bool exclusiveHeld = std::any_of(m_activeTouches.begin(), m_activeTouches.end(), [](const auto& active) {
            auto view = active->view();
            return view && view->isExclusiveTouch();
        });
        // An exclusive view tolerates no other touch: while one is held every new touch is
        // refused, and a touch on an exclusive view is refused while any other is active,
        // including one admitted earlier in this loop.
        if (exclusiveHeld || (hit->isExclusiveTouch() && !m_activeTouches.empty()))
            continue;
        touch->setView(hit);
        m_activeTouches.push_back(touch);
        Route route;
        if (auto scrollView = enclosingScrollView(hit, this)) {
            route.scrollView = scrollView;
            if (scrollView->delaysContentTouches()) {
                route.content = ContentState::Held;
                std::weak_ptr<Window> weakThis = keep;
                std::weak_ptr<Touch> weakTouch = touch;
                // The timer holds weak references only, so it extends the life of neither the
                // window nor the touch.
                dispatch::Queue::main()->after(ScrollView::contentTouchDelay, [weakThis, weakTouch] {
                    auto self = weakThis.lock();
                    auto held = weakTouch.lock();
                    if (self && held)
                        self->deliverHeldTouch(held);
                });
            }
        }
        // Routes are keyed by address. The shared pointer in m_activeTouches keeps the touch alive
        // meanwhile, so the address cannot be reused while the entry exists.
        m_routes[touch.get()] = route;
    }
    for (const auto& touch : ofPhase(TouchPhase::Began)) {
        if (auto scrollView = scrollViewOf(touch))
            scrollView->trackingTouchBegan(*touch);
    }
    for (auto& [view, touches] : groupByView(contentIs(ofPhase(TouchPhase::Began), ContentState::Delivered)))
        view->touchesBegan(touches, event);

    for (const auto& touch : ofPhase(TouchPhase::Moved)) {
        auto scrollView = scrollViewOf(touch);
        if (!scrollView || !scrollView->isTrackingTouch(*touch))
            continue;
        // The route must exist here, because scrollViewOf finds a scroll view only through it.
        bool delivered = routeOf(touch.get())->content == ContentState::Delivered;
        // A true result means the scroll view takes the touch over. Cancelling before the moves
        // are handed out keeps this same move from the content views.
        if (scrollView->trackingTouchMoved(*touch, delivered))
            cancelContentTouches(*scrollView);
    }
    for (auto& [view, touches] : groupByView(contentIs(ofPhase(TouchPhase::Moved), ContentState::Delivered)))
        view->touchesMoved(touches, event);

    for (auto phase : { TouchPhase::Ended, TouchPhase::Cancelled }) {
        auto finished = ofPhase(phase);
        // Out of the active list first, so a handler that cancels touches does not see these again.
        std::map<const Touch*, Route> routes;
        for (const auto& touch : finished) {
            m_activeTouches.erase(std::find(m_activeTouches.begin(), m_activeTouches.end(), touch));
            // Moving the route out also disarms a pending delay timer, which then finds no route.
            if (auto route = m_routes.extract(touch.get()))
                routes.insert(std::move(route));
        }
        auto contentOf = [&](const std::shared_ptr<Touch>& touch) {
            auto found = routes.find(touch.get());
            return found == routes.end() ? ContentState::Delivered : found->second.content;
        };
        for (const auto& touch : finished) {
            auto found = routes.find(touch.get());
            if (found == routes.end())
                continue;
            if (auto scrollView = found->second.scrollView.lock())
                scrollView->trackingTouchEnded(*touch, phase == TouchPhase::Cancelled);
        }
        TouchSet shown;
        for (const auto& touch : finished) {
            ContentState content = contentOf(touch);
            // A tap shorter than the delay reaches its view whole, at its end.
            if (content == ContentState::Held && phase == TouchPhase::Ended) {
                // The view gets touchesBegan here and touchesEnded just below, both with this
                // event. A held touch that is cancelled instead never reaches its view.
                if (auto view = touch->view())
                    view->touchesBegan({ touch }, event);
                content = ContentState::Delivered;
            }
            if (content == ContentState::Delivered)
                shown.push_back(touch);
        }
        for (auto& [view, touches] : groupByView(shown)) {
            if (phase == TouchPhase::Ended)
                view->touchesEnded(touches, event);
            else
                view->touchesCancelled(touches, event);
        }
    }
}

// Cancels touches from the program's side rather than through an event. Touches that are not
// active are skipped, so a repeated call does no harm. Content views are told last, once all the
// touches have left the active list.
void Window::cancelTouches(const TouchSet& touches)
{
    auto keep = std::static_pointer_cast<Window>(shared_from_this());
    TouchSet cancelled;
    for (const auto& touch : touches) {
        auto active = std::find(m_activeTouches.begin(), m_activeTouches.end(), touch);
        if (active == m_activeTouches.end())
            continue;
        m_activeTouches.erase(active);
        // The touch itself takes the new phase, so code that still holds it sees it as cancelled.
        touch->update(TouchPhase::Cancelled, touch->locationInView(nullptr), Clock::monotonic());
        Route route;
        if (auto found = m_routes.extract(touch.get()))
            route = found.mapped();
        if (auto scrollView = route.scrollView.lock())
            scrollView->trackingTouchEnded(*touch, true);
        // A touch still held, or already cut off by its scroll view, gets no second notice.
        if (route.content == ContentState::Delivered)
            cancelled.push_back(touch);
    }
    if (cancelled.empty())
        return;
    auto event = Event::create(cancelled, Clock::monotonic());
    for (auto& [view, group] : groupByView(cancelled))
        view->touchesCancelled(group, *event);
}

namespace testing {

    std::shared_ptr<BitmapImage> renderWindow(Window& window)
    {
        // Pending layout and drawing are finished first, so the image shows the current state. The
        // window needs a screen, which supplies the area and the scale.
        window.layoutAndDisplay();
        auto screen = window.screen();
        return renderLayerToImage(window.layer(), screen->bounds(), screen->scale());
    }

    std::shared_ptr<BitmapImage> renderPresentation(Window& window)
    {
        window.layoutAndDisplay();
        auto screen = window.screen();
        // Draws the presentation layer instead of the window's own layer, which is the only
        // difference from renderWindow.
        return renderLayerToImage(*window.layer().presentation(), screen->bounds(), screen->scale());
    }

} // namespace testing

} // namespace pf
