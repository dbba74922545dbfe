/*
 * Draws the gallery's pictures of basic graphics and image operations, and gathers these and the
 * drawings of the other areas into one list. A drawing is a name, a caption and a function, so
 * building the list renders nothing; the list is built on first request and kept. The functions
 * here mostly open an image context, draw, and close it through a shared helper that returns the
 * bitmap. Preparation stores the resources folder, sets the screen scale to 2 and points named
 * images at their manifest, so it must come before the functions are run. The screen is global
 * state, and a drawing that changes it puts it back.
 */
#include "tools/gallery/GalleryDrawings.h"

#include "framework/AV/Engine/GVPlayerChapterInfo.h"
#include "framework/Cache/GVImageBlur.h"
#include "framework/Cache/GVThumbnailUtilities.h"
#include "framework/Utilities/GVGeometry.h"
#include "framework/Utilities/Image+GVAdditions.h"
#include "platform/device/Device.h"
#include "platform/graphics/BitmapContext.h"
#include "platform/graphics/ImageCodecs.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageManifest.h"
#include "platform/graphics/TextDrawing.h"

#include <cmath>
#include <numbers>

namespace Gallery {

namespace {

    using pf::Color;
    using pf::Rect;

    // Ends the current context and returns its bitmap, or null when there is no image. It pairs
    // with one successful begin; a drawing whose begin failed returns without calling it.
    std::shared_ptr<const pf::BitmapImage> finish()
    {
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image ? image->bitmap() : nullptr;
    }

    // A small asymmetric mark: a blue bar along its top row and a green bar down its left column, so that a flipped or
    // mirrored drawing shows at once.
    std::shared_ptr<const pf::BitmapImage> markBitmap()
    {
        // This context has y pointing up and is drawn into directly, without becoming the current
        // image context.
        auto context = pf::BitmapContext::create(20, 20, pf::BitmapContext::Layout::AlphaFirstLittleEndian);
        auto& g = context->context();
        g.setFillColor(Color::rgb(1, 1, 0.8));
        g.fillRect(Rect(0, 0, 20, 20));
        g.setFillColor(Color::blue());
        g.fillRect(Rect(0, 16, 20, 4)); // y up: the top rows
        g.setFillColor(Color::rgb(0, 0.6, 0));
        // The column stops at y = 16, where the blue bar starts, so the two colours meet without
        // covering each other.
        g.fillRect(Rect(0, 0, 4, 16));
        return context->makeImage();
    }

    // Issues the same numbers whatever the context, so any difference between the two halves of
    // the picture comes from the direction of the y axis.
    void drawArrowCommands(pf::GraphicsContext& g, const pf::BitmapImage& mark)
    {
        g.setFillColor(Color::white());
        g.fillRect(Rect(0, 0, 120, 120));
        g.setStrokeColor(Color::red());
        g.setLineWidth(6);
        g.moveTo(60, 15);
        g.addLineTo(60, 85);
        g.strokePath();
        g.setFillColor(Color::red());
        // The tip at y = 108 lies beyond the base at 82, so the arrow points up where y goes up
        // and down where y goes down. The shaft ends at 85, 3 points inside the head, which leaves
        // no gap between them.
        g.moveTo(60, 108);
        g.addLineTo(45, 82);
        g.addLineTo(75, 82);
        g.closePath();
        g.fillPath();
        // An arc from angle 0 to a quarter turn: counter-clockwise in y-up space.
        g.setStrokeColor(Color::rgb(0.5, 0, 0.8));
        g.setLineWidth(3);
        // The arc runs from (110, 30) to (95, 45) around (95, 30); its end lies above its start
        // with y up and below it when flipped.
        g.addArc(95, 30, 15, 0, std::numbers::pi / 2, false);
        g.strokePath();
        // The raw bitmap follows the context's own axes, unlike the platform image that the caller
        // adds to the right half, which stays upright.
        g.drawImage(Rect(10, 10, 20, 20), mark);
    }

