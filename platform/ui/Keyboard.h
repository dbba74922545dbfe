#pragma once

#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Geometry.h"

#include <optional>

namespace pf {

// The on-screen keyboard's notices, posted through the default notification centre on the main thread. Their user
// information carries the keyboard's frames in window coordinates (begin and end of its move), the move's duration
// in seconds and its animation curve (a ViewAnimationCurve value).
const String& keyboardWillShowNotification();
const String& keyboardDidShowNotification();
const String& keyboardWillHideNotification();
const String& keyboardDidHideNotification();
const String& keyboardFrameBeginUserInfoKey();
const String& keyboardFrameEndUserInfoKey();
const String& keyboardAnimationDurationUserInfoKey();
const String& keyboardAnimationCurveUserInfoKey();

// A frame as the user information holds it ({ x, y, width, height }), and back; none for anything malformed.
Value keyboardFrameValue(const Rect&);
std::optional<Rect> keyboardFrameFrom(const Value&);

namespace testing {

    // The keyboard rises to the end frame: will-show now (on the main thread; from elsewhere on the main queue's
    // next turn), did-show once the duration has passed on the clock. It rises from below the main screen, or
    // from where it stands when it is up already.
    void showKeyboard(Rect endFrameInWindow, double duration, int64_t curve);
    // The keyboard that is up drops below the main screen, with the duration and curve it came with; nothing
    // when it is down.
    // resetSharedInstances forgets the keyboard, as at start-up.
    void hideKeyboard();

} // namespace testing

} // namespace pf
