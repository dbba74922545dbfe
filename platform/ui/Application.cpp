/*
 * Holds the process's application object and its state: active or background, background tasks,
 * interaction blocking, and the routing of events and actions. Fields are read and written under
 * m_mutex, which is released before notifications are posted or expiration handlers run, so those
 * may call back into the object. Going to the background starts a timer on the main queue that
 * ends in expire, and a generation number tells a current timer from an outdated one. Touch events
 * go to the windows they touch, while actions go to a target or search the responder chain. The
 * object must be owned by a shared_ptr, since notifications pass it as their sender.
 */
#include "platform/ui/Application.h"

#include "platform/dispatch/Clock.h"
#include "platform/dispatch/Queue.h"
#include "platform/dispatch/Testing.h"
#include "platform/log/Log.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/text/Locale.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"

#include <algorithm>
#include <vector>

namespace pf {

namespace {
    std::mutex sharedMutex;
    std::shared_ptr<Application> sharedInstance;
}

namespace {

    // Under sharedMutex.
    void keepShared(std::shared_ptr<Application> application)
    {
        sharedInstance = std::move(application);
        // The reset takes sharedMutex itself, so it must run on a thread that does not already
        // hold it.
        testing::registerSharedInstanceReset("Application", [] {
            std::lock_guard lock(sharedMutex);
            sharedInstance.reset();
        });
    }

} // namespace

std::shared_ptr<Application> Application::sharedApplication()
{
    std::lock_guard lock(sharedMutex);
    if (!sharedInstance)
        keepShared(std::make_shared<Application>());
    return sharedInstance;
}

// Works only before the first call to sharedApplication, which would create a plain instance and
// occupy the slot. A null application is refused too.
bool Application::installSharedApplication(std::shared_ptr<Application> application)
{
    std::lock_guard lock(sharedMutex);
    if (sharedInstance || !application)
        return false;
    keepShared(std::move(application));
    return true;
}

bool Application::isIdleTimerDisabled() const
{
    std::lock_guard lock(m_mutex);
    return m_idleTimerDisabled;
}

void Application::setIdleTimerDisabled(bool disabled)
{
    std::lock_guard lock(m_mutex);
    m_idleTimerDisabled = disabled;
}

bool Application::supportsBackgroundTasks() const
{
    std::lock_guard lock(m_mutex);
    return m_supportsBackgroundTasks;
}

void Application::setSupportsBackgroundTasks(bool supports)
{
    std::lock_guard lock(m_mutex);
    m_supportsBackgroundTasks = supports;
}

BackgroundTaskIdentifier Application::beginBackgroundTask(std::function<void()> expirationHandler)
{
    std::lock_guard lock(m_mutex);
    // New tasks are refused once the allowance has run out, until the application next changes
    // between background and foreground. Tasks may also be opened while in the foreground; they
    // then count when the application later goes to the background.
    if (!m_supportsBackgroundTasks || m_expired)
        return InvalidBackgroundTask;
    auto identifier = m_nextIdentifier++;
    m_tasks.emplace(identifier, std::move(expirationHandler));
    return identifier;
}

void Application::endBackgroundTask(BackgroundTaskIdentifier identifier)
{
    // The handler may hold the last reference to its owner, so it is destroyed after the lock is released.
    std::function<void()> handler;
    std::lock_guard lock(m_mutex);
    auto found = m_tasks.find(identifier);
    // Ending an unknown or already ended task does nothing, so a handler and normal completion may
    // both end the same one.
    if (found == m_tasks.end())
        return;
    handler = std::move(found->second);
    m_tasks.erase(found);
}

bool Application::isBackgroundTaskOpen(BackgroundTaskIdentifier identifier) const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.count(identifier) != 0;
}

size_t Application::openBackgroundTaskCount() const
{
    std::lock_guard lock(m_mutex);
    return m_tasks.size();
}

double Application::backgroundTimeRemaining() const
{
    std::lock_guard lock(m_mutex);
    if (!m_inBackground)
        return unlimitedTime;
    // With an allowance of 10 seconds this gives 6 after 4 seconds, and 0 rather than a negative
    // number after 12.
    return std::max(0.0, m_backgroundDeadline - Clock::monotonic());
}

bool Application::isInBackground() const
{
    std::lock_guard lock(m_mutex);
    return m_inBackground;
}

