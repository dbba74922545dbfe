#pragma once

#include "framework/Views/GVSearchField.h"
#include "platform/ui/View.h"

#include <memory>

// A table header that shows one search field centred between a one-point line at its top and one at its bottom.
// The owner gives the field its size; the header centres it at every layout. Main thread only.
class GVSearchTableHeader : public pf::View {
public:
    // initWithFrame: the view, then the field (frame 0, 0, 1, 1) and the two lines, in that order.
    static std::shared_ptr<GVSearchTableHeader> create(const pf::Rect& frame);
    explicit GVSearchTableHeader(const pf::Rect& frame);

    const std::shared_ptr<GVSearchField>& searchField() const { return m_searchField; }
    const std::shared_ptr<pf::View>& topLineView() const { return m_topLineView; }
    const std::shared_ptr<pf::View>& bottomLineView() const { return m_bottomLineView; }

    void layoutSubviews() override;
    pf::String className() const override { return "GVSearchTableHeader"; }

private:
    std::shared_ptr<GVSearchField> m_searchField;
    std::shared_ptr<pf::View> m_topLineView;
    std::shared_ptr<pf::View> m_bottomLineView;
};
