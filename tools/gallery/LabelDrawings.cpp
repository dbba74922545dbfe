/*
 * Renders two label views as they present at a chosen virtual instant. Both go through
 * presentedWindow, which builds a white window, lays it out, runs an optional `settle` step,
 * drains the main queue and lays out again before rendering the presentation tree. The collapsed
 * label needs no settling, while the marquee uses that step to start its scroll and move the
 * clock. The main screen supplies the image scale but is not resized here.
 */
#include "framework/Views/GVExpandingLabel.h"
#include "framework/Views/GVMarqueeLabel.h"
#include "platform/dispatch/Clock.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

#include <functional>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // A white window of the size holding what `build` adds, as it presents after `settle` has run.
    std::shared_ptr<const pf::BitmapImage> presentedWindow(
        pf::Size size, const std::function<void(pf::Window&)>& build, const std::function<void()>& settle = [] {})
    {
        // Capturing by reference is sound because onVirtualClock calls the function before it
        // returns.
        return onVirtualClock([&] {
            auto window = pf::Window::create(Rect(0, 0, size.width, size.height));
            window->setBackgroundColor(Color::white());
            build(*window);
            // The first layout precedes `settle`, so a scroll started there begins from a label
            // that already has its size.
            window->layoutAndDisplay();
            settle();
            pf::testing::runMainUntilIdle();
            window->layoutAndDisplay();
            return std::shared_ptr<const pf::BitmapImage>(pf::renderLayerToImage(*window->layer().presentation(),
                Rect(0, 0, size.width, size.height), pf::Screen::mainScreen()->scale()));
        });
    }

    std::shared_ptr<const pf::BitmapImage> collapsedExpandingLabel()
    {
        return presentedWindow({ 260, 72 }, [](pf::Window& window) {
            auto label = GVExpandingLabel::create(Rect(10, 10, 240, 52));
            label->setTextAttributes(pf::TextAttributes::attributes(pf::Font::systemFont(14), Color::grey(0.15)));
            label->setText("<p>A show about the small inventions that changed how we live, told by the people who "
                           "made them &amp; the people who used them, one episode a week.</p>");
            // The line limit, the text and the button are all in place before heightForWidth() is
            // asked below, since the label is measured in its final setup.
            label->setNumberOfLines(3);
            label->setHasGradient(true);
            auto more = pf::Button::buttonWithType(pf::ButtonType::Custom);
            more->setTitle("more", pf::ControlStateNormal);
            more->setTitleColor(Color::rgb(0.1, 0.4, 0.9), pf::ControlStateNormal);
            more->setTitleFont(pf::Font::systemFont(14));
            more->setFrame(Rect(0, 0, 38, 18));
            label->setMoreButton(more);
            window.addSubview(label);
            // As tall as its three lines, so that the fade covers the last one.
            label->setFrame(Rect(10, 10, 240, label->heightForWidth(240)));
        });
    }

    std::shared_ptr<const pf::BitmapImage> marqueeMidScroll()
    {
        // Declared outside both functions because the first creates the label and the second needs
        // it again to start the scroll.
        std::shared_ptr<GVMarqueeLabel> label;
        return presentedWindow(
            { 240, 44 },
            [&](pf::Window& window) {
                label = GVMarqueeLabel::create(Rect(10, 7, 220, 30));
                label->setBackgroundColor(Color::rgb(1, 0.97, 0.85));
                label->setFont(pf::Font::systemFont(17));
                label->setText("A title too long for its label scrolls by as a seamless loop");
                label->setEdgeInsets({ 0, 4, 0, 4 });
                window.addSubview(label);
            },
            [&] {
                label->runOnce();
                // Moves the clock 13.5 s in one step; the caption counts 12 of them as scrolling,
                // which leaves 1.5 s before the movement.
                pf::Clock::advance(1.5 + 12);
            });
    }

} // namespace

std::vector<Drawing> labelDrawings()
{
    return {
        { "expanding_label_collapsed", "A collapsed expanding label: three lines, the more button and the fade",
            collapsedExpandingLabel },
        { "marquee_label_mid_scroll", "A marquee label 12 s into its scroll, the text's second copy coming in",
            marqueeMidScroll },
    };
}

} // namespace Gallery
