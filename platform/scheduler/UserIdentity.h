#pragma once

#include <cstdint>
#include <optional>

namespace pf {

// Who the process runs as. The stand-in platform lets a scenario (its "user" entry) or a test say which effective
// user the process reports, so that a daemon meant for the superuser can be run by anyone against scripted
// services, and tests never need to run as root.
class UserIdentity {
public:
    static constexpr uint32_t superuser = 0;

    // The overriding id when one is set, else the process's real effective user id.
    static uint32_t effectiveUserID();
    // nullopt goes back to the real id.
    static void setEffectiveUserID(std::optional<uint32_t>);
};

} // namespace pf
