/*
 * Draws a layer tree into a cairo context, carrying each layer's full transform to the device down
 * the recursion. compositeLayer takes the starting transform from the context, and the renderer
 * then picks one of two ways for each layer. Without perspective, cairo draws it directly under an
 * affine matrix, through groups when opacity, mask, shadow or blending need the result as a whole.
 * With perspective, the layer is first drawn flat into an image, whose pixels are then mapped to
 * the device. Transforms act on row vectors, so a.concatenating(b) applies a first.
 */
#include "platform/ui/Compositor.h"

#include "platform/graphics/BlendMode.h"
#include "platform/graphics/GraphicsLog.h"
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <vector>

namespace pf {

namespace {

    // The z = 0 plane maps without perspective: the transform acts on x and y as an affine map.
    bool isPlanarAffine(const Transform3D& t)
    {
        // A point (x, y, 0, 1) lands with w = x * m14 + y * m24 + m44, which is 1 everywhere under
        // these conditions, so no division is needed. m34 is not looked at because z is 0.
        return std::fabs(t.m14) < 1e-12 && std::fabs(t.m24) < 1e-12 && std::fabs(t.m44 - 1) < 1e-12;
    }

    // Valid only after isPlanarAffine has held, since the w column is dropped. cairo takes xx, yx,
    // xy, yy, x0, y0, which is the row vector order m11, m12, m21, m22, m41, m42.
    cairo_matrix_t planarMatrix(const Transform3D& t)
    {
        cairo_matrix_t m;
        cairo_matrix_init(&m, t.m11, t.m12, t.m21, t.m22, t.m41, t.m42);
        return m;
    }

    // A layer is flat: what its sublayers put at z ≠ 0 lands on its plane before its own transform applies.
    Transform3D dropIncomingZ(Transform3D t)
    {
        // The third row is what an incoming z is multiplied by; clearing all of it keeps z from
        // moving x and y and from changing w.
        t.m31 = t.m32 = t.m33 = t.m34 = 0;
        return t;
    }

    // Gives the space in which the sublayers' own transforms end. The sublayer transform turns
    // about the anchor point: bounds of 200 by 100 with anchor (0.5, 0.5) are moved by (-100,
    // -50), transformed and moved back. It acts before the flattening, so perspective in it still
    // sees the sublayers' z.
    Transform3D sublayerSpace(const Layer& layer, const Transform3D& layerToDevice)
    {
        Transform3D flat = dropIncomingZ(layerToDevice);
        if (layer.sublayerTransform().isIdentity())
            return flat;
        const Rect& b = layer.bounds();
        double ax = b.origin.x + layer.anchorPoint().x * b.size.width;
        double ay = b.origin.y + layer.anchorPoint().y * b.size.height;
        return Transform3D::makeTranslation(-ax, -ay, 0)
            .concatenating(layer.sublayerTransform())
            .concatenating(Transform3D::makeTranslation(ax, ay, 0))
            .concatenating(flat);
    }

    // Adds to the path only; the caller clips, fills or strokes. The radius is held to half the
    // shorter side, so 30 on a rectangle of 100 by 40 becomes 20. A negative radius, which the
    // border code can pass, gives a plain rectangle.
    void addRoundedRect(cairo_t* cr, const Rect& rect, double radius)
    {
        Rect r = rect.standardized();
        radius = std::clamp(radius, 0.0, std::min(r.size.width, r.size.height) / 2);
        if (radius <= 0) {
            cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
            return;
        }
        double x0 = r.minX(), y0 = r.minY(), x1 = r.maxX(), y1 = r.maxY();
        // Without a new sub-path cairo would draw a line from the current point to the first arc.
        // The straight sides come from cairo joining each arc to the end of the one before.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x1 - radius, y0 + radius, radius, -M_PI / 2, 0);
        cairo_arc(cr, x1 - radius, y1 - radius, radius, 0, M_PI / 2);
        cairo_arc(cr, x0 + radius, y1 - radius, radius, M_PI / 2, M_PI);
        cairo_arc(cr, x0 + radius, y0 + radius, radius, M_PI, 3 * M_PI / 2);
        cairo_close_path(cr);
    }

