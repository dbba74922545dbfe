/*
 * Counts its lifetime as one real I/O wait, added on construction and removed on destruction.
 */
#include "platform/dispatch/RealIOScope.h"

namespace pf::dispatch {

namespace detail {
    void countRealIOWait(long delta);
}

RealIOScope::RealIOScope()
{
    detail::countRealIOWait(1);
}

RealIOScope::~RealIOScope()
{
    detail::countRealIOWait(-1);
}

} // namespace pf::dispatch
