/*
 * Names the single bits that are or-ed into the flags NetworkConditions stores and callbacks
 * receive, so reachable over WWAN is 0x2 | 0x40000 = 0x40002.
 */
#pragma once

#include <cstdint>

namespace pf::net {

// Bits of a reachability target's flags.
enum ReachabilityFlags : uint32_t {
    ReachabilityFlagTransientConnection = 0x1,
    ReachabilityFlagReachable = 0x2,
    ReachabilityFlagConnectionRequired = 0x4,
    ReachabilityFlagConnectionOnTraffic = 0x8,
    ReachabilityFlagInterventionRequired = 0x10,
    ReachabilityFlagConnectionOnDemand = 0x20,
    ReachabilityFlagIsLocalAddress = 0x10000,
    ReachabilityFlagIsDirect = 0x20000,
    ReachabilityFlagIsWWAN = 0x40000,
};

} // namespace pf::net
