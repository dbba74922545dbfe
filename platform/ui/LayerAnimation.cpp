// The animation side of Layer: records of added animations, animatable key paths and presentation copies.
#include "platform/dispatch/Clock.h"
#include "platform/ui/AnimationEngine.h"
#include "platform/ui/Compositor.h"
#include "platform/ui/Layer.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace pf {

namespace {

    // Null when the value holds another kind, because the lookup goes by exact type and converts
    // nothing. The setters below turn that null into false.
    template <typename T> const T* as(const AnimationValue& value)
    {
        return std::get_if<T>(&value);
    }

    // Splits a transform into parts, lets the callback edit some of them and rebuilds the matrix,
    // so the parts not edited keep their values. A matrix that has no decomposition comes back
    // unchanged.
    Transform3D withDecomposed(
        const Transform3D& transform, const std::function<void(Transform3D::Decomposed&)>& change)
    {
        auto parts = transform.decompose();
        if (!parts)
            return transform;
        change(*parts);
        return Transform3D::recompose(*parts);
    }

    // "transform.rotation.z" and its kin, read from and written into the decomposition of a transform.
    AnimationValue transformPart(const Transform3D& transform, const String& part)
    {
        // Rotation is answered before the decomposition because its helper works on the whole
        // transform.
        if (part == "rotation" || part == "rotation.z")
            return animation_values::rotationZ(transform);
        auto parts = transform.decompose();
        if (!parts)
            return {};
        // One number has to stand for two axes, so this is their mean: scales of 2 and 4 read as
        // 3. Writing "scale" sets the axes alike, so writing that 3 back makes the scaling even.
        if (part == "scale")
            return (parts->scale[0] + parts->scale[1]) / 2;
        if (part == "scale.x")
            return parts->scale[0];
        if (part == "scale.y")
            return parts->scale[1];
        // A translation travels as a Size, width for x and height for y. The z part is not
        // reported, and setting a translation leaves it alone.
        if (part == "translation")
            return Size { parts->translation[0], parts->translation[1] };
        if (part == "translation.x")
            return parts->translation[0];
        if (part == "translation.y")
            return parts->translation[1];
        return {};
    }

    // Changes one part of the transform in place. False means an unknown part or a value of the
    // wrong kind, and the transform is then untouched.
    bool setTransformPart(Transform3D& transform, const String& part, const AnimationValue& value)
    {
        // This part takes a Size while the others take a double, so it has to be handled before
        // the number check below.
        if (part == "translation") {
            auto size = as<Size>(value);
            if (!size)
                return false;
            transform = withDecomposed(transform, [&](auto& parts) {
                parts.translation[0] = size->width;
                parts.translation[1] = size->height;
            });
            return true;
        }
        auto number = as<double>(value);
        if (!number)
            return false;
        double v = *number;
        if (part == "rotation" || part == "rotation.z") {
            transform = withDecomposed(transform, [&](auto& parts) {
                // A turn of v radians about z as a quaternion in x, y, z, w order, which uses half
                // the angle: v = π gives z = 1 and w = 0. Clearing x and y drops a tilt about the
                // other axes that the transform had.
                parts.quaternion[0] = 0;
                parts.quaternion[1] = 0;
                parts.quaternion[2] = std::sin(v / 2);
                parts.quaternion[3] = std::cos(v / 2);
            });
        } else if (part == "scale") {
            // Sets z along with x and y, unlike "scale.x" and "scale.y", which touch a single
            // axis.
            transform
                = withDecomposed(transform, [&](auto& parts) { parts.scale[0] = parts.scale[1] = parts.scale[2] = v; });
        } else if (part == "scale.x") {
            transform = withDecomposed(transform, [&](auto& parts) { parts.scale[0] = v; });
        } else if (part == "scale.y") {
            transform = withDecomposed(transform, [&](auto& parts) { parts.scale[1] = v; });
        } else if (part == "translation.x") {
            transform = withDecomposed(transform, [&](auto& parts) { parts.translation[0] = v; });
        } else if (part == "translation.y") {
            transform = withDecomposed(transform, [&](auto& parts) { parts.translation[1] = v; });
        } else {
            return false;
        }
        return true;
    }

