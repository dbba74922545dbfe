#pragma once

namespace pf {

// The one source of time for the whole platform. In virtual mode (tests) time stands still until advance() moves it,
// and everything scheduled on the clock (timers, after, timed waits) fires then, in time order, without sleeping.
class Clock {
public:
    // Wall time: seconds since 2001-01-01T00:00:00Z.
    static double now();
    // Seconds from an arbitrary start; never decreases.
    static double monotonic();
    // Media clock, seconds; runs with the monotonic clock.
    static double media();

    // Switches to virtual time: the wall clock starts at wallStart, monotonic and media at 0. Anything already
    // scheduled keeps its remaining delay.
    static void setVirtual(double wallStart = 0);
    static void setReal();
    static bool isVirtual();

    // Virtual mode: moves the clocks forward, firing due timers, afters and time-outs in time order (ties in the
    // order they were set). Each instant runs to quiescence before the clock moves on: the present one first, then
    // after each event, everything it handed to queues and everything that work handed on in turn has finished, no
    // worker has work in progress but blocks parked in dispatch waits, and nothing more is due then. Called on the
    // main thread it runs main-queue blocks in place; on another thread it leaves them to the main thread. Blocks
    // that wait on real I/O (RealIOScope) are not waited for: a line on standard error reports them. Ignored in
    // real mode, and for seconds that are not above 0 (pf::testing::settleVirtualClock runs the present instant).
    static void advance(double seconds);

    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double unixEpochOffset = 978307200.0;
};

} // namespace pf
