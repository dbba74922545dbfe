/*
 * Repairs or renumbers integer sort keys so that they descend along a list. Keys are read and
 * written by property name through key-value coding. A resort walks neighbouring pairs from the
 * front, changes keys only around a pair out of order, and renumbers the whole list when no local
 * change will do. Sums and differences use 128-bit integers, so extreme stored keys cannot
 * overflow them.
 */
#include "framework/Utilities/GVSortKeyAdjustment.h"

#include "platform/foundation/Value.h"

namespace {

using Wide = __int128;

bool fits(Wide value)
{
    return value >= INT64_MIN && value <= INT64_MAX;
}

} // namespace

GVSortKeyAdjustment::GVSortKeyAdjustment(const pf::String& sortKey, uint64_t stride)
    : m_sortKey(sortKey)
    , m_stride(stride)
{
}

std::shared_ptr<GVSortKeyAdjustment> GVSortKeyAdjustment::initWithSortKey(const pf::String& sortKey, uint64_t stride)
{
    return std::make_shared<GVSortKeyAdjustment>(sortKey, stride);
}

int64_t GVSortKeyAdjustment::key(const pf::KeyValueCoding& object) const
{
    return object.valueForKey(m_sortKey).int64Value();
}

void GVSortKeyAdjustment::setKey(pf::KeyValueCoding& object, int64_t key) const
{
    object.setValueForKey(pf::Value(key), m_sortKey);
}

void GVSortKeyAdjustment::resetKeyValueCodingObjects(const Objects& objects) const
{
    // With three objects and stride 100 the keys become 300, 200 and 100.
    Wide next = static_cast<Wide>(objects.size()) * static_cast<Wide>(m_stride);
    for (const auto& object : objects) {
        setKey(*object, next > INT64_MAX ? INT64_MAX : static_cast<int64_t>(next));
        next -= m_stride;
    }
}

bool GVSortKeyAdjustment::resortKeyValueCodingObjects(const Objects& objects) const
{
    if (objects.empty())
        return false;
    // Gives up on local repair: keys already moved in this pass are overwritten too, and the
    // result is true even if the numbers come out unchanged.
    auto reset = [&] {
        resetKeyValueCodingObjects(objects);
        return true;
    };
    bool changed = false;
    size_t count = objects.size();
    for (size_t i = 1; i < count; ++i) {
        auto& current = *objects[i];
        auto& previous = *objects[i - 1];
        Wide cur = key(current);
        Wide prev = key(previous);
        if (prev > cur)
            continue;
        // The first object has no upper neighbour, so it goes half a stride above the second:
        // stride 100 and keys 50, 200 give 250, 200.
        if (i == 1) {
            Wide moved = cur + static_cast<Wide>(m_stride / 2);
            if (!fits(moved))
                return reset();
            setKey(previous, static_cast<int64_t>(moved));
            changed = true;
            continue;
        }
        Wide prevprev = key(*objects[i - 2]);
        // Both keys are 64-bit, so their difference always fits the wider type.
        Wide gap = prevprev - cur;
        // Room for an integer strictly between the outer two: keys 300, 50, 200 have gap 100, so
        // the middle one becomes 250. A gap of 0 or 1 leaves none.
        if (gap >= 2) {
            setKey(previous, static_cast<int64_t>(cur + gap / 2));
            changed = true;
        } else if (gap >= 0)
            return reset();
        else if (i == count - 1) {
            if (prev < 2)
                return reset();
            setKey(current, static_cast<int64_t>(prev / 2));
            changed = true;
        } else {
            // The magnitude's low 32 bits, read as a signed 32-bit number.
            Wide magnitude = -gap;
            int32_t e = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(magnitude & 0xFFFFFFFF)));
            // An e of at least 2 keeps the three keys distinct, and prevprev above e keeps the new
            // current key positive. Keys 300, 200, 400 give e = 100 and become 300, 250, 200.
            if (e <= 1 || prevprev <= e)
                return reset();
            Wide newPrevious = prevprev - e / 2;
            Wide newCurrent = prevprev - e;
            if (!fits(newPrevious) || !fits(newCurrent))
                return reset();
            setKey(previous, static_cast<int64_t>(newPrevious));
            setKey(current, static_cast<int64_t>(newCurrent));
            changed = true;
        }
    }
    return changed;
}
