/*
 * Answers every time query from the shared timeline while it is virtual and from the system clocks
 * otherwise. Mode switches and advances are handed to the same timeline, so this code keeps no
 * state of its own.
 */
#include "platform/dispatch/Clock.h"

#include "platform/dispatch/Timeline.h"

#include <chrono>

namespace pf {

namespace {

    double realMonotonic()
    {
        return dispatch::detail::Timeline::realMonotonic();
    }

    double realWall()
    {
        using namespace std::chrono;
        // The system clock counts from 1970, so the offset moves the origin to 2001: 978307205
        // becomes 5.
        return duration<double>(system_clock::now().time_since_epoch()).count() - Clock::unixEpochOffset;
    }

} // namespace

double Clock::now()
{
    auto& timeline = dispatch::detail::Timeline::shared();
    double wallStart;
    double virtualNow;
    // Both values are used only when this answers true. Started at 1000 and advanced by 5, the
    // wall clock reads 1005 and the monotonic clock 5.
    if (timeline.virtualTime(wallStart, virtualNow))
        return wallStart + virtualNow;
    return realWall();
}

double Clock::monotonic()
{
    auto& timeline = dispatch::detail::Timeline::shared();
    double wallStart;
    double virtualNow;
    if (timeline.virtualTime(wallStart, virtualNow))
        return virtualNow;
    return realMonotonic();
}

double Clock::media()
{
    return monotonic();
}

void Clock::setVirtual(double wallStart)
{
    dispatch::detail::Timeline::shared().setVirtual(wallStart, realMonotonic());
}

void Clock::setReal()
{
    dispatch::detail::Timeline::shared().setReal(realMonotonic());
}

bool Clock::isVirtual()
{
    double wallStart;
    double virtualNow;
    return dispatch::detail::Timeline::shared().virtualTime(wallStart, virtualNow);
}

void Clock::advance(double seconds)
{
    dispatch::detail::Timeline::shared().advance(seconds);
}

} // namespace pf
