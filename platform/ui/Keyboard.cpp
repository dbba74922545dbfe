/*
 * Supplies the names and user information keys of the keyboard notices, converts frames to and
 * from dictionaries, and simulates a keyboard for tests. showKeyboard and hideKeyboard move to the
 * main thread, update one shared KeyboardState and call announce, which posts the will notice at
 * once and queues the did notice. The state is touched only on the main thread by these two, so it
 * has no lock.
 */
#include "platform/ui/Keyboard.h"

#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/ui/Screen.h"

#include <cmath>

namespace pf {

namespace {

    // Each call allocates a String that is never freed, so use it only to initialise a function's
    // static, which runs once.
    const String& constant(const char* text)
    {
        // Leaked on purpose: the names outlive every static that may post at exit.
        return *new String(text);
    }

} // namespace

const String& keyboardWillShowNotification()
{
    static const String& name = constant("KeyboardWillShowNotification");
    return name;
}

const String& keyboardDidShowNotification()
{
    static const String& name = constant("KeyboardDidShowNotification");
    return name;
}

const String& keyboardWillHideNotification()
{
    static const String& name = constant("KeyboardWillHideNotification");
    return name;
}

const String& keyboardDidHideNotification()
{
    static const String& name = constant("KeyboardDidHideNotification");
    return name;
}

const String& keyboardFrameBeginUserInfoKey()
{
    static const String& key = constant("KeyboardFrameBeginUserInfoKey");
    return key;
}

const String& keyboardFrameEndUserInfoKey()
{
    static const String& key = constant("KeyboardFrameEndUserInfoKey");
    return key;
}

const String& keyboardAnimationDurationUserInfoKey()
{
    static const String& key = constant("KeyboardAnimationDurationUserInfoKey");
    return key;
}

const String& keyboardAnimationCurveUserInfoKey()
{
    static const String& key = constant("KeyboardAnimationCurveUserInfoKey");
    return key;
}

Value keyboardFrameValue(const Rect& frame)
{
    Dictionary value;
    // These four keys are the ones keyboardFrameFrom reads back; change them together.
    value.set("x", frame.origin.x);
    value.set("y", frame.origin.y);
    value.set("width", frame.size.width);
    value.set("height", frame.size.height);
    return value;
}

std::optional<Rect> keyboardFrameFrom(const Value& value)
{
    if (!value.isDictionary())
        return std::nullopt;
    const Dictionary& frame = value.dictionaryValue();
    double parts[4];
    const char* keys[] = { "x", "y", "width", "height" };
    for (int i = 0; i < 4; ++i) {
        const Value& part = frame[keys[i]];
        // One missing, non-numeric, NaN or infinite part rejects the whole frame. Negative sizes
        // pass, and extra keys are ignored.
        if (!part.isNumber() || !std::isfinite(part.doubleValue()))
            return std::nullopt;
        parts[i] = part.doubleValue();
    }
    return Rect(parts[0], parts[1], parts[2], parts[3]);
}

namespace testing {

    namespace {

        // An empty frame means the keyboard is down. Duration and curve outlive a hide, and the
        // next show overwrites them.
        struct KeyboardState {
            std::optional<Rect> frame; // while up
            double duration { 0 };
            int64_t curve { 0 };
        };

        KeyboardState& keyboard()
        {
            static KeyboardState state;
            // A static initialiser runs once, so the reset is registered on first use and not on
            // every call. The lambda needs no capture because state is static too.
            static bool registered
                = (registerSharedInstanceReset("pf::keyboard", [] { state = KeyboardState(); }), true);
            (void)registered;
            return state;
        }

        Rect belowScreen(const Rect& frame)
        {
            Rect moved = frame;
            // Only y changes. On a screen whose bounds end at 800, a frame at (0, 500) sized 400
            // by 300 moves to (0, 800) with the same size.
            moved.origin.y = Screen::mainScreen()->bounds().maxY();
            return moved;
        }

        void onMain(std::function<void()> work)
        {
            // On the main thread the work is finished before the caller continues. Elsewhere it
            // outlives the call, so it must own what it uses, which is why showKeyboard captures
            // by value.
            if (dispatch::Queue::isMainThread())
                work();
            else
                dispatch::Queue::main()->async(std::move(work));
        }

        void announce(
            const String& will, const String& did, const Rect& begin, const Rect& end, double duration, int64_t curve)
        {
            Dictionary info;
            info.set(keyboardFrameBeginUserInfoKey(), keyboardFrameValue(begin));
            info.set(keyboardFrameEndUserInfoKey(), keyboardFrameValue(end));
            info.set(keyboardAnimationDurationUserInfoKey(), duration);
            info.set(keyboardAnimationCurveUserInfoKey(), curve);
            NotificationCenter::defaultCenter()->post(will, nullptr, info);
            // A negative, zero or non-finite duration becomes a wait of 0, but the notice still
            // goes through the queue, after the will notice. The user information keeps the
            // duration as given, and both notices carry the same dictionary.
            double wait = std::isfinite(duration) && duration > 0 ? duration : 0;
            dispatch::Queue::main()->after(
                wait, [did, info] { NotificationCenter::defaultCenter()->post(did, nullptr, info); });
        }

    } // namespace

    void showKeyboard(Rect endFrameInWindow, double duration, int64_t curve)
    {
        onMain([=] {
            KeyboardState& state = keyboard();
            // Read before the state is overwritten: a keyboard standing at y 500 that is shown
            // again at 450 begins its move at 500.
            Rect begin = state.frame ? *state.frame : belowScreen(endFrameInWindow);
            state = { endFrameInWindow, duration, curve };
            announce(keyboardWillShowNotification(), keyboardDidShowNotification(), begin, endFrameInWindow, duration,
                curve);
        });
    }

    void hideKeyboard()
    {
        onMain([] {
            KeyboardState& state = keyboard();
            if (!state.frame)
                return;
            // Copied before the reset empties it. The state is already down when announce posts,
            // so an observer that calls hideKeyboard again finds nothing to do.
            Rect begin = *state.frame;
            state.frame.reset();
            announce(keyboardWillHideNotification(), keyboardDidHideNotification(), begin, belowScreen(begin),
                state.duration, state.curve);
        });
    }

} // namespace testing

} // namespace pf
