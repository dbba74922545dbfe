#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/Range.h"

#include <cstdint>

// One recorded change of a grid's model: 0 insert, 1 delete, 2 reload at an item index.
class GVGridViewUpdateItem : public pf::Object {
public:
    GVGridViewUpdateItem(int32_t action, uint64_t index)
        : m_action(action)
        , m_index(index)
    {
    }

    int32_t action() const { return m_action; }
    uint64_t index() const { return m_index; }
    // Sorting with compareIndexes gives ascending indices, with inverseCompareIndexes descending ones.
    pf::ComparisonResult compareIndexes(const GVGridViewUpdateItem& other) const
    {
        if (m_index < other.m_index)
            return pf::OrderedAscending;
        return m_index == other.m_index ? pf::OrderedSame : pf::OrderedDescending;
    }
    pf::ComparisonResult inverseCompareIndexes(const GVGridViewUpdateItem& other) const
    {
        return other.compareIndexes(*this);
    }

    pf::String className() const override { return "GVGridViewUpdateItem"; }

private:
    int32_t m_action;
    uint64_t m_index;
};
