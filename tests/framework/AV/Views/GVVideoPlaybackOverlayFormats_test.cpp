// The visual-format lines the overlay's bars are built from, each parsed to the constraints it stands for.

#include "platform/ui/LayoutConstraint.h"
#include "platform/ui/View.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Attribute = pf::LayoutAttribute;
using Relation = pf::LayoutRelation;

// "first.attribute relation second.attribute + constant @priority", with the views' names.
struct Expected {
    // Views are held by name rather than by pointer, so a failed comparison prints something a
    // reader can place in the format line.
    std::string first;
    Attribute firstAttribute;
    Relation relation;
    std::string second; // empty: a constant
    Attribute secondAttribute;
    double constant;
    // Rows leave this out unless their format carries an explicit "@" priority, as the two "@999"
    // margins do.
    double priority { pf::LayoutPriority::Required };
    // Compares every field exactly, doubles included, so a constant such as 15.5 has to come
    // through parsing unrounded.
    friend bool operator==(const Expected&, const Expected&) = default;
};

// Sits in the same namespace as Expected so that GoogleTest finds it by argument-dependent lookup
// when a comparison fails. Attributes and relations print as their integer values.
std::ostream& operator<<(std::ostream& out, const Expected& e)
{
    return out << e.first << "." << int(e.firstAttribute) << " " << int(e.relation) << " " << e.second << "."
               << int(e.secondAttribute) << " + " << e.constant << " @" << e.priority;
}

// One row of the table: the input to the parser and the constraints it must return, in the order
// it must return them.
struct Line {
    const char* format;
    uint64_t options;
    std::vector<Expected> constraints;
};

// With this option a horizontal line pins Left and Right; without it the same syntax gives Leading
// and Trailing, as the rows below show.
constexpr uint64_t ltr = pf::LayoutFormatDirectionLeftToRight;
// Adds, after the spacing constraints, one CenterY constraint from the first view to each later
// view. Three views give two of them, and a line with a single view gives none.
constexpr uint64_t centred = pf::LayoutFormatAlignAllCenterY;

