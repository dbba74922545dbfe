#pragma once

#include <cstdint>
#include <ostream>
#include <string>

// Starts the derived-property processor over the library of the current container root, runs the main queue until
// every visible show is counted and the episode flags it writes have settled, and writes a report: the totals, the
// first shows' counts and count texts, whether the counts agree with the store's own counting, and the first
// show's detail sections. Runs on the main thread. False with a reason when the library cannot be opened or the
// processor does not settle in time.
class DerivedCountsReport {
public:
    explicit DerivedCountsReport(int64_t showsToList)
        : m_showsToList(showsToList)
    {
    }

    bool run(std::ostream&, std::string* error);

    // How long the processor may take to count the library, in seconds.
    static constexpr double timeout = 120;

private:
    int64_t m_showsToList;
};
