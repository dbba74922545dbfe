#pragma once

#include "platform/foundation/Value.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The `identifiers` subcommand: builds the playback-queue identifiers of a few demo requests and reads each back,
// answering {"identifiers": [{"request": {...}, "identifier": ..., "components": {...}}, ...]}. With a container
// (--container), "universal" adds the library's own queues for the podcast and the station: up to five "playItem"
// identifiers each, with the queue status.
class IdentifierDemo {
public:
    using Arguments = std::vector<std::pair<std::string, std::string>>;

    // KEY=VALUE arguments override the demo values; an unknown key fails with a one-line reason.
    static bool validate(const Arguments&, std::string& error);
    static pf::Value run(const Arguments&);

private:
    static constexpr int64_t demoQueueLimit = 5;
    static pf::Value universalQueues(
        const pf::String& podcastUuid, int64_t playbackOrder, const pf::String& stationUuid);
};