    // The field's own type decides which kind of value is accepted: a width takes a double, a
    // position takes a Point. On a mismatch the field keeps its old value.
    template <typename T> bool assign(T& field, const AnimationValue& value)
    {
        auto typed = as<T>(value);
        if (!typed)
            return false;
        field = *typed;
        return true;
    }

} // namespace

// Members are listed by hand, so a new model field must be added here or presentation copies will
// show its default. What is left out starts at its default too, including the needs-display,
// view-layer and window-layer flags. The contents bitmap is shared with the original, not
// duplicated.
Layer::Layer(const Layer& other)
    : Object(other)
    , m_bounds(other.m_bounds)
    , m_position(other.m_position)
    , m_anchorPoint(other.m_anchorPoint)
    , m_zPosition(other.m_zPosition)
    , m_anchorPointZ(other.m_anchorPointZ)
    , m_doubleSided(other.m_doubleSided)
    , m_transform(other.m_transform)
    , m_sublayerTransform(other.m_sublayerTransform)
    , m_hidden(other.m_hidden)
    , m_opacity(other.m_opacity)
    , m_masksToBounds(other.m_masksToBounds)
    , m_cornerRadius(other.m_cornerRadius)
    , m_borderWidth(other.m_borderWidth)
    , m_borderColor(other.m_borderColor)
    , m_backgroundColor(other.m_backgroundColor)
    , m_shadowColor(other.m_shadowColor)
    , m_shadowOpacity(other.m_shadowOpacity)
    , m_shadowOffset(other.m_shadowOffset)
    , m_shadowRadius(other.m_shadowRadius)
    , m_shadowPath(other.m_shadowPath)
    , m_shouldRasterize(other.m_shouldRasterize)
    , m_rasterizationScale(other.m_rasterizationScale)
    , m_compositingFilter(other.m_compositingFilter)
    , m_contents(other.m_contents)
    , m_contentsRect(other.m_contentsRect)
    , m_contentsGravity(other.m_contentsGravity)
    , m_contentsScale(other.m_contentsScale)
    , m_values(other.m_values)
    , m_speed(other.m_speed)
    , m_timeOffset(other.m_timeOffset)
    , m_beginTime(other.m_beginTime)
{
}

Layer::~Layer()
{
    // Sublayers outlive nothing of ours: their back pointers are weak and expire with us. Running animations go
    // with the layer, unfinished.
    for (const auto& record : m_animations)
        AnimationEngine::shared().animationRemoved(record);
}

void Layer::setSpeed(double speed)
{
    // Stored before the engine is told, so that it works out end times from the new value.
    m_speed = speed;
    AnimationEngine::shared().timingChanged(*this);
}

void Layer::setTimeOffset(double offset)
{
    m_timeOffset = offset;
    AnimationEngine::shared().timingChanged(*this);
}

void Layer::setBeginTime(double time)
{
    m_beginTime = time;
    AnimationEngine::shared().timingChanged(*this);
}

bool Layer::wantsActions() const
{
    return AnimationEngine::shared().wantsActions(*this);
}

void Layer::didChangeAnimatable(const char* keyPath, const AnimationValue& old)
{
    AnimationEngine::shared().layerChanged(*this, keyPath, old);
}

