#pragma once

#include "platform/foundation/Dictionary.h"

#include <functional>
#include <optional>
#include <string>

// Runs one request the way the assistant does: the body runs on a thread of its own while the calling (main) thread
// runs the main queue, until the body answers or the time-out passes. Only the first answer counts.
class HostRunner {
public:
    using Answer = std::function<void(pf::Dictionary)>;
    using Body = std::function<void(Answer)>;

    struct Outcome {
        std::optional<pf::Dictionary> answer;
        // Set when the body raised instead of answering.
        std::string exception;
        // The body's thread has not returned; the process must not wait for it.
        bool bodyStillRunning { false };
    };

    // Seconds from VOXLET_HOST_TIMEOUT when it holds a positive number, else 30.
    static double timeout();
    static Outcome run(Body, double timeout);
};