    std::shared_ptr<const pf::BitmapImage> conventionsArrow()
    {
        auto mark = markBitmap();
        // Left: a y-up bitmap context. Right: a flipped image context given the same commands.
        auto bitmap = pf::BitmapContext::create(120, 120, pf::BitmapContext::Layout::AlphaFirstLittleEndian);
        drawArrowCommands(bitmap->context(), *mark);
        // Wrapped at scale 1, so its 120 pixels count as 120 points when it is placed beside the
        // right half.
        auto left = pf::Image::create(bitmap->makeImage(), 1);

        // The contexts for the right half and for the sheet are opened one after the other, so a
        // failed begin can return at once with nothing left open.
        if (!pf::ImageContext::begin({ 120, 120 }, false, 1))
            return nullptr;
        drawArrowCommands(*pf::ImageContext::current(), *mark);
        // A platform image draws upright in the flipped space.
        pf::Image::create(mark, 1)->drawInRect(Rect(90, 90, 20, 20));
        auto right = pf::ImageContext::image();
        pf::ImageContext::end();

        // The width is 120 + 10 + 120; the grey ground shows as a strip between the halves.
        if (!pf::ImageContext::begin({ 250, 120 }, true, 1))
            return nullptr;
        auto& g = *pf::ImageContext::current();
        g.setFillColor(Color::grey(0.85));
        g.fillRect(Rect(0, 0, 250, 120));
        left->drawInRect(Rect(0, 0, 120, 120));
        right->drawInRect(Rect(130, 0, 120, 120));
        return finish();
    }

    std::shared_ptr<const pf::BitmapImage> circleMask()
    {
        // Grey mask: white shows. A soft-edged disc over a left-to-right ramp.
        auto context = pf::BitmapContext::create(60, 60, pf::BitmapContext::Layout::Grey8);
        auto& g = context->context();
        // The ramp lets paint through in growing strength, from 0.3 at the left edge to full at
        // the right, about 0.65 in the middle.
        pf::Gradient ramp({ Color::grey(0.3), Color::grey(1) });
        g.drawLinearGradient(
            ramp, { 0, 0 }, { 60, 0 }, pf::GradientDrawsBeforeStartLocation | pf::GradientDrawsAfterEndLocation);
        g.setFillColor(Color::black());
        // Black keeps paint out altogether: here in the 12 lowest rows of the mask, as y points
        // up, and below in a disc of radius 8 around (30, 34).
        g.fillRect(Rect(0, 0, 60, 12));
        g.fillEllipseInRect(Rect(22, 26, 16, 16));
        return context->makeImage();
    }

    std::shared_ptr<const pf::BitmapImage> blendModesThroughMask()
    {
        // Mode numbers and names are matched by position. An added mode needs an entry in both
        // arrays, a higher loop bound and perhaps a taller sheet, since two rows of four fill this
        // one.
        const int modes[] = { 0, 1, 2, 16, 17, 18, 20, 22 };
        const char* names[]
            = { "normal", "multiply", "screen", "clear", "copy", "source-in", "source-atop", "dest-in" };
        auto mask = circleMask();
        if (!pf::ImageContext::begin({ 320, 170 }, false, 1))
            return nullptr;
        auto& g = *pf::ImageContext::current();
        g.setFillColor(Color::white());
        g.fillRect(Rect(0, 0, 320, 170));
        for (int i = 0; i < 8; ++i) {
            // Four tiles to a row: i = 5 is column 1 of row 1, at x = 10 + 78 = 88 and y = 8 + 82
            // = 90.
            double x = 10 + (i % 4) * 78, y = 8 + (i / 4) * 82;
            Rect tile(x, y, 60, 60);
            // Destination: a blue square over the left two thirds, transparent elsewhere.
            g.clearRect(tile);
            g.setFillColor(Color::rgb(0.1, 0.3, 0.9, 0.9));
            g.fillRect(Rect(x, y, 40, 60));
            // The mask and the blend mode are limited to this one disc. Without the restore, the
            // next tile would be clipped by this tile's mask as well, and its frame and name would
            // be drawn in this blend mode.
            g.saveGState();
            g.clipToMask(tile, *mask);
            g.setBlendMode(pf::blendModeFromNumber(modes[i]));
            g.setFillColor(Color::rgb(1, 0.5, 0, 0.8));
            // The disc spans x + 15 to x + 57 and the blue ends at x + 40, so every mode is shown
            // both over colour and over transparency.
            g.fillEllipseInRect(Rect(x + 15, y + 8, 42, 42));
            g.restoreGState();
            g.setStrokeColor(Color::grey(0.6));
            g.setLineWidth(1);
            // Moved out by half a point, the one-point frame lies just outside the tile and covers
            // none of the blended pixels.
            g.strokeRect(tile.insetBy(-0.5, -0.5));
            pf::TextDrawing::drawInRect(g, names[i], Rect(x - 8, y + 62, 76, 14), pf::Font::systemFont(10),
                Color::black(), pf::TextDrawing::Alignment::Center);
        }
        return finish();
    }

