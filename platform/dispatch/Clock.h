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

    // Virtual mode: moves the clocks forward, firing due timers and afters in time order. Ignored in real mode.
    static void advance(double seconds);

    // Seconds between 1970-01-01 and 2001-01-01.
    static constexpr double unixEpochOffset = 978307200.0;
};

} // namespace pf
