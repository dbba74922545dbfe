#pragma once

#include "platform/graphics/AffineTransform.h"
#include "platform/graphics/BlendMode.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/Path.h"

#include <functional>
#include <memory>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

namespace pf {

class BitmapImage;

// The platform's interpolation-quality numbers.
enum class InterpolationQuality : int32_t { Default = 0, None = 1, Low = 2, High = 3, Medium = 4 };
enum class LineCap : int32_t { Butt = 0, Round = 1, Square = 2 };
enum class LineJoin : int32_t { Miter = 0, Round = 1, Bevel = 2 };

// A drawing state over a cairo image surface, with the platform's rules: every operation is limited to its own
// shape for every blend mode (the area outside a filled path or a drawn image is never touched), the CTM is the
// whole device transform (base flip and scale included), and a clip to a mask keeps everything outside the mask
// untouched for every operator. Confined to one thread.
class GraphicsContext {
public:
    // Draws into `target` (kept referenced), starting with `base` as the CTM.
    GraphicsContext(cairo_surface_t* target, const AffineTransform& base);
    ~GraphicsContext();
    GraphicsContext(const GraphicsContext&) = delete;
    GraphicsContext& operator=(const GraphicsContext&) = delete;

    // The calling thread's current context (top of its stack), or null. Image contexts push themselves.
    static GraphicsContext* current();
    static void pushCurrent(GraphicsContext*);
    static void popCurrent();

    cairo_t* cairo() const { return m_cr; }
    cairo_surface_t* target() const { return m_target; }

    void saveGState();
    void restoreGState();

    AffineTransform ctm() const;
    // Replaces the whole transform; the clip stays where it is on the device.
    void setCTM(const AffineTransform&);
    void translate(double x, double y);
    void scale(double sx, double sy);
    void rotate(double radians);
    void concatCTM(const AffineTransform&);

    const Color& fillColor() const { return state().fill; }
    const Color& strokeColor() const { return state().stroke; }
    void setFillColor(const Color&);
    void setStrokeColor(const Color&);
    double alpha() const { return state().alpha; }
    void setAlpha(double);
    BlendMode blendMode() const { return state().blend; }
    void setBlendMode(BlendMode);
    void setLineWidth(double);
    void setLineCap(LineCap);
    void setLineJoin(LineJoin);
    void setLineDash(double phase, const std::vector<double>& lengths);
    InterpolationQuality interpolationQuality() const { return state().interpolation; }
    void setInterpolationQuality(InterpolationQuality);
    void setShouldAntialias(bool);

    // Path building, in user space at the time of each call.
    void beginPath();
    void moveTo(double x, double y);
    void addLineTo(double x, double y);
    void addCurveTo(double c1x, double c1y, double c2x, double c2y, double x, double y);
    void addQuadCurveTo(double cx, double cy, double x, double y);
    void closePath();
    void addRect(const Rect&);
    void addEllipseInRect(const Rect&);
    // Y-up meaning: clockwise NO runs through increasing angles.
    void addArc(double x, double y, double radius, double startAngle, double endAngle, bool clockwise);
    // A line toward (x1, y1), then an arc of the radius tangent to the lines to (x1, y1) and on to (x2, y2).
    void addArcToPoint(double x1, double y1, double x2, double y2, double radius);
    void addPath(const Path&);
    bool isPathEmpty() const;

    // These consume the current path.
    void fillPath();
    void eoFillPath();
    void strokePath();
    void clip();
    void eoClip();

    void clipToRect(const Rect&);
    // Shows later drawing through the bitmap drawn into the rect (y-up like drawImage): its alpha, or its grey level
    // for a grey bitmap, white showing. A second mask multiplies into the first. Saved and restored with the state.
    void clipToMask(const Rect&, const BitmapImage&);
    Rect clipBoundingBox() const;

    void fillRect(const Rect&);
    void strokeRect(const Rect&);
    void strokeRectWithWidth(const Rect&, double width);
    // Makes the rect transparent whatever the blend mode.
    void clearRect(const Rect&);
    void fillEllipseInRect(const Rect&);
    void strokeLineSegments(const std::vector<Point>& pairs);

    // The bitmap fills the rect upright in y-up space: its first row lies at the rect's maximum y. In a flipped
    // (top-left) context it therefore comes out upside down, as on the platform.
    void drawImage(const Rect&, const BitmapImage&);
    // The same, first row at the rect's minimum y: upright in a flipped context. Platform images draw this way.
    void drawImageFlipped(const Rect&, const BitmapImage&);
    // Tiles of the rect's size from the rect's origin over the whole clip, each drawn as drawImage draws.
    void drawTiledImage(const Rect&, const BitmapImage&);
    // Tiles of `tile`'s size, anchored at its origin, over `area`; upright in y-up space unless `flipped`.
    void drawTiles(const Rect& area, const Rect& tile, const BitmapImage&, bool flipped);
    void drawLinearGradient(const Gradient&, Point start, Point end, uint32_t options);

    // Paints the current source through `shape` (a filled path when `stroke` is false, the stroke of the path
    // when true), honouring blend mode, alpha and mask. For callers that set up their own cairo source.
    void paint(const std::function<void()>& shape, const std::function<void()>& setSource, bool stroke = false);
    // Run before every drawing operation (a bitmap context syncs memory handed out through data()).
    void setWillDraw(std::function<void()> hook) { m_willDraw = std::move(hook); }

private:
    struct State {
        Color fill { Color::black() };
        Color stroke { Color::black() };
        double alpha { 1 };
        BlendMode blend { BlendMode::Normal };
        InterpolationQuality interpolation { InterpolationQuality::Default };
        std::shared_ptr<cairo_surface_t> mask;
    };
    const State& state() const { return m_states.back(); }
    State& state() { return m_states.back(); }
    void willDraw()
    {
        if (m_willDraw)
            m_willDraw();
    }
    void setImageSource(const BitmapImage&, const Rect&, bool firstRowAtMaxY, bool repeat);
    void fillCurrentPath(bool evenOdd);

    cairo_surface_t* m_target;
    cairo_t* m_cr;
    std::vector<State> m_states;
    std::function<void()> m_willDraw;
};

} // namespace pf
