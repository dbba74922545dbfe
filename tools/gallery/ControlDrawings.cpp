/*
 * Builds eight gallery pictures of controls, each by filling a small window with the control in a
 * chosen state and returning the rendered bitmap. The images that some controls need are painted
 * first in an image context, which is current from its begin to its end, so the result has to be
 * taken in between. Still controls are set and rendered directly; the two that show a moment of an
 * animation run on the virtual clock, which is advanced to that moment. The month view also
 * switches the current locale, a state shared with the whole program, and resets it after its
 * render. The list at the end pairs these functions with names and captions and draws nothing
 * itself.
 */
#include "framework/Views/GVCalendarMiniMonthView.h"
#include "framework/Views/GVCroppedBackgroundButton.h"
#include "framework/Views/GVImageControl.h"
#include "framework/Views/GVPieProgressView.h"
#include "framework/Views/GVRadialProgressButton.h"
#include "framework/Views/GVSegmentedControl.h"
#include "platform/device/Device.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/Path.h"
#include "platform/text/Locale.h"
#include "platform/ui/ActivityIndicatorView.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

#include <functional>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // A rounded, bordered swatch without caps, at scale 1.
    std::shared_ptr<pf::Image> roundedSwatch(pf::Size size, const Color& fill, const Color& border)
    {
        // Begins a context that stays current until the matching end below; the image is read just
        // before that end.
        pf::ImageContext::begin(size, false, 1);
        auto& g = *pf::ImageContext::current();
        // A stroke straddles its path, so the half-point inset keeps the one-point border inside
        // the image: on the left it covers x 0 to 1. For a size of 11 x 21 the path runs from 0.5
        // to 10.5 and from 0.5 to 20.5.
        pf::Path shape = pf::Path::roundedRect(Rect(0.5, 0.5, size.width - 1, size.height - 1), 4);
        g.addPath(shape);
        g.setFillColor(fill);
        g.fillPath();
        // Filling uses up the current path, as in Core Graphics, so the shape is added again for
        // the border. The border comes second to lie over the fill's edge.
        g.addPath(shape);
        g.setStrokeColor(border);
        g.setLineWidth(1);
        g.strokePath();
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image;
    }

    std::shared_ptr<const pf::BitmapImage> segmentedControl()
    {
        return renderInWindow({ 321, 64 }, [](pf::Window& window) {
            auto control = GVSegmentedControl::create({ pf::String("One"), pf::String("Two"), pf::String("Three") });
            control->setFrame(Rect(10, 10, 301, 44));
            // The swatch is much smaller than a segment and has to be enlarged. Its odd size
            // leaves one middle column and one middle row between equal halves: 5 + 1 + 5 and 10 +
            // 1 + 10.
            control->setBackgroundImage(
                roundedSwatch({ 11, 21 }, Color::grey(0.94), Color::grey(0.45)), pf::ControlStateNormal);
            control->setBackgroundImage(
                roundedSwatch({ 11, 21 }, Color::rgb(0.25, 0.5, 0.9), Color::rgb(0.1, 0.25, 0.6)),
                pf::ControlStateSelected);
            // The divider is as tall as the control, 44 points, and has the same grey as the
            // normal border, so the two read as one line. It is handed over while its context is
            // still open.
            pf::ImageContext::begin({ 1, 44 }, false, 1);
            pf::ImageContext::current()->setFillColor(Color::grey(0.45));
            pf::ImageContext::current()->fillRect(Rect(0, 0, 1, 44));
            control->setDividerImage(pf::ImageContext::image());
            pf::ImageContext::end();
            // Segments count from zero, so 1 selects "Two", the one with a neighbour on both
            // sides.
            control->setSelectedSegmentIndex(1);
            window.addSubview(control);
        });
    }

    // 40 x 30 with marked caps: a red band in the left 10 points and a blue one in the right 10.
    std::shared_ptr<pf::Image> cappedBackground()
    {
        pf::ImageContext::begin({ 40, 30 }, false, 1);
        auto& g = *pf::ImageContext::current();
        pf::Path shape = pf::Path::roundedRect(Rect(0.5, 0.5, 39, 29), 8);
        g.addPath(shape);
        g.setFillColor(Color::grey(0.85));
        g.fillPath();
        g.setFillColor(Color::rgb(0.85, 0.3, 0.3));
        // The red band ends at x = 8 and the blue one starts at x = 32, so both lie wholly inside
        // the 10-point caps, 4 points from their outer edges. A cap that got stretched would show
        // as a wider band.
        g.fillRect(Rect(4, 10, 4, 10));
        g.setFillColor(Color::rgb(0.3, 0.4, 0.85));
        g.fillRect(Rect(32, 10, 4, 10));
        g.addPath(shape);
        g.setStrokeColor(Color::grey(0.3));
        g.setLineWidth(1);
        g.strokePath();
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image;
    }

    std::shared_ptr<const pf::BitmapImage> croppedButtons()
    {
        return renderInWindow({ 200, 130 }, [](pf::Window& window) {
            // One image serves all three buttons, so differences between them come from their
            // widths alone.
            auto background = cappedBackground();
            double y = 10;
            // The first width equals the image's own 40 points. With 20 points of caps, the middle
            // has to fill 20, 70 and 160 points. The rows start at y 10, 50 and 90.
            for (double width : { 40.0, 90.0, 180.0 }) {
                auto button = GVCroppedBackgroundButton::create(Rect(10, y, width, 30));
                button->setCapInsets({ 0, 10, 0, 10 });
                button->setBackgroundImage(background, pf::ControlStateNormal);
                window.addSubview(button);
                y += 40;
            }
        });
    }

    std::shared_ptr<const pf::BitmapImage> calendarMonth()
    {
        // Weekday names and the first day of the week depend on the locale, so it is fixed here;
        // the touch points below count on weeks that start on Sunday.
        pf::Locale::setCurrent(pf::Locale("en_US"));
        auto render = renderInWindow({ 286, 240 }, [](pf::Window& window) {
            auto calendar = GVCalendarMiniMonthView::create(Rect(10, 10, 266, 230));
            // 1 August 2026 is a Saturday, so row 0 holds the 1st alone, row 1 the 2nd to the 8th
            // and row 2 the 9th to the 15th. That puts the 12th in column 3 and the displayed 15th
            // in column 6.
            calendar->setDisplayedDate({ 2026, 8, 15, 0, 0, 0 });
            window.addSubview(calendar);
            // The month is laid out and drawn before the touches arrive, as it would be under a
            // real finger.
            window.layoutAndDisplay();
            // A finger on the 12th (row 2, column 3 of the hit grid), and the displayed 15th never outlined.
            calendar->updateTrackWithPoint({ 6 + 3 * 38 + 10, 24 + 2 * 33 + 10 });
            // The finger slides onto the displayed day: (244, 100) is 10 points into column 6 of
            // row 2.
            calendar->updateTrackWithPoint({ 6 + 6 * 38 + 10, 24 + 2 * 33 + 10 });
            // Back to (130, 100), the 12th, so the picture ends with that day outlined after a
            // pass over the 15th.
            calendar->updateTrackWithPoint({ 6 + 3 * 38 + 10, 24 + 2 * 33 + 10 });
        });
        // Reset after the render, since drawing still reads the locale and later drawings must not
        // inherit it.
        pf::Locale::resetCurrent();
        return render;
    }

    std::shared_ptr<const pf::BitmapImage> radialProgress()
    {
        return renderInWindow({ 100, 50 }, [](pf::Window& window) {
            double x = 5;
            // The two buttons start at x 5 and 55, which leaves 5 points at the window's sides and
            // 10 between them.
            for (float progress : { 0.25f, 1.0f }) {
                auto button = GVRadialProgressButton::create(Rect(x, 5, 40, 40));
                button->setProgress(progress);
                window.addSubview(button);
                x += 50;
            }
        });
    }

    std::shared_ptr<const pf::BitmapImage> pieNotFilling()
    {
        return renderInWindow({ 80, 80 }, [](pf::Window& window) {
            auto pie = GVPieProgressView::create(Rect(10, 10, 60, 60));
            window.addSubview(pie);
            // With filling off the view shows the remainder, so a progress of 0.25 leaves 0.75 of
            // the disc.
            pie->setFills(false);
            pie->setProgress(0.25);
        });
    }

    std::shared_ptr<const pf::BitmapImage> pieMidAnimation()
    {
        return onVirtualClock([] {
            return renderInWindow(
                { 80, 80 },
                [](pf::Window& window) {
                    auto pie = GVPieProgressView::create(Rect(10, 10, 60, 60));
                    window.addSubview(pie);
                    // The starting value is set without animation and settled by running the main
                    // queue, so that the animated change has 0.2 to start from.
                    pie->setProgress(0.2);
                    pf::testing::runMainUntilIdle();
                    pie->setProgress(0.7, true);
                    // Lets the animation get under way before the clock moves; the 0.25 s that
                    // follow are then half of its 0.5 s.
                    pf::testing::runMainUntilIdle();
                    pf::Clock::advance(0.25);
                    pf::testing::runMainUntilIdle();
                },
                true);
        });
    }

    // A wide picture never displayed before: the reflection renders it first.
    std::shared_ptr<const pf::BitmapImage> imageControlReflection()
    {
        return renderInWindow({ 120, 170 }, [](pf::Window& window) {
            pf::ImageContext::begin({ 80, 40 }, false, 1);
            auto& g = *pf::ImageContext::current();
            g.setFillColor(Color::rgb(0.95, 0.6, 0.2));
            g.fillRect(Rect(0, 0, 80, 40));
            g.setFillColor(Color::rgb(0.2, 0.35, 0.8));
            // Blue covers the lower 16 of the 40 rows, so the picture is not the same upside down
            // and its mirror can be told from a plain copy.
            g.fillRect(Rect(0, 24, 80, 16));
            auto picture = pf::ImageContext::image();
            pf::ImageContext::end();
            auto control = std::make_shared<GVImageControl>();
            auto& view = control->view();
            // The square frame differs from the picture's 2:1 shape, and the 60 points of window
            // below it are room for the reflection.
            view->setFrame(Rect(10, 10, 100, 100));
            window.addSubview(view);
            control->setShowStroke(true);
            control->setShowsReflection(true);
            // The value comes last, when stroke and reflection are already switched on.
            control->setValue(picture);
            window.setBackgroundColor(Color::black());
        });
    }

    // The three spinner styles stopped but shown, on a dark band and on white, and a large one a quarter turn in.
    std::shared_ptr<const pf::BitmapImage> activityIndicators()
    {
        return onVirtualClock([] {
            return renderInWindow(
                { 200, 60 },
                [](pf::Window& window) {
                    auto band = std::make_shared<pf::View>(Rect(0, 0, 100, 60));
                    band->setBackgroundColor(Color::grey(0.2));
                    window.addSubview(band);
                    auto large = pf::ActivityIndicatorView::create(pf::ActivityIndicatorView::Style::WhiteLarge);
                    large->setFrame(Rect(8, 11, 37, 37));
                    // A stopped indicator would otherwise be hidden, and the three still ones are
                    // never started.
                    large->setHidesWhenStopped(false);
                    band->addSubview(large);
                    auto white = pf::ActivityIndicatorView::create(pf::ActivityIndicatorView::Style::White);
                    white->setFrame(Rect(60, 20, 20, 20));
                    white->setHidesWhenStopped(false);
                    band->addSubview(white);
                    auto gray = pf::ActivityIndicatorView::create(pf::ActivityIndicatorView::Style::Gray);
                    // This one goes into the window at x = 110, beyond the band that ends at 100,
                    // because grey is meant for a light ground.
                    gray->setFrame(Rect(110, 20, 20, 20));
                    gray->setHidesWhenStopped(false);
                    window.addSubview(gray);
                    auto spinning = pf::ActivityIndicatorView::create(pf::ActivityIndicatorView::Style::WhiteLarge);
                    spinning->setColor(Color::rgb(0.2, 0.4, 0.8));
                    spinning->setFrame(Rect(150, 11, 37, 37));
                    window.addSubview(spinning);
                    spinning->startAnimating();
                    // A quarter of a second makes a quarter turn, at one turn a second. This
                    // indicator needs no hiding switch because it is running when the picture is
                    // taken.
                    pf::Clock::advance(0.25);
                },
                true);
        });
    }

} // namespace

