#pragma once

#include "platform/foundation/Data.h"
#include "platform/foundation/String.h"

// The data of one key (null for a get) and the version sent with it.
struct GVCloudSyncDataVerionPair {
    pf::Data object;
    pf::String version;
};
