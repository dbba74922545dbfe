#pragma once

#include "platform/foundation/String.h"

// What every keyed store of the disk-cache family answers.
class GVCache {
public:
    virtual ~GVCache() = default;
    virtual void clearCache() = 0;
    // Every entry whose key starts with the prefix (spelt as the family always has).
    virtual void removeItemsWithPrefx(const pf::String& prefix) = 0;
    virtual void removeItemForKey(const pf::String& key) = 0;
    virtual bool hasItemForKey(const pf::String& key) = 0;
    virtual bool isEmpty() = 0;
};