// The strings are names and captions; the functions run when a caller asks for the picture.
std::vector<Drawing> controlDrawings()
{
    return {
        { "segmented_control",
            "A segmented control: one background sliced across three segments, the middle one selected, "
            "one-point dividers in the gaps",
            segmentedControl },
        { "cropped_background_button",
            "A cropped background button at widths 40, 90 and 180 with caps of 10: the marked caps keep their size",
            croppedButtons },
        { "calendar_mini_month", "August 2026 in a mini month view (weeks from Sunday) with the touched 12th outlined",
            calendarMonth },
        { "radial_progress", "Radial progress buttons at 0.25 (the top-right quarter) and at 1 (just short of the top)",
            radialProgress },
        { "pie_not_filling", "A pie progress view at 0.25 that shows the part not done: three quarters",
            pieNotFilling },
        { "pie_mid_animation", "A pie progress view 0.25 s into an animated change from 0.2 to 0.7 (0.5 s)",
            pieMidAnimation },
        { "image_control_reflection",
            "An image control with a wide picture, its frame lines and its fading mirror, on black",
            imageControlReflection },
        { "activity_indicators",
            "Activity indicators: large and white on a dark band, grey on white, and a blue one a quarter turn into "
            "its spin",
            activityIndicators },
    };
}

} // namespace Gallery
