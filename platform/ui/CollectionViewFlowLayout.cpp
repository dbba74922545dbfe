/*
 * Computes the frames of all items in one pass, carrying the top edge from section to section; it
 * keeps no state between calls. Negative and NaN sizes and spacings count as 0.
 */
#include "platform/ui/CollectionViewFlowLayout.h"

#include <algorithm>
#include <cmath>

namespace pf {

CollectionViewFlowLayout::Placement CollectionViewFlowLayout::place(
    const std::vector<int64_t>& itemCounts, double width) const
{
    Placement placement;
    double itemWidth = std::fmax(m_itemSize.width, 0);
    double itemHeight = std::fmax(m_itemSize.height, 0);
    double spacing = std::fmax(m_minimumInteritemSpacing, 0);
    double lineSpacing = std::fmax(m_minimumLineSpacing, 0);
    double available = width - m_sectionInset.left - m_sectionInset.right;
    double stride = itemWidth + spacing;
    // The last item of a row needs no spacing after it, so one spacing is added: 300 available,
    // items of 50 and spacing 10 give 310 / 60, so 5 columns. Width left over stays at the right.
    double fitting = stride > 0 ? std::floor((available + spacing) / stride) : 1;
    int64_t columns = std::isfinite(fitting) && fitting > 1 ? static_cast<int64_t>(std::fmin(fitting, 1e6)) : 1;
    double top = 0;
    for (int64_t count : itemCounts) {
        top += m_sectionInset.top;
        std::vector<Rect> frames;
        int64_t items = std::max<int64_t>(count, 0);
        for (int64_t item = 0; item < items; ++item) {
            double row = double(item / columns);
            double column = double(item % columns);
            frames.emplace_back(
                m_sectionInset.left + column * stride, top + row * (itemHeight + lineSpacing), itemWidth, itemHeight);
        }
        // Rounds up: 12 items in 5 columns make (12 + 4) / 5 = 3 rows. An empty section adds just
        // its insets.
        int64_t rows = (items + columns - 1) / columns;
        if (rows > 0)
            top += double(rows) * itemHeight + double(rows - 1) * lineSpacing;
        top += m_sectionInset.bottom;
        placement.frames.push_back(std::move(frames));
    }
    placement.contentHeight = top;
    return placement;
}

} // namespace pf