void Layer::addAnimation(const std::shared_ptr<Animation>& animation, const String& key)
{
    if (!animation)
        return;
    // The snapshot is taken before the key is cleared below, so an animation about to be replaced
    // still shows in the picture that fades out. A transition that already has a snapshot keeps
    // it.
    if (auto transition = std::dynamic_pointer_cast<TransitionAnimation>(animation);
        transition && !transition->snapshot()) {
        // What the layer shows now is what fades out.
        auto shown = presentation();
        // The layer's own placement is neutralised so that its bounds space and the space it is
        // rendered in coincide. With bounds starting at (10, 20), the anchor at the top left and
        // the position at (10, 20), the content lands exactly in the rectangle rendered below.
        shown->m_transform = Transform3D();
        shown->m_anchorPoint = { 0, 0 };
        shown->m_position = m_bounds.origin;
        shown->m_zPosition = 0;
        // A scale of zero or less could not give a usable image size, so one pixel per point is
        // used instead.
        double scale = m_contentsScale > 0 ? m_contentsScale : 1;
        transition->setSnapshot(renderLayerToImage(*shown, m_bounds, scale));
    }
    removeAnimationForKey(key);
    AnimationRecord record;
    record.key = key;
    record.animation = animation;
    // The engine is given this number and not a pointer to the record, since records move in
    // memory when the vector grows or an earlier one is erased.
    record.serial = AnimationEngine::shared().nextSerial();
    m_animations.push_back(record);
    AnimationEngine::shared().animationAdded(*this, record.serial);
}

std::shared_ptr<Animation> Layer::animationForKey(const String& key) const
{
    for (const auto& record : m_animations) {
        if (record.key == key)
            return record.animation;
    }
    return nullptr;
}

std::vector<String> Layer::animationKeys() const
{
    std::vector<String> keys;
    keys.reserve(m_animations.size());
    for (const auto& record : m_animations)
        keys.push_back(record.key);
    return keys;
}

void Layer::removeAnimationForKey(const String& key)
{
    auto found = std::find_if(
        m_animations.begin(), m_animations.end(), [&](const AnimationRecord& record) { return record.key == key; });
    if (found == m_animations.end())
        return;
    // The record is moved out and erased before the engine hears of it, so whatever the engine
    // does in response finds the layer without this animation. The local copy keeps the animation
    // alive for the call.
    AnimationRecord removed = std::move(*found);
    m_animations.erase(found);
    AnimationEngine::shared().animationRemoved(removed);
}

void Layer::removeAllAnimations()
{
    // The list is emptied before the first notice goes out, and the loop walks the local one, so a
    // change to the layer's animations during a notice cannot disturb the iteration.
    auto removed = std::move(m_animations);
    m_animations.clear();
    for (const auto& record : removed)
        AnimationEngine::shared().animationRemoved(record);
}

// The paths here must match those the setters pass to changeAnimatable and those
// setAnimatableValue accepts: an animation reads its starting value here and writes the result
// there.
AnimationValue Layer::animatableValue(const String& keyPath) const
{
    const std::string& path = keyPath.utf8();
    if (path == "bounds")
        return m_bounds;
    if (path == "bounds.size")
        return m_bounds.size;
    if (path == "bounds.size.width")
        return m_bounds.size.width;
    if (path == "bounds.size.height")
        return m_bounds.size.height;
    if (path == "bounds.origin")
        return m_bounds.origin;
    if (path == "position")
        return m_position;
    if (path == "position.x")
        return m_position.x;
    if (path == "position.y")
        return m_position.y;
    if (path == "anchorPoint")
        return m_anchorPoint;
    if (path == "zPosition")
        return m_zPosition;
    if (path == "anchorPointZ")
        return m_anchorPointZ;
    if (path == "transform")
        return m_transform;
    // Searching backwards from position 0 tests only the start of the path. The ten characters of
    // "transform." are then cut off, so "transform.rotation.z" asks for "rotation.z".
    if (path.rfind("transform.", 0) == 0)
        return transformPart(m_transform, String(path.substr(10)));
    if (path == "sublayerTransform")
        return m_sublayerTransform;
    if (path == "opacity")
        return m_opacity;
    if (path == "cornerRadius")
        return m_cornerRadius;
    if (path == "borderWidth")
        return m_borderWidth;
    if (path == "borderColor")
        return m_borderColor;
    // No background reads as clear, not as none, because an animation is skipped when its current
    // value is none. A fade in from no background therefore works.
    if (path == "backgroundColor")
        return m_backgroundColor.value_or(Color::clear());
    if (path == "shadowColor")
        return m_shadowColor;
    if (path == "shadowOpacity")
        return m_shadowOpacity;
    if (path == "shadowOffset")
        return m_shadowOffset;
    if (path == "shadowRadius")
        return m_shadowRadius;
    // A missing shadow path reads as none, so a shadow path animation has no effect until the
    // layer has a path of its own.
    if (path == "shadowPath")
        return m_shadowPath ? AnimationValue(*m_shadowPath) : AnimationValue();
    if (path == "contentsRect")
        return m_contentsRect;
    return {};
}

