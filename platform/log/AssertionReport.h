#pragma once

#include "platform/foundation/String.h"

#include <vector>

namespace pf {

// A broken contract that the caller reports and then goes on from: the platform's assertion handler in its
// non-fatal form. The report is logged as a fault ("<function> <file>:<line> <message>", subsystem "pf",
// category "assertions") and recorded for tests; nothing throws. Safe from any thread.
struct AssertionReport {
    String function;
    String file;
    int64_t line { 0 };
    String message;
};

void reportAssertionFailure(const String& function, const String& file, int64_t line, const String& message);

namespace testing {

    // The reports since the last clear, oldest first.
    std::vector<AssertionReport> assertionReports();
    void clearAssertionReports();

} // namespace testing

} // namespace pf
