#pragma once

#include "platform/foundation/Value.h"

#include <string>
#include <utility>
#include <vector>

// The `identifiers` subcommand: builds the playback-queue identifiers of a few demo requests and reads each back,
// answering {"identifiers": [{"request": {...}, "identifier": ..., "components": {...}}, ...]}.
class IdentifierDemo {
public:
    using Arguments = std::vector<std::pair<std::string, std::string>>;

    // KEY=VALUE arguments override the demo values; an unknown key fails with a one-line reason.
    static bool validate(const Arguments&, std::string& error);
    static pf::Value run(const Arguments&);
};
