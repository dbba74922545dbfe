#pragma once

#include "platform/device/Device.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Geometry.h"
#include "platform/ui/Responder.h"

#include <cstdint>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

namespace pf {

// Posted (sender: the application) when the system asks the process to give memory back.
inline constexpr char ApplicationDidReceiveMemoryWarningNotification[]
    = "ApplicationDidReceiveMemoryWarningNotification";

// Posted (sender: the application) as it moves between the active, inactive and background states.
inline constexpr char ApplicationWillResignActiveNotification[] = "ApplicationWillResignActiveNotification";
inline constexpr char ApplicationDidBecomeActiveNotification[] = "ApplicationDidBecomeActiveNotification";
inline constexpr char ApplicationDidEnterBackgroundNotification[] = "ApplicationDidEnterBackgroundNotification";
inline constexpr char ApplicationWillEnterForegroundNotification[] = "ApplicationWillEnterForegroundNotification";
// Posted after the status-bar orientation changed; user info "ApplicationStatusBarOrientationUserInfoKey" holds the
// old orientation.
inline constexpr char ApplicationDidChangeStatusBarOrientationNotification[]
    = "ApplicationDidChangeStatusBarOrientationNotification";
inline constexpr char ApplicationStatusBarOrientationUserInfoKey[] = "ApplicationStatusBarOrientationUserInfoKey";
// Posted (no sender) after the user's locale changed.
inline constexpr char CurrentLocaleDidChangeNotification[] = "CurrentLocaleDidChangeNotification";

class Event;
class Locale;
class Window;

// InterfaceOrientation is the device's (platform/device/Device.h).

enum class LayoutDirection : int64_t { LeftToRight = 0, RightToLeft = 1 };

using BackgroundTaskIdentifier = int64_t;
inline constexpr BackgroundTaskIdentifier InvalidBackgroundTask = 0;

// The process's application object. Background tasks ask the system for time to finish work after the application
// has left the foreground; when that time runs out the system calls each open task's expiration handler on the main
// queue and ends what the handlers left open. There is no system here: tests and the host move the application in
// and out of the background and raise memory warnings themselves. Safe from any thread.
class Application : public Responder {
public:
    static constexpr double defaultBackgroundAllowance = 180; // seconds of pf::Clock time
    static constexpr double unlimitedTime = std::numeric_limits<double>::max();

    static std::shared_ptr<Application> sharedApplication();
    // Makes the program's own application object (a subclass, usually) the shared application, as a program does
    // once at launch. False, changing nothing, when there is one already or the argument is null.
    static bool installSharedApplication(std::shared_ptr<Application>);

    // Whether the platform offers background tasks at all (settable by tests; on by default).
    bool supportsBackgroundTasks() const;
    void setSupportsBackgroundTasks(bool);

    // Answers InvalidBackgroundTask when background tasks are not supported or the time has already run out.
    BackgroundTaskIdentifier beginBackgroundTask(std::function<void()> expirationHandler);
    // Unknown or already ended identifiers are ignored.
    void endBackgroundTask(BackgroundTaskIdentifier);
    bool isBackgroundTaskOpen(BackgroundTaskIdentifier) const;
    size_t openBackgroundTaskCount() const;

    // unlimitedTime in the foreground; in the background the allowance left, never below 0.
    double backgroundTimeRemaining() const;

    bool isInBackground() const;
    // Starts the allowance; its expiry is scheduled on the main queue with pf::Clock time.
    void enterBackground(double allowance = defaultBackgroundAllowance);
    void enterForeground();

    // Posts ApplicationDidReceiveMemoryWarningNotification on the calling thread.
    void receiveMemoryWarning();

    // Where the status bar is, in screen coordinates; the zero rectangle while none is shown (settable by tests).
    Rect statusBarFrame() const;
    void setStatusBarFrame(const Rect&);

    // Whether the application runs in the classic (compatibility) mode of an older device; off unless a test sets it.
    bool isClassic() const { return m_classic; }
    void setClassic(bool classic) { m_classic = classic; }

    // The window that was last made key and is still alive, or null.
    std::shared_ptr<Window> keyWindow() const;

    // Portrait at start; tests and the rotation driver set it. A change posts
    // ApplicationDidChangeStatusBarOrientationNotification on the calling thread.
    InterfaceOrientation statusBarOrientation() const;
    void setStatusBarOrientation(InterfaceOrientation);
    // Left to right at start (settable by tests).
    LayoutDirection userInterfaceLayoutDirection() const;
    void setUserInterfaceLayoutDirection(LayoutDirection);

    // A counter: touch events are dropped while it is above zero. An end without a begin is logged and ignored.
    void beginIgnoringInteractionEvents();
    void endIgnoringInteractionEvents();
    bool isIgnoringInteractionEvents() const;

    // The way into the view trees for every touch event: each window the event's touches belong to gets it
    // (Window::sendEvent). Dropped while interaction events are ignored. Main thread only.
    virtual void sendEvent(const Event&);
    // Sends the action (a selector, "tapped:" style) to the target through the runtime: no argument, the sender, or
    // the sender and the event, by the selector's colons. A null target means the first responder of the key
    // window, else the sender, and then their next responders: the first that responds takes it. False when no
    // one took it. A target that does not respond raises, as performing a selector does. Main thread only.
    bool sendAction(const String& action, const ObjectRef& target, const ObjectRef& sender, const Event*);

    // Active at start. Resigning posts ApplicationWillResignActiveNotification, becoming active again
    // ApplicationDidBecomeActiveNotification; each only on a change. Entering the background resigns first and posts
    // ApplicationDidEnterBackgroundNotification; entering the foreground posts
    // ApplicationWillEnterForegroundNotification and becomes active.
    bool isActive() const;
    void resignActive();
    void becomeActive();

    // While disabled the system never dims or locks the screen for want of input (off at start).
    bool isIdleTimerDisabled() const;
    void setIdleTimerDisabled(bool);

    // The status bar's spinning network indicator.
    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool);

    String className() const override { return "Application"; }

private:
    void post(const char* name, const Dictionary& userInfo = {});

    void expire(uint64_t generation);

    mutable std::mutex m_mutex;
    bool m_supportsBackgroundTasks { true };
    bool m_inBackground { false };
    bool m_expired { false };
    double m_backgroundDeadline { 0 };
    uint64_t m_generation { 0 };
    BackgroundTaskIdentifier m_nextIdentifier { 1 };
    std::map<BackgroundTaskIdentifier, std::function<void()>> m_tasks;
    Rect m_statusBarFrame;
    bool m_classic { false };
    InterfaceOrientation m_orientation { InterfaceOrientation::Portrait };
    LayoutDirection m_layoutDirection { LayoutDirection::LeftToRight };
    int64_t m_ignoringInteraction { 0 };
    bool m_active { true };

    bool m_networkActivityIndicatorVisible { false };
    bool m_idleTimerDisabled { false };
};

namespace testing {

    // The user choosing another locale: it becomes the current one and CurrentLocaleDidChangeNotification is
    // posted on the calling thread.
    void changeCurrentLocale(const Locale&);

} // namespace testing

} // namespace pf
