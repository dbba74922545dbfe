/*
 * Wraps the started and finished messages of an operation with an optional stopwatch, begun before
 * the first and reported before the second.
 */
#include "framework/Utilities/GVTimedOperation.h"

#include "platform/foundation/Format.h"

void GVTimedOperation::sendStartedMessageWithTimerDescription(const pf::String& description)
{
    if (m_shouldReportDuration)
        m_stopwatch = GVStopWatch::stopwatchWithDescription(description);
    sendStartedMessage();
}

void GVTimedOperation::sendStartedMessage()
{
    // Keeps a stopwatch made by sendStartedMessageWithTimerDescription, which ends by calling this
    // method.
    if (!m_stopwatch && m_shouldReportDuration)
        m_stopwatch = GVStopWatch::stopwatchWithDescription(description());
    GVOperation::sendStartedMessage();
}

void GVTimedOperation::sendFinishedMessage()
{
    // Reporting may have been switched on after the start, leaving no stopwatch.
    if (m_shouldReportDuration && m_stopwatch)
        m_stopwatch->report();
    GVOperation::sendFinishedMessage();
}

pf::String GVTimedOperation::description() const
{
    return pf::format("<GVTimedOperation: %p>", static_cast<const void*>(this));
}