// Writes the field directly without going through changeAnimatable, which lets animations be
// applied to a copy without starting new ones.
bool Layer::setAnimatableValue(const String& keyPath, const AnimationValue& value)
{
    const std::string& path = keyPath.utf8();
    if (path == "bounds")
        return assign(m_bounds, value);
    if (path == "bounds.size")
        return assign(m_bounds.size, value);
    if (path == "bounds.size.width")
        return assign(m_bounds.size.width, value);
    if (path == "bounds.size.height")
        return assign(m_bounds.size.height, value);
    if (path == "bounds.origin")
        return assign(m_bounds.origin, value);
    if (path == "position")
        return assign(m_position, value);
    if (path == "position.x")
        return assign(m_position.x, value);
    if (path == "position.y")
        return assign(m_position.y, value);
    if (path == "anchorPoint")
        return assign(m_anchorPoint, value);
    if (path == "zPosition")
        return assign(m_zPosition, value);
    if (path == "anchorPointZ")
        return assign(m_anchorPointZ, value);
    if (path == "transform")
        return assign(m_transform, value);
    if (path.rfind("transform.", 0) == 0)
        return setTransformPart(m_transform, String(path.substr(10)), value);
    if (path == "sublayerTransform")
        return assign(m_sublayerTransform, value);
    if (path == "opacity")
        return assign(m_opacity, value);
    if (path == "cornerRadius")
        return assign(m_cornerRadius, value);
    if (path == "borderWidth")
        return assign(m_borderWidth, value);
    if (path == "borderColor")
        return assign(m_borderColor, value);
    // The field is optional but the value carries a plain Color, so it is read into a local first.
    // A mismatch leaves the background as it was, and this route can set a background but not take
    // it away.
    if (path == "backgroundColor") {
        Color color;
        if (!assign(color, value))
            return false;
        m_backgroundColor = color;
        return true;
    }
    if (path == "shadowColor")
        return assign(m_shadowColor, value);
    if (path == "shadowOpacity")
        return assign(m_shadowOpacity, value);
    if (path == "shadowOffset")
        return assign(m_shadowOffset, value);
    if (path == "shadowRadius")
        return assign(m_shadowRadius, value);
    if (path == "shadowPath") {
        Path shadowPath;
        if (!assign(shadowPath, value))
            return false;
        m_shadowPath = std::move(shadowPath);
        return true;
    }
    if (path == "contentsRect")
        return assign(m_contentsRect, value);
    return false;
}

namespace {

    // Writes the effect of one animation into the copy for a time counted from that animation's
    // begin. Without progress at that time the copy is left alone.
    void applyOne(const Animation& animation, Layer& copy, double timeSinceBegin)
    {
        if (auto group = dynamic_cast<const AnimationGroup*>(&animation)) {
            auto progress = group->progressAt(timeSinceBegin);
            if (!progress)
                return;
            // The group's time is held between 0 and its duration, then handed to each child less
            // the child's begin time. In a group lasting 2, a phased time of 2.5 becomes 2, and a
            // child beginning at 0.5 is shown at 1.5.
            double groupTime = std::fmin(std::fmax(group->phasedTime(timeSinceBegin), 0.0), group->effectiveDuration());
            for (const auto& child : group->animations()) {
                if (child)
                    applyOne(*child, copy, groupTime - child->beginTime());
            }
            return;
        }
        // Transitions drop out here, since they have no key path to write; presentation() draws
        // them as overlays.
        auto property = dynamic_cast<const PropertyAnimation*>(&animation);
        if (!property)
            return;
        auto progress = property->progressAt(timeSinceBegin);
        if (!progress)
            return;
        // Read from the copy, not the model, so it already includes the animations applied
        // earlier. None means there is nothing to animate under this key path.
        AnimationValue current = copy.animatableValue(property->keyPath());
        if (animation_values::isNone(current))
            return;
        AnimationValue value;
        // Here the animation's values are angles while the property is a transform, so the angle
        // is interpolated as a number from a base of 0 and then made into a rotation about z.
        if (property->valueFunction() == PropertyAnimation::ValueFunction::RotateZ) {
            AnimationValue angle = property->valueAt(*progress, 0.0);
            auto radians = std::get_if<double>(&angle);
            if (!radians)
                return;
            value = Transform3D::makeRotation(*radians, 0, 0, 1);
        } else {
            // An additive animation is given no base value because the current one is added below,
            // and would otherwise risk counting twice. With a current value of 10 and an additive
            // value of 5, the result is 15.
            value = property->valueAt(*progress, property->isAdditive() ? AnimationValue() : current);
        }
        if (animation_values::isNone(value))
            return;
        if (property->isAdditive())
            value = animation_values::add(current, value);
        copy.setAnimatableValue(property->keyPath(), value);
    }

} // namespace