    // A name outside the table gives plain OVER, which renderInSpace takes to mean that blending
    // needs no group.
    cairo_operator_t filterOperator(const String& filter)
    {
        static const std::pair<const char*, cairo_operator_t> table[] = {
            { "multiplyBlendMode", CAIRO_OPERATOR_MULTIPLY },
            { "screenBlendMode", CAIRO_OPERATOR_SCREEN },
            { "overlayBlendMode", CAIRO_OPERATOR_OVERLAY },
            { "darkenBlendMode", CAIRO_OPERATOR_DARKEN },
            { "lightenBlendMode", CAIRO_OPERATOR_LIGHTEN },
            { "colorDodgeBlendMode", CAIRO_OPERATOR_COLOR_DODGE },
            { "colorBurnBlendMode", CAIRO_OPERATOR_COLOR_BURN },
            { "softLightBlendMode", CAIRO_OPERATOR_SOFT_LIGHT },
            { "hardLightBlendMode", CAIRO_OPERATOR_HARD_LIGHT },
            { "differenceBlendMode", CAIRO_OPERATOR_DIFFERENCE },
            { "exclusionBlendMode", CAIRO_OPERATOR_EXCLUSION },
        };
        for (const auto& [name, op] : table) {
            if (filter == name)
                return op;
        }
        return CAIRO_OPERATOR_OVER;
    }

    // Finds where the shown part of the bitmap goes, in the layer's coordinates. Only the placing
    // gravities use the contents scale; the resizing ones take their size from the bounds.
    Rect contentsDestination(const Layer& layer, double sourceWidth, double sourceHeight)
    {
        const Rect& b = layer.bounds();
        double scale = layer.contentsScale() > 0 ? layer.contentsScale() : 1;
        double w = sourceWidth / scale, h = sourceHeight / scale;
        switch (layer.contentsGravity()) {
        case ContentsGravity::Resize:
            return b;
        case ContentsGravity::ResizeAspect:
        case ContentsGravity::ResizeAspectFill: {
            if (sourceWidth <= 0 || sourceHeight <= 0)
                return b;
            double fx = b.width() / sourceWidth, fy = b.height() / sourceHeight;
            // A source of 200 by 100 in bounds of 100 by 100 has factors 0.5 and 1. The smaller
            // fits it as 100 by 50 with 25 free above and below; the larger fills with 200 by 100
            // and hangs over by 50 on each side.
            double f = layer.contentsGravity() == ContentsGravity::ResizeAspect ? std::min(fx, fy) : std::max(fx, fy);
            w = sourceWidth * f;
            h = sourceHeight * f;
            return Rect(b.midX() - w / 2, b.midY() - h / 2, w, h);
        }
        case ContentsGravity::Center:
            return Rect(b.midX() - w / 2, b.midY() - h / 2, w, h);
        case ContentsGravity::Top:
            return Rect(b.midX() - w / 2, b.minY(), w, h);
        case ContentsGravity::Bottom:
            return Rect(b.midX() - w / 2, b.maxY() - h, w, h);
        case ContentsGravity::Left:
            return Rect(b.minX(), b.midY() - h / 2, w, h);
        case ContentsGravity::Right:
            return Rect(b.maxX() - w, b.midY() - h / 2, w, h);
        }
        return b;
    }

