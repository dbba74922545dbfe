#pragma once

namespace pf::dispatch {

// The main thread's loop over the main queue, which the host (or a daemon's main) parks in.
class RunLoop {
public:
    // Runs main-queue blocks as they come until stopMain(). Only on the main thread (throws std::logic_error).
    static void runMain();
    // Makes runMain() return after the block it is running; callable from any thread.
    static void stopMain();
    static bool isRunning();
};

} // namespace pf::dispatch
