/*
 * Scales, centres and rounds sizes and rectangles, and recolours bitmaps pixel by pixel. The
 * scaled-size functions build on the fit and fill factors. The centring functions that take a
 * scale share one scheme: centringScale settles the scale, then pixelRound snaps the origin while
 * the size stays as given. GVRoundToPixel uses the same rounding but keeps its own copy of the
 * screen scale. Recolouring draws its input into a new bitmap context, edits the bytes there and
 * makes the result from them.
 */
#include "framework/Utilities/GVGeometry.h"

#include "platform/device/Device.h"
#include "platform/graphics/ImageContext.h"
#include "platform/graphics/ImageSource.h"
#include "platform/graphics/SavedPhotosAlbum.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <mutex>

namespace {

// Rounds to the nearest multiple of 1/scale, halves away from zero. At scale 2, 10.3 becomes 20.6,
// then 21, then 10.5.
double pixelRound(double value, double scale)
{
    if (scale == 1)
        return std::round(value);
    return std::round(value * scale) / scale;
}

double mainScreenScale()
{
    return pf::Device::current().mainScreen().scale;
}

// Filled on the first call without a lock: concurrent first calls store the same value.
std::atomic<double> roundingScale { -1 };

// A usable scale is returned as it is, even a negative one, and leaves the cache alone. Only the
// first call without one reads the screen; later calls get that same value even if the screen's
// scale has changed since.
double centringScale(double scale)
{
    static double cached = 1.0;
    static std::once_flag once;
    if (std::fabs(scale) >= GVScaleEpsilon)
        return scale;
    std::call_once(once, [] { cached = mainScreenScale(); });
    return cached;
}

} // namespace

pf::Point GVPointMultiply(pf::Point p, double factor)
{
    return { p.x * factor, p.y * factor };
}

pf::Size GVSizeScale(pf::Size s, double factor)
{
    return { s.width * factor, s.height * factor };
}

pf::Rect GVRectMultiply(const pf::Rect& r, double factor)
{
    if (factor == 1)
        return r;
    return pf::Rect(r.origin.x * factor, r.origin.y * factor, r.size.width * factor, r.size.height * factor);
}

pf::Rect GVRectMakeWithOriginSize(pf::Point origin, pf::Size size)
{
    return pf::Rect(origin, size);
}

pf::Rect GVRectByReplacingX(const pf::Rect& r, double x)
{
    return pf::Rect(x, r.origin.y, r.size.width, r.size.height);
}

pf::Rect GVRectByReplacingY(const pf::Rect& r, double y)
{
    return pf::Rect(r.origin.x, y, r.size.width, r.size.height);
}

pf::Rect GVRectByReplacingWidth(const pf::Rect& r, double w)
{
    return pf::Rect(r.origin.x, r.origin.y, w, r.size.height);
}

pf::Rect GVRectByReplacingHeight(const pf::Rect& r, double h)
{
    return pf::Rect(r.origin.x, r.origin.y, r.size.width, h);
}

pf::Rect GVRectByReplacingOrigin(const pf::Rect& r, pf::Point origin)
{
    return pf::Rect(origin, r.size);
}

pf::Rect GVRectByReplacingSize(const pf::Rect& r, pf::Size size)
{
    return pf::Rect(r.origin, size);
}

pf::Point GVRectGetCenter(const pf::Rect& r)
{
    return { std::ceil(r.midX()), std::ceil(r.midY()) };
}

pf::Rect GVRectRoundUp(const pf::Rect& r)
{
    return pf::Rect(std::ceil(r.origin.x), std::ceil(r.origin.y), std::ceil(r.size.width), std::ceil(r.size.height));
}

pf::Size GVSizeRound(pf::Size s)
{
    return { std::round(s.width), std::round(s.height) };
}

pf::Size GVSizeRotate(pf::Size s)
{
    return { s.height, s.width };
}

pf::Size GVSizeMakeEvenSize(pf::Size s)
{
    // The integer part's parity, read without converting (a double beyond 64 bits has no odd integer part).
    auto even = [](double c) {
        // fmod keeps the sign of its first argument, so an odd negative number gives -1; hence the
        // test against 0 and not 1. For example, -3 becomes -4 and 3.7 becomes 2.7.
        double whole = std::trunc(c);
        return std::fmod(whole, 2) != 0 ? c - 1 : c;
    };
    return { even(s.width), even(s.height) };
}

