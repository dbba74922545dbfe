/*
 * Runs a block at once on the main thread, and from other threads queues it there without waiting
 * for it.
 */
#include "platform/dispatch/Queue.h"
#include "podcasts/Classes/Database/Thread+MTAdditions.h"

namespace Thread_MTAdditions {

bool mt_isMain()
{
    return pf::dispatch::Queue::isMainThread();
}

void mainThread(std::function<void()> block)
{
    if (mt_isMain()) {
        block();
        return;
    }
    pf::dispatch::Queue::main()->async(std::move(block));
}

} // namespace Thread_MTAdditions
