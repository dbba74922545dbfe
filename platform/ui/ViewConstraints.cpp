// The constraint side of View: installed constraints, the update pass, intrinsic sizes and the safe area.

#include "platform/ui/ViewConstraintState.h"

#include <algorithm>
#include <cmath>

namespace pf {

namespace {

    // How many views of the process take part in constraint-based layout: while none does, a layout pass skips the
    // update pass and the solve altogether.
    size_t s_constraintUsers = 0;

    // Lets constraints() return a reference for a view that has no constraint state, without
    // creating one just to be read.
    const LayoutConstraints& noConstraints()
    {
        static const LayoutConstraints empty;
        return empty;
    }

    // Picks the slot in the two-element priority arrays: 1 for vertical, 0 for anything else.
    size_t axisIndex(LayoutConstraintAxis axis)
    {
        return axis == LayoutConstraintAxis::Vertical ? 1 : 0;
    }

} // namespace

View::ConstraintState::ConstraintState()
{
    // The count follows the lifetime of the state objects, so creation and destruction must stay
    // paired for viewsUseConstraints to be right.
    ++s_constraintUsers;
}

View::ConstraintState::~ConstraintState()
{
    --s_constraintUsers;
}

bool viewsUseConstraints()
{
    return s_constraintUsers > 0;
}

// Creates the state on first use, which makes viewsUseConstraints true for the whole process.
// Getters therefore test m_constraintState themselves and fall back to defaults instead of calling
// this.
View::ConstraintState& View::constraintState()
{
    if (!m_constraintState)
        m_constraintState = std::make_unique<ConstraintState>();
    return *m_constraintState;
}

const LayoutConstraints& View::constraints() const
{
    return m_constraintState ? m_constraintState->constraints : noConstraints();
}

// A constraint has one owner at a time. Adding it to its present owner does nothing, and adding it
// elsewhere moves it.
void View::addConstraint(const std::shared_ptr<LayoutConstraint>& constraint)
{
    if (!constraint)
        return;
    auto self = std::static_pointer_cast<View>(shared_from_this());
    if (auto owner = constraint->owner()) {
        if (owner == self)
            return;
        // This must come before the new owner is stored, because removeConstraint clears m_owner.
        owner->removeConstraint(constraint);
    }
    constraintState().constraints.push_back(constraint);
    constraint->m_owner = self;
    constraintsDidChange();
}

void View::addConstraints(const LayoutConstraints& constraints)
{
    for (const auto& constraint : constraints)
        addConstraint(constraint);
}

void View::removeConstraint(const std::shared_ptr<LayoutConstraint>& constraint)
{
    if (!constraint || !m_constraintState)
        return;
    auto& list = m_constraintState->constraints;
    auto it = std::find(list.begin(), list.end(), constraint);
    // A constraint that is not in this list keeps its owner, since m_owner is cleared only after a
    // match.
    if (it == list.end())
        return;
    list.erase(it);
    constraint->m_owner.reset();
    constraintsDidChange();
}

void View::removeConstraints(const LayoutConstraints& constraints)
{
    // A copy: the argument may be this view's own list.
    for (auto constraint : LayoutConstraints(constraints))
        removeConstraint(constraint);
}

bool View::translatesAutoresizingMaskIntoConstraints() const
{
    return !m_constraintState || m_constraintState->translatesAutoresizingMaskIntoConstraints;
}

void View::setTranslatesAutoresizingMaskIntoConstraints(bool translates)
{
    // The comparison uses the effective value, so setting true on a view without state returns
    // here and creates none.
    if (translates == translatesAutoresizingMaskIntoConstraints())
        return;
    constraintState().translatesAutoresizingMaskIntoConstraints = translates;
    constraintsDidChange();
}

void View::setNeedsUpdateConstraints()
{
    // Called for its side effect: with the state in place the view counts as a constraint user, so
    // the update pass is not skipped.
    constraintState();
    m_needsUpdateConstraints = true;
    LayoutEngine::noteConstraintsChanged();
}

void View::updateConstraintsIfNeeded()
{
    // Subviews first: a container's constraints may read what its subviews set up. A copy: the pass may change
    // the tree.
    for (auto subview : std::vector<std::shared_ptr<View>>(m_subviews))
        subview->updateConstraintsIfNeeded();
    if (m_needsUpdateConstraints) {
        // Cleared before the call so that updateConstraints can ask for another pass by setting it
        // again.
        m_needsUpdateConstraints = false;
        updateConstraints();
    }
}

void View::invalidateIntrinsicContentSize()
{
    // A view without state, or one whose autoresizing mask is still translated, has nothing to
    // report to the engine here.
    if (!m_constraintState || m_constraintState->translatesAutoresizingMaskIntoConstraints)
        return;
    constraintsDidChange();
}

double View::contentHuggingPriority(LayoutConstraintAxis axis) const
{
    return m_constraintState ? m_constraintState->hugging[axisIndex(axis)] : LayoutPriority::DefaultLow;
}

void View::setContentHuggingPriority(double priority, LayoutConstraintAxis axis)
{
    // Priorities are held between 1 and Required, so 0 is stored as 1.
    constraintState().hugging[axisIndex(axis)] = std::clamp(priority, 1.0, LayoutPriority::Required);
    constraintsDidChange();
}

double View::contentCompressionResistancePriority(LayoutConstraintAxis axis) const
{
    return m_constraintState ? m_constraintState->compressionResistance[axisIndex(axis)] : LayoutPriority::DefaultHigh;
}

void View::setContentCompressionResistancePriority(double priority, LayoutConstraintAxis axis)
{
    constraintState().compressionResistance[axisIndex(axis)] = std::clamp(priority, 1.0, LayoutPriority::Required);
    constraintsDidChange();
}

EdgeInsets View::safeAreaInsets() const
{
    return m_constraintState ? m_constraintState->safeAreaInsets : EdgeInsets {};
}

void View::setSafeAreaInsets(const EdgeInsets& insets)
{
    // Equal insets stop here, which spares a layout and keeps a handler that sets the same insets
    // again from looping.
    if (insets == safeAreaInsets())
        return;
    // The new insets are stored before the notification, so safeAreaInsetsDidChange already reads
    // them.
    constraintState().safeAreaInsets = insets;
    setNeedsLayout();
    safeAreaInsetsDidChange();
}

void View::constraintsDidChange()
{
    // Every layout pass solves first, so the change reaches the next one without marking anything.
    LayoutEngine::noteConstraintsChanged();
}

LayoutEngine* View::layoutEngine() const
{
    // The pointer stays owned by the constraint state and must not outlive it.
    return m_constraintState ? m_constraintState->engine.get() : nullptr;
}

} // namespace pf
