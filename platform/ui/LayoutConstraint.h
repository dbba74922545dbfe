#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/layout/LinearExpression.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace pf {

class View;

// The attributes of a view that constraints relate, with the layout system's numbers.
enum class LayoutAttribute : int64_t {
    NotAnAttribute = 0,
    Left = 1,
    Right = 2,
    Top = 3,
    Bottom = 4,
    Leading = 5,
    Trailing = 6,
    Width = 7,
    Height = 8,
    CenterX = 9,
    CenterY = 10,
    LastBaseline = 11,
    FirstBaseline = 12,
};

using LayoutRelation = LinearRelation;

namespace LayoutPriority {
    constexpr double Required = 1000;
    constexpr double DefaultHigh = 750;
    constexpr double DefaultLow = 250;
    constexpr double FittingSizeLevel = 50;
} // namespace LayoutPriority

// The options of the visual format: at most one alignment of every view of the line, and the direction a
// horizontal line runs in.
enum LayoutFormatOptions : uint64_t {
    LayoutFormatAlignAllLeft = 1 << 1,
    LayoutFormatAlignAllRight = 1 << 2,
    LayoutFormatAlignAllTop = 1 << 3,
    LayoutFormatAlignAllBottom = 1 << 4,
    LayoutFormatAlignAllLeading = 1 << 5,
    LayoutFormatAlignAllTrailing = 1 << 6,
    LayoutFormatAlignAllCenterX = 1 << 9,
    LayoutFormatAlignAllCenterY = 1 << 10,
    LayoutFormatAlignAllLastBaseline = 1 << 11,
    LayoutFormatAlignAllFirstBaseline = 1 << 12,
    LayoutFormatAlignmentMask = 0xFFFF,
    LayoutFormatDirectionLeadingToTrailing = 0 << 16,
    LayoutFormatDirectionLeftToRight = 1 << 16,
    LayoutFormatDirectionRightToLeft = 2 << 16,
    LayoutFormatDirectionMask = 0x3 << 16,
};

// "first.attribute relation second.attribute x multiplier + constant" at a priority; with no second item (or no
// second attribute) it relates the first to the constant alone. Items are held weakly: a constraint lives in the
// list of the view it is installed on, and views own their constraints, not the other way round.
//
// A constraint is active while it is installed on a view (addConstraint, or setActive, which installs it on the
// nearest common ancestor of its items). The constant and the priority may change while it is installed: the next
// layout pass solves again. Main thread only.
class LayoutConstraint : public Object {
public:
    static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& item,
        LayoutAttribute attribute, LayoutRelation relation, const std::shared_ptr<View>& toItem,
        LayoutAttribute toAttribute, double multiplier, double constant);

    // Parses the visual format language: "H:" or "V:" (horizontal by default), "|" for the superview's edge,
    // "[name(predicates)]" for a view, "-" for the standard spacing (8 between views, 20 to an edge), "-(predicates)-"
    // for a given one, and nothing for none; predicates are "relation? (number | metric | view) (@priority)?",
    // separated by commas. Names come from `views` and `metrics`. With an alignment option every view of the line
    // is aligned to the first on that attribute (perpendicular to the line). A format that does not parse, names a
    // missing view or metric, or asks for an alignment along its own axis raises InvalidArgumentException with a
    // reason pointing at the place.
    static std::vector<std::shared_ptr<LayoutConstraint>> constraintsWithVisualFormat(const String& format,
        uint64_t options, const std::map<String, double>& metrics,
        const std::map<String, std::shared_ptr<View>>& views);

    static void activateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>&);
    static void deactivateConstraints(const std::vector<std::shared_ptr<LayoutConstraint>>&);

    std::shared_ptr<View> firstItem() const { return m_firstItem.lock(); }
    LayoutAttribute firstAttribute() const { return m_firstAttribute; }
    LayoutRelation relation() const { return m_relation; }
    std::shared_ptr<View> secondItem() const { return m_secondItem.lock(); }
    LayoutAttribute secondAttribute() const { return m_secondAttribute; }
    double multiplier() const { return m_multiplier; }

    double constant() const { return m_constant; }
    void setConstant(double);
    // Clamped into 1...1000.
    double priority() const { return m_priority; }
    void setPriority(double);
    const String& identifier() const { return m_identifier; }
    void setIdentifier(const String& identifier) { m_identifier = identifier; }

    bool isActive() const { return !m_owner.expired(); }
    void setActive(bool);
    // The view it is installed on, or null.
    std::shared_ptr<View> owner() const { return m_owner.lock(); }

    // Counts changes of the constant and the priority, so a layout solver knows when to take the constraint anew.
    uint64_t version() const { return m_version; }

    String className() const override { return "LayoutConstraint"; }
    // "<LayoutConstraint Label.top == View.bottom x 1 + 10 @750>".
    String description() const override;

private:
    friend class View;
    void changed();

    std::weak_ptr<View> m_firstItem;
    LayoutAttribute m_firstAttribute { LayoutAttribute::NotAnAttribute };
    LayoutRelation m_relation { LayoutRelation::Equal };
    std::weak_ptr<View> m_secondItem;
    LayoutAttribute m_secondAttribute { LayoutAttribute::NotAnAttribute };
    double m_multiplier { 1 };
    double m_constant { 0 };
    double m_priority { LayoutPriority::Required };
    String m_identifier;
    std::weak_ptr<View> m_owner;
    uint64_t m_version { 0 };
};

using LayoutConstraints = std::vector<std::shared_ptr<LayoutConstraint>>;

// One attribute of one view, for writing constraints in code: view->topAnchor().constraintEqualToAnchor(...).
class LayoutAnchor {
public:
    LayoutAnchor(const std::shared_ptr<View>& view, LayoutAttribute attribute)
        : m_view(view)
        , m_attribute(attribute)
    {
    }

    std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(const LayoutAnchor&, double constant = 0) const;
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToAnchor(
        const LayoutAnchor&, double constant = 0) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToAnchor(const LayoutAnchor&, double constant = 0) const;
    // Dimensions: against another dimension with a multiplier, or against a constant.
    std::shared_ptr<LayoutConstraint> constraintEqualToAnchor(
        const LayoutAnchor&, double multiplier, double constant) const;
    std::shared_ptr<LayoutConstraint> constraintEqualToConstant(double) const;
    std::shared_ptr<LayoutConstraint> constraintGreaterThanOrEqualToConstant(double) const;
    std::shared_ptr<LayoutConstraint> constraintLessThanOrEqualToConstant(double) const;

private:
    std::shared_ptr<LayoutConstraint> make(
        LayoutRelation, const LayoutAnchor* other, double multiplier, double constant) const;

    std::shared_ptr<View> m_view;
    LayoutAttribute m_attribute;
};

} // namespace pf
