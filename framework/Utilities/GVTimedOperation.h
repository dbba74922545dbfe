#pragma once

#include "framework/Utilities/GVOperation.h"
#include "framework/Utilities/GVStopWatch.h"

// A GVOperation that, when asked to, measures the time from its started message to its finished message and reports
// it to the process log.
class GVTimedOperation : public GVOperation {
public:
    bool shouldReportDuration() const { return m_shouldReportDuration; }
    void setShouldReportDuration(bool report) { m_shouldReportDuration = report; }
    const std::shared_ptr<GVStopWatch>& stopwatch() const { return m_stopwatch; }

    // A new stopwatch described by the text (when reporting), then the started message.
    void sendStartedMessageWithTimerDescription(const pf::String& description);
    void sendStartedMessage() override;
    void sendFinishedMessage() override;

    // What the stopwatch is described by when none was given.
    virtual pf::String description() const;

private:
    std::shared_ptr<GVStopWatch> m_stopwatch;
    bool m_shouldReportDuration { false };
};
