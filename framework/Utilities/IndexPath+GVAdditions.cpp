/*
 * Reads the row of an optional index path; a row above INT64_MAX gives the same notFoundIndex as
 * no path.
 */
#include "framework/Utilities/IndexPath+GVAdditions.h"

namespace IndexPath_GVAdditions {

int64_t indexForIndexPath(const std::optional<pf::IndexPath>& indexPath)
{
    if (!indexPath)
        return notFoundIndex;
    uint64_t row = indexPath->row();
    return row > static_cast<uint64_t>(INT64_MAX) ? notFoundIndex : static_cast<int64_t>(row);
}

} // namespace IndexPath_GVAdditions
