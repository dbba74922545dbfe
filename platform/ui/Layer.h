#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Path.h"
#include "platform/graphics/Transform3D.h"
#include "platform/ui/Animation.h"

#include <map>
#include <memory>
#include <optional>
#include <vector>

typedef struct _cairo cairo_t;

namespace pf {

class AnimationEngine;
class GraphicsContext;
class Layer;

// The party that fills a layer's backing store when the layer displays (a view, for its own layer).
class LayerDelegate {
public:
    virtual ~LayerDelegate() = default;
    // Draws the layer's content into `context`, whose user space is the layer's bounds (top left, y down). Answers
    // false when the delegate draws nothing: no backing store is made and the contents stay as they are.
    virtual bool drawLayer(Layer&, GraphicsContext&) = 0;
};

// How contents fill the bounds.
enum class ContentsGravity { Resize, ResizeAspect, ResizeAspectFill, Center, Top, Bottom, Left, Right };

// A node of the layer tree. Geometry is in the superlayer's coordinates, y down: `position` is where the
// `anchorPoint` (unit coordinates of the bounds) lies, and `transform` turns the layer about it. Everything here is
// the model; the compositor reads it when a tree is rendered. Main thread only.
class Layer : public Object {
public:
    static std::shared_ptr<Layer> create() { return std::make_shared<Layer>(); }
    Layer() = default;
    // A copy of the model values only: no sublayers, superlayer, mask, delegate or animations.
    Layer(const Layer&);
    Layer& operator=(const Layer&) = delete;
    ~Layer() override;

    const Rect& bounds() const { return m_bounds; }
    void setBounds(const Rect&);
    Point position() const { return m_position; }
    void setPosition(Point);
    Point anchorPoint() const { return m_anchorPoint; }
    void setAnchorPoint(Point);
    double zPosition() const { return m_zPosition; }
    void setZPosition(double z)
    {
        changeAnimatable("zPosition", [&] { m_zPosition = z; });
    }
    // The depth of the anchor point: the transform turns the layer about (anchorPoint, anchorPointZ), and that
    // point sits at (position, zPosition), so at rest the layer's plane lies anchorPointZ behind zPosition.
    double anchorPointZ() const { return m_anchorPointZ; }
    void setAnchorPointZ(double z)
    {
        changeAnimatable("anchorPointZ", [&] { m_anchorPointZ = z; });
    }
    // A single-sided layer, with its sublayers, is not drawn while its back faces the viewer.
    bool isDoubleSided() const { return m_doubleSided; }
    void setDoubleSided(bool doubleSided) { m_doubleSided = doubleSided; }
    const Transform3D& transform() const { return m_transform; }
    void setTransform(const Transform3D& transform)
    {
        changeAnimatable("transform", [&] { m_transform = transform; });
    }
    // Applied to the sublayers, about the anchor point.
    const Transform3D& sublayerTransform() const { return m_sublayerTransform; }
    void setSublayerTransform(const Transform3D& transform)
    {
        changeAnimatable("sublayerTransform", [&] { m_sublayerTransform = transform; });
    }
    // The bounding box of the transformed bounds in the superlayer (the affine part of the transform).
    Rect frame() const;
    // Sets the bounds size and moves the position so the frame is `frame` (as given, for an identity transform).
    void setFrame(const Rect&);

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }
    double opacity() const { return m_opacity; }
    void setOpacity(double opacity)
    {
        changeAnimatable("opacity", [&] { m_opacity = opacity; });
    }
    bool masksToBounds() const { return m_masksToBounds; }
    void setMasksToBounds(bool masks) { m_masksToBounds = masks; }
    double cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(double radius)
    {
        changeAnimatable("cornerRadius", [&] { m_cornerRadius = radius; });
    }
    double borderWidth() const { return m_borderWidth; }
    void setBorderWidth(double width)
    {
        changeAnimatable("borderWidth", [&] { m_borderWidth = width; });
    }
    const Color& borderColor() const { return m_borderColor; }
    void setBorderColor(const Color& color)
    {
        changeAnimatable("borderColor", [&] { m_borderColor = color; });
    }
    const std::optional<Color>& backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(std::optional<Color> color)
    {
        changeAnimatable("backgroundColor", [&] { m_backgroundColor = std::move(color); });
    }