    std::shared_ptr<pf::Image> capImage()
    {
        // 30 × 20 points at scale 2: red left cap, blue right cap (10 points each), a striped middle.
        if (!pf::ImageContext::begin({ 30, 20 }, false, 2))
            return nullptr;
        auto& g = *pf::ImageContext::current();
        g.setFillColor(Color::rgb(0.9, 0.2, 0.2));
        g.addPath(pf::Path::roundedRect(Rect(0, 0, 20, 20), 6));
        g.fillPath();
        g.setFillColor(Color::rgb(0.2, 0.3, 0.9));
        // The blue shape overlaps the red one from x 10 to 20. The yellow middle is painted last
        // to cover that overlap with the inner rounded corners, which leaves rounding at the outer
        // ends alone.
        g.addPath(pf::Path::roundedRect(Rect(10, 0, 20, 20), 6));
        g.fillPath();
        g.setFillColor(Color::rgb(0.95, 0.85, 0.3));
        g.fillRect(Rect(10, 0, 10, 20));
        g.setFillColor(Color::rgb(0.6, 0.5, 0.1));
        // The stripe tells the two modes apart. At a width of 160 the middle has 140 points for
        // its 10, so stretching makes the stripe 28 points wide, while tiling repeats it 14 times
        // at 2 points.
        g.fillRect(Rect(14, 0, 2, 20));
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image;
    }

    std::shared_ptr<const pf::BitmapImage> nineSliceStretch()
    {
        auto caps = capImage();
        // The insets keep 10 points at the left and right and none at the top and bottom, so the
        // height is free to change too.
        auto stretch = caps->resizable({ 0, 10, 0, 10 }, pf::ImageResizingMode::Stretch);
        auto tile = caps->resizable({ 0, 10, 0, 10 }, pf::ImageResizingMode::Tile);
        // Found through the manifest that prepare sets. When there is no such image, its place on
        // the sheet stays white.
        auto placeholder = pf::Image::named("TVBadge.png");
        if (!pf::ImageContext::begin({ 200, 150 }, true, 2))
            return nullptr;
        auto& g = *pf::ImageContext::current();
        g.setFillColor(Color::white());
        g.fillRect(Rect(0, 0, 200, 150));
        const double widths[] = { 40, 80, 160 };
        for (int i = 0; i < 3; ++i) {
            stretch->drawInRect(Rect(10, 8 + i * 24, widths[i], 20));
            // The tiled rows also lose height, 20, 16 and 12 points, which tests tiling below the
            // image's own height.
            tile->drawInRect(Rect(10, 80 + i * 24, widths[i], 20 - 4 * i));
        }
        if (placeholder)
            placeholder->drawInRect(Rect(130, 8, 60, 45));
        return finish();
    }

    // The fixture of the image operations: 40 × 30 points at scale 2, a gradient field with a white disc, transparent
    // in its lower right corner.
    std::shared_ptr<pf::Image> fixtureImage()
    {
        if (!pf::ImageContext::begin({ 40, 30 }, false, 2))
            return nullptr;
        auto& g = *pf::ImageContext::current();
        pf::Gradient field({ Color::rgb(0.9, 0.3, 0.1), Color::rgb(0.2, 0.4, 0.9) });
        // The clip that cuts the corner is undone after the gradient, so the disc and the green
        // mark are drawn without it.
        g.saveGState();
        g.clipToRect(Rect(0, 0, 40, 30));
        g.moveTo(0, 0);
        g.addLineTo(40, 0);
        g.addLineTo(40, 18);
        // This edge from (40, 18) to (28, 30) cuts off a triangle with sides of 12 points, which
        // lets an operation show how it treats transparent pixels.
        g.addLineTo(28, 30);
        g.addLineTo(0, 30);
        g.closePath();
        g.clip();
        g.drawLinearGradient(
            field, { 0, 0 }, { 40, 30 }, pf::GradientDrawsBeforeStartLocation | pf::GradientDrawsAfterEndLocation);
        g.restoreGState();
        g.setFillColor(Color::white());
        g.fillEllipseInRect(Rect(6, 6, 12, 12));
        g.setFillColor(Color::rgb(0.1, 0.6, 0.2));
        // The green mark sits at the upper right and the white disc at the upper left, so a
        // mirrored or flipped result is easy to spot.
        g.fillRect(Rect(24, 4, 10, 6));
        auto image = pf::ImageContext::image();
        pf::ImageContext::end();
        return image;
    }

