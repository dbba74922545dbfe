#pragma once

#include <functional>

// Main-thread tests and hops for the library.
namespace Thread_MTAdditions {

bool mt_isMain();
// On the main thread the block has run when this returns; elsewhere it is queued on the main queue.
void mainThread(std::function<void()>);

} // namespace Thread_MTAdditions
