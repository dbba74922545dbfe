#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <cstdint>
#include <vector>

namespace pf {

// The traits a screen reader announces for an element (View::accessibilityTraits).
enum AccessibilityTrait : uint64_t {
    AccessibilityTraitNone = 0,
    AccessibilityTraitButton = 1 << 0,
    AccessibilityTraitLink = 1 << 1,
    AccessibilityTraitImage = 1 << 2,
    AccessibilityTraitSelected = 1 << 3,
    AccessibilityTraitPlaysSound = 1 << 4,
    AccessibilityTraitKeyboardKey = 1 << 5,
    AccessibilityTraitStaticText = 1 << 6,
    AccessibilityTraitSummaryElement = 1 << 7,
    AccessibilityTraitNotEnabled = 1 << 8,
    AccessibilityTraitUpdatesFrequently = 1 << 9,
    AccessibilityTraitSearchField = 1 << 10,
    AccessibilityTraitStartsMediaSession = 1 << 11,
    AccessibilityTraitAdjustable = 1 << 12,
    AccessibilityTraitAllowsDirectInteraction = 1 << 13,
    AccessibilityTraitCausesPageTurn = 1 << 14,
    AccessibilityTraitHeader = 1 << 16,
};

// The user's accessibility settings that the program follows. Headless they start off; tests change them.
bool isClosedCaptioningEnabled();

// Posted, with no sender, on the thread that changed the closed-captioning setting.
extern const char* const AccessibilityClosedCaptioningStatusDidChangeNotification;

// An element the screen reader visits that is not a view: it lives inside a container (held weakly) and reports
// what it is given; subclasses answer their own. Main thread only.
class AccessibilityElement : public Object {
public:
    explicit AccessibilityElement(const ObjectRef& container = nullptr)
        : m_container(container)
    {
    }
    // initWithAccessibilityContainer:
    static std::shared_ptr<AccessibilityElement> create(const ObjectRef& container)
    {
        return std::make_shared<AccessibilityElement>(container);
    }

    ObjectRef accessibilityContainer() const { return m_container.lock(); }
    void setAccessibilityContainer(const ObjectRef& container) { m_container = container; }
    virtual bool isAccessibilityElement() const { return m_isElement; }
    void setIsAccessibilityElement(bool is) { m_isElement = is; }
    virtual String accessibilityLabel() const { return m_label; }
    void setAccessibilityLabel(const String& label) { m_label = label; }
    virtual String accessibilityHint() const { return m_hint; }
    void setAccessibilityHint(const String& hint) { m_hint = hint; }
    virtual String accessibilityValue() const { return m_value; }
    void setAccessibilityValue(const String& value) { m_value = value; }
    virtual uint64_t accessibilityTraits() const { return m_traits; }
    void setAccessibilityTraits(uint64_t traits) { m_traits = traits; }
    // In screen coordinates.
    virtual Rect accessibilityFrame() const { return m_frame; }
    void setAccessibilityFrame(const Rect& frame) { m_frame = frame; }

    String className() const override { return "AccessibilityElement"; }

private:
    std::weak_ptr<Object> m_container;
    bool m_isElement { true };
    String m_label;
    String m_hint;
    String m_value;
    uint64_t m_traits { 0 };
    Rect m_frame;
};

// The notices the screen reader hears from the program.
enum class AccessibilityNotification : uint32_t {
    ScreenChanged = 1000,
    LayoutChanged = 1001,
    Announcement = 1008,
};

// Posts the notice with its argument (an element, a text or none). There is no screen reader here: each notice is
// recorded, in order, for tests.
void accessibilityPostNotification(AccessibilityNotification, const Value& argument = {});

namespace testing {

    struct AccessibilityNotice {
        AccessibilityNotification notification;
        Value argument;
    };
    // Every notice posted since the last reset (resetSharedInstances clears it too).
    std::vector<AccessibilityNotice> accessibilityNotices();
    void resetAccessibilityNotices();

    // The user turning closed captions on or off; a change posts its notification, the same value posts nothing.
    void setClosedCaptioningEnabled(bool);

} // namespace testing

} // namespace pf
