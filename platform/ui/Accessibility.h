#pragma once

#include <cstdint>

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

namespace testing {

    // The user turning closed captions on or off; a change posts its notification, the same value posts nothing.
    void setClosedCaptioningEnabled(bool);

} // namespace testing

} // namespace pf
