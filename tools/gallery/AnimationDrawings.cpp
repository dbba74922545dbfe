/*
 * Draws animations as film strips: one still image whose cells show the same motion at successive
 * moments. Both drawings run on a virtual clock that is moved by hand, so a frame depends on the
 * computed time and not on the speed of the machine. For each cell the clock is advanced, the
 * layer's presentation state is taken and placed on a white sheet, and the sheet is rendered at
 * the end. The list at the bottom hands the drawing functions over without running them.
 */
#include "framework/Transitions/GVTransitionController.h"
#include "framework/Views/View+GVAdditions.h"
#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Testing.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Transaction.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

#include <cmath>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;
    using pf::View;

    // A 0.3 s presentation through the transition controller, rendered at 0, 0.075, 0.15, 0.225 and 0.3 s.
    std::shared_ptr<const pf::BitmapImage> presentationSlide()
    {
        return onVirtualClock([] {
            const double width = 60, height = 90;
            auto sheet = pf::Layer::create();
            // Five cells of 60 points with 4 points around each: 5 * 64 + 4 = 324 wide and 98
            // high.
            sheet->setFrame(Rect(0, 0, 5 * (width + 4) + 4, height + 8));
            sheet->setBackgroundColor(Color::white());
            // Each frame gets a new window and a new presentation, run from the start to its own
            // moment, so no frame depends on the one before.
            for (int step = 0; step < 5; ++step) {
                auto window = pf::Window::create(Rect(0, 0, width, height));
                auto presenter = pf::ViewController::create();
                presenter->view()->setFrame(Rect(0, 0, width, height));
                presenter->view()->setBackgroundColor(Color::rgb(0.2, 0.4, 0.8));
                window->setRootViewController(presenter);
                auto presented = pf::ViewController::create();
                presented->view()->setBackgroundColor(Color::rgb(0.95, 0.5, 0.2));
                auto stripe = View::create(Rect(8, 8, width - 16, 10));
                stripe->setBackgroundColor(Color::white());
                presented->view()->addSubview(stripe);
                auto controller = GVTransitionController::create();
                controller->setDuration(0.3);
                presented->setTransitioningDelegate(controller);
                double start = pf::Clock::media();
                presenter->presentViewController(presented, true);
                pf::testing::runMainUntilIdle();
                // The step is worked out from the current reading, so any time that passed while
                // the queue drained is not counted twice. Step 2 lands on start + 0.15, half of
                // the duration.
                pf::Clock::advance(start + step * 0.075 - pf::Clock::media());
                window->layoutAndDisplay();
                auto frame = window->layer().presentation();
                auto holder = pf::Layer::create();
                holder->setFrame(Rect(4 + step * (width + 4), 4, width, height));
                // Clipping to the cell keeps content that is still outside the window from being
                // drawn over the neighbouring frames.
                holder->setMasksToBounds(true);
                holder->addSublayer(frame);
                sheet->addSublayer(holder);
                // One second is well past the 0.3 s duration, so this presentation can finish
                // before the next step builds its own.
                pf::Clock::advance(1);
                pf::testing::runMainUntilIdle();
            }
            return pf::renderLayerToImage(*sheet, sheet->frame(), 2);
        });
    }

    // A ring through the two-step spin: every 0.1 s of π over 0.2 s after a 0.2 s delay, then π + 0.01 more.
    std::shared_ptr<const pf::BitmapImage> spinSequence()
    {
        return onVirtualClock([] {
            const double side = 40;
            auto sheet = pf::Layer::create();
            sheet->setFrame(Rect(0, 0, 7 * (side + 4) + 4, side + 8));
            sheet->setBackgroundColor(Color::white());
            auto ring = View::create(Rect(0, 0, side, side));
            ring->setBackgroundColor(Color::rgb(0.3, 0.3, 0.35));
            // The mark runs from near the top edge down to the centre (y 2 to 20), which makes the
            // angle of the ring readable in each cell.
            auto mark = View::create(Rect(side / 2 - 3, 2, 6, side / 2 - 2));
            mark->setBackgroundColor(Color::rgb(1, 0.8, 0.2));
            ring->addSubview(mark);
            View_GVAdditions::setRoundedCorners(*ring, 15, side / 2);
            View::beginAnimations("SpinBack");
            View::setAnimationDuration(0.2);
            View::setAnimationDelay(0.2);
            View::setAnimationCurve(pf::ViewAnimationCurve::Linear);
            // The second spin is started from the stop handler of the first, so it begins where
            // that one ended; an interrupted first spin starts nothing.
            View::setAnimationDidStopHandler([ring](const pf::String&, bool finished, void*) {
                if (!finished)
                    return;
                View::beginAnimations("SpinBack2");
                View::setAnimationDuration(0.2);
                View::setAnimationCurve(pf::ViewAnimationCurve::Linear);
                // Takes the extra 0.01 off again: π + (π + 0.01) - 0.01 is a full turn, so the
                // ring ends upright.
                View::setAnimationDidStopHandler(
                    [ring](const pf::String&, bool, void*) { ring->setTransform(ring->transform().rotated(-0.01)); });
                // A transform keeps no count of turns, so a half turn exactly could go either way.
                // With 0.01 more, the shorter arc is π - 0.01 in the opposite direction, and the
                // ring turns back.
                ring->setTransform(ring->transform().rotated(M_PI + 0.01));
                View::commitAnimations();
            });
            ring->setTransform(ring->transform().rotated(M_PI));
            View::commitAnimations();
            pf::testing::runMainUntilIdle();
            for (int step = 0; step < 7; ++step) {
                // The targets are readings of the clock itself, not offsets from a stored start,
                // so they count on the virtual clock beginning at zero. The extra 0.001 steps just
                // past each boundary: step 4 is at 0.401, after the first spin's end at 0.4.
                pf::Clock::advance(step * 0.1 + 0.001 - pf::Clock::media());
                // Draining the queue here lets a stop handler that has come due run before the
                // frame is taken; without it the second spin would not have begun at step 4.
                pf::testing::runMainUntilIdle();
                auto frame = ring->layer().presentation();
                // Moves the frame from the ring's own place to the middle of its cell; step 1 is
                // centred at x = 4 + 44 + 20 = 68.
                frame->setPosition({ 4 + step * (side + 4) + side / 2, 4 + side / 2 });
                sheet->addSublayer(frame);
            }
            return pf::renderLayerToImage(*sheet, sheet->frame(), 2);
        });
    }

} // namespace

std::vector<Drawing> animationDrawings()
{
    return {
        { "presentation_slide", "A presentation through the transition controller at 0, 1/4, 1/2, 3/4 and all of 0.3 s",
            presentationSlide },
        { "spin_sequence", "The two-step spin every 0.1 s: π after a delay, then back along the shorter arc",
            spinSequence },
    };
}

} // namespace Gallery
