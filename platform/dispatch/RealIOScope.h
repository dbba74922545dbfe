#pragma once

#include "platform/dispatch/Runtime.h"

namespace pf::dispatch {

// Put around a call that waits on the outside world (a network transfer). On the virtual clock nothing in the
// process can end such a wait, so an advance of the clock does not wait for the block that makes it: it reports it
// and moves on.
class RealIOScope {
public:
    RealIOScope();
    ~RealIOScope();
    RealIOScope(const RealIOScope&) = delete;
    RealIOScope& operator=(const RealIOScope&) = delete;

private:
    detail::BlockedScope m_blocked;
};

} // namespace pf::dispatch
