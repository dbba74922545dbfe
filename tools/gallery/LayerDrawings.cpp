// Layer trees and views through the compositor.

#include "framework/Views/GVFadeView.h"
#include "framework/Views/View+GVAdditions.h"
#include "platform/device/Device.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/GradientLayer.h"
#include "platform/ui/ShapeLayer.h"
#include "platform/ui/Window.h"
#include "tools/gallery/GalleryDrawings.h"

#include <cmath>
#include <numbers>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // The building block of the layer drawings: `frame` is in the coordinates of whichever layer
    // the result is added to.
    std::shared_ptr<pf::Layer> colored(const Rect& frame, const Color& color)
    {
        auto layer = pf::Layer::create();
        layer->setFrame(frame);
        layer->setBackgroundColor(color);
        return layer;
    }

    // A checker of 8 x 8 cells with a dark frame, so a warp shows in the lines.
    std::shared_ptr<pf::Layer> checkerCard(const Rect& frame)
    {
        auto card = colored(frame, Color::rgb(0.95, 0.9, 0.7));
        card->setBorderWidth(3);
        card->setBorderColor(Color::rgb(0.2, 0.2, 0.4));
        // Cells are an eighth of the frame each way, so a 90 by 100 card has cells of 11.25 by
        // 12.5, and the one in row 2, column 4 starts at (45, 25).
        for (int row = 0; row < 8; ++row) {
            for (int column = 0; column < 8; ++column) {
                // Only cells with an even sum get a layer, 32 of the 64; the others show the
                // card's own ground.
                if ((row + column) % 2)
                    continue;
                card->addSublayer(colored(Rect(column * frame.size.width / 8, row * frame.size.height / 8,
                                              frame.size.width / 8, frame.size.height / 8),
                    Color::rgb(0.3, 0.5, 0.8, 0.6)));
            }
        }
        return card;
    }

    // Shows that one perspective, set on a parent, acts on children turned about different axes.
    std::shared_ptr<const pf::BitmapImage> perspectiveLayer()
    {
        auto root = colored(Rect(0, 0, 240, 160), Color::white());
        auto stage = pf::Layer::create();
        stage->setFrame(Rect(0, 0, 240, 160));
        pf::Transform3D perspective;
        // Depth z scales a point by 1 / (1 - z / 400). The left card's edges lie 45 points from
        // its axis, so a turn of 45 degrees moves them about 32 points in depth: the nearer edge
        // grows to about 1.09 and the farther one shrinks to about 0.93.
        perspective.m34 = -1.0 / 400;
        // Set on the stage rather than on each card, so both cards are seen from the same
        // viewpoint.
        stage->setSublayerTransform(perspective);
        root->addSublayer(stage);
        auto left = checkerCard(Rect(20, 30, 90, 100));
        // Turned after checkerCard has set the frame, so 90 by 100 is the size of the card before
        // the turn.
        left->setTransform(pf::Transform3D::makeRotation(std::numbers::pi / 4, 0, 1, 0));
        stage->addSublayer(left);
        auto right = checkerCard(Rect(130, 30, 90, 100));
        right->setTransform(pf::Transform3D::makeRotation(-std::numbers::pi / 5, 1, 0, 0));
        stage->addSublayer(right);
        return pf::renderLayerToImage(*root, Rect(0, 0, 240, 160), 2);
    }

    // Places six effects in two rows of three, each in its own area of one root, so that a change
    // in one leaves the others comparable. Sublayers are drawn in the order they are added.
    std::shared_ptr<const pf::BitmapImage> layerTreeEffects()
    {
        auto root = colored(Rect(0, 0, 320, 200), Color::grey(0.92));

        // A rounded card with a soft shadow taken from its alpha.
        auto card = colored(Rect(15, 15, 90, 70), Color::white());
        card->setCornerRadius(12);
        card->setShadowOpacity(0.5);
        card->setShadowRadius(6);
        card->setShadowOffset({ 0, 4 });
        card->setBorderWidth(1);
        card->setBorderColor(Color::grey(0.6));
        root->addSublayer(card);

        // A shadow from a path (an oval) under a layer without any drawing of its own.
        auto ovalShadow = pf::Layer::create();
        ovalShadow->setFrame(Rect(120, 15, 80, 70));
        // The path is in the layer's own coordinates, so it starts at (0, 0) although the layer
        // sits at (120, 15).
        ovalShadow->setShadowPath(pf::Path::ovalInRect(Rect(0, 0, 80, 70)));
        ovalShadow->setShadowOpacity(0.8);
        ovalShadow->setShadowColor(Color::rgb(0.6, 0, 0.3));
        ovalShadow->setShadowOffset({ 4, 4 });
        root->addSublayer(ovalShadow);

        // An opacity group: the two squares overlap without the overlap showing darker.
        auto group = pf::Layer::create();
        group->setFrame(Rect(215, 15, 90, 70));
        // Applied to the group as a whole, after the squares are combined. They overlap in an area
        // of 25 by 30 points, where half opacity on each square would let the red show through the
        // blue.
        group->setOpacity(0.5);
        group->addSublayer(colored(Rect(0, 0, 55, 50), Color::rgb(0.9, 0.2, 0.1)));
        group->addSublayer(colored(Rect(30, 20, 55, 50), Color::rgb(0.1, 0.3, 0.9)));
        root->addSublayer(group);

        // Masks to bounds with a corner radius cut an oversized sublayer.
        auto clip = colored(Rect(15, 110, 90, 75), Color::rgb(0.2, 0.6, 0.3));
        clip->setMasksToBounds(true);
        clip->setCornerRadius(20);
        // Reaches beyond the parent at the top and the right. Of its 80 by 60 points, only x from
        // 40 to 90 and y from 0 to 40 remain, less the rounded corner.
        clip->addSublayer(colored(Rect(40, -20, 80, 60), Color::rgb(1, 0.8, 0.1)));
        root->addSublayer(clip);

        // A gradient shown through a star-shaped mask layer.
        auto gradient = pf::GradientLayer::create();
        gradient->setFrame(Rect(120, 105, 85, 85));
        gradient->setColors({ Color::rgb(1, 0.3, 0.2), Color::rgb(0.2, 0.2, 0.9) });
        // Start and end are fractions of the layer's size, so the colours run diagonally from the
        // top-left corner to the bottom-right one.
        gradient->setStartPoint({ 0, 0 });
        gradient->setEndPoint({ 1, 1 });
        auto star = pf::ShapeLayer::create();
        star->setFrame(Rect(0, 0, 85, 85));
        pf::Path starPath;
        // Ten corners, 36 degrees apart, alternate between radius 42 and radius 18 to give five
        // points. The start at -90 degrees puts corner 0 at (42.5, 0.5), the top, half a point
        // inside the layer; corner 5 is an inner one at (42.5, 60.5).
        for (int i = 0; i < 10; ++i) {
            double angle = -std::numbers::pi / 2 + i * std::numbers::pi / 5;
            double radius = i % 2 ? 18 : 42;
            pf::Point p { 42.5 + radius * std::cos(angle), 42.5 + radius * std::sin(angle) };
            if (i == 0)
                starPath.moveTo(p);
            else
                starPath.lineTo(p);
        }
        starPath.close();
        star->setPath(starPath);
        // A mask is placed in the coordinates of the layer it masks, which is why the star's frame
        // starts at (0, 0) and has the gradient's size.
        gradient->setMask(star);
        root->addSublayer(gradient);

        // A shape stroked to 70 % with round caps, and a multiply-filtered layer over it.
        auto ring = pf::ShapeLayer::create();
        ring->setFrame(Rect(215, 105, 90, 85));
        // The stroke is centred on the path, so its width of 10 adds 5 on each side: the ring
        // covers x from 5 to 85 and y from 3 to 83, inside the 90 by 85 layer.
        ring->setPath(pf::Path::ovalInRect(Rect(10, 8, 70, 70)));
        // Without a fill the root's grey shows inside the ring.
        ring->setFillColor(std::nullopt);
        ring->setStrokeColor(Color::rgb(0.1, 0.5, 0.7));
        ring->setLineWidth(10);
        ring->setLineCap(pf::LineCap::Round);
        ring->setStrokeEnd(0.7);
        root->addSublayer(ring);
        // Added after the ring so that the ring is part of what it multiplies. Over the ring's
        // colour the channels become (0.1, 0.45, 0.14), and over the grey ground about (0.92,
        // 0.83, 0.18).
        auto multiply = colored(Rect(240, 130, 60, 30), Color::rgb(1, 0.9, 0.2));
        multiply->setCompositingFilter("multiplyBlendMode");
        root->addSublayer(multiply);

        return pf::renderLayerToImage(*root, Rect(0, 0, 320, 200), 2);
    }

    // Covers the path by which a view draws its own content instead of only having a background
    // colour.
    class CrossView : public pf::View {
    public:
        using View::View;
        void drawRect(const Rect&) override
        {
            auto* context = pf::GraphicsContext::current();
            // Uses the full bounds and ignores the rect passed in, so each call draws the whole
            // cross.
            Rect b = bounds();
            context->setStrokeColor(Color::rgb(0.7, 0.1, 0.1));
            context->setLineWidth(3);
            // Points are taken in pairs, one segment for each pair: four points give the two
            // diagonals. The inset of 4 keeps the ends of the 3-point stroke inside the bounds.
            context->strokeLineSegments({ { b.minX() + 4, b.minY() + 4 }, { b.maxX() - 4, b.maxY() - 4 },
                { b.maxX() - 4, b.minY() + 4 }, { b.minX() + 4, b.maxY() - 4 } });
        }
    };

    // Resizes the shared main screen to the window for the render and must put it back before
    // returning; the code between has no early return.
    std::shared_ptr<const pf::BitmapImage> viewTree()
    {
        auto& device = pf::Device::current();
        pf::ScreenFacts saved = device.mainScreen();
        pf::ScreenFacts small = saved;
        small.boundsWidth = 200;
        small.boundsHeight = 120;
        device.setMainScreen(small);
        auto window = pf::Window::create(Rect(0, 0, 200, 120));
        window->setBackgroundColor(Color::grey(0.85));
        auto panel = pf::View::create(Rect(10, 10, 100, 60));
        panel->setBackgroundColor(Color::rgb(0.3, 0.5, 0.8));
        auto pinned = pf::View::create(Rect(70, 40, 20, 10));
        pinned->setBackgroundColor(Color::white());
        // The flexible left and top margins take up all the growth, so the right and bottom
        // margins stay at 10. When the panel grows by 40 and 30, the tab moves from (70, 40) to
        // (110, 70). It has to be a subview before the panel is resized, or it would stay where it
        // was.
        pinned->setAutoresizingMask(pf::ViewAutoresizingFlexibleLeftMargin | pf::ViewAutoresizingFlexibleTopMargin);
        panel->addSubview(pinned);
        window->addSubview(panel);
        // Growing the panel keeps the white tab at its bottom-right corner.
        panel->setFrame(Rect(10, 10, 140, 90));
        auto cross = std::make_shared<CrossView>(Rect(155, 20, 40, 80));
        cross->setBackgroundColor(Color::rgb(1, 0.95, 0.8));
        window->addSubview(cross);
        window->makeKeyAndVisible();
        auto render = pf::testing::renderWindow(*window);
        device.setMainScreen(saved);
        return render;
    }

    // Four fade views over striped content, one per direction, and a plain gradient view.
    std::shared_ptr<const pf::BitmapImage> fadeViews()
    {
        auto root = pf::View::create(Rect(0, 0, 260, 100));
        root->setBackgroundColor(Color::white());
        // Thirteen stripes at steps of 20 span the 260 points, each followed by a white gap of the
        // same width, so the strength of a fade can be judged along its whole length.
        for (int i = 0; i < 13; ++i) {
            auto stripe = pf::View::create(Rect(i * 20, 0, 10, 100));
            stripe->setBackgroundColor(Color::rgb(0.9, 0.5, 0.2));
            root->addSubview(stripe);
        }
        // Indexed by direction, so this list and the loop's limit of four belong together.
        const Rect frames[] = { Rect(5, 5, 45, 90), Rect(55, 5, 45, 90), Rect(105, 5, 45, 90), Rect(155, 5, 45, 90) };
        for (int32_t direction = 0; direction < 4; ++direction) {
            auto fade = std::make_shared<GVFadeView>(frames[direction]);
            fade->setDirection(direction);
            fade->setBackgroundColor(Color::rgb(0.1, 0.2, 0.5));
            root->addSubview(fade);
        }
        auto gradient = std::make_shared<GVGradientView>(Rect(205, 5, 50, 90));
        gradient->gradientLayer().setColors(
            { Color::rgb(1, 1, 0.3), Color::rgb(0.2, 0.7, 0.3), Color::rgb(0.1, 0.1, 0.4) });
        // One location for each colour: the middle colour is reached at 0.3, which makes the first
        // blend shorter than the second.
        gradient->gradientLayer().setLocations({ 0, 0.3, 1 });
        root->addSubview(gradient);
        // These views are in no window, so the display pass is asked for directly before the layer
        // is rendered.
        root->displayIfNeeded();
        return pf::renderLayerToImage(root->layer(), Rect(0, 0, 260, 100), 2);
    }

    // A view scrolled 20 points down: the layer snapshot (left, scale 1) and the image snapshot (right, screen
    // scale) both show it upright from the bounds' origin.
    std::shared_ptr<const pf::BitmapImage> viewSnapshots()
    {
        auto view = pf::View::create(Rect(0, 0, 120, 80));
        view->setBackgroundColor(Color::rgb(0.15, 0.3, 0.6));
        auto band = pf::View::create(Rect(0, 0, 120, 40));
        band->setBackgroundColor(Color::rgb(0.9, 0.4, 0.1));
        view->addSubview(band);
        auto marker = pf::View::create(Rect(10, 50, 30, 20));
        marker->setBackgroundColor(Color::rgb(1, 0.9, 0.3));
        view->addSubview(marker);
        // The view now shows its content from y = 20 to 100. Only the lower 20 points of the band
        // remain, at the top, and the marker moves from y = 50 to y = 30. A snapshot that ignored
        // the bounds' origin would show the full band of 40.
        view->setBounds(Rect(0, 20, 120, 80));
        auto layerSnapshot = View_GVAdditions::snapshot_cg(*view);
        auto imageSnapshot = View_GVAdditions::imageSnapshot(*view);
        auto sheet = pf::BitmapContext::create(260, 100, pf::BitmapContext::Layout::AlphaFirstLittleEndian);
        // Checked together before either bitmap is dereferenced; one failure leaves the whole
        // drawing null.
        if (!sheet || !layerSnapshot || !imageSnapshot)
            return nullptr;
        auto& g = sheet->context();
        g.setFillColor(Color::grey(0.85));
        g.fillRect(Rect(0, 0, 260, 100));
        // Upright in the y-up sheet: drawImage draws a bitmap upright there.
        g.drawImage(Rect(5, 10, 120, 80), *layerSnapshot->bitmap());
        // Both rects are 120 by 80, so the snapshots come out the same size whatever their scales.
        // The left one ends at x = 125, which leaves a gap of 10 between them.
        g.drawImage(Rect(135, 10, 120, 80), *imageSnapshot->bitmap());
        return sheet->makeImage();
    }

} // namespace

// The functions are listed, not called, so each picture is made only when its entry's `render`
// runs.
std::vector<Drawing> layerDrawings()
{
    return {
        { "layer_perspective", "Two checker cards turned in depth under a perspective sublayer transform",
            perspectiveLayer },
        { "layer_tree_effects",
            "Shadows (alpha and path), an opacity group, corner clipping, a mask layer, a partial stroke, multiply",
            layerTreeEffects },
        { "view_tree", "A window with an autoresized subview and a view that draws itself", viewTree },
        { "fade_views", "Fade views in the four directions over stripes, and a three-colour gradient view", fadeViews },
        { "view_snapshots", "snapshot_cg (left) and imageSnapshot (right) of a view whose bounds start 20 points down",
            viewSnapshots },
    };
}

} // namespace Gallery