pf::Size GVSizeMin(pf::Size a, pf::Size b)
{
    // This picks one of the two sizes and does not combine their smaller sides: for a = 10×20 and
    // b = 20×5 the answer is a, though b is lower.
    return (b.width <= a.width && b.height <= a.height) ? b : a;
}

float GVSizeScaleThatFitsInCGSize(pf::Size s, pf::Size target)
{
    if (s == pf::Size())
        return 0;
    // The smaller ratio keeps both sides inside the target: 200×100 into 100×100 gives min(0.5, 1)
    // = 0.5, so 100×50. If just one side of s is zero, its ratio is infinite or not a number, and
    // fmin takes the other one.
    return static_cast<float>(std::fmin(target.width / s.width, target.height / s.height));
}

float GVSizeScaleThatFillsInCGSize(pf::Size s, pf::Size target)
{
    if (s == pf::Size())
        return 0;
    // The larger ratio covers the target: 200×100 over 100×100 gives max(0.5, 1) = 1, so the width
    // overhangs.
    return static_cast<float>(std::fmax(target.width / s.width, target.height / s.height));
}

pf::Size GVSizeScaledToFitInSize(pf::Size s, pf::Size target)
{
    if (s == pf::Size())
        return {};
    return GVSizeScale(s, GVSizeScaleThatFitsInCGSize(s, target));
}

pf::Size GVSizeScaledToFillInSize(pf::Size s, pf::Size target)
{
    if (s == pf::Size())
        return {};
    return GVSizeScale(s, GVSizeScaleThatFillsInCGSize(s, target));
}

// Only the size of r matters; its origin is ignored. A 200×100 rectangle in a 100×100 container
// gets the factor 0.5, so it is 100×50 placed at x 0, y 25.
pf::Rect GVRectFitRectInRect(const pf::Rect& r, const pf::Rect& c)
{
    float f = r.size == pf::Size()
        ? 0.0f
        : static_cast<float>(std::fmin(c.size.width / r.size.width, c.size.height / r.size.height));
    double w = r.size.width * f;
    double h = r.size.height * f;
    // The factor is rounded to single precision, so w or h can come out slightly larger than the
    // container. The comparison keeps the offset from going negative then.
    double x = c.size.width > w ? (c.size.width - w) * 0.5 : 0;
    double y = c.size.height > h ? (c.size.height - h) * 0.5 : 0;
    // The integral step makes a rectangle without area the zero rectangle.
    if (w == 0 && h == 0)
        return pf::Rect();
    return pf::Rect(x, y, w, h).integral();
}

pf::Rect GVRectCenterRectInRect(const pf::Rect& r, const pf::Rect& c)
{
    return pf::Rect(c.midX() - r.size.width / 2, c.midY() - r.size.height / 2, r.size.width, r.size.height);
}

// Computes how far the ray travels to the horizontal edge ahead of it (ty) and to the vertical one
// (tx); the shorter distance is where it leaves. For the rectangle 0, 0, 4, 2 and angle 0, ty is
// DBL_MAX and tx is 2, which gives the point 4, 1.
pf::Point GVRectEdgePointAtAngle(const pf::Rect& r, double angle)
{
    double mx = r.midX(), my = r.midY();
    double s = std::sin(angle), k = std::cos(angle);
    // Below this the ray counts as parallel to the edge. That avoids dividing by almost zero, and
    // DBL_MAX makes the other distance win. Sine and cosine are never both this small, so one
    // distance is always real.
    const double t = static_cast<double>(0.0001f);
    double ty, edgeY, tx, edgeX;
    if (s > t) {
        ty = (r.maxY() - my) / s;
        edgeY = r.maxY();
    } else if (s < -t) {
        ty = (r.minY() - my) / s;
        edgeY = r.minY();
    } else {
        ty = DBL_MAX;
        edgeY = 0;
    }
    if (k > t) {
        tx = (r.maxX() - mx) / k;
        edgeX = r.maxX();
    } else if (k < -t) {
        tx = (r.minX() - mx) / k;
        edgeX = r.minX();
    } else {
        tx = DBL_MAX;
        edgeX = 0;
    }
    // On a tie the ray hits a corner, and both formulas give that same point.
    if (tx < ty)
        return { edgeX, my + s * tx };
    return { mx + k * ty, edgeY };
}

