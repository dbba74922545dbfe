/*
 * Times intervals by storing a start tick and subtracting it from the current one whenever a time
 * or report is asked for. The factories start the watch before handing it out, and each start
 * writes a log line. The report methods build their text from the same elapsed time and optional
 * description.
 */
#include "framework/Utilities/GVStopWatch.h"

#include "platform/dispatch/Clock.h"
#include "platform/foundation/Format.h"
#include "platform/log/Log.h"

#include <cmath>

std::shared_ptr<GVStopWatch> stopWatch;

namespace {

// The monotonic clock counts seconds; ticks are its nanoseconds, so the tick ratio is 1/1.
constexpr uint32_t tickNumerator = 1;
constexpr uint32_t tickDenominator = 1;

uint64_t nowTicks()
{
    // A reading of 1.5 seconds becomes 1500000000 ticks. Zero or negative readings become 0, since
    // a negative value has no unsigned counterpart.
    double seconds = pf::Clock::monotonic();
    return seconds > 0 ? static_cast<uint64_t>(std::llround(seconds * 1e9)) : 0;
}

const pf::String& orEmpty(const pf::String& text)
{
    static const pf::String empty("");
    return text.isNull() ? empty : text;
}

} // namespace

std::shared_ptr<GVStopWatch> GVStopWatch::stopwatchWithDescription(const pf::String& description)
{
    auto watch = std::make_shared<GVStopWatch>();
    // Set before the start, because start() already logs the description.
    watch->setDescription(description);
    watch->start();
    return watch;
}

std::shared_ptr<GVStopWatch> GVStopWatch::stopwatch()
{
    auto watch = std::make_shared<GVStopWatch>();
    watch->start();
    return watch;
}

void GVStopWatch::start()
{
    m_startTime = nowTicks();
    pf::Log().log("%@", pf::format("<%p> start%@", static_cast<const void*>(this), orEmpty(m_descriptionString)));
}

double GVStopWatch::time() const
{
    uint64_t now = nowTicks();
    // Clamped at 0, as an unsigned subtraction would otherwise wrap to a huge time.
    uint64_t elapsed = now > m_startTime ? now - m_startTime : 0;
    return static_cast<double>(elapsed) * tickNumerator / tickDenominator / 1e9;
}

void GVStopWatch::setDescription(const pf::String& description)
{
    // The leading space is stored with the text, so the formats can put it straight after the
    // address and show nothing when there is no description.
    m_descriptionString = pf::format(" %@", description);
}

pf::String GVStopWatch::description() const
{
    return pf::format(
        "<%p>%@: elapsed time: %0.5f", static_cast<const void*>(this), orEmpty(m_descriptionString), time());
}

void GVStopWatch::report() const
{
    pf::Log().log("%@", description());
}

pf::String GVStopWatch::reportLineWithMarker(const pf::String& marker) const
{
    // Read once so that both figures agree: 0.25 prints as 0.25000s and 250.00000ms.
    double seconds = time();
    return pf::format("<%p> [%@] %@: elapsed time: %0.5fs (%0.5fms)", static_cast<const void*>(this), marker,
        orEmpty(m_descriptionString), seconds, seconds * 1000);
}

void GVStopWatch::reportWithMarker(const pf::String& marker) const
{
    pf::Log().log("%@", reportLineWithMarker(marker));
}