    // Draws an operation's answer on a checkerboard at its own point size, so that transparency shows.
    std::shared_ptr<const pf::BitmapImage> onCheckerboard(const std::shared_ptr<pf::Image>& image)
    {
        // An operation that gives no image yields no drawing.
        if (!image)
            return nullptr;
        pf::Size size = image->size();
        // The sheet takes the image's own size and scale, so the image is drawn pixel for pixel
        // and not resampled.
        if (!pf::ImageContext::begin(size, true, image->scale()))
            return nullptr;
        auto& g = *pf::ImageContext::current();
        g.setFillColor(Color::grey(0.95));
        g.fillRect(Rect(0, 0, size.width, size.height));
        g.setFillColor(Color::grey(0.8));
        // Rows of squares alternate their start: y = 0 begins at x = 0, y = 4 at x = 4, y = 8 at x
        // = 0 again. The step of 8 skips the square between.
        for (double y = 0; y < size.height; y += 4)
            for (double x = std::fmod(y / 4, 2) * 4; x < size.width; x += 8)
                g.fillRect(Rect(x, y, 4, 4));
        image->drawInRect(Rect(0, 0, size.width, size.height));
        return finish();
    }

    std::shared_ptr<const pf::BitmapImage> chapterArtwork(double width, double height)
    {
        // A picture with a light top-right corner, so the bands are visibly that colour.
        if (!pf::ImageContext::begin({ width, height }, true, 1))
            return nullptr;
        auto& g = *pf::ImageContext::current();
        pf::Gradient sky({ Color::rgb(0.2, 0.1, 0.5), Color::rgb(0.95, 0.8, 0.6) });
        // With y pointing down, the gradient runs from the lower left corner to the upper right,
        // where it reaches its light end.
        g.drawLinearGradient(
            sky, { 0, height }, { width, 0 }, pf::GradientDrawsBeforeStartLocation | pf::GradientDrawsAfterEndLocation);
        g.setFillColor(Color::rgb(0.1, 0.5, 0.3));
        g.fillEllipseInRect(Rect(width * 0.1, height * 0.3, width * 0.5, height * 0.5));
        auto picture = pf::ImageContext::image();
        pf::ImageContext::end();

        // On a screen of scale 1, where the 600-point limit is also 600 pixels.
        auto& device = pf::Device::current();
        // The screen is copied twice: one copy stays untouched for putting back, the other gets
        // the new scale. At the scale of 2 that prepare sets, 600 points would be 1200 pixels, the
        // full width of the wide picture.
        pf::ScreenFacts screen = device.mainScreen();
        pf::ScreenFacts single = screen;
        single.scale = 1;
        device.setMainScreen(single);
        auto chapter = std::make_shared<GVPlayerChapterInfo>();
        // The picture goes in as PNG data, so the chapter has to decode it just as it would
        // artwork from a file.
        chapter->setArtworkData(picture->pngData());
        // Asked for while the scale is still 1; the screen is put back right after.
        auto artwork = chapter->artwork();
        device.setMainScreen(screen);
        return artwork ? artwork->bitmap() : nullptr;
    }

