/*
 * Builds constraints from checked arguments, puts them on and takes them off views, and prints
 * them for messages. The LayoutAnchor methods all go through make into constraintWithItem, whose
 * result stays inactive until setActive hands it to the nearest view that covers both items. The
 * owner link is what says whether a constraint is active. A real change of constant or priority
 * goes through changed, which raises the version and tells the owner, if there is one.
 */
#include "platform/ui/LayoutConstraint.h"

#include "platform/foundation/Exception.h"
#include "platform/ui/View.h"

#include <algorithm>
#include <cmath>

namespace pf {

// The checks run before anything is built, so bad arguments raise without leaving a half-filled
// constraint. The result has no owner yet and keeps the default priority, Required.
std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(const std::shared_ptr<View>& item,
    LayoutAttribute attribute, LayoutRelation relation, const std::shared_ptr<View>& toItem,
    LayoutAttribute toAttribute, double multiplier, double constant)
{
    if (!item)
        Exception::raise(InvalidArgumentException, "A constraint needs a first item");
    if (toItem && toAttribute == LayoutAttribute::NotAnAttribute)
        Exception::raise(InvalidArgumentException, "A constraint with a second item needs its attribute");
    if (!std::isfinite(multiplier) || !std::isfinite(constant))
        Exception::raise(InvalidArgumentException, "A constraint's multiplier and constant must be finite numbers");
    auto constraint = std::make_shared<LayoutConstraint>();
    constraint->m_firstItem = item;
    constraint->m_firstAttribute = attribute;
    constraint->m_relation = relation;
    constraint->m_secondItem = toItem;
    // Without a second item its attribute is dropped, so description can tell the constant-only
    // form by the attribute alone. If a second item dies later, the attribute stays and the text
    // shows "(gone)".
    constraint->m_secondAttribute = toItem ? toAttribute : LayoutAttribute::NotAnAttribute;
    constraint->m_multiplier = multiplier;
    constraint->m_constant = constant;
    return constraint;
}

// The version rises even while no view owns the constraint, so a solver that recorded an earlier
// version still sees the difference once it meets it again.
void LayoutConstraint::changed()
{
    ++m_version;
    if (auto owner = m_owner.lock())
        owner->constraintsDidChange();
}

void LayoutConstraint::setConstant(double constant)
{
    // A non-finite value is ignored here, where the factory raises. An equal value returns early
    // too, so setting the same constant repeatedly costs no new solve.
    if (!std::isfinite(constant) || constant == m_constant)
        return;
    m_constant = constant;
    changed();
}

void LayoutConstraint::setPriority(double priority)
{
    // NaN is handled first because std::clamp would pass it through: its comparisons are all
    // false. So 0 becomes 1, 1500 becomes 1000 and NaN becomes 1000.
    priority = std::isnan(priority) ? LayoutPriority::Required : std::clamp(priority, 1.0, LayoutPriority::Required);
    if (priority == m_priority)
        return;
    m_priority = priority;
    changed();
}

void LayoutConstraint::setActive(bool active)
{
    if (active == isActive())
        return;
    if (!active) {
        if (auto owner = m_owner.lock())
            owner->removeConstraint(std::static_pointer_cast<LayoutConstraint>(shared_from_this()));
        return;
    }
    auto first = firstItem();
    auto second = secondItem();
    // The items are weak, so the first may be gone by now; the constraint then stays inactive
    // without raising.
    if (!first)
        return;
    // The nearest view that holds both items in its subtree.
    std::shared_ptr<View> owner = first;
    if (second) {
        // Climbs from the first item until the view is the second item or has it below. For
        // siblings A and B in a panel P, it starts at A, finds B is not under it, and stops at P.
        // If the first item already contains the second, it stops at once.
        while (owner && owner != second && !second->isDescendantOfView(owner.get()))
            owner = owner->superview();
    }
    // The climb ran past the top of the first item's tree, so the two items share no ancestor.
    if (!owner)
        Exception::raise(
            InvalidArgumentException, "Unable to activate " + description() + ": its items have no common ancestor");
    owner->addConstraint(std::static_pointer_cast<LayoutConstraint>(shared_from_this()));
}

void LayoutConstraint::activateConstraints(const LayoutConstraints& constraints)
{
    // Runs in list order. If one constraint raises for want of a common ancestor, those before it
    // are already active and those after it are not reached.
    for (const auto& constraint : constraints)
        constraint->setActive(true);
}

void LayoutConstraint::deactivateConstraints(const LayoutConstraints& constraints)
{
    for (const auto& constraint : constraints)
        constraint->setActive(false);
}

namespace {

