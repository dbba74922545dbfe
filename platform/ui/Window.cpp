#include "platform/ui/Window.h"

#include "platform/dispatch/Clock.h"
#include "platform/ui/Application.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/GestureEnvironment.h"
#include "platform/ui/ViewController.h"

#include <algorithm>

namespace pf {

namespace {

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
    if (controller == m_rootViewController)
        return;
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
    keyWindowSlot() = std::static_pointer_cast<Window>(shared_from_this());
}

void Window::resignKeyWindow()
{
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
    layoutIfNeeded();
    displayIfNeeded();
}

namespace {

    // The touches in their order, grouped by view: each view once, at its first touch.
    std::vector<std::pair<std::shared_ptr<View>, TouchSet>> groupByView(const TouchSet& touches)
    {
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

void Window::sendEvent(const Event& event)
{
    auto keep = std::static_pointer_cast<Window>(shared_from_this());
    auto isActive = [&](const std::shared_ptr<Touch>& touch) {
        return std::find(m_activeTouches.begin(), m_activeTouches.end(), touch) != m_activeTouches.end();
    };
    auto ofPhase = [&](TouchPhase phase) {
        TouchSet touches;
        for (const auto& touch : event.touchesForWindow(this)) {
            if (touch->phase() == phase && isActive(touch))
                touches.push_back(touch);
        }
        return touches;
    };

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
        if (exclusiveHeld || (hit->isExclusiveTouch() && !m_activeTouches.empty()))
            continue;
        touch->setView(hit);
        m_activeTouches.push_back(touch);
    }
    auto& gestures = gestureEnvironment();
    for (const auto& touch : ofPhase(TouchPhase::Began))
        gestures.touchBegan(touch);
    auto began = ofPhase(TouchPhase::Began);
    gestures.deliver(TouchPhase::Began, began, event);
    auto beganForViews = gestures.touchesForViews(began);
    for (const auto& touch : beganForViews)
        gestures.touchSeenByView(touch);
    for (auto& [view, touches] : groupByView(beganForViews))
        view->touchesBegan(touches, event);
    auto moved = ofPhase(TouchPhase::Moved);
    gestures.deliver(TouchPhase::Moved, moved, event);
    for (auto& [view, touches] : groupByView(gestures.touchesForViews(moved)))
        view->touchesMoved(touches, event);
    for (auto phase : { TouchPhase::Ended, TouchPhase::Cancelled }) {
        auto finished = ofPhase(phase);
        // Out of the active list first, so a handler that cancels touches does not see these again.
        for (const auto& touch : finished)
            m_activeTouches.erase(std::find(m_activeTouches.begin(), m_activeTouches.end(), touch));
        gestures.deliver(phase, finished, event);
        for (auto& [view, touches] : groupByView(gestures.touchesForViews(finished))) {
            if (phase == TouchPhase::Ended)
                view->touchesEnded(touches, event);
            else
                view->touchesCancelled(touches, event);
        }
        gestures.touchesFinished(finished);
    }
    if (m_activeTouches.empty())
        gestures.sequenceEnded();
}

void Window::cancelTouches(const TouchSet& touches)
{
    auto keep = std::static_pointer_cast<Window>(shared_from_this());
    TouchSet cancelled;
    for (const auto& touch : touches) {
        auto active = std::find(m_activeTouches.begin(), m_activeTouches.end(), touch);
        if (active == m_activeTouches.end())
            continue;
        m_activeTouches.erase(active);
        touch->update(TouchPhase::Cancelled, touch->locationInView(nullptr), Clock::monotonic());
        cancelled.push_back(touch);
    }
    if (cancelled.empty())
        return;
    auto event = Event::create(cancelled, Clock::monotonic());
    auto& gestures = gestureEnvironment();
    gestures.deliver(TouchPhase::Cancelled, cancelled, *event);
    for (auto& [view, group] : groupByView(gestures.touchesForViews(cancelled)))
        view->touchesCancelled(group, *event);
    gestures.touchesFinished(cancelled);
    if (m_activeTouches.empty())
        gestures.sequenceEnded();
}

GestureEnvironment& Window::gestureEnvironment()
{
    if (!m_gestureEnvironment)
        m_gestureEnvironment = std::make_shared<GestureEnvironment>();
    return *m_gestureEnvironment;
}

namespace testing {

    std::shared_ptr<BitmapImage> renderWindow(Window& window)
    {
        window.layoutAndDisplay();
        auto screen = window.screen();
        return renderLayerToImage(window.layer(), screen->bounds(), screen->scale());
    }

    std::shared_ptr<BitmapImage> renderPresentation(Window& window)
    {
        window.layoutAndDisplay();
        auto screen = window.screen();
        return renderLayerToImage(*window.layer().presentation(), screen->bounds(), screen->scale());
    }

} // namespace testing

} // namespace pf
