#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/graphics/Geometry.h"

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

using BackgroundTaskIdentifier = int64_t;
inline constexpr BackgroundTaskIdentifier InvalidBackgroundTask = 0;

// The process's application object. Background tasks ask the system for time to finish work after the application
// has left the foreground; when that time runs out the system calls each open task's expiration handler on the main
// queue and ends what the handlers left open. There is no system here: tests and the host move the application in
// and out of the background and raise memory warnings themselves. Safe from any thread.
class Application : public Object {
public:
    static constexpr double defaultBackgroundAllowance = 180; // seconds of pf::Clock time
    static constexpr double unlimitedTime = std::numeric_limits<double>::max();

    static std::shared_ptr<Application> sharedApplication();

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

    // The status bar's spinning network indicator.
    bool isNetworkActivityIndicatorVisible() const;
    void setNetworkActivityIndicatorVisible(bool);

    String className() const override { return "Application"; }

private:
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
    bool m_networkActivityIndicatorVisible { false };
};

} // namespace pf
