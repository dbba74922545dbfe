#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/BitmapImage.h"
#include "platform/ui/AnimationValue.h"

#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

class Animation;

// A cubic timing curve from (0, 0) to (1, 1) through two control points.
class TimingFunction {
public:
    enum class Name { Linear, EaseIn, EaseOut, EaseInEaseOut, Default };
    static TimingFunction named(Name);
    TimingFunction(double x1, double y1, double x2, double y2);

    // The eased progress for a linear progress in 0...1.
    double evaluate(double progress) const;
    void controlPoints(double& x1, double& y1, double& x2, double& y2) const;

private:
    double m_x1, m_y1, m_x2, m_y2;
};

// What happens outside an animation's active interval: backwards shows the first value before it starts, forwards
// keeps the last one after it ends (as long as the animation stays on the layer).
enum class FillMode { Removed, Forwards, Backwards, Both };

// Told when an animation starts and stops. The animation holds its delegate strongly.
class AnimationDelegate {
public:
    virtual ~AnimationDelegate() = default;
    virtual void animationDidStart(Animation&) { }
    // finished is false when the animation was removed or replaced before its end.
    virtual void animationDidStop(Animation&, bool finished) { }
};

// An animation as a layer stores it under a key. Times are the layer's local time; a begin time of 0 means "when
// the transaction that adds it commits". A duration of 0 means 0.25 s.
class Animation : public Object {
public:
    // A repeat count of this value (the largest float) repeats forever.
    static constexpr double repeatForever = std::numeric_limits<float>::max();
    static constexpr double defaultDuration = 0.25;

    static std::shared_ptr<Animation> create() { return std::make_shared<Animation>(); }

    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    // The duration in use: 0.25 s for 0, and never negative.
    double effectiveDuration() const;
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double time) { m_beginTime = time; }
    // The phase: inside its active interval the animation shows what it would show this many seconds later,
    // wrapping round within the interval. The interval itself stays where the begin time puts it, so many layers
    // can run one animation out of step without moving their starts or ends.
    double timeOffset() const { return m_timeOffset; }
    void setTimeOffset(double offset) { m_timeOffset = offset; }
    double repeatCount() const { return m_repeatCount; }
    void setRepeatCount(double count) { m_repeatCount = count; }
    bool autoreverses() const { return m_autoreverses; }
    void setAutoreverses(bool autoreverses) { m_autoreverses = autoreverses; }
    FillMode fillMode() const { return m_fillMode; }
    void setFillMode(FillMode mode) { m_fillMode = mode; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }
    // None is linear.
    const std::optional<TimingFunction>& timingFunction() const { return m_timingFunction; }
    void setTimingFunction(std::optional<TimingFunction> function) { m_timingFunction = std::move(function); }
    const std::shared_ptr<AnimationDelegate>& delegate() const { return m_delegate; }
    void setDelegate(std::shared_ptr<AnimationDelegate> delegate) { m_delegate = std::move(delegate); }

    // Seconds from the begin time to the end: the duration times the repeat count (at least once, twice as long
    // when reversing); infinity when repeating forever.
    double activeDuration() const;
    // A time since the begin time with the time offset applied; times outside the active interval are left alone.
    double phasedTime(double timeSinceBegin) const;
    // The progress 0...1 in the current iteration, after timing, for a time since the begin time; none outside
    // the active interval unless the fill mode holds the value there.
    std::optional<double> progressAt(double timeSinceBegin) const;

    String className() const override { return "Animation"; }

private:
    double m_duration { 0 };
    double m_beginTime { 0 };
    double m_timeOffset { 0 };
    double m_repeatCount { 0 };
    bool m_autoreverses { false };
    FillMode m_fillMode { FillMode::Removed };
    bool m_removedOnCompletion { true };
    std::optional<TimingFunction> m_timingFunction;
    std::shared_ptr<AnimationDelegate> m_delegate;
};

// An animation of one layer property, named by its key path ("position", "transform.rotation.z", "opacity").
class PropertyAnimation : public Animation {
public:
    // RotateZ turns the animated numbers into rotations about z (the key path is then "transform").
    enum class ValueFunction { None, RotateZ };

    static std::shared_ptr<PropertyAnimation> create(const String& keyPath)
    {
        auto animation = std::make_shared<PropertyAnimation>();
        animation->setKeyPath(keyPath);
        return animation;
    }