double GVDegreeToRadian(double degrees)
{
    return degrees * 3.141592653589793 / 180;
}

double GVRadianToDegree(double radians)
{
    return radians * 180 / 3.141592653589793;
}

double GVRoundToPixel(double value)
{
    // Relaxed order is enough because no other data is published along with the scale. The value
    // -1 marks it as not yet read.
    double scale = roundingScale.load(std::memory_order_relaxed);
    if (scale == -1) {
        scale = mainScreenScale();
        roundingScale.store(scale, std::memory_order_relaxed);
    }
    return pixelRound(value, scale);
}

pf::Rect GVRectCenteredIntegralRectScale(const pf::Rect& r, const pf::Rect& c, double scale)
{
    double s = centringScale(scale);
    // Half the leftover space goes on each side: width 5 in a container of width 10 at x 0 gives
    // 2.5, which stays at scale 2 and becomes 3 at scale 1. A rectangle larger than the container
    // gets a negative offset and overhangs on both sides.
    return pf::Rect(pixelRound(c.origin.x + (c.size.width - r.size.width) * 0.5, s),
        pixelRound(c.origin.y + (c.size.height - r.size.height) * 0.5, s), r.size.width, r.size.height);
}

pf::Rect GVRectCenteredXInRectScale(const pf::Rect& r, const pf::Rect& c, double scale)
{
    double s = centringScale(scale);
    return pf::Rect(
        pixelRound(c.origin.x + (c.size.width - r.size.width) * 0.5, s), r.origin.y, r.size.width, r.size.height);
}

pf::Rect GVRectCenteredYInRectScale(const pf::Rect& r, const pf::Rect& c, double scale)
{
    double s = centringScale(scale);
    return pf::Rect(
        r.origin.x, pixelRound(c.origin.y + (c.size.height - r.size.height) * 0.5, s), r.size.width, r.size.height);
}

pf::Rect GVRectCenteredAboutPointScale(const pf::Rect& r, pf::Point p, double scale)
{
    double s = centringScale(scale);
    return pf::Rect(
        pixelRound(p.x - r.size.width / 2, s), pixelRound(p.y - r.size.height / 2, s), r.size.width, r.size.height);
}

bool GVGraphicsBeginImageContextWithOptions(pf::Size size, bool opaque, double scale)
{
    return pf::ImageContext::begin(size, opaque, scale);
}

void GVImageWrite(const std::shared_ptr<const pf::Image>& image)
{
    pf::SavedPhotosAlbum::shared().writeImage(image);
}

std::shared_ptr<pf::BitmapImage> GVImageCreateWithURL(const pf::URL& url)
{
    auto source = pf::ImageSource::create(url);
    if (!source)
        return nullptr;
    return source->imageAtIndex(0);
}

std::unique_ptr<pf::BitmapContext> GVBitmapContextCreateWithImage(const pf::BitmapImage& image)
{
    auto context = pf::BitmapContext::create(image.width(), image.height(), pf::BitmapContext::Layout::AlphaLast);
    if (context) {
        // The context was made with the image's pixel dimensions, so the drawing is one to one.
        context->context().drawImage(
            pf::Rect(0, 0, static_cast<double>(image.width()), static_cast<double>(image.height())), image);
    }
    return context;
}

