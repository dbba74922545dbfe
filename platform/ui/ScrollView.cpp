#include "platform/ui/ScrollView.h"

#include "platform/runtime/KeyValueObserving.h"

namespace pf {

void ScrollView::setContentOffset(Point offset)
{
    // Announced for observers of "contentOffset" (a header that follows a list's pull-down).
    bool observed = isObserved(*this, "contentOffset");
    if (observed)
        willChangeValueForKey(*this, "contentOffset");
    Rect bounds = this->bounds();
    bounds.origin = offset;
    setBounds(bounds);
    setNeedsLayout();
    if (observed)
        didChangeValueForKey(*this, "contentOffset");
    if (auto delegate = scrollDelegate())
        delegate->scrollViewDidScroll(*this);
}

void ScrollView::setContentOffsetAnimated(Point offset, bool /*animated*/)
{
    setContentOffset(offset);
}

} // namespace pf