    const Color& shadowColor() const { return m_shadowColor; }
    void setShadowColor(const Color& color)
    {
        changeAnimatable("shadowColor", [&] { m_shadowColor = color; });
    }
    double shadowOpacity() const { return m_shadowOpacity; }
    void setShadowOpacity(double opacity)
    {
        changeAnimatable("shadowOpacity", [&] { m_shadowOpacity = opacity; });
    }
    Size shadowOffset() const { return m_shadowOffset; }
    void setShadowOffset(Size offset)
    {
        changeAnimatable("shadowOffset", [&] { m_shadowOffset = offset; });
    }
    double shadowRadius() const { return m_shadowRadius; }
    void setShadowRadius(double radius)
    {
        changeAnimatable("shadowRadius", [&] { m_shadowRadius = radius; });
    }
    // Without a shadow path the shadow follows the alpha of what the layer draws.
    const std::optional<Path>& shadowPath() const { return m_shadowPath; }
    void setShadowPath(std::optional<Path> path) { m_shadowPath = std::move(path); }

    // Only the mask's alpha counts; it lies in this layer's coordinates.
    const std::shared_ptr<Layer>& mask() const { return m_mask; }
    void setMask(std::shared_ptr<Layer> mask) { m_mask = std::move(mask); }

    // Recorded only: the compositor draws every layer afresh.
    bool shouldRasterize() const { return m_shouldRasterize; }
    void setShouldRasterize(bool rasterize) { m_shouldRasterize = rasterize; }
    double rasterizationScale() const { return m_rasterizationScale; }
    void setRasterizationScale(double scale) { m_rasterizationScale = scale; }
    // A blend-mode name ("multiplyBlendMode", "screenBlendMode"...) used to composite the layer; empty for normal.
    const String& compositingFilter() const { return m_compositingFilter; }
    void setCompositingFilter(const String& filter) { m_compositingFilter = filter; }

    const std::shared_ptr<const BitmapImage>& contents() const { return m_contents; }
    void setContents(std::shared_ptr<const BitmapImage> contents) { m_contents = std::move(contents); }
    // The part of the contents shown, in unit coordinates of the bitmap.
    const Rect& contentsRect() const { return m_contentsRect; }
    void setContentsRect(const Rect& rect)
    {
        changeAnimatable("contentsRect", [&] { m_contentsRect = rect; });
    }
    ContentsGravity contentsGravity() const { return m_contentsGravity; }
    void setContentsGravity(ContentsGravity gravity) { m_contentsGravity = gravity; }
    // Pixels per point of the backing store made by display().
    double contentsScale() const { return m_contentsScale; }
    void setContentsScale(double scale) { m_contentsScale = scale; }

    // Free keys the layer only stores ("kKRHighlightLayerCurrentRectKey"); none for a key never set.
    Value valueForKey(const String& key) const;
    void setValueForKey(const Value&, const String& key);

    // Layer time: local = (parent − beginTime) × speed + timeOffset. Pausing is speed 0 with the time offset at
    // the instant of the pause.
    double speed() const { return m_speed; }
    // Changing the timing looks again at when this tree's running animations end.
    void setSpeed(double speed);
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double offset);
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double time);
    // Converts a time of `from`'s timeline (media time for null) to this layer's, through the common tree.
    double convertTimeFromLayer(double time, const Layer* from) const;
    double convertTimeToLayer(double time, const Layer* to) const;
    // Media time seen from this layer.
    double localTime(double mediaTime) const;

    // Animations by key, in add order; adding under a key in use replaces that animation and moves the key last.
    // An animation starts when the transaction it was added in commits (see Transaction); one removed or replaced
    // after that is told it stopped unfinished on the next main-queue turn, one removed before is never told.
    void addAnimation(const std::shared_ptr<Animation>&, const String& key);
    std::shared_ptr<Animation> animationForKey(const String& key) const;
    std::vector<String> animationKeys() const;
    void removeAnimationForKey(const String& key);
    void removeAllAnimations();

    // A model value by animatable key path ("position.x", "transform.rotation.z", "opacity"); none for a key path
    // the layer does not animate.
    virtual AnimationValue animatableValue(const String& keyPath) const;
    // Sets the model value straight, without actions; false for an unknown key path or a value of the wrong kind.
    virtual bool setAnimatableValue(const String& keyPath, const AnimationValue&);
    // The tree under this layer as it shows at the current media instant: copies whose values have the running
    // animations applied, transitions cross-faded in. Nothing of it links back to the model.
    std::shared_ptr<Layer> presentation() const;
    // One presented value of this layer alone.
    AnimationValue presentationValue(const String& keyPath) const;

    // Set by the view that a layer backs: outside an animation context such layers change at once.
    bool isViewLayer() const { return m_isViewLayer; }
    void setViewLayer(bool isViewLayer) { m_isViewLayer = isViewLayer; }
    bool isWindowLayer() const { return m_isWindowLayer; }
    void setWindowLayer(bool isWindowLayer) { m_isWindowLayer = isWindowLayer; }

    const std::vector<std::shared_ptr<Layer>>& sublayers() const { return m_sublayers; }
    std::shared_ptr<Layer> superlayer() const { return m_superlayer.lock(); }
    // Each of these first takes the layer out of its old superlayer.
    void addSublayer(const std::shared_ptr<Layer>&);
    void insertSublayerAt(const std::shared_ptr<Layer>&, size_t index);
    void insertSublayerAbove(const std::shared_ptr<Layer>&, const Layer* sibling);
    void insertSublayerBelow(const std::shared_ptr<Layer>&, const Layer* sibling);
    void removeFromSuperlayer();

    // A layer's own drawing, above background and contents, below sublayers. In the layer's bounds space.
    virtual void drawInContext(GraphicsContext&) { }
    // Layers that draw resolution-free content (shapes, gradients) draw straight into the compositor's cairo
    // context, whose user space is their bounds space.
    virtual bool drawsDirectly() const { return false; }
    virtual void drawDirectly(cairo_t*) const { }

    // The display cycle: display() asks the delegate for a backing store of the bounds at contentsScale and makes
    // it the contents; displayIfNeeded() does so when setNeedsDisplay() was called since.
    std::weak_ptr<LayerDelegate> delegate() const { return m_delegate; }
    void setDelegate(std::weak_ptr<LayerDelegate> delegate) { m_delegate = std::move(delegate); }
    void setNeedsDisplay() { m_needsDisplay = true; }
    bool needsDisplay() const { return m_needsDisplay; }
    void display();
    void displayIfNeeded();

    // Draws the tree under this layer, model values, into the context's user space (this layer's superlayer space).
    virtual void renderInContext(GraphicsContext&) const;

    // Maps a point of this layer's bounds space to the superlayer's (affine part of the transform).
    Point convertPointToSuperlayer(Point) const;
    Point convertPointToLayer(Point, const Layer* to) const;
    Point convertPointFromLayer(Point, const Layer* from) const;
    // This layer's bounds space to the superlayer's, in full.
    Transform3D transformToSuperlayer() const;

    String className() const override { return "Layer"; }