void Application::enterBackground(double allowance)
{
    uint64_t generation;
    {
        std::lock_guard lock(m_mutex);
        if (m_inBackground)
            return;
        m_inBackground = true;
        m_expired = false;
        m_backgroundDeadline = Clock::monotonic() + std::max(0.0, allowance);
        // Each change of state takes a new number. If background entry 1 is followed by a return
        // (2) and another entry (3), the timer from the first entry still carries 1 and expire
        // ignores it.
        generation = ++m_generation;
    }
    // The state is already switched when observers hear of it, and inactivity is announced before
    // the background. An observer that returns to the foreground here makes the captured
    // generation outdated, so the timer set below does nothing.
    resignActive();
    post(ApplicationDidEnterBackgroundNotification);
    // A weak reference, so that a pending timer does not keep the application alive.
    std::weak_ptr<Application> weakThis = std::static_pointer_cast<Application>(shared_from_this());
    dispatch::Queue::main()->after(std::max(0.0, allowance), [weakThis, generation] {
        if (auto application = weakThis.lock())
            application->expire(generation);
    });
}

void Application::enterForeground()
{
    bool wasInBackground;
    {
        std::lock_guard lock(m_mutex);
        wasInBackground = m_inBackground;
        m_inBackground = false;
        m_expired = false;
        // Raised even when the application was not in the background, which is harmless because no
        // live timer depends on it then.
        ++m_generation;
    }
    if (!wasInBackground)
        return;
    post(ApplicationWillEnterForegroundNotification);
    becomeActive();
}

void Application::expire(uint64_t generation)
{
    std::vector<std::pair<BackgroundTaskIdentifier, std::function<void()>>> tasks;
    {
        std::lock_guard lock(m_mutex);
        if (generation != m_generation || !m_inBackground)
            return;
        m_expired = true;
        // Handlers are copied and run without the lock, because they are expected to call
        // endBackgroundTask, which takes it and changes the map.
        tasks.assign(m_tasks.begin(), m_tasks.end());
    }
    for (auto& [identifier, handler] : tasks) {
        // Asked again before each call, as an earlier handler may have ended this task as well.
        if (handler && isBackgroundTaskOpen(identifier))
            handler();
    }
    // The system ends whatever the handlers left open rather than let it run on.
    std::vector<BackgroundTaskIdentifier> leftOpen;
    {
        // Identifiers are gathered first, since endBackgroundTask erases from the map and would
        // upset a loop over it.
        std::lock_guard lock(m_mutex);
        for (auto& [identifier, handler] : m_tasks)
            leftOpen.push_back(identifier);
    }
    for (auto identifier : leftOpen) {
        Log().log("Background task %lld was not ended by its expiration handler; ending it",
            static_cast<long long>(identifier));
        endBackgroundTask(identifier);
    }
}

void Application::receiveMemoryWarning()
{
    NotificationCenter::defaultCenter()->post(ApplicationDidReceiveMemoryWarningNotification, shared_from_this());
}

Rect Application::statusBarFrame() const
{
    std::lock_guard lock(m_mutex);
    return m_statusBarFrame;
}

void Application::setStatusBarFrame(const Rect& frame)
{
    std::lock_guard lock(m_mutex);
    m_statusBarFrame = frame;
}

void Application::post(const char* name, const Dictionary& userInfo)
{
    NotificationCenter::defaultCenter()->post(name, shared_from_this(), userInfo);
}

void Application::sendEvent(const Event& event)
{
    if (isIgnoringInteractionEvents())
        return;
    // An event goes once to each window, however many of its touches lie there: touches in A, B
    // and A reach A, then B. The strong references keep the windows alive while earlier ones
    // handle the event.
    std::vector<std::shared_ptr<Window>> windows;
    for (const auto& touch : event.allTouches()) {
        auto window = touch->window();
        if (window && std::find(windows.begin(), windows.end(), window) == windows.end())
            windows.push_back(window);
    }
    for (const auto& window : windows)
        window->sendEvent(event);
}

