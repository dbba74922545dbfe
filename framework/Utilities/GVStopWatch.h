#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <cstdint>
#include <memory>

// Measures elapsed time on the monotonic clock and writes start and elapsed-time lines to the process log. It never
// stops: time() always measures from the last start. Readable from any thread; start() and reset() belong to one.
class GVStopWatch : public pf::Object {
public:
    // Both answer a stopwatch that has already started.
    static std::shared_ptr<GVStopWatch> stopwatchWithDescription(const pf::String& description);
    static std::shared_ptr<GVStopWatch> stopwatch();

    void start();
    void reset() { start(); }
    // Seconds since the last start.
    double time() const;

    void setDescription(const pf::String& description);
    // "<address>[ description]: elapsed time: 0.00000"
    pf::String description() const override;
    void report() const;
    // "<address> [marker][ description]: elapsed time: 0.00000s (0.00000ms)"
    void reportWithMarker(const pf::String& marker) const;
    pf::String reportLineWithMarker(const pf::String& marker) const;

    pf::String className() const override { return "GVStopWatch"; }

private:
    uint64_t m_startTime { 0 }; // ticks of the monotonic clock (nanoseconds)
    pf::String m_descriptionString; // " " + the caller's description; null when none
};

// The shared stopwatch the transition code reports to. Nothing assigns it, so its users do nothing while it is empty.
extern std::shared_ptr<GVStopWatch> stopWatch;
