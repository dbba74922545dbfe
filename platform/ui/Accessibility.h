#pragma once

namespace pf {

// The user's accessibility settings that the program follows. Headless they start off; tests change them.
bool isClosedCaptioningEnabled();

// Posted, with no sender, on the thread that changed the closed-captioning setting.
extern const char* const AccessibilityClosedCaptioningStatusDidChangeNotification;

namespace testing {

    // The user turning closed captions on or off; a change posts its notification, the same value posts nothing.
    void setClosedCaptioningEnabled(bool);

} // namespace testing

} // namespace pf
