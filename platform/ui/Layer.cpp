/*
 * Keeps a tree of layers with their geometry, timing and contents. A parent owns its sublayers and
 * each sublayer refers back weakly; the insert and remove methods keep both sides in step. Points
 * and times convert between layers by going through a common space, that of the root's superlayer
 * or media time. display() has the delegate draw into a new bitmap that becomes the contents, and
 * renderInContext composites the tree into a given context.
 */
#include "platform/ui/Layer.h"

#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cairo.h>
#include <cmath>
#include <cstdint>

namespace pf {

void Layer::setBounds(const Rect& bounds)
{
    changeAnimatable("bounds", [&] { m_bounds = bounds; });
}

void Layer::setPosition(Point position)
{
    changeAnimatable("position", [&] { m_position = position; });
}

void Layer::setAnchorPoint(Point anchor)
{
    changeAnimatable("anchorPoint", [&] { m_anchorPoint = anchor; });
}

Rect Layer::frame() const
{
    Rect local(m_bounds.origin.x, m_bounds.origin.y, m_bounds.size.width, m_bounds.size.height);
    // Position is where the anchor point sits in the superlayer: position (100, 50), anchor (0.5,
    // 0.5) and size 40 by 20 give the origin (80, 40). With a transform, the bounds are mapped
    // through its affine part instead.
    if (m_transform.isIdentity()) {
        return Rect(m_position.x - m_anchorPoint.x * m_bounds.size.width,
            m_position.y - m_anchorPoint.y * m_bounds.size.height, m_bounds.size.width, m_bounds.size.height);
    }
    return transformToSuperlayer().affine().apply(local);
}

void Layer::setFrame(const Rect& frame)
{
    // The inverse of frame() without a transform: the frame (80, 40, 40, 20) with a centred anchor
    // sets position (100, 50). The bounds' origin is kept. The transform is not considered, so
    // with one set frame() may return another rectangle.
    setBounds(Rect(m_bounds.origin, frame.size));
    setPosition(Point {
        frame.origin.x + m_anchorPoint.x * frame.size.width, frame.origin.y + m_anchorPoint.y * frame.size.height });
}

Transform3D Layer::transformToSuperlayer() const
{
    double ax = m_bounds.origin.x + m_anchorPoint.x * m_bounds.size.width;
    double ay = m_bounds.origin.y + m_anchorPoint.y * m_bounds.size.height;
    // The order matters: the anchor moves to the origin, the transform applies there, then the
    // result moves to the position. The transform therefore turns and scales about the anchor,
    // which itself lands on the position unless the transform moves it.
    return Transform3D::makeTranslation(-ax, -ay, -m_anchorPointZ)
        .concatenating(m_transform)
        .concatenating(Transform3D::makeTranslation(m_position.x, m_position.y, m_zPosition));
}

Point Layer::convertPointToSuperlayer(Point point) const
{
    return transformToSuperlayer().apply(point);
}

namespace {