    const String& keyPath() const { return m_keyPath; }
    void setKeyPath(const String& keyPath) { m_keyPath = keyPath; }
    // An additive animation adds its value to what lies below it instead of replacing it.
    bool isAdditive() const { return m_additive; }
    void setAdditive(bool additive) { m_additive = additive; }
    ValueFunction valueFunction() const { return m_valueFunction; }
    void setValueFunction(ValueFunction function) { m_valueFunction = function; }

    // The value at an eased progress, given the value beneath (the model or the animations before this one).
    virtual AnimationValue valueAt(double progress, const AnimationValue& beneath) const { return beneath; }

    String className() const override { return "PropertyAnimation"; }

private:
    String m_keyPath;
    bool m_additive { false };
    ValueFunction m_valueFunction { ValueFunction::None };
};

// From one value to another. A missing from value is the value beneath, a missing to value too; by is added to
// the from value (or subtracted from the to value).
class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> create(const String& keyPath)
    {
        auto animation = std::make_shared<BasicAnimation>();
        animation->setKeyPath(keyPath);
        return animation;
    }

    const AnimationValue& fromValue() const { return m_fromValue; }
    void setFromValue(AnimationValue value) { m_fromValue = std::move(value); }
    const AnimationValue& toValue() const { return m_toValue; }
    void setToValue(AnimationValue value) { m_toValue = std::move(value); }
    const AnimationValue& byValue() const { return m_byValue; }
    void setByValue(AnimationValue value) { m_byValue = std::move(value); }

    AnimationValue valueAt(double progress, const AnimationValue& beneath) const override;

    String className() const override { return "BasicAnimation"; }

private:
    AnimationValue m_fromValue;
    AnimationValue m_toValue;
    AnimationValue m_byValue;
};

// Through a list of values at key times (0...1 of the duration; evenly spaced when none are given or their count
// does not match). Key times that fall back are read as equal to the one before, so equal or unordered times jump.
// Timing functions, one per segment, ease each segment; the animation's own timing function eases the whole.
class KeyframeAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<KeyframeAnimation> create(const String& keyPath)
    {
        auto animation = std::make_shared<KeyframeAnimation>();
        animation->setKeyPath(keyPath);
        return animation;
    }

    const std::vector<AnimationValue>& values() const { return m_values; }
    void setValues(std::vector<AnimationValue> values) { m_values = std::move(values); }
    const std::vector<double>& keyTimes() const { return m_keyTimes; }
    void setKeyTimes(std::vector<double> times) { m_keyTimes = std::move(times); }
    const std::vector<TimingFunction>& timingFunctions() const { return m_timingFunctions; }
    void setTimingFunctions(std::vector<TimingFunction> functions) { m_timingFunctions = std::move(functions); }

    AnimationValue valueAt(double progress, const AnimationValue& beneath) const override;

    String className() const override { return "KeyframeAnimation"; }

private:
    std::vector<AnimationValue> m_values;
    std::vector<double> m_keyTimes;
    std::vector<TimingFunction> m_timingFunctions;
};

// Animations run together on the group's time; their own delegates are not told.
class AnimationGroup : public Animation {
public:
    static std::shared_ptr<AnimationGroup> create() { return std::make_shared<AnimationGroup>(); }

    const std::vector<std::shared_ptr<PropertyAnimation>>& animations() const { return m_animations; }
    void setAnimations(std::vector<std::shared_ptr<PropertyAnimation>> animations)
    {
        m_animations = std::move(animations);
    }

    String className() const override { return "AnimationGroup"; }

private:
    std::vector<std::shared_ptr<PropertyAnimation>> m_animations;
};

// A cross-fade from how the layer looked when the transition was added to how it looks now.
class TransitionAnimation : public Animation {
public:
    static std::shared_ptr<TransitionAnimation> create() { return std::make_shared<TransitionAnimation>(); }

    // Only "fade" is drawn.
    const String& type() const { return m_type; }
    void setType(const String& type) { m_type = type; }
    // Taken by the layer when the transition is added: its subtree as it was shown, in its bounds space.
    const std::shared_ptr<BitmapImage>& snapshot() const { return m_snapshot; }
    void setSnapshot(std::shared_ptr<BitmapImage> snapshot) { m_snapshot = std::move(snapshot); }

    String className() const override { return "TransitionAnimation"; }

private:
    String m_type { "fade" };
    std::shared_ptr<BitmapImage> m_snapshot;
};

} // namespace pf
