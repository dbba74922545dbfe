#pragma once

#include "platform/ui/TableView.h"

// Replaces three operations of the platform's table view: the scroll-indicator setters run the scroll view's own
// implementation, skipping the table view's, and the private indicator refresh does nothing.
namespace TableView_Override {

// Installs the three replacements into the table view's method table (once per process).
void install();
void setShowsHorizontalScrollIndicator(pf::TableView&, bool);
void setShowsVerticalScrollIndicator(pf::TableView&, bool);
void _updateShowScrollIndicatorsFlag(pf::TableView&);

} // namespace TableView_Override

namespace TableView_GVAdditions {

// Deselects the selected row with the animation flag; nothing without one.
void deselectSelectedCell(pf::TableView&, bool animated);

} // namespace TableView_GVAdditions
