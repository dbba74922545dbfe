#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <memory>

namespace pf {

// An animation as a layer stores it under a key. Only the model lives here: what an animation describes, kept in
// the layer's animation list in add order.
class Animation : public Object {
public:
    static std::shared_ptr<Animation> create() { return std::make_shared<Animation>(); }

    double duration() const { return m_duration; }
    void setDuration(double duration) { m_duration = duration; }
    double beginTime() const { return m_beginTime; }
    void setBeginTime(double time) { m_beginTime = time; }
    bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
    void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }

    String className() const override { return "Animation"; }

private:
    double m_duration { 0 };
    double m_beginTime { 0 };
    bool m_removedOnCompletion { true };
};

// An animation of one layer property, named by its key path.
class PropertyAnimation : public Animation {
public:
    static std::shared_ptr<PropertyAnimation> create(const String& keyPath)
    {
        auto animation = std::make_shared<PropertyAnimation>();
        animation->setKeyPath(keyPath);
        return animation;
    }

    const String& keyPath() const { return m_keyPath; }
    void setKeyPath(const String& keyPath) { m_keyPath = keyPath; }
    bool isAdditive() const { return m_additive; }
    void setAdditive(bool additive) { m_additive = additive; }

    String className() const override { return "PropertyAnimation"; }

private:
    String m_keyPath;
    bool m_additive { false };
};

// From one value to another.
class BasicAnimation : public PropertyAnimation {
public:
    static std::shared_ptr<BasicAnimation> create(const String& keyPath)
    {
        auto animation = std::make_shared<BasicAnimation>();
        animation->setKeyPath(keyPath);
        return animation;
    }

    const Value& fromValue() const { return m_fromValue; }
    void setFromValue(const Value& value) { m_fromValue = value; }
    const Value& toValue() const { return m_toValue; }
    void setToValue(const Value& value) { m_toValue = value; }

    String className() const override { return "BasicAnimation"; }

private:
    Value m_fromValue;
    Value m_toValue;
};

} // namespace pf