std::shared_ptr<const pf::BitmapImage> GVImageCreateFromImageAdjustingHSL(
    const std::shared_ptr<const pf::BitmapImage>& image, float hueDegrees, float saturationPercent,
    float lightnessPercent)
{
    if (!image)
        return nullptr;
    // The offset becomes a fraction of a turn, and a negative one is moved up by one turn: -90
    // degrees gives -0.25, then 0.75. Offsets of 0, 360 and -360 end as 0 or 1, which the test
    // below treats as no change.
    float hue = hueDegrees / 360.0f;
    if (hue < 0)
        hue += 1;
    float sat = saturationPercent / 100.0f;
    float val = lightnessPercent / 100.0f;
    if (val == 0 && sat == 0 && (hue == 0 || hue == 1))
        return image;
    auto context = GVBitmapContextCreateWithImage(*image);
    if (!context)
        return nullptr;
    uint8_t* data = context->data();
    size_t count = static_cast<size_t>(context->width() * context->height());
    // A channel byte: the value × 255 truncated, kept inside 0...255 where the changes went beyond ±100%.
    auto toByte = [](float value) {
        return static_cast<uint8_t>(pf::clampToInteger(static_cast<double>(value) * 255, 0, 255));
    };
    for (size_t i = 0; i < count; ++i) {
        uint8_t* pixel = data + i * 4;
        float R = pixel[0] / 255.0f, G = pixel[1] / 255.0f, B = pixel[2] / 255.0f;
        float V, m;
        char which;
        // Ties go to the earlier branch. A grey pixel therefore lands in the red one with delta 0,
        // so its saturation and hue stay 0 and nothing is divided by zero.
        if (R >= G && R >= B) {
            V = R, m = std::fmin(G, B), which = 'R';
        } else if (G >= R && G >= B) {
            V = G, m = std::fmin(R, B), which = 'G';
        } else {
            V = B, m = std::fmin(R, G), which = 'B';
        }
        float delta = V - m;
        float S = V > 0 ? delta / V : 0;
        float H = 0;
        // H counts sixths of the colour circle. The largest channel selects a pair of neighbouring
        // sixths, the smallest decides which of the two, and the middle one gives the position
        // inside it. Pure red comes out as 5 + 1 = 6, a full turn, and yellow as 1 - 0 = 1.
        if (S != 0) {
            if (which == 'R')
                H = m == G ? 5 + (V - B) / delta : 1 - (V - G) / delta;
            else if (which == 'G')
                H = m == B ? 1 + (V - R) / delta : 3 - (V - B) / delta;
            else
                H = m == R ? 3 + (V - G) / delta : 5 - (V - R) / delta;
        }
        float h = hue + H / 6;
        if (h > 1)
            h -= 1;
        // A negative change scales saturation towards 0, and a positive one closes that share of
        // the gap to 1: from 0.4, -50% gives 0.2 and +50% gives 0.7. The value below is changed
        // the same way, so -100% turns every pixel black.
        if (sat < 0)
            S = S * (sat + 1);
        else if (sat > 0)
            S = S + sat * (1 - S);
        if (val < 0)
            V = V * (val + 1);
        else if (val > 0)
            V = V + val * (1 - V);
        // A full turn is the same hue as 0. Without this, unshifted pure red would give 6 and fall
        // into the default case, which ignores the other changes.
        float h6 = h == 1 ? 0 : h * 6;
        int64_t sector = pf::clampToInteger(h6, INT32_MIN, INT32_MAX, -1);
        float f = h6 - static_cast<float>(sector);
        // Within a sector, p is the smallest channel, q the one falling from V towards p, and t
        // the one rising from p towards V. Red 255, 0, 0 turned by 90 degrees has h = 0.25 and h6
        // = 1.5, so sector 1 with f = 0.5 and q = 0.5, and is stored as 127, 255, 0.
        float p = (1 - S) * V, q = (1 - f * S) * V, t = (1 - (1 - f) * S) * V;
        float r2 = R, g2 = G, b2 = B;
        switch (sector) {
        case 0:
            r2 = V, g2 = t, b2 = p;
            break;
        case 1:
            r2 = q, g2 = V, b2 = p;
            break;
        case 2:
            r2 = p, g2 = V, b2 = t;
            break;
        case 3:
            r2 = p, g2 = q, b2 = V;
            break;
        case 4:
            r2 = t, g2 = p, b2 = V;
            break;
        case 5:
            r2 = V, g2 = p, b2 = q;
            break;
        default:
            break; // hue offsets beyond a whole turn keep the pixel
        }
        // Only the three colour bytes are written back; the fourth, alpha, keeps its value.
        pixel[0] = toByte(r2);
        pixel[1] = toByte(g2);
        pixel[2] = toByte(b2);
    }
    return context->makeImage();
}