TEST(GVVideoPlaybackOverlayFormats, EachLineMeansItsConstraints)
{
    // Stands behind the "|" in a format. It is never passed to the parser, which can reach it only
    // through the views that are its children.
    auto superview = pf::View::create();
    std::map<pf::String, std::shared_ptr<pf::View>> views;
    // The reverse lookup, from a parsed item back to its name. The raw pointer keys stay valid
    // because superview and the views map own the views for the whole test.
    std::map<const pf::View*, std::string> names { { superview.get(), "super" } };
    for (const char* name : { "_bottomBarBackdropView", "_bottomBarTopLayoutGuide", "_bottomBarBottomLayoutGuide",
             "_playPauseButton", "_scrubber", "_bottomBarItemsGuide", "_leftButton", "_rightButton", "_volumeSlider",
             "_topBarBackdropView", "_statusBar", "_topBarLayoutGuide", "_doneButton", "_topBarItemsGuide",
             "_loadingIndicator", "_loadingLabel" }) {
        auto view = pf::View::create();
        // Needed before parsing: a line such as "|[_topBarLayoutGuide]" has an edge to pin to only
        // if the view already has a parent.
        superview->addSubview(view);
        views[name] = view;
        names[view.get()] = name;
    }
    // The fractional values 15.5 and 7.5 would expose a parser that rounded its metrics.
    std::map<pf::String, double> metrics { { "BOTTOM_BAR_HEIGHT", 50 }, { "INLINE_BAR_MARGIN", 34 },
        { "TRANSPORT_BUTTON_PADDING", 58 }, { "PLAY_PAUSE_BUTTON_WIDTH", 25 }, { "BOTTOM_BAR_MARGIN", 15 },
        { "STATUS_BAR_HEIGHT", 20 }, { "TOP_BAR_MARGIN", 15.5 }, { "TOP_BAR_OUTER_MARGIN", 44 },
        { "TOP_BAR_MARGIN_COMPACT", 7.5 } };

    // Marks the missing second side of a fixed size: "_statusBar(STATUS_BAR_HEIGHT)" becomes
    // Height = 20 with no second view.
    const auto A = Attribute::NotAnAttribute;
    const auto eq = Relation::Equal;
    // The item order keeps constants positive. At a leading, left or top edge and between
    // neighbours the later view comes first, so "[_doneButton]-(TOP_BAR_MARGIN)-[_scrubber]" is
    // scrubber.Leading = done.Trailing + 15.5, while at a trailing or bottom edge the superview
    // comes first. Views written with nothing between them touch, with constant 0.
    const Line lines[] = {
        { "V:[_bottomBarBackdropView]|", 0,
            { { "super", Attribute::Bottom, eq, "_bottomBarBackdropView", Attribute::Bottom, 0 } } },
        { "|[_bottomBarBackdropView]|", 0,
            { { "_bottomBarBackdropView", Attribute::Leading, eq, "super", Attribute::Leading, 0 },
                { "super", Attribute::Trailing, eq, "_bottomBarBackdropView", Attribute::Trailing, 0 } } },
        { "V:|[_bottomBarTopLayoutGuide(BOTTOM_BAR_HEIGHT)]", 0,
            { { "_bottomBarTopLayoutGuide", Attribute::Top, eq, "super", Attribute::Top, 0 },
                { "_bottomBarTopLayoutGuide", Attribute::Height, eq, "", A, 50 } } },
        { "V:[_bottomBarBottomLayoutGuide(BOTTOM_BAR_HEIGHT)]", 0,
            { { "_bottomBarBottomLayoutGuide", Attribute::Height, eq, "", A, 50 } } },
        { "|-(INLINE_BAR_MARGIN)-[_playPauseButton]-(INLINE_BAR_MARGIN)-[_scrubber]-(INLINE_BAR_MARGIN)-[_"
          "bottomBarItemsGuide]",
            ltr,
            { { "_playPauseButton", Attribute::Left, eq, "super", Attribute::Left, 34 },
                { "_scrubber", Attribute::Left, eq, "_playPauseButton", Attribute::Right, 34 },
                { "_bottomBarItemsGuide", Attribute::Left, eq, "_scrubber", Attribute::Right, 34 } } },
        { "[_leftButton]-(TRANSPORT_BUTTON_PADDING)-[_playPauseButton(PLAY_PAUSE_BUTTON_WIDTH)]-(TRANSPORT_BUTTON_"
          "PADDING)-[_rightButton]",
            ltr | centred,
            { { "_playPauseButton", Attribute::Left, eq, "_leftButton", Attribute::Right, 58 },
                { "_playPauseButton", Attribute::Width, eq, "", A, 25 },
                { "_rightButton", Attribute::Left, eq, "_playPauseButton", Attribute::Right, 58 },
                { "_leftButton", Attribute::CenterY, eq, "_playPauseButton", Attribute::CenterY, 0 },
                { "_leftButton", Attribute::CenterY, eq, "_rightButton", Attribute::CenterY, 0 } } },
        { "|-(BOTTOM_BAR_MARGIN@999)-[_volumeSlider]", ltr,
            { { "_volumeSlider", Attribute::Left, eq, "super", Attribute::Left, 15, 999 } } },
        { "V:|[_topBarBackdropView]", 0,
            { { "_topBarBackdropView", Attribute::Top, eq, "super", Attribute::Top, 0 } } },
        { "V:|[_statusBar(STATUS_BAR_HEIGHT)]", 0,
            { { "_statusBar", Attribute::Top, eq, "super", Attribute::Top, 0 },
                { "_statusBar", Attribute::Height, eq, "", A, 20 } } },
        { "V:[_statusBar][_topBarLayoutGuide]", 0,
            { { "_topBarLayoutGuide", Attribute::Top, eq, "_statusBar", Attribute::Bottom, 0 } } },
        { "|[_topBarLayoutGuide]", 0,
            { { "_topBarLayoutGuide", Attribute::Leading, eq, "super", Attribute::Leading, 0 } } },
        { "|-(TOP_BAR_OUTER_MARGIN@999)-[_doneButton]", centred,
            { { "_doneButton", Attribute::Leading, eq, "super", Attribute::Leading, 44, 999 } } },
        { "[_doneButton]-(TOP_BAR_MARGIN)-[_scrubber]-(TOP_BAR_MARGIN)-[_topBarItemsGuide]", centred,
            { { "_scrubber", Attribute::Leading, eq, "_doneButton", Attribute::Trailing, 15.5 },
                { "_topBarItemsGuide", Attribute::Leading, eq, "_scrubber", Attribute::Trailing, 15.5 },
                { "_doneButton", Attribute::CenterY, eq, "_scrubber", Attribute::CenterY, 0 },
                { "_doneButton", Attribute::CenterY, eq, "_topBarItemsGuide", Attribute::CenterY, 0 } } },
        { "[_loadingIndicator]-(TOP_BAR_MARGIN_COMPACT)-[_loadingLabel]", centred,
            { { "_loadingLabel", Attribute::Leading, eq, "_loadingIndicator", Attribute::Trailing, 7.5 },
                { "_loadingIndicator", Attribute::CenterY, eq, "_loadingLabel", Attribute::CenterY, 0 } } },
    };
    for (const Line& line : lines) {
        std::vector<Expected> parsed;
        for (const auto& c :
            pf::LayoutConstraint::constraintsWithVisualFormat(line.format, line.options, metrics, views)) {
            // Null for a fixed width or height, which is recorded as an empty name to match the
            // table.
            auto second = c->secondItem();
            // The at() lookups throw if a constraint refers to a view that was not registered
            // above, rather than quietly adding an empty name.
            parsed.push_back({ names.at(c->firstItem().get()), c->firstAttribute(), c->relation(),
                second ? names.at(second.get()) : "", c->secondAttribute(), c->constant(), c->priority() });
            // The multiplier has no field in Expected, so it is checked here for every constraint.
            EXPECT_EQ(c->multiplier(), 1) << line.format;
        }
        // Comparing whole vectors also catches a missing, extra or reordered constraint.
        EXPECT_EQ(parsed, line.constraints) << line.format;
    }
}

} // namespace
