#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/runtime/KeyValueCoding.h"

#include <cstdint>
#include <memory>
#include <vector>

// Keeps a user-defined order through an integer key stored on each object under a property name: keys descend
// along the list and are spaced by a stride, so that a moved object can usually take a key between its neighbours.
class GVSortKeyAdjustment : public pf::Object {
public:
    using Objects = std::vector<std::shared_ptr<pf::KeyValueCoding>>;

    GVSortKeyAdjustment(const pf::String& sortKey, uint64_t stride);
    static std::shared_ptr<GVSortKeyAdjustment> initWithSortKey(const pf::String& sortKey, uint64_t stride);
    pf::String className() const override { return "GVSortKeyAdjustment"; }

    const pf::String& sortKey() const { return m_sortKey; }
    uint64_t stride() const { return m_stride; }

    // The first of n objects gets n × stride, each next one stride less (saturating at the largest key).
    void resetKeyValueCodingObjects(const Objects&) const;
    // Repairs the keys after the user moved objects; YES when any key changed. Stored keys are read with checked
    // arithmetic, so hostile values lead to a reset, never to an overflow.
    bool resortKeyValueCodingObjects(const Objects&) const;

private:
    int64_t key(const pf::KeyValueCoding&) const;
    void setKey(pf::KeyValueCoding&, int64_t) const;

    pf::String m_sortKey;
    uint64_t m_stride;
};
