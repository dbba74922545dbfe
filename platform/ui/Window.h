#pragma once

#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace pf {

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

    // Runs the layout cycle and then the display cycle over the whole tree.
    void layoutAndDisplay();

    String className() const override { return "Window"; }

private:
    std::shared_ptr<Screen> m_screen;
};

namespace testing {

    // The window's tree at the current virtual instant: the screen's bounds at its scale, model values.
    std::shared_ptr<BitmapImage> renderWindow(Window&);

} // namespace testing

} // namespace pf