    String attributeName(LayoutAttribute attribute)
    {
        switch (attribute) {
        case LayoutAttribute::NotAnAttribute:
            return "none";
        case LayoutAttribute::Left:
            return "left";
        case LayoutAttribute::Right:
            return "right";
        case LayoutAttribute::Top:
            return "top";
        case LayoutAttribute::Bottom:
            return "bottom";
        case LayoutAttribute::Leading:
            return "leading";
        case LayoutAttribute::Trailing:
            return "trailing";
        case LayoutAttribute::Width:
            return "width";
        case LayoutAttribute::Height:
            return "height";
        case LayoutAttribute::CenterX:
            return "centerX";
        case LayoutAttribute::CenterY:
            return "centerY";
        case LayoutAttribute::LastBaseline:
            return "lastBaseline";
        case LayoutAttribute::FirstBaseline:
            return "firstBaseline";
        }
        // Reached only for a number outside the enumeration, such as one cast from an integer.
        return "none";
    }

    String itemName(const std::shared_ptr<View>& view)
    {
        return view ? view->className() : String("(gone)");
    }

} // namespace

String LayoutConstraint::description() const
{
    String text = "<LayoutConstraint " + itemName(firstItem()) + "." + attributeName(m_firstAttribute);
    text = text
        + (m_relation == LayoutRelation::Equal                  ? " == "
                : m_relation == LayoutRelation::LessThanOrEqual ? " <= "
                                                                : " >= ");
    if (m_secondAttribute != LayoutAttribute::NotAnAttribute) {
        text = text + itemName(secondItem()) + "." + attributeName(m_secondAttribute);
        // Neutral parts are left out: no "x 1" and no "+ 0". The sign is printed as the operator,
        // so multiplier 0.5 and constant -8 give "View.bottom x 0.5 - 8", while the constant-only
        // form prints -8 as it is.
        if (m_multiplier != 1)
            text = text + " x " + String::number(m_multiplier);
        if (m_constant != 0)
            text = text + (m_constant < 0 ? " - " : " + ") + String::number(std::fabs(m_constant));
    } else {
        text = text + String::number(m_constant);
    }
    if (m_priority < LayoutPriority::Required)
        text = text + " @" + String::number(m_priority);
    if (!m_identifier.isEmpty())
        text = text + " (" + m_identifier + ")";
    return text + ">";
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::make(
    LayoutRelation relation, const LayoutAnchor* other, double multiplier, double constant) const
{
    // A null other selects the constant-only form: no second item, and NotAnAttribute beside it.
    return LayoutConstraint::constraintWithItem(m_view, m_attribute, relation, other ? other->m_view : nullptr,
        other ? other->m_attribute : LayoutAttribute::NotAnAttribute, multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToAnchor(
    const LayoutAnchor& other, double constant) const
{
    return make(LayoutRelation::Equal, &other, 1, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintGreaterThanOrEqualToAnchor(
    const LayoutAnchor& other, double constant) const
{
    return make(LayoutRelation::GreaterThanOrEqual, &other, 1, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintLessThanOrEqualToAnchor(
    const LayoutAnchor& other, double constant) const
{
    return make(LayoutRelation::LessThanOrEqual, &other, 1, constant);
}

// The number of arguments picks the overload: one number after the anchor is a constant, two are
// multiplier then constant. So (other, 2) means "+ 2", and doubling needs (other, 2, 0).
std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToAnchor(
    const LayoutAnchor& other, double multiplier, double constant) const
{
    return make(LayoutRelation::Equal, &other, multiplier, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintEqualToConstant(double constant) const
{
    return make(LayoutRelation::Equal, nullptr, 1, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintGreaterThanOrEqualToConstant(double constant) const
{
    return make(LayoutRelation::GreaterThanOrEqual, nullptr, 1, constant);
}

std::shared_ptr<LayoutConstraint> LayoutAnchor::constraintLessThanOrEqualToConstant(double constant) const
{
    return make(LayoutRelation::LessThanOrEqual, nullptr, 1, constant);
}

} // namespace pf