protected:
    // A copy of this layer's class and model values (see the copy constructor).
    virtual std::shared_ptr<Layer> makeCopy() const { return std::make_shared<Layer>(*this); }

    // Applies a change of an animatable property, giving the animation engine the old value when an animation
    // context is open or the layer is a free-standing layer of a window's tree.
    template <typename Apply> void changeAnimatable(const char* keyPath, Apply&& apply)
    {
        if (!wantsActions()) {
            apply();
            return;
        }
        AnimationValue old = animatableValue(keyPath);
        apply();
        didChangeAnimatable(keyPath, old);
    }

private:
    friend class AnimationEngine;
    struct AnimationRecord {
        String key;
        std::shared_ptr<Animation> animation;
        uint64_t serial { 0 };
        bool committed { false };
        bool finished { false };
        // The begin time resolved at commit, in this layer's time.
        double begin { 0 };
    };

    bool wantsActions() const;
    void didChangeAnimatable(const char* keyPath, const AnimationValue& old);
    void applyAnimations(Layer& copy, double localNow) const;
    void detachSublayer(const Layer*);
    void insertSublayerNextTo(const std::shared_ptr<Layer>&, const Layer* sibling, bool above);

    Rect m_bounds;
    Point m_position;
    Point m_anchorPoint { 0.5, 0.5 };
    double m_zPosition { 0 };
    double m_anchorPointZ { 0 };
    bool m_doubleSided { true };
    Transform3D m_transform;
    Transform3D m_sublayerTransform;
    bool m_hidden { false };
    double m_opacity { 1 };
    bool m_masksToBounds { false };
    double m_cornerRadius { 0 };
    double m_borderWidth { 0 };
    Color m_borderColor { Color::black() };
    std::optional<Color> m_backgroundColor;
    Color m_shadowColor { Color::black() };
    double m_shadowOpacity { 0 };
    Size m_shadowOffset { 0, -3 };
    double m_shadowRadius { 3 };
    std::optional<Path> m_shadowPath;
    std::shared_ptr<Layer> m_mask;
    bool m_shouldRasterize { false };
    double m_rasterizationScale { 1 };
    String m_compositingFilter;
    std::shared_ptr<const BitmapImage> m_contents;
    Rect m_contentsRect { 0, 0, 1, 1 };
    ContentsGravity m_contentsGravity { ContentsGravity::Resize };
    double m_contentsScale { 1 };
    std::map<String, Value> m_values;
    double m_speed { 1 };
    double m_timeOffset { 0 };
    double m_beginTime { 0 };
    std::vector<AnimationRecord> m_animations;
    std::vector<std::shared_ptr<Layer>> m_sublayers;
    std::weak_ptr<Layer> m_superlayer;
    std::weak_ptr<LayerDelegate> m_delegate;
    bool m_needsDisplay { false };
    bool m_isViewLayer { false };
    bool m_isWindowLayer { false };
};

} // namespace pf
