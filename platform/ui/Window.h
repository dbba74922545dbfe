#pragma once

#include "platform/ui/Event.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

#include <map>

namespace pf {

class ScrollView;
class ViewController;

// The top of a view tree, placed in screen coordinates. makeKeyAndVisible() shows it and makes it the key window.
class Window : public View {
public:
    static std::shared_ptr<Window> create(const Rect& frame);
    explicit Window(const Rect& frame);

    // The screen the window is placed on; the main screen unless set.
    std::shared_ptr<Screen> screen() const { return m_screen ? m_screen : Screen::mainScreen(); }
    void setScreen(std::shared_ptr<Screen> screen) { m_screen = std::move(screen); }
    bool isKeyWindow() const;
    void makeKeyAndVisible();
    // Gives up being the key window; nothing when it is not.
    void resignKeyWindow();
    // The key window, or null.
    static std::shared_ptr<Window> keyWindow();

    // The root controller's view fills the window; setting one sends the old root the disappearance calls and the
    // new one the appearance calls (not animated).
    std::shared_ptr<ViewController> rootViewController() const { return m_rootViewController; }
    void setRootViewController(std::shared_ptr<ViewController>);
    // The responder that receives keyboard input and actions first, or null.
    std::shared_ptr<Responder> firstResponder() const { return m_firstResponder.lock(); }
    // The application.
    std::shared_ptr<Responder> nextResponder() const override;

    // Runs the layout cycle and then the display cycle over the whole tree.
    void layoutAndDisplay();

    // Delivers the event's touches of this window, phase by phase (began, moved, ended, cancelled), each phase to
    // the views the touches belong to in the order the touches come. A touch that begins is given to the view the
    // hit test picks at its location (none, or held back by exclusive touch: the touch is dropped); it stays that
    // view's until it ends or is cancelled, and touches that are not active here (never began, or were cancelled)
    // are passed over. Stationary touches are not delivered. Gesture recognisers, when they come, see each touch
    // before its view does.
    //
    // A touch that begins inside a scroll view whose scrolling is enabled (the nearest such one above the hit view,
    // or the hit view itself) goes through it too, before its view sees each phase. While the scroll view delays
    // content touches, the view is handed the touch only after ScrollView::contentTouchDelay, or at once before
    // its end when it ends sooner; once the touch drags the scroll view, every content touch of that scroll view
    // is cancelled (touchesCancelled, or never delivered when still held back) and goes on only to the scroll view.
    virtual void sendEvent(const Event&);
    // The touches that began here and have neither ended nor been cancelled, in the order they began.
    const TouchSet& activeTouches() const { return m_activeTouches; }
    // Ends each of the touches that is active here as cancelled and sends touchesCancelled to its view; a scroll
    // view uses it for its content's touches once it starts dragging. A view leaving the window has its touches
    // cancelled this way before it goes.
    void cancelTouches(const TouchSet&);

    String className() const override { return "Window"; }

private:
    std::shared_ptr<ViewController> m_rootViewController;
    friend class Responder;
    friend class View;
    void setFirstResponder(const std::shared_ptr<Responder>& responder) { m_firstResponder = responder; }
    std::weak_ptr<Responder> m_firstResponder;
    std::shared_ptr<Screen> m_screen;
    TouchSet m_activeTouches;

    // How an active touch reaches its view: held back by a scroll view, handed on, or taken away by a drag.
    enum class ContentState { Held, Delivered, Cancelled };
    struct Route {
        std::weak_ptr<ScrollView> scrollView;
        ContentState content { ContentState::Delivered };
    };
    Route* routeOf(const Touch*);
    void deliverHeldTouch(const std::shared_ptr<Touch>&);
    void cancelContentTouches(const ScrollView&);
    std::map<const Touch*, Route> m_routes;
};

namespace testing {

    // The window's tree at the current virtual instant: the screen's bounds at its scale, model values.
    std::shared_ptr<BitmapImage> renderWindow(Window&);
    // The same with the running animations applied: what shows at the current virtual instant.
    std::shared_ptr<BitmapImage> renderPresentation(Window&);
    // The names of the named animation contexts begun since the last resetAnimations(), in order.
    const std::vector<String>& animationContextLog();

} // namespace testing

} // namespace pf