// A given target is sent the action without asking whether it responds. With none, the first
// responder in the chain that does is used, and false means nobody was found.
bool Application::sendAction(const String& action, const ObjectRef& target, const ObjectRef& sender, const Event* event)
{
    auto& registry = ClassRegistry::shared();
    auto responds = [&](const Object& object) {
        auto type = registry.classOf(object);
        return type && type->respondsToSelector(action);
    };
    ObjectRef receiver = target;
    if (!receiver) {
        std::shared_ptr<Responder> start;
        if (auto key = keyWindow())
            start = key->firstResponder();
        // The sender is the starting point only when there is no first responder; it is not tried
        // after a chain that found nobody.
        if (!start)
            start = std::dynamic_pointer_cast<Responder>(sender);
        for (auto responder = start; responder; responder = responder->nextResponder()) {
            if (responds(*responder)) {
                receiver = responder;
                break;
            }
        }
        if (!receiver)
            return false;
    }
    // The number of colons in the name decides the arguments: "save" gets none, "save:" the
    // sender, and "save:event:" the sender and the event. Further colons add nothing.
    size_t colons = 0;
    for (size_t i = 0; i < action.length(); ++i)
        colons += action.characterAt(i) == u':';
    Arguments arguments;
    if (colons >= 1)
        arguments.push_back(Value(sender));
    if (colons >= 2) {
        // Stays null when there is no event, so that a two-argument action still receives two
        // arguments.
        ObjectRef eventObject;
        if (event)
            eventObject = std::const_pointer_cast<Object>(event->shared_from_this());
        arguments.push_back(Value(eventObject));
    }
    registry.perform(*receiver, action, arguments);
    return true;
}

std::shared_ptr<Window> Application::keyWindow() const
{
    return Window::keyWindow();
}

InterfaceOrientation Application::statusBarOrientation() const
{
    std::lock_guard lock(m_mutex);
    return m_orientation;
}

void Application::setStatusBarOrientation(InterfaceOrientation orientation)
{
    InterfaceOrientation old;
    {
        std::lock_guard lock(m_mutex);
        old = m_orientation;
        m_orientation = orientation;
    }
    // Posted after the lock is released and only on a real change. It carries the old orientation,
    // as the new one can be read from the application.
    if (old != orientation)
        post(ApplicationDidChangeStatusBarOrientationNotification,
            Dictionary { { ApplicationStatusBarOrientationUserInfoKey, static_cast<long long>(old) } });
}

LayoutDirection Application::userInterfaceLayoutDirection() const
{
    std::lock_guard lock(m_mutex);
    return m_layoutDirection;
}

void Application::setUserInterfaceLayoutDirection(LayoutDirection direction)
{
    std::lock_guard lock(m_mutex);
    m_layoutDirection = direction;
}

void Application::beginIgnoringInteractionEvents()
{
    std::lock_guard lock(m_mutex);
    // A count rather than a flag, so nested callers do not unblock each other: two begins need two
    // ends.
    ++m_ignoringInteraction;
}

void Application::endIgnoringInteractionEvents()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_ignoringInteraction > 0) {
            --m_ignoringInteraction;
            return;
        }
    }
    Log().log("endIgnoringInteractionEvents without a matching begin; ignored");
}

bool Application::isIgnoringInteractionEvents() const
{
    std::lock_guard lock(m_mutex);
    return m_ignoringInteraction > 0;
}

bool Application::isActive() const
{
    std::lock_guard lock(m_mutex);
    return m_active;
}

void Application::resignActive()
{
    {
        std::lock_guard lock(m_mutex);
        // Testing and clearing under one lock lets only one caller post for each change, even if
        // several arrive together.
        if (!m_active)
            return;
        m_active = false;
    }
    post(ApplicationWillResignActiveNotification);
}

void Application::becomeActive()
{
    {
        std::lock_guard lock(m_mutex);
        if (m_active)
            return;
        m_active = true;
    }
    post(ApplicationDidBecomeActiveNotification);
}

bool Application::isNetworkActivityIndicatorVisible() const
{
    std::lock_guard lock(m_mutex);
    return m_networkActivityIndicatorVisible;
}

void Application::setNetworkActivityIndicatorVisible(bool visible)
{
    std::lock_guard lock(m_mutex);
    m_networkActivityIndicatorVisible = visible;
}

namespace testing {

    void changeCurrentLocale(const Locale& locale)
    {
        // Set before posting, so observers that read the current locale get the new one.
        Locale::setCurrent(locale);
        NotificationCenter::defaultCenter()->post(CurrentLocaleDidChangeNotification);
    }

} // namespace testing

} // namespace pf