    std::vector<Drawing> makeDrawings()
    {
        std::vector<Drawing> list;
        list.push_back({ "conventions_arrow",
            "The same commands in a y-up bitmap context (left) and a flipped image context (right)",
            conventionsArrow });
        list.push_back({ "blend_modes_through_mask",
            "Eight blend modes through a grey mask; outside the mask nothing changes", blendModesThroughMask });
        list.push_back({ "nine_slice_stretch",
            "A cap image stretched (top) and tiled (bottom) to three widths; a manifest placeholder",
            nineSliceStretch });

        using namespace Image_GVAdditions;
        // One row of the operations table. Those that make an image from nothing take the fixture
        // too and ignore it, so all can be called alike.
        struct Operation {
            const char* name;
            const char* caption;
            std::function<std::shared_ptr<pf::Image>(const std::shared_ptr<pf::Image>&)> apply;
        };
        const std::vector<Operation> operations = {
            { "fixture", "The fixture image", [](auto& i) { return i; } },
            { "scaled_fit", "imageWithSize:preserveAspectRatio: to 30 x 30",
                [](auto& i) {
                    // Keeping the proportions, 40 x 30 fits into 30 x 30 by a factor of 0.75,
                    // which gives a height of 22.5 before any rounding.
                    return imageWithSizePreserveAspectRatio(i, { 30, 30 }, true);
                } },
            { "three_slice_wide", "imageWithWidth:leftCapWidth:rightCapWidth: 70 with caps 10, 10",
                [](auto& i) { return imageWithWidthLeftCapWidthRightCapWidth(i, 70, 10, 10); } },
            { "three_slice_narrow", "imageWithWidth:leftCapWidth:rightCapWidth: 25 with caps 10, 10",
                [](auto& i) { return imageWithWidthLeftCapWidthRightCapWidth(i, 25, 10, 10); } },
            { "crop", "imageWithCropRect: (5, 5, 20, 15)",
                [](auto& i) { return imageWithCropRect(i, Rect(5, 5, 20, 15)); } },
            { "square", "squareImage", [](auto& i) { return squareImage(i); } },
            { "tint", "imageWithTint: orange", [](auto& i) { return imageWithTint(i, Color::rgb(1, 0.6, 0)); } },
            { "mask_with_color", "imageMaskWithColor: purple",
                [](auto& i) { return imageMaskWithColor(i, Color::rgb(0.5, 0, 0.6)); } },
            { "flat_with_color", "gv_flatImageWithColor: teal",
                [](auto& i) { return gv_flatImageWithColor(i, Color::rgb(0, 0.5, 0.5)); } },
            { "background_color", "gv_imageWithBackgroundColor: yellow",
                [](auto& i) { return gv_imageWithBackgroundColor(i, Color::yellow()); } },
            { "gradient_angle", "imageWithGradientAngle: pi/4, white to black",
                [](auto& i) {
                    return imageWithGradientAngle(i, std::numbers::pi / 4, Color::white(), Color::black());
                } },
            { "composite_multiply", "imageWithComposite:blendMode:dstRect: multiply into (20, 0, 20, 15)",
                [](auto& i) {
                    // The target is the upper right quarter of the fixture. Multiplying by (0.5,
                    // 1, 0.5) halves red and blue there and keeps green; the 1 is the multiply
                    // mode, as in the blend mode table.
                    return imageWithCompositeBlendModeDstRect(
                        i, imageWithSolidColor(Color::rgb(0.5, 1, 0.5), { 10, 10 }), 1, Rect(20, 0, 20, 15));
                } },
            { "removing_path", "imageByRemovingPath: an oval",
                [](auto& i) {
                    // The oval is a circle of radius 10 around (20, 15), the middle of the
                    // fixture.
                    pf::Path oval = pf::Path::ovalInRect(Rect(10, 5, 20, 20));
                    return imageByRemovingPath(i, oval);
                } },
            { "mirrored", "mirroredImage", [](auto& i) { return mirroredImage(i); } },
            { "backed", "image:inRect:withBacking:opaque:scale: in (0, 0, 60, 50)",
                [](auto& i) {
                    return imageInRectWithBackingOpaqueScale(i, Rect(0, 0, 60, 50), Color::grey(0.3), true, 2);
                } },
            { "rounded_corner_rectangle", "roundedCornerRectangleWithColor:",
                [](auto&) { return roundedCornerRectangleWithColor(Color::rgb(0.2, 0.5, 0.9)); } },
            { "color_slice", "colorSliceImageWithColor:height: 20",
                [](auto&) { return colorSliceImageWithColor(Color::rgb(0.8, 0.1, 0.4), 20); } },
            { "blur_light", "GVImageBlur light, radius 3: imageFromSourceImage:",
                [](auto& i) { return GVImageBlur(GVImageBlurStyleLight, 3).imageFromSourceImage(i); } },
            { "thumbnail_two_thirds", "GVThumbnailUtilities scaleImage:toSize:options: 2 into 40 x 40",
                [](auto& i) {
                    return GVThumbnailUtilities::scaleImage(i, { 40, 40 }, 2);
                } },
            { "dotted_line", "makeDottedLineImageinRect: (0, 0, 30, 10)",
                [](auto&) { return makeDottedLineImageinRect(Rect(0, 0, 30, 10)); } },
        };
        for (const auto& operation : operations) {
            // Copied so that the drawing owns its operation: the table is gone when this function
            // returns, while the list lives on. A reference captured here would dangle.
            auto apply = operation.apply;
            // The prefix sets these names apart from the other drawings. The fixture is made anew
            // at each call, so no operation sees another's changes.
            list.push_back({ std::string("image_") + operation.name, operation.caption,
                [apply] { return onCheckerboard(apply(fixtureImage())); } });
        }
        // The two sizes lie on either side of the 600-point limit: 1200 x 800 exceeds it and 100 x
        // 50 stays well below.
        list.push_back({ "chapter_artwork_wide", "Chapter artwork of a 1200 x 800 picture",
            [] { return chapterArtwork(1200, 800); } });
        list.push_back({ "chapter_artwork_small", "Chapter artwork of a 100 x 50 picture",
            [] { return chapterArtwork(100, 50); } });
        // One entry per drawings file.
        using Source = std::vector<Drawing> (*)();
        // The gallery follows this order, after the drawings made here. A new drawings function
        // has to be added to this table to appear.
        const Source sources[] = {
            layerDrawings,
            textDrawings,
            animationDrawings,
            videoDrawings,
            videoOverlayDrawings,
            videoControlsDrawings,
            shelfDrawings,
            annotationDrawings,
            controlDrawings,
            transitionDrawings,
            tableDrawings,
            searchDrawings,
            barDrawings,
            labelDrawings,
            popoverDrawings,
            gridDrawings,
            cellPieceDrawings,
            libraryShelfDrawings,
            playerSheetsDrawings,
            libraryListDrawings,
            nowPlayingButtonDrawings,
            annotationEditorDrawings,
            libraryContainerDrawings,
        };
        // The vector returned by a source lives until its inner loop ends, so its entries can be
        // moved out instead of copied.
        for (Source source : sources)
            for (auto& drawing : source())
                list.push_back(std::move(drawing));
        return list;
    }

} // namespace

namespace {
    // Holds the folder in a function's static, which is created on first use and so is ready
    // whatever order the program's files are initialised in. It is empty until prepare is called.
    std::string& preparedResourcesFolder()
    {
        static std::string folder;
        return folder;
    }
} // namespace

// Returns a reference to the stored string, so a caller that keeps it sees the value of a later
// prepare.
const std::string& resourcesFolder()
{
    return preparedResourcesFolder();
}

// Call this before running drawings. It can be called again with another folder, which replaces
// the old one.
void prepare(const std::string& resourcesFolder)
{
    preparedResourcesFolder() = resourcesFolder;
    // Works on a copy and sets it back whole, so the screen's other facts, such as its bounds, are
    // kept.
    auto screen = pf::Device::current().mainScreen();
    screen.scale = 2;
    screen.hasScale = true;
    pf::Device::current().setMainScreen(screen);
    pf::ImageManifest::setPath(pf::String(resourcesFolder + "/images.json"));
    // Images already looked up came from the earlier manifest; emptying the cache after the path
    // changes makes the next lookup use the new one.
    pf::Image::clearNamedCache();
}

const std::vector<Drawing>& drawings()
{
    // Built once, on the first call, and kept to the end of the program, so references to the list
    // and its entries stay valid.
    static const std::vector<Drawing> list = makeDrawings();
    return list;
}

} // namespace Gallery
