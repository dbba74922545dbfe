#pragma once

// compactord: defragments the data volume whenever the background-activity scheduler runs its activity. main.cpp
// parses the command line and calls compactord_start; the scheduler then calls activity_handler, which hands each
// run to run_defrag on the daemon's serial queue.

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>

namespace pf {
class BackgroundActivity;
}

struct CompactordOptions {
    bool debug { false }; // -d: also write the main messages to standard output
};

// Reads "compactord [-d]". -h or any option but -d writes the usage through the warning printer (each line
// prefixed with the program name) and answers nullopt: the process exits with status 1.
std::optional<CompactordOptions> compactord_parse_options(int argc, char* argv[], std::ostream& warnings);

// How a run waits between polls. The default is a timed wait on pf::Clock; tests that drive the virtual clock pass
// one that moves the clock on itself, so that every poll lands at an exact time.
using CompactordSleep = std::function<void(double seconds)>;

// Writes the process-wide values (debug flag, log handle, "defrag queue", standard output, sleep), requires the
// superuser and registers the activity. Answers 1 when the user is not the superuser (nothing registered); 0 once
// registered, when the caller parks in the dispatch main loop.
int compactord_start(const CompactordOptions&, std::ostream& standardOutput, CompactordSleep = nullptr);

// The scheduler's handler: on run, sets the activity to continue and queues one run_defrag.
void activity_handler(const std::shared_ptr<pf::BackgroundActivity>&);

// One run on "defrag queue": start, poll and restart the pass, then defer or done, then the clean exit.
void run_defrag(const std::shared_ptr<pf::BackgroundActivity>&);

// The storage controller's NAND fragmentation figure: 0 with the figure written, or 22 with it unchanged.
int query_nand_fragmentation(uint32_t* figure);