void Layer::applyAnimations(Layer& copy, double localNow) const
{
    // Add order matters: of two plain animations on one key path the later one wins, while an
    // additive one builds on what came before it.
    for (const auto& record : m_animations) {
        // An animation not yet committed has no resolved begin time, so its own is used when set,
        // and otherwise now. At local time 12 that gives an elapsed time of 0, whereas a committed
        // begin of 10 gives 2.
        double begin = record.committed
            ? record.begin
            : (record.animation->beginTime() != 0 ? record.animation->beginTime() : localNow);
        applyOne(*record.animation, copy, localNow - begin);
    }
}

AnimationValue Layer::presentationValue(const String& keyPath) const
{
    auto copy = makeCopy();
    // The time comes from the model layer because the copy has no superlayer, and so no parent
    // timeline to convert through.
    applyAnimations(*copy, localTime(Clock::media()));
    return copy->animatableValue(keyPath);
}

std::shared_ptr<Layer> Layer::presentation() const
{
    double media = Clock::media();
    auto copy = makeCopy();
    double localNow = localTime(media);
    applyAnimations(*copy, localNow);
    // The copy constructor leaves the mask out, so it is presented and attached here, with its own
    // animations applied.
    if (m_mask)
        copy->m_mask = m_mask->presentation();
    for (const auto& sublayer : m_sublayers) {
        auto presented = sublayer->presentation();
        // Linked directly because a fresh copy has no old superlayer to leave. The back pointer is
        // weak, so the caller's pointer to the root is what keeps the presented tree alive.
        presented->m_superlayer = copy;
        copy->m_sublayers.push_back(std::move(presented));
    }
    // Transitions lay the old look over the new one, fading out.
    for (const auto& record : m_animations) {
        auto transition = std::dynamic_pointer_cast<TransitionAnimation>(record.animation);
        if (!transition || !transition->snapshot())
            continue;
        // Before its commit a transition counts as just begun, so the old look is there from the
        // first frame.
        double begin = record.committed ? record.begin : localNow;
        auto progress = transition->progressAt(localNow - begin);
        // At full progress the overlay would be entirely transparent, so none is made.
        if (!progress || *progress >= 1)
            continue;
        auto overlay = Layer::create();
        // Covers the model bounds, the same rectangle the snapshot was rendered from. For bounds
        // at (0, 40) sized 100 by 50, a zero-origin overlay positioned at (0, 40) covers y from 40
        // to 90 in the copy's space.
        overlay->m_bounds = Rect(0, 0, m_bounds.size.width, m_bounds.size.height);
        overlay->m_anchorPoint = { 0, 0 };
        overlay->m_position = m_bounds.origin;
        overlay->m_contents = transition->snapshot();
        // At a progress of 0.25 the old look is still at opacity 0.75 over the new one.
        overlay->m_opacity = 1 - *progress;
        overlay->m_superlayer = copy;
        // Appended after the presented sublayers so that it lies over them in the list; with
        // several transitions, the one added last comes last.
        copy->m_sublayers.push_back(std::move(overlay));
    }
    return copy;
}

} // namespace pf
