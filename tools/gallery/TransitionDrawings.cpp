/*
 * Catches view controller transitions at chosen instants and turns them into bitmaps. Each drawing
 * builds a small window with coloured cards, starts a transition, moves the virtual clock to the
 * wanted time and renders the presentation layers, which hold the animated values of that moment.
 * The slide and the store flip share a helper that sets several instants side by side, while the
 * card flip and the popup yield a single frame. All of this depends on running inside
 * onVirtualClock, because time moves only when the code advances it.
 */
#include "framework/Transitions/GVFlipTransitionController.h"
#include "framework/Transitions/GVSlideTransition.h"
#include "framework/Transitions/GVStoreFlipTransition.h"
#include "framework/View Controllers/GVPopupController.h"
#include "framework/View Controllers/GVViewController.h"
#include "framework/View Controllers/ViewControllerContaining/ViewControllerContaining.h"
#include "platform/graphics/ImageContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Label.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;
    using pf::View;
    using pf::ViewController;

    // A controller whose view is a plain coloured block with a white word near its top-left
    // corner, so that old and new content can be told apart in mid-transition. The label keeps 6
    // points free on either side.
    std::shared_ptr<ViewController> card(const char* word, Color color, Rect frame)
    {
        auto controller = ViewController::create();
        controller->view()->setFrame(frame);
        controller->view()->setBackgroundColor(color);
        auto label = std::make_shared<pf::Label>(Rect(6, 6, frame.size.width - 12, 20));
        label->setText(word);
        label->setTextColor(Color::white());
        controller->view()->addSubview(label);
        return controller;
    }

    // Takes an absolute media time, not a step, and must not be given one in the past. The first
    // idle run lets queued work start its animations at the present time; the second handles
    // whatever the advance has made due. Without the first, an animation could begin only after
    // the jump and appear at its start.
    void advanceTo(double time)
    {
        pf::testing::runMainUntilIdle();
        pf::Clock::advance(time - pf::Clock::media());
        pf::testing::runMainUntilIdle();
    }

    // A parent screen with a header and a child below it, in a window of its own.
    struct Screen {
        std::shared_ptr<pf::Window> window;
        std::shared_ptr<GVViewController> parent;
        std::shared_ptr<ViewController> from, to;
    };
    // Builds the state just before a transition: the old card is on screen and is a child of the
    // parent, while the new one is merely created, for the transition to bring in. With bounds of
    // 120 × 90 both cards measure 120 × 66 and sit below the 24-point header.
    Screen screen(Rect bounds)
    {
        Screen s;
        s.window = pf::Window::create(bounds);
        s.parent = GVViewController::create();
        s.window->setRootViewController(s.parent);
        s.parent->view()->setFrame(bounds);
        s.parent->view()->setBackgroundColor(Color::rgb(0.12, 0.12, 0.16));
        Rect body(0, 24, bounds.size.width, bounds.size.height - 24);
        s.from = card("OLD", Color::rgb(0.85, 0.3, 0.25), body);
        s.to = card("NEW", Color::rgb(0.25, 0.45, 0.85), body);
        // The old card's view goes in before the header, which therefore lies in front of it among
        // the parent's subviews.
        s.parent->view()->addSubview(s.from->view());
        ViewController_gv_ViewControllerContaining::gv_addChildViewController(*s.parent, s.from);
        auto header = View::create(Rect(0, 0, bounds.size.width, 24));
        header->setBackgroundColor(Color::rgb(0.95, 0.85, 0.4));
        s.parent->view()->addSubview(header);
        // Finishes work queued by the set-up, so that it does not mix with the transition the
        // caller starts next.
        pf::testing::runMainUntilIdle();
        return s;
    }

    // Frames of one window at instants, side by side.
    std::shared_ptr<const pf::BitmapImage> strip(
        const std::function<Screen()>& make, const std::function<void(Screen&)>& start, std::vector<double> times)
    {
        // Each instant gets a fresh screen, because a transition that has run leaves its
        // controllers changed. The first screen is made ahead of the loop to learn the bounds and
        // then serves as frame 0, so `make` has to return the same size each time.
        return onVirtualClock([&] {
            Screen first = make();
            const Rect bounds = first.window->bounds();
            auto sheet = pf::Layer::create();
            // Frames are separated and surrounded by 4 points: two of 120 × 90 need 2 × 124 + 4 =
            // 252 by 98, and three need 376 by 98.
            sheet->setFrame(Rect(0, 0, times.size() * (bounds.size.width + 4) + 4, bounds.size.height + 8));
            sheet->setBackgroundColor(Color::white());
            for (size_t i = 0; i < times.size(); ++i) {
                Screen s = i == 0 ? first : make();
                // Read before the transition starts, so the requested times count from the call to
                // `start`.
                double origin = pf::Clock::media();
                start(s);
                advanceTo(origin + times[i]);
                s.window->layoutAndDisplay();
                // The holder places the frame in its column, at x = 4, 128, 252 for a width of
                // 120, and clips it, so that a card moving past the window's edge does not spill
                // into the neighbouring frame.
                auto holder = pf::Layer::create();
                holder->setFrame(Rect(4 + i * (bounds.size.width + 4), 4, bounds.size.width, bounds.size.height));
                holder->setMasksToBounds(true);
                holder->addSublayer(s.window->layer().presentation());
                sheet->addSublayer(holder);
                // Three more seconds let the transition end and its completion work run before the
                // next screen is made or the clock is given up.
                advanceTo(pf::Clock::media() + 3);
            }
            return pf::renderLayerToImage(*sheet, sheet->frame(), 2);
        });
    }

    // The first instant is a hair after zero, so the animation has begun but nothing has visibly
    // moved.
    std::shared_ptr<const pf::BitmapImage> slideMidway()
    {
        return strip([] { return screen(Rect(0, 0, 120, 90)); },
            [](Screen& s) {
                auto slide = GVSlideTransition::transition();
                slide->setType(1);
                s.parent->transitionFromViewController(s.from, s.to, slide, false);
            },
            { 0.0001, 0.15 });
    }

    std::shared_ptr<const pf::BitmapImage> storeFlip()
    {
        return strip([] { return screen(Rect(0, 0, 120, 90)); },
            [](Screen& s) {
                s.parent->transitionFromViewController(s.from, s.to, GVStoreFlipTransition::transition(), false);
            },
            { 0.0001, 0.25, 0.75 });
    }

    // The picture flips from a 40 × 28 start frame to a 100 × 80 end frame in one second and is
    // caught at 0.75, when the card should be past its edge-on position.
    std::shared_ptr<const pf::BitmapImage> cardFlip()
    {
        return onVirtualClock([] {
            auto window = pf::Window::create(Rect(0, 0, 160, 160));
            auto root = ViewController::create();
            window->setRootViewController(root);
            root->view()->setFrame(Rect(0, 0, 160, 160));
            root->view()->setBackgroundColor(Color::rgb(0.9, 0.9, 0.85));
            auto flip = GVFlipTransitionController::create();
            // Stays null if the image context cannot be opened, and is handed to the controller in
            // that state.
            std::shared_ptr<pf::Image> start;
            if (pf::ImageContext::begin(pf::Size(40, 28), true, 1)) {
                pf::ImageContext::current()->setFillColor(Color::rgb(0.8, 0.3, 0.2));
                pf::ImageContext::current()->fillRect(Rect(0, 0, 40, 28));
                start = pf::ImageContext::image();
                pf::ImageContext::end();
            }
            // Image, frames, end controller and duration are all set before openInView, which
            // starts the animation from them.
            flip->setStartImage(start);
            flip->setStartFrame(Rect(16, 16, 40, 28));
            flip->setEndFrame(Rect(30, 40, 100, 80));
            flip->setEndViewController(card("NOTE", Color::rgb(0.2, 0.5, 0.3), Rect(0, 0, 100, 80)));
            flip->setDuration(1);
            double origin = pf::Clock::media();
            flip->openInView(root->view());
            advanceTo(origin + 0.75);
            window->layoutAndDisplay();
            auto image = pf::renderLayerToImage(*window->layer().presentation(), window->bounds(), 2);
            // Lets the opening finish while the controller and window still exist; both are
            // released when the lambda returns.
            advanceTo(pf::Clock::media() + 3);
            return std::shared_ptr<const pf::BitmapImage>(image);
        });
    }

    // The popup is presented with animation and rendered half a second later. It is then dismissed
    // without animation, so that no running transition outlives the local controllers.
    std::shared_ptr<const pf::BitmapImage> popupOverMask()
    {
        return onVirtualClock([] {
            Screen s = screen(Rect(0, 0, 160, 120));
            auto popups = GVPopupController::create();
            popups->setTransitionStyle(1);
            auto popup = card("POPUP", Color::rgb(0.95, 0.6, 0.2), Rect(0, 0, 90, 60));
            popups->presentPopupViewController(popup, s.parent, s.parent->view(), true);
            advanceTo(pf::Clock::media() + 0.5);
            s.window->layoutAndDisplay();
            auto image = pf::renderLayerToImage(*s.window->layer().presentation(), s.window->bounds(), 2);
            popups->dismissPopupViewControllerAnimated(false);
            return std::shared_ptr<const pf::BitmapImage>(image);
        });
    }

} // namespace

std::vector<Drawing> transitionDrawings()
{
    return {
        { "transition_slide_midway", "A slide from the right at its start and half way, beside a header sibling",
            slideMidway },
        { "transition_store_flip", "The store flip at 0, 0.25 and 0.75 of its second", storeFlip },
        { "transition_card_flip", "The card flip at three quarters of its opening", cardFlip },
        { "popup_over_mask", "A popup faded in over its dimming mask", popupOverMask },
    };
}

} // namespace Gallery