    // Bounds space to the root's superlayer space, through every ancestor's sublayer transform.
    Transform3D toRoot(const Layer& layer)
    {
        Transform3D result = layer.transformToSuperlayer();
        for (auto parent = layer.superlayer(); parent; parent = parent->superlayer()) {
            // A sublayer transform acts in the parent's bounds space about the parent's anchor, so
            // it has to be applied before the parent's own step to its superlayer.
            if (!parent->sublayerTransform().isIdentity()) {
                const Rect& b = parent->bounds();
                double ax = b.origin.x + parent->anchorPoint().x * b.size.width;
                double ay = b.origin.y + parent->anchorPoint().y * b.size.height;
                result = result.concatenating(Transform3D::makeTranslation(-ax, -ay, 0))
                             .concatenating(parent->sublayerTransform())
                             .concatenating(Transform3D::makeTranslation(ax, ay, 0));
            }
            result = result.concatenating(parent->transformToSuperlayer());
        }
        return result;
    }

} // namespace

Point Layer::convertPointToLayer(Point point, const Layer* to) const
{
    Point inRoot = toRoot(*this).apply(point);
    // A null layer stands for the root's superlayer space. For layers in separate trees the two
    // root spaces are taken to be the same.
    return to ? toRoot(*to).inverted().apply(inRoot) : inRoot;
}

Point Layer::convertPointFromLayer(Point point, const Layer* from) const
{
    Point inRoot = from ? toRoot(*from).apply(point) : point;
    return toRoot(*this).inverted().apply(inRoot);
}

Value Layer::valueForKey(const String& key) const
{
    auto found = m_values.find(key);
    return found == m_values.end() ? Value() : found->second;
}

void Layer::setValueForKey(const Value& value, const String& key)
{
    m_values[key] = value;
}

double Layer::localTime(double mediaTime) const
{
    std::vector<const Layer*> chain;
    for (const Layer* layer = this; layer; layer = layer->m_superlayer.lock().get())
        chain.push_back(layer);
    double time = mediaTime;
    // Runs from the root down, since each layer's time starts from its parent's. With a root of
    // speed 2 and a child of begin 2, speed 0.5 and offset 1, media time 10 becomes 20 and then
    // 10.
    for (auto it = chain.rbegin(); it != chain.rend(); ++it)
        time = (time - (*it)->m_beginTime) * (*it)->m_speed + (*it)->m_timeOffset;
    return time;
}

double Layer::convertTimeFromLayer(double time, const Layer* from) const
{
    if (!from)
        return localTime(time);
    // Back to media time through `from`'s chain; a paused layer (speed 0) maps every instant to its offset, so
    // the way back answers its begin time.
    std::vector<const Layer*> chain;
    for (const Layer* layer = from; layer; layer = layer->m_superlayer.lock().get())
        chain.push_back(layer);
    double media = time;
    // Undoes localTime, so it runs the other way, from the layer up to the root. For begin 2,
    // speed 0.5 and offset 1, local time 5 gives (5 - 1) / 0.5 + 2 = 10.
    for (const Layer* layer : chain)
        media = layer->m_speed == 0 ? layer->m_beginTime
                                    : (media - layer->m_timeOffset) / layer->m_speed + layer->m_beginTime;
    return localTime(media);
}

double Layer::convertTimeToLayer(double time, const Layer* to) const
{
    if (!to) {
        double media = time;
        for (const Layer* layer = this; layer; layer = layer->m_superlayer.lock().get())
            media = layer->m_speed == 0 ? layer->m_beginTime
                                        : (media - layer->m_timeOffset) / layer->m_speed + layer->m_beginTime;
        return media;
    }
    // The same conversion seen from the other layer, so both directions share one calculation.
    return to->convertTimeFromLayer(time, this);
}

void Layer::detachSublayer(const Layer* sublayer)
{
    auto it = std::find_if(
        m_sublayers.begin(), m_sublayers.end(), [&](const auto& candidate) { return candidate.get() == sublayer; });
    // Only the list entry goes; the sublayer's link to its superlayer is left for the caller to
    // reset or replace.
    if (it != m_sublayers.end())
        m_sublayers.erase(it);
}

void Layer::insertSublayerAt(const std::shared_ptr<Layer>& newSublayer, size_t index)
{
    // A copy: the argument may be an element of the list this changes.
    std::shared_ptr<Layer> layer = newSublayer;
    if (!layer)
        return;
    // A layer never goes under itself or under one of its own sublayers (only a layer with sublayers can be an
    // ancestor of another, so leaves skip the walk).
    if (layer.get() == this)
        return;
    if (!layer->m_sublayers.empty()) {
        for (const Layer* ancestor = this; ancestor; ancestor = ancestor->m_superlayer.lock().get()) {
            if (ancestor == layer.get())
                return;
        }
    }
    // Comes after the checks, so a refused insertion leaves the tree as it was. The index is
    // clamped only afterwards, because removal may shorten this very list; SIZE_MAX thus means the
    // end.
    layer->removeFromSuperlayer();
    index = std::min(index, m_sublayers.size());
    m_sublayers.insert(m_sublayers.begin() + static_cast<std::ptrdiff_t>(index), layer);
    layer->m_superlayer = std::static_pointer_cast<Layer>(shared_from_this());
}

void Layer::addSublayer(const std::shared_ptr<Layer>& layer)
{
    insertSublayerAt(layer, SIZE_MAX);
}

void Layer::insertSublayerNextTo(const std::shared_ptr<Layer>& newSublayer, const Layer* sibling, bool above)
{
    std::shared_ptr<Layer> layer = newSublayer;
    if (!layer)
        return;
    // Detached before the index is looked up, or the index would be one too high for a layer that
    // came earlier. In [A, B, C], placing A above B finds B at 0 in [B, C] and inserts at 1,
    // giving [B, A, C].
    if (layer->superlayer().get() == this)
        detachSublayer(layer.get());
    auto it = std::find_if(
        m_sublayers.begin(), m_sublayers.end(), [&](const auto& candidate) { return candidate.get() == sibling; });
    // An unknown sibling puts the layer at the top (above) or the bottom (below).
    size_t index
        = it == m_sublayers.end() ? (above ? m_sublayers.size() : 0) : size_t(it - m_sublayers.begin()) + above;
    insertSublayerAt(layer, index);
}

void Layer::insertSublayerAbove(const std::shared_ptr<Layer>& layer, const Layer* sibling)
{
    insertSublayerNextTo(layer, sibling, true);
}

void Layer::insertSublayerBelow(const std::shared_ptr<Layer>& layer, const Layer* sibling)
{
    insertSublayerNextTo(layer, sibling, false);
}

void Layer::removeFromSuperlayer()
{
    auto parent = m_superlayer.lock();
    // The link is reset first because the parent may hold the last reference to this layer; after
    // detachSublayer no member may be touched.
    m_superlayer.reset();
    if (parent)
        parent->detachSublayer(this);
}

void Layer::display()
{
    // Cleared before drawing, so that a request made while the delegate draws is kept for the next
    // display.
    m_needsDisplay = false;
    auto delegate = m_delegate.lock();
    if (!delegate)
        return;
    double scale = m_contentsScale > 0 ? m_contentsScale : 1;
    // Rounded up so that a fraction of a pixel at the edge still has room: 100.3 points at scale 2
    // need 201 pixels.
    int32_t width = clampToPixels(std::ceil(m_bounds.width() * scale));
    int32_t height = clampToPixels(std::ceil(m_bounds.height() * scale));
    auto backing = BitmapImage::create(width, height, BitmapImage::Format::ARGB32);
    // Without a bitmap the old contents are dropped, so no outdated picture stays.
    if (!backing) {
        m_contents.reset();
        return;
    }
    bool drew = false;
    {
        // The transform lets the delegate draw in bounds coordinates, with the bounds' origin at
        // the bitmap's corner. The context is pushed because drawing code finds it through
        // GraphicsContext::current(); each push needs its pop.
        GraphicsContext context(backing->surface(),
            AffineTransform::makeScale(scale, scale).translated(-m_bounds.minX(), -m_bounds.minY()));
        GraphicsContext::pushCurrent(&context);
        drew = delegate->drawLayer(*this, context);
        GraphicsContext::popCurrent();
    }
    // Tells cairo that the pixels may have changed by means other than its own calls.
    cairo_surface_mark_dirty(backing->surface());
    // A delegate that draws nothing may have set the contents itself.
    if (drew)
        m_contents = std::move(backing);
}

void Layer::displayIfNeeded()
{
    if (m_needsDisplay)
        display();
}

void Layer::renderInContext(GraphicsContext& context) const
{
    // A view's tree is laid out and displayed first, so that what has never been on screen still renders.
    if (auto view = std::dynamic_pointer_cast<View>(m_delegate.lock())) {
        // Layout goes first, since it can change sizes and mark layers for display. Under any
        // other delegate, the layer is composited with the contents it already has.
        view->layoutIfNeeded();
        view->displayIfNeeded();
    }
    compositeLayer(context.cairo(), *this);
}

} // namespace pf
