#pragma once

#include "platform/foundation/IndexPath.h"
#include "platform/graphics/Geometry.h"

#include <memory>
#include <vector>

namespace pf {

// Items of one fixed size in rows that fill the width, section after section, each section inside its inset; a
// row holds as many items as fit with the inter-item spacing (always at least one), rows are the line spacing
// apart. Vertical scrolling only.
class CollectionViewFlowLayout {
public:
    static std::shared_ptr<CollectionViewFlowLayout> create() { return std::make_shared<CollectionViewFlowLayout>(); }

    Size itemSize() const { return m_itemSize; }
    void setItemSize(Size size) { m_itemSize = size; }
    double minimumLineSpacing() const { return m_minimumLineSpacing; }
    void setMinimumLineSpacing(double spacing) { m_minimumLineSpacing = spacing; }
    double minimumInteritemSpacing() const { return m_minimumInteritemSpacing; }
    void setMinimumInteritemSpacing(double spacing) { m_minimumInteritemSpacing = spacing; }
    const EdgeInsets& sectionInset() const { return m_sectionInset; }
    void setSectionInset(const EdgeInsets& inset) { m_sectionInset = inset; }

    // The frame of every item, by section then item, for the given item counts in a view of the given width, and
    // the height of the whole content.
    struct Placement {
        std::vector<std::vector<Rect>> frames;
        double contentHeight { 0 };
    };
    Placement place(const std::vector<int64_t>& itemCounts, double width) const;

private:
    Size m_itemSize { 50, 50 };
    double m_minimumLineSpacing { 10 };
    double m_minimumInteritemSpacing { 10 };
    EdgeInsets m_sectionInset;
};

} // namespace pf