    void drawContents(cairo_t* cr, const Layer& layer)
    {
        const auto& bitmap = layer.contents();
        if (!bitmap)
            return;
        // The contents rectangle is in fractions of the bitmap: x 0.25 and width 0.5 of 400 pixels
        // select 200 pixels from 100 on.
        const Rect& unit = layer.contentsRect();
        double sx = unit.origin.x * bitmap->width(), sy = unit.origin.y * bitmap->height();
        double sw = unit.size.width * bitmap->width(), sh = unit.size.height * bitmap->height();
        if (sw <= 0 || sh <= 0)
            return;
        Rect dest = contentsDestination(layer, sw, sh);
        if (dest.isEmpty())
            return;
        cairo_save(cr);
        // The clip hides the rest of the bitmap, since the paint below covers everything within
        // it. It follows the destination and not the bounds, so a filling image can hang over
        // unless the layer masks.
        cairo_rectangle(cr, dest.origin.x, dest.origin.y, dest.size.width, dest.size.height);
        cairo_clip(cr);
        cairo_translate(cr, dest.origin.x, dest.origin.y);
        // From here one unit is one source pixel, so the surface can be set at minus the start of
        // the selected part.
        cairo_scale(cr, dest.size.width / sw, dest.size.height / sh);
        cairo_set_source_surface(cr, bitmap->drawableSurface(), -sx, -sy);
        // Past its edge the bitmap repeats its last pixels, so filtering does not mix transparency
        // into the border of the image.
        cairo_pattern_set_extend(cairo_get_source(cr), CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
        cairo_paint(cr);
        cairo_restore(cr);
    }

    // A projective map of row vectors (x, y, 1) to (x', y', w), still to be divided by w.
    struct Homography {
        double m[3][3];
    };

    // Inverts by cofactors over the determinant. A determinant near 0, as for a plane seen
    // edge-on, or one that is not finite returns false and leaves out untouched. The two arguments
    // must be different objects, because entries of h are read after entries of out are written.
    bool invert(const Homography& h, Homography& out)
    {
        const auto& a = h.m;
        double det = a[0][0] * (a[1][1] * a[2][2] - a[1][2] * a[2][1])
            - a[0][1] * (a[1][0] * a[2][2] - a[1][2] * a[2][0]) + a[0][2] * (a[1][0] * a[2][1] - a[1][1] * a[2][0]);
        if (!std::isfinite(det) || std::fabs(det) < 1e-15)
            return false;
        double inv = 1 / det;
        out.m[0][0] = (a[1][1] * a[2][2] - a[1][2] * a[2][1]) * inv;
        out.m[0][1] = (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * inv;
        out.m[0][2] = (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * inv;
        out.m[1][0] = (a[1][2] * a[2][0] - a[1][0] * a[2][2]) * inv;
        out.m[1][1] = (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * inv;
        out.m[1][2] = (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * inv;
        out.m[2][0] = (a[1][0] * a[2][1] - a[1][1] * a[2][0]) * inv;
        out.m[2][1] = (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * inv;
        out.m[2][2] = (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * inv;
        return true;
    }

    // Samples at pixel indexes, where whole numbers are pixel centres: u = 2.25 takes 0.75 of
    // column 2 and 0.25 of column 3. Pixels outside count as transparent, which softens the edges
    // of a warped layer. The four bytes are mixed separately; as the colours are premultiplied,
    // transparent neighbours add none.
    uint32_t bilinear(const uint8_t* data, int width, int height, int stride, double u, double v)
    {
        int x0 = static_cast<int>(std::floor(u)), y0 = static_cast<int>(std::floor(v));
        double fx = u - x0, fy = v - y0;
        auto at = [&](int x, int y) -> uint32_t {
            if (x < 0 || y < 0 || x >= width || y >= height)
                return 0;
            return reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
        };
        uint32_t p[4] = { at(x0, y0), at(x0 + 1, y0), at(x0, y0 + 1), at(x0 + 1, y0 + 1) };
        double w[4] = { (1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy };
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            double sum = 0;
            for (int i = 0; i < 4; ++i)
                sum += w[i] * ((p[i] >> shift) & 0xFF);
            out |= static_cast<uint32_t>(std::clamp(std::lround(sum), 0L, 255L)) << shift;
        }
        return out;
    }

    // The turn of the projected plane: the sign of the cross product of the layer's x and y directions where they
    // land. A plane seen from behind lands mirrored; a corner behind the eye counts as facing away.
    double projectedTurn(const Transform3D& toDevice, const Rect& bounds)
    {
        Rect b = bounds.standardized();
        // An empty side would make the cross product 0, which reads as facing away; a length of 1
        // keeps the turn of the transform itself.
        double width = b.size.width > 0 ? b.size.width : 1, height = b.size.height > 0 ? b.size.height : 1;
        const Point points[3] = { b.origin, { b.minX() + width, b.minY() }, { b.minX(), b.minY() + height } };
        Point landed[3];
        for (int i = 0; i < 3; ++i) {
            const auto& m = toDevice;
            double x = points[i].x, y = points[i].y;
            double w = x * m.m14 + y * m.m24 + m.m44;
            // Written as a negation so that a NaN also ends here.
            if (!(w > 0))
                return 0;
            landed[i] = { (x * m.m11 + y * m.m21 + m.m41) / w, (x * m.m12 + y * m.m22 + m.m42) / w };
        }
        // The identity on bounds of 1 by 1 gives 1 * 1 - 0 * 0 = 1; mirrored in x it gives -1.
        return (landed[1].x - landed[0].x) * (landed[2].y - landed[0].y)
            - (landed[1].y - landed[0].y) * (landed[2].x - landed[0].x);
    }

    // Holds only the pixel scale and the turn of the device, both fixed on construction, so the
    // recursion shares no changing state. Drawing enters through renderTree, except for the flat
    // pass of a warped layer, which starts at renderInSpace.
    class Renderer {
    public:
        // baseTurn: the sign of the device's own turn, so a context flipped for drawing does not count as a back.
        Renderer(double deviceScale, double baseTurn)
            : m_deviceScale(deviceScale > 0 ? deviceScale : 1)
            , m_baseTurn(baseTurn < 0 ? -1 : 1)
        {
        }

        void renderTree(cairo_t* cr, const Layer& layer, const Transform3D& parentToDevice)
        {
            // A hidden or fully transparent layer takes its whole subtree with it; the negated
            // test also stops a NaN opacity.
            if (layer.isHidden() || !(layer.opacity() > 0))
                return;
            // The layer's own transform comes first and the parent's space after it. The back face
            // test and the choice of path both need this combined result.
            Transform3D toDevice = layer.transformToSuperlayer().concatenating(parentToDevice);
            if (!layer.isDoubleSided() && facesAway(layer, toDevice))
                return;
            if (isPlanarAffine(toDevice))
                renderInSpace(cr, layer, toDevice);
            else
                renderWarped(cr, layer, toDevice);
        }

    private:
        bool facesAway(const Layer& layer, const Transform3D& toDevice) const
        {
            // The product is positive when the layer turns the same way as the device. Exactly 0,
            // a plane seen edge-on, counts as away.
            return projectedTurn(toDevice, layer.bounds()) * m_baseTurn <= 0;
        }

        void renderInSpace(cairo_t* cr, const Layer& layer, const Transform3D& toDevice)
        {
            bool shadow = layer.shadowOpacity() > 0 && layer.shadowColor().alpha() > 0;
            cairo_operator_t op = filterOperator(layer.compositingFilter());
            // Opacity has to act on the finished drawing: two overlapping sublayers at half
            // opacity would otherwise show through each other. Mask, shadow and blending need the
            // finished drawing for the same reason, while other layers skip the cost of the
            // groups.
            bool group = layer.opacity() < 1 || layer.mask() || shadow || op != CAIRO_OPERATOR_OVER;
            if (!group) {
                renderBody(cr, layer, toDevice);
                return;
            }
            cairo_save(cr);
            // The outer group collects the shadow and the body together; the inner one holds the
            // body alone, because the mask and the shadow work from it.
            cairo_push_group(cr);
            cairo_push_group(cr);
            renderBody(cr, layer, toDevice);
            cairo_pattern_t* body = cairo_pop_group(cr);
            if (layer.mask()) {
                // Only the mask's alpha counts. The mask is drawn as a child in the layer's own
                // space and is applied before the shadow, so a shadow taken from the body follows
                // the masked shape.
                cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
                renderTree(cr, *layer.mask(), toDevice);
                cairo_pattern_t* mask = cairo_pop_group(cr);
                cairo_push_group(cr);
                cairo_set_source(cr, body);
                cairo_mask(cr, mask);
                // Popped patterns are owned here, and each is destroyed once it has been drawn.
                // body is then replaced by its masked version, so the code after this needs no
                // separate case.
                cairo_pattern_destroy(body);
                cairo_pattern_destroy(mask);
                body = cairo_pop_group(cr);
            }
            if (shadow)
                drawShadow(cr, layer, body, toDevice);
            cairo_set_source(cr, body);
            cairo_paint(cr);
            cairo_pattern_destroy(body);
            cairo_pattern_t* whole = cairo_pop_group(cr);
            // The blend operator meets the backdrop only here, once, with the opacity applied to
            // shadow and body as one picture.
            cairo_set_source(cr, whole);
            cairo_set_operator(cr, op);
            cairo_paint_with_alpha(cr, std::min(layer.opacity(), 1.0));
            cairo_pattern_destroy(whole);
            cairo_restore(cr);
        }

        // Draws from back to front: background, contents, direct drawing, sublayers, border. The
        // transform must be planar affine. The matrix is set outright and not multiplied in,
        // because toDevice already includes the one the context started with.
        void renderBody(cairo_t* cr, const Layer& layer, const Transform3D& toDevice)
        {
            cairo_save(cr);
            cairo_matrix_t m = planarMatrix(toDevice);
            cairo_set_matrix(cr, &m);
            const Rect& b = layer.bounds();
            if (layer.masksToBounds()) {
                // This clip lasts until the restore at the end, so it also bounds the sublayers
                // and the border.
                addRoundedRect(cr, b, layer.cornerRadius());
                cairo_clip(cr);
            }
            if (layer.backgroundColor() && layer.backgroundColor()->alpha() > 0) {
                layer.backgroundColor()->setAsSource(cr);
                addRoundedRect(cr, b, layer.cornerRadius());
                cairo_fill(cr);
            }
            drawContents(cr, layer);
            if (layer.drawsDirectly()) {
                // Whatever the direct drawing changes in the context is undone before the
                // sublayers and the border are drawn.
                cairo_save(cr);
                layer.drawDirectly(cr);
                cairo_restore(cr);
            }
            if (!layer.sublayers().empty()) {
                std::vector<const Layer*> order;
                order.reserve(layer.sublayers().size());
                for (const auto& sublayer : layer.sublayers())
                    order.push_back(sublayer.get());
                // Sorts pointers, so the layer's own list is unchanged. The sort must be stable:
                // sublayers with equal z keep their list order, the later one on top.
                std::stable_sort(order.begin(), order.end(),
                    [](const Layer* a, const Layer* b) { return a->zPosition() < b->zPosition(); });
                Transform3D space = sublayerSpace(layer, toDevice);
                for (const Layer* sublayer : order)
                    renderTree(cr, *sublayer, space);
                cairo_set_matrix(cr, &m);
            }
            if (layer.borderWidth() > 0 && layer.borderColor().alpha() > 0) {
                // A stroke lies half on each side of its path, so the path moves in by half the
                // width. A border of 4 with corner radius 10 runs 2 inside with radius 8, and its
                // outer edge matches the bounds and the radius of 10.
                double inset = layer.borderWidth() / 2;
                addRoundedRect(cr, b.standardized().insetBy(inset, inset), layer.cornerRadius() - inset);
                layer.borderColor().setAsSource(cr);
                cairo_set_line_width(cr, layer.borderWidth());
                cairo_stroke(cr);
            }
            cairo_restore(cr);
        }

        // The shadow: the shadow path, or the alpha of the layer's drawing, blurred, in the shadow colour and opacity,
        // moved by the offset, under the layer.
        void drawShadow(cairo_t* cr, const Layer& layer, cairo_pattern_t* body, const Transform3D& toDevice)
        {
            cairo_pattern_t* shape = nullptr;
            if (layer.shadowPath()) {
                cairo_push_group_with_content(cr, CAIRO_CONTENT_ALPHA);
                cairo_matrix_t m = planarMatrix(toDevice);
                cairo_set_matrix(cr, &m);
                layer.shadowPath()->replay(cr);
                cairo_set_source_rgba(cr, 0, 0, 0, 1);
                cairo_fill(cr);
                cairo_identity_matrix(cr);
                shape = cairo_pop_group(cr);
            } else {
                // Takes its own reference, so that shape can be destroyed the same way whichever
                // branch made it.
                shape = cairo_pattern_reference(body);
            }
            cairo_surface_t* source = nullptr;
            // The blur needs the pixels in memory, so on a context whose groups are not image
            // surfaces no shadow is drawn.
            if (cairo_pattern_get_surface(shape, &source) != CAIRO_STATUS_SUCCESS
                || cairo_surface_get_type(source) != CAIRO_SURFACE_TYPE_IMAGE) {
                cairo_pattern_destroy(shape);
                return;
            }
            // Makes cairo finish pending drawing before the pixels are read directly.
            cairo_surface_flush(source);
            double offsetX = 0, offsetY = 0;
            cairo_surface_get_device_offset(source, &offsetX, &offsetY);
            int width = cairo_image_surface_get_width(source), height = cairo_image_surface_get_height(source);
            double radius = layer.shadowRadius() * m_deviceScale;
            // The blur spreads past the shape into this many extra pixels on each side; a radius
            // of 6 pixels gives 7. The cap bounds the size of the image.
            int margin = static_cast<int>(std::ceil(std::clamp(radius, 0.0, 512.0))) + 1;
            cairo_surface_t* alpha
                = cairo_image_surface_create(CAIRO_FORMAT_A8, width + 2 * margin, height + 2 * margin);
            if (cairo_surface_status(alpha) == CAIRO_STATUS_SUCCESS) {
                uint8_t* out = cairo_image_surface_get_data(alpha);
                int outStride = cairo_image_surface_get_stride(alpha);
                const uint8_t* in = cairo_image_surface_get_data(source);
                int inStride = cairo_image_surface_get_stride(source);
                bool fromA8 = cairo_image_surface_get_format(source) == CAIRO_FORMAT_A8;
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x) {
                        // An alpha surface has one byte for each pixel. Otherwise alpha is the top
                        // byte of a 32-bit word in the machine's byte order, hence the shift and
                        // not a byte offset.
                        uint8_t a = fromA8
                            ? in[y * inStride + x]
                            : static_cast<uint8_t>(
                                reinterpret_cast<const uint32_t*>(in + static_cast<size_t>(y) * inStride)[x] >> 24);
                        out[(y + margin) * outStride + x + margin] = a;
                    }
                }
                boxBlurAlpha(out, width + 2 * margin, height + 2 * margin, outStride, radius);
                // Tells cairo that the pixels were changed behind its back, before it draws from
                // them.
                cairo_surface_mark_dirty(alpha);
                // The offset follows the superlayer's axes, at device scale.
                cairo_matrix_t m = planarMatrix(toDevice);
                double dx = layer.shadowOffset().width, dy = layer.shadowOffset().height;
                // Only the linear part of the matrix acts on a distance, so the position of the
                // layer does not add to the offset.
                cairo_matrix_transform_distance(&m, &dx, &dy);
                cairo_save(cr);
                cairo_identity_matrix(cr);
                layer.shadowColor().setAsSource(cr, std::clamp(layer.shadowOpacity(), 0.0, 1.0));
                // The group image covers just the clipped area, and its device offset is minus the
                // place where that area starts. With a device offset of -100, margin 7 and dx 0,
                // the left edge goes to 100 - 7 = 93.
                cairo_mask_surface(cr, alpha, -offsetX - margin + dx, -offsetY - margin + dy);
                cairo_restore(cr);
            }
            cairo_surface_destroy(alpha);
            cairo_pattern_destroy(shape);
        }

        // Draws the layer and its subtree flat at device scale, then walks the target pixels and
        // looks up where each comes from. Going backwards from the target leaves no holes. An
        // empty layer, or one whose flat image would be over 8192 pixels on a side, is not drawn.
        void renderWarped(cairo_t* cr, const Layer& layer, const Transform3D& toDevice)
        {
            const Rect b = layer.bounds().standardized();
            double k = m_deviceScale;
            int width = clampToPixels(std::ceil(b.size.width * k));
            int height = clampToPixels(std::ceil(b.size.height * k));
            if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
                return;
            // Where the bounds land on the device; a corner behind the eye (w ≤ 0) leaves nothing sensible to draw.
            Point corners[4]
                = { { b.minX(), b.minY() }, { b.maxX(), b.minY() }, { b.minX(), b.maxY() }, { b.maxX(), b.maxY() } };
            double minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
            for (const Point& c : corners) {
                double w = c.x * toDevice.m14 + c.y * toDevice.m24 + toDevice.m44;
                if (!(w > 1e-9))
                    return;
                double X = (c.x * toDevice.m11 + c.y * toDevice.m21 + toDevice.m41) / w;
                double Y = (c.x * toDevice.m12 + c.y * toDevice.m22 + toDevice.m42) / w;
                minX = std::min(minX, X), maxX = std::max(maxX, X);
                minY = std::min(minY, Y), maxY = std::max(maxY, Y);
            }
            cairo_save(cr);
            cairo_identity_matrix(cr);
            double cx0, cy0, cx1, cy1;
            // Only the pixels in both the clip and the box around the landed corners are computed.
            // Edges round outward, so 10.3 to 50.2 becomes 10 to 51, and the limit keeps extreme
            // projections within int and the image size.
            cairo_clip_extents(cr, &cx0, &cy0, &cx1, &cy1);
            int x0 = static_cast<int>(clampToInteger(std::floor(std::max(minX, cx0)), -65536, 65536));
            int y0 = static_cast<int>(clampToInteger(std::floor(std::max(minY, cy0)), -65536, 65536));
            int x1 = static_cast<int>(clampToInteger(std::ceil(std::min(maxX, cx1)), -65536, 65536));
            int y1 = static_cast<int>(clampToInteger(std::ceil(std::min(maxY, cy1)), -65536, 65536));
            if (x1 <= x0 || y1 <= y0) {
                cairo_restore(cr);
                return;
            }

            cairo_surface_t* flat = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
            cairo_t* flatCr = cairo_create(flat);
            // What the subtree shows flat is then warped, mirrored when the layer is seen from behind.
            Renderer inner(k, projectedTurn(toDevice, layer.bounds()) * m_baseTurn);
            // Enters below renderTree, because the layer's own transform is already part of
            // toDevice and would be applied twice. The bounds' corner goes to pixel (0, 0): with
            // bounds from (10, 20) to (110, 70) and k = 2, the far corner lands at (200, 100).
            inner.renderInSpace(flatCr, layer,
                Transform3D::makeTranslation(-b.origin.x, -b.origin.y, 0)
                    .concatenating(Transform3D::makeScale(k, k, 1)));
            cairo_destroy(flatCr);
            cairo_surface_flush(flat);

            // The row for z is left out because the layer's points have z = 0, and the column for
            // z because depth is not used after projection.
            Homography forward { { { toDevice.m11, toDevice.m12, toDevice.m14 },
                { toDevice.m21, toDevice.m22, toDevice.m24 }, { toDevice.m41, toDevice.m42, toDevice.m44 } } };
            Homography inverse;
            cairo_surface_t* warped = nullptr;
            // When there is no inverse, warped stays null and nothing is painted; the cleanup
            // below still runs.
            if (invert(forward, inverse))
                warped = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, x1 - x0, y1 - y0);
            if (warped && cairo_surface_status(warped) == CAIRO_STATUS_SUCCESS) {
                const uint8_t* in = cairo_image_surface_get_data(flat);
                int inStride = cairo_image_surface_get_stride(flat);
                uint8_t* out = cairo_image_surface_get_data(warped);
                int outStride = cairo_image_surface_get_stride(warped);
                const auto& h = inverse.m;
                for (int y = y0; y < y1; ++y) {
                    uint32_t* row = reinterpret_cast<uint32_t*>(out + static_cast<size_t>(y - y0) * outStride);
                    for (int x = x0; x < x1; ++x) {
                        // Each pixel is sampled at its centre.
                        double X = x + 0.5, Y = y + 0.5;
                        double lx = X * h[0][0] + Y * h[1][0] + h[2][0];
                        double ly = X * h[0][1] + Y * h[1][1] + h[2][1];
                        double lw = X * h[0][2] + Y * h[1][2] + h[2][2];
                        // Such a pixel corresponds to no finite point of the layer, so it stays
                        // transparent and the division below is avoided.
                        if (!(std::fabs(lw) > 1e-12)) {
                            row[x - x0] = 0;
                            continue;
                        }
                        // Turns the layer point into an index in the flat image. The 0.5 goes off
                        // again because bilinear counts from pixel centres: x = 10.25 at k = 2
                        // gives 20.5 - 0.5 = 20, exactly pixel 20.
                        double u = (lx / lw - b.origin.x) * k - 0.5, v = (ly / lw - b.origin.y) * k - 0.5;
                        row[x - x0] = bilinear(in, width, height, inStride, u, v);
                    }
                }
                cairo_surface_mark_dirty(warped);
                // The context still has the identity matrix and the caller's clip, so the image
                // goes to whole device pixels and stays inside the clip.
                cairo_set_source_surface(cr, warped, x0, y0);
                cairo_paint(cr);
            }
            if (warped)
                cairo_surface_destroy(warped);
            cairo_surface_destroy(flat);
            cairo_restore(cr);
        }

        double m_deviceScale;
        double m_baseTurn;
    };

    // The root of the area scale, which rotation and mirroring leave alone. Scaling by 2 both ways
    // gives 2, and so does scaling by 1 and 4.
    double deviceScaleOf(cairo_t* cr)
    {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        return std::sqrt(std::fabs(m.xx * m.yy - m.xy * m.yx));
    }

    // Takes the matrix entries in the order planarMatrix puts them back, so the root is drawn in
    // the space the caller had set up.
    Transform3D currentSpace(cairo_t* cr)
    {
        cairo_matrix_t m;
        cairo_get_matrix(cr, &m);
        return Transform3D::makeAffine(AffineTransform { m.xx, m.yx, m.xy, m.yy, m.x0, m.y0 });
    }

} // namespace

// Blurs one-byte pixels in place, each round going over all rows and then all columns. A radius
// that is zero, negative or NaN leaves them unchanged.
void boxBlurAlpha(uint8_t* pixels, int width, int height, int stride, double radius, BlurEdges edges)
{
    if (!(radius > 0) || width <= 0 || height <= 0)
        return;
    // Three box passes of this width give a Gaussian of sigma ≈ radius / 2.
    double sigma = radius / 2;
    // Radius 10 has sigma 5 and gives 9.4 + 0.5, so a box of 9. The window used below is 2 * half
    // + 1 and so always odd, which keeps it centred: a box of 6 becomes 7 wide.
    int box = static_cast<int>(clampToInteger(std::floor(sigma * 3 * std::sqrt(2 * M_PI) / 4 + 0.5), 1, 1024));
    int half = box / 2;
    // One buffer, long enough for a row or a column, serves all passes. Each pass copies its line
    // first, since the running sum still needs old values after the pixels have been overwritten.
    std::vector<uint8_t> line(static_cast<size_t>(std::max(width, height)));
    auto pass = [&](uint8_t* start, int count, int step) {
        for (int i = 0; i < count; ++i)
            line[i] = start[static_cast<ptrdiff_t>(i) * step];
        auto at = [&](int i) -> int {
            if (i >= 0 && i < count)
                return line[i];
            // Beyond the ends the line either repeats its end pixel or counts as 0, which lets the
            // blur fade out at the edge.
            return edges == BlurEdges::Extend ? line[i < 0 ? 0 : count - 1] : 0;
        };
        int sum = 0;
        int window = 2 * half + 1;
        for (int i = -half; i <= half; ++i)
            sum += at(i);
        for (int i = 0; i < count; ++i) {
            // Adding half the window rounds to the nearest value; the mean of bytes cannot pass
            // 255, so the cast loses nothing.
            start[static_cast<ptrdiff_t>(i) * step] = static_cast<uint8_t>((sum + window / 2) / window);
            // Moves the window on by one pixel, so the cost does not grow with the radius. With
            // half = 1 the window at 0 covers -1 to 1; adding pixel 2 and taking off pixel -1
            // gives 0 to 2.
            sum += at(i + half + 1) - at(i - half);
        }
    };
    for (int round = 0; round < 3; ++round) {
        for (int y = 0; y < height; ++y)
            pass(pixels + static_cast<size_t>(y) * stride, width, 1);
        for (int x = 0; x < width; ++x)
            pass(pixels + x, height, stride);
    }
}

void compositeLayer(cairo_t* cr, const Layer& root)
{
    // Must be read before drawing starts, because the renderer sets its own matrices. The sign of
    // the determinant tells it whether the context is mirrored, so that in a flipped context front
    // faces are not taken for backs.
    Transform3D space = currentSpace(cr);
    Renderer renderer(deviceScaleOf(cr), space.m11 * space.m22 - space.m12 * space.m21);
    cairo_save(cr);
    renderer.renderTree(cr, root, space);
    cairo_restore(cr);
}

// Gives null when the bitmap cannot be made. The area is in the coordinates of the root's
// superlayer, since the root's own transform is applied too. An opaque image has no alpha channel.
std::shared_ptr<BitmapImage> renderLayerToImage(const Layer& root, const Rect& area, double scale, bool opaque)
{
    if (!(scale > 0))
        scale = 1;
    auto image = BitmapImage::create(clampToPixels(std::ceil(area.width() * scale)),
        clampToPixels(std::ceil(area.height() * scale)),
        opaque ? BitmapImage::Format::RGB24 : BitmapImage::Format::ARGB32);
    if (!image)
        return nullptr;
    cairo_t* cr = cairo_create(image->surface());
    // Scaling comes first, so the translation is in layer units and the area's corner lands on
    // pixel (0, 0). An area 100.5 wide at scale 2 fills 201 pixels.
    cairo_scale(cr, scale, scale);
    cairo_translate(cr, -area.minX(), -area.minY());
    compositeLayer(cr, root);
    cairo_destroy(cr);
    cairo_surface_flush(image->surface());
    return image;
}

} // namespace pf
