/*
 * Turns the constraints of a view tree into linear equations, keeps them in a solver between
 * layouts, and writes the solved frames back. layOutTree climbs to the root, whose constraint
 * state owns the engine, and repeats solve until no frame moves or the passes run out. Each solve
 * compares the tree with the entries kept from earlier passes, removes what is stale, adds what is
 * new, and reads the variables only if something changed. Views placed by autoresizing, and the
 * root, are inputs pinned at their present frames; the others are outputs. Two file-wide counters
 * tell whether constraints changed since the last solve.
 */
#include "platform/ui/LayoutEngine.h"

#include "platform/log/Log.h"
#include "platform/ui/Application.h"
#include "platform/ui/ViewConstraintState.h"

#include <cmath>
#include <unordered_set>

namespace pf {

namespace {

    const Log& layoutLog()
    {
        static const Log log("com.vornel.platform", "layout");
        return log;
    }

    // The counters start unequal, so the first query reports a change before anything has been
    // solved.
    uint64_t s_changeGeneration = 1;
    uint64_t s_solvedGeneration = 0;

    // Solutions carry the solver's rounding; frames keep a millionth of a point.
    double tidy(double value)
    {
        // A solved 99.99999999 becomes 100. The comparison with zero also turns a negative zero
        // into plain 0.
        double rounded = std::round(value * 1e6) / 1e6;
        return rounded == 0 ? 0 : rounded;
    }

    // Layers keep a position and a size, so a frame read back can differ from the one written in its last bits.
    bool nearlyEqual(const Rect& a, const Rect& b)
    {
        // The tolerance grows with the coordinate: 1e-9 up to a magnitude of 1, and about 1e-6 at
        // 1000. An exact comparison could report a move on each pass and keep layOutTree looping.
        auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * std::fmax(1.0, std::fabs(x)); };
        return near(a.origin.x, b.origin.x) && near(a.origin.y, b.origin.y) && near(a.size.width, b.size.width)
            && near(a.size.height, b.size.height);
    }

    // The solver takes an expression related to zero, so a == b is given as a - b == 0.
    LinearConstraint equal(LinearExpression a, const LinearExpression& b, double priority = LinearPriorityRequired)
    {
        return LinearConstraint(a - b, LinearRelation::Equal, priority);
    }

} // namespace

// What the solver holds for one view. The four variables are in the root's coordinate space, not
// the parent's, so views at different depths can be related directly. A view is either pinned or
// holds its intrinsic size, and solve releases one before it sets up the other.
struct LayoutEngine::ViewEntry {
    std::weak_ptr<View> view;
    // Kept only to notice that the view moved to another parent; it is compared, never followed.
    const View* parent { nullptr };
    LinearVariable left { "left" }, top { "top" }, width { "width" }, height { "height" };
    // Pinned: the frame it had (relative to its parent, absolute for the top view) as four required equalities.
    bool pinned { false };
    // The box the pins were made from. Solve compares it with the present one to decide whether
    // they still hold.
    Rect pinnedBox;
    std::vector<LinearConstraint> pins;
    // The intrinsic size and the priorities it is held at, while holdsIntrinsicSize.
    bool holdsIntrinsicSize { false };
    Size intrinsic { View::NoIntrinsicMetric, View::NoIntrinsicMetric };
    double priorities[4] { 0, 0, 0, 0 };
    // The very constraints given to the solver, kept because removing them needs the same objects.
    std::vector<LinearConstraint> intrinsicConstraints;
    uint64_t seenInPass { 0 };
};

// What the solver holds for one installed constraint. The version and direction are those it was
// translated with, and a difference in either means translating it again. The solved value is
// empty when the solver refused the constraint, so there is then nothing to remove.
struct LayoutEngine::ConstraintEntry {
    std::weak_ptr<LayoutConstraint> constraint;
    uint64_t version { 0 };
    bool rightToLeft { false };
    std::optional<LinearConstraint> solved;
    bool refused { false };
    uint64_t seenInPass { 0 };
};

// Defined here because destroying the owned entries needs their complete types, which exist only
// from this point on.
LayoutEngine::LayoutEngine() = default;
LayoutEngine::~LayoutEngine() = default;

bool LayoutEngine::constraintsChangedSinceLastSolve()
{
    return s_solvedGeneration != s_changeGeneration;
}

void LayoutEngine::noteConstraintsChanged()
{
    ++s_changeGeneration;
}

// May be called with any view of the tree, since it works from the root. Pending constraint
// updates run before the first solve, so that what they install is part of it.
void LayoutEngine::layOutTree(View& view)
{
    if (!viewsUseConstraints())
        return;
    View* root = &view;
    while (auto parent = root->superview())
        root = parent.get();
    root->updateConstraintsIfNeeded();
    // The engine stays with the root, so a later layout only has to apply differences.
    auto& state = root->constraintState();
    if (!state.engine)
        state.engine = std::make_unique<LayoutEngine>();
    // Writing frames can move pinned views through autoresizing; a few passes settle it.
    for (int pass = 0; pass < 4; ++pass) {
        // Stamped before solving, so a change noted while frames are being written shows as newer
        // during the pass.
        s_solvedGeneration = s_changeGeneration;
        // False means no frame was written, so another pass would see the same input. The limit of
        // four ends the loop even if frames keep moving.
        if (!state.engine->solve(*root))
            break;
    }
    s_solvedGeneration = s_changeGeneration;
}

// Entries are keyed by address, and an address can be reused after a view dies. The weak pointer
// tells the two apart, and the old view's constraints leave the solver before its entry is
// replaced.
LayoutEngine::ViewEntry& LayoutEngine::entryFor(View& view)
{
    auto& entry = m_views[&view];
    if (!entry || entry->view.lock().get() != &view) {
        // A new view, or a new one at the address of one that is gone.
        if (entry) {
            bool ignored = false;
            unpin(*entry, ignored);
            releaseIntrinsicSize(*entry, ignored);
        }
        entry = std::make_unique<ViewEntry>();
        entry->view = std::static_pointer_cast<View>(view.shared_from_this());
    }
    return *entry;
}

// Gives an attribute as a linear expression of the view's left, top, width and height. With left
// 10 and width 100, Right is 110 and CenterX is 10 + 0.5 x 100 = 60.
LinearExpression LayoutEngine::expressionFor(ViewEntry& entry, View& view, LayoutAttribute attribute) const
{
    LinearExpression left(entry.left), top(entry.top);
    switch (attribute) {
    case LayoutAttribute::NotAnAttribute:
        return LinearExpression(0);
    case LayoutAttribute::Left:
        return left;
    case LayoutAttribute::Right:
        return left.add(entry.width);
    case LayoutAttribute::Top:
        return top;
    case LayoutAttribute::Bottom:
        return top.add(entry.height);
    // Right to left, leading and trailing measure from the right, so that constants still point inwards.
    case LayoutAttribute::Leading:
        // Negating the right edge flips the axis. For a child whose leading equals its parent's
        // plus 16, with the parent's right edge at 300, -(right) = -300 + 16, so the child's right
        // edge lands at 284, 16 inside.
        return m_rightToLeft ? left.add(entry.width) * -1 : left;
    case LayoutAttribute::Trailing:
        return m_rightToLeft ? left * -1 : left.add(entry.width);
    case LayoutAttribute::Width:
        return LinearExpression(entry.width);
    case LayoutAttribute::Height:
        return LinearExpression(entry.height);
    case LayoutAttribute::CenterX:
        return left.add(entry.width, 0.5);
    case LayoutAttribute::CenterY:
        return top.add(entry.height, 0.5);
    case LayoutAttribute::FirstBaseline:
        // A view that reports no baseline is aligned by its bottom edge instead.
        if (auto offset = view.firstBaselineOffsetFromTop())
            return top + LinearExpression(*offset);
        return top.add(entry.height);
    case LayoutAttribute::LastBaseline:
        // The add changes top in place, so from here it stands for the bottom edge. With top 10,
        // height 20 and an offset of 4, the last baseline is 26.
        top.add(entry.height);
        if (auto offset = view.lastBaselineOffsetFromBottom())
            top = top - LinearExpression(*offset);
        return top;
    }
    return LinearExpression(0);
}

void LayoutEngine::unpin(ViewEntry& entry, bool& changed)
{
    for (const auto& pin : entry.pins)
        m_solver.removeConstraint(pin);
    // The flag is only ever raised, never cleared, so one flag can gather the changes of a whole
    // pass. Unpinning a view with no pins leaves it alone.
    changed = changed || !entry.pins.empty();
    entry.pins.clear();
    entry.pinned = false;
}

void LayoutEngine::releaseIntrinsicSize(ViewEntry& entry, bool& changed)
{
    for (const auto& constraint : entry.intrinsicConstraints)
        m_solver.removeConstraint(constraint);
    changed = changed || !entry.intrinsicConstraints.empty();
    entry.intrinsicConstraints.clear();
    entry.holdsIntrinsicSize = false;
}

// Fixes the view at pinnedBox, which must be set beforehand. The origin is tied to the parent's
// variables rather than to numbers, so a pinned view follows a parent that the solver moves
// without being pinned again. A null parent, for the root, makes the origin absolute.
void LayoutEngine::pin(ViewEntry& entry, const ViewEntry* parent, bool& changed)
{
    const Rect& box = entry.pinnedBox;
    LinearExpression originX = parent ? LinearExpression(parent->left) : LinearExpression(0);
    LinearExpression originY = parent ? LinearExpression(parent->top) : LinearExpression(0);
    entry.pins = { equal(LinearExpression(entry.left), originX + LinearExpression(box.origin.x)),
        equal(LinearExpression(entry.top), originY + LinearExpression(box.origin.y)),
        equal(LinearExpression(entry.width), LinearExpression(box.size.width)),
        equal(LinearExpression(entry.height), LinearExpression(box.size.height)) };
    for (const auto& pin : entry.pins)
        m_solver.addConstraint(pin);
    entry.pinned = true;
    changed = true;
}

// Holds each dimension with two inequalities, so growing and shrinking can be resisted
// differently. A width of 80 with hugging 250 and resistance 750 gives width <= 80 at 250 and
// width >= 80 at 750: stretching it is easier than squeezing it.
void LayoutEngine::holdIntrinsicSize(ViewEntry& entry, bool& changed)
{
    auto hold = [&](const LinearVariable& dimension, double value, double hugging, double resistance) {
        // Written as a negated comparison so that NaN is rejected along with negative values. Such
        // a dimension gets no constraint and is left to the others.
        if (!(value >= 0) || !std::isfinite(value))
            return;
        LinearExpression difference = LinearExpression(dimension) - LinearExpression(value);
        entry.intrinsicConstraints.emplace_back(difference, LinearRelation::LessThanOrEqual, hugging);
        entry.intrinsicConstraints.emplace_back(difference, LinearRelation::GreaterThanOrEqual, resistance);
    };
    hold(entry.width, entry.intrinsic.width, entry.priorities[0], entry.priorities[1]);
    hold(entry.height, entry.intrinsic.height, entry.priorities[2], entry.priorities[3]);
    for (const auto& constraint : entry.intrinsicConstraints)
        m_solver.addConstraint(constraint);
    // Set even if neither dimension was usable, so an unchanged view is not handled again on each
    // pass.
    entry.holdsIntrinsicSize = true;
    changed = changed || !entry.intrinsicConstraints.empty();
}

// Moves everything to one side: first - multiplier x second - constant, related to zero. For width
// == other width x 0.5 + 10 that is w1 - 0.5 x w2 - 10 == 0, so w2 = 200 gives w1 = 110. Both
// items must already have entries, since at() throws otherwise.
void LayoutEngine::take(ConstraintEntry& slot, const std::shared_ptr<LayoutConstraint>& constraint, bool& changed)
{
    auto first = constraint->firstItem();
    auto second = constraint->secondItem();
    LinearExpression expression = expressionFor(*m_views.at(first.get()), *first, constraint->firstAttribute());
    if (second && constraint->secondAttribute() != LayoutAttribute::NotAnAttribute)
        expression.add(expressionFor(*m_views.at(second.get()), *second, constraint->secondAttribute()),
            -constraint->multiplier());
    // Subtracts from the constant already there, since baseline attributes bring an offset of
    // their own.
    expression.setConstant(expression.constant() - constraint->constant());
    LinearConstraint solved(expression, constraint->relation(), constraint->priority());
    // Recorded before the attempt, so a refused constraint is not tried and logged again on each
    // pass, but only when its version or the direction changes.
    slot.version = constraint->version();
    slot.rightToLeft = m_rightToLeft;
    if (m_solver.addConstraint(solved) != LinearSolver::Result::Done) {
        slot.refused = true;
        layoutLog().error("Unable to satisfy every constraint at once; leaving out %@", constraint->description());
        return;
    }
    slot.refused = false;
    slot.solved = solved;
    changed = true;
}

// Runs one pass and returns whether it wrote a frame. The order matters: collect constraints, find
// the views they need, remove stale parts, add new ones, then read the solution. The raw view
// pointers gathered here rely on the tree staying as it is until the pass ends.
bool LayoutEngine::solve(View& root)
{
    ++m_pass;
    bool changed = false;
    m_rightToLeft = Application::sharedApplication()->userInterfaceLayoutDirection() == LayoutDirection::RightToLeft;

    // The installed constraints, and the views they name, with their ancestors, top down.
    LayoutConstraints constraints;
    // The views of the tree are noted on the way, so that telling whether an item is in it is a look-up rather
    // than a walk up its ancestors for every constraint.
    std::unordered_set<const View*> tree;
    tree.reserve(m_views.size() * 2 + 16);
    std::function<void(View&)> collect = [&](View& view) {
        tree.insert(&view);
        for (const auto& constraint : view.constraints())
            constraints.push_back(constraint);
        for (const auto& subview : view.subviews())
            collect(*subview);
    };
    collect(root);

    // The root is in the set from the start, so the climbs below stop there at the latest.
    std::unordered_set<const View*> taking { &root };
    taking.reserve(m_views.size() + 16);
    auto inTree = [&](const std::shared_ptr<View>& item) { return item && tree.count(item.get()); };
    LayoutConstraints usable;
    std::unordered_set<const LayoutConstraint*> outside;
    for (const auto& constraint : constraints) {
        auto first = constraint->firstItem();
        auto second = constraint->secondItem();
        if (!inTree(first) || (second && !inTree(second))) {
            auto& reported = m_outsideTree[constraint.get()];
            // Logged once for each version, as the same constraint comes by on every pass. The
            // weak pointer guards against a new constraint at an old address.
            if (reported.first.lock() != constraint || reported.second != constraint->version()) {
                reported = { constraint, constraint->version() };
                layoutLog().error(
                    "Leaving out %@: an item is not in the tree it is installed in", constraint->description());
            }
            outside.insert(constraint.get());
            continue;
        }
        usable.push_back(constraint);
        // Adds the item and its ancestors, stopping at the first one already in the set, because
        // that one's ancestors are in it too. A parent is therefore always taken along with its
        // child.
        for (View* view = first.get(); view && taking.insert(view).second; view = view->superview().get()) { }
        for (View* view = second.get(); view && taking.insert(view).second; view = view->superview().get()) { }
    }
    // Forgets constraints that are no longer outside, so one that leaves the tree again is
    // reported again.
    for (auto it = m_outsideTree.begin(); it != m_outsideTree.end();)
        it = outside.count(it->first) ? std::next(it) : m_outsideTree.erase(it);
    std::vector<View*> order;
    std::function<void(View&)> visit = [&](View& view) {
        if (!taking.count(&view))
            return;
        order.push_back(&view);
        for (const auto& subview : view.subviews())
            visit(*subview);
    };
    visit(root);

    // First everything that no longer holds leaves the solver, then what is new comes in: a change that is
    // consistent as a whole never meets the old state it replaces.
    std::vector<std::pair<ViewEntry*, const ViewEntry*>> views;
    // The order is parents first, so the look-up of the superview's entry finds one made earlier
    // in this loop.
    for (View* view : order) {
        auto& entry = entryFor(*view);
        entry.seenInPass = m_pass;
        const ViewEntry* parent = view == &root ? nullptr : m_views.at(view->superview().get()).get();
        views.emplace_back(&entry, parent);
        const View* parentView = parent ? view->superview().get() : nullptr;
        if (view == &root || view->translatesAutoresizingMaskIntoConstraints()) {
            Rect box = view->bounds();
            if (parent) {
                Rect frame = view->frame();
                Point origin = view->superview()->bounds().origin;
                // A frame is measured in the superview's bounds, whose origin may be scrolled.
                // With frame x 30 and bounds origin x 20, the view lies 10 from the superview's
                // left edge.
                box = Rect(frame.origin.x - origin.x, frame.origin.y - origin.y, frame.size.width, frame.size.height);
            }
            releaseIntrinsicSize(entry, changed);
            if (!entry.pinned || entry.pinnedBox != box || entry.parent != parentView)
                unpin(entry, changed);
            entry.pinnedBox = box;
        } else {
            unpin(entry, changed);
            Size size = view->intrinsicContentSize();
            // Hugging then resistance, horizontal then vertical: holdIntrinsicSize reads them by
            // these positions.
            double priorities[4] = { view->contentHuggingPriority(LayoutConstraintAxis::Horizontal),
                view->contentCompressionResistancePriority(LayoutConstraintAxis::Horizontal),
                view->contentHuggingPriority(LayoutConstraintAxis::Vertical),
                view->contentCompressionResistancePriority(LayoutConstraintAxis::Vertical) };
            if (!entry.holdsIntrinsicSize || size != entry.intrinsic
                || !std::equal(priorities, priorities + 4, entry.priorities))
                releaseIntrinsicSize(entry, changed);
            entry.intrinsic = size;
            std::copy(priorities, priorities + 4, entry.priorities);
        }
        entry.parent = parentView;
    }
    std::vector<std::pair<ConstraintEntry*, std::shared_ptr<LayoutConstraint>>> incoming;
    for (const auto& constraint : usable) {
        auto& slot = m_constraints[constraint.get()];
        // A different constraint now lives at this address, so the old one's equation goes before
        // the slot is made anew.
        if (slot && slot->constraint.lock() != constraint) {
            if (slot->solved)
                m_solver.removeConstraint(*slot->solved);
            slot.reset();
        }
        if (!slot) {
            slot = std::make_unique<ConstraintEntry>();
            slot->constraint = constraint;
            // Only queued here. It enters the solver after the stale entries have left and the
            // views are pinned or held.
            incoming.emplace_back(slot.get(), constraint);
        } else if (slot->version != constraint->version() || slot->rightToLeft != m_rightToLeft) {
            if (slot->solved) {
                m_solver.removeConstraint(*slot->solved);
                slot->solved.reset();
                changed = true;
            }
            incoming.emplace_back(slot.get(), constraint);
        }
        slot->seenInPass = m_pass;
    }
    for (auto it = m_constraints.begin(); it != m_constraints.end();) {
        // Slots without this pass's stamp belong to constraints that were removed, died or now
        // name an item outside the tree.
        if (it->second->seenInPass != m_pass) {
            if (it->second->solved) {
                m_solver.removeConstraint(*it->second->solved);
                changed = true;
            }
            it = m_constraints.erase(it);
        } else {
            ++it;
        }
    }
    for (auto it = m_views.begin(); it != m_views.end();) {
        // No constraint needs these views any longer, so what they hold leaves the solver with
        // them.
        if (it->second->seenInPass != m_pass) {
            unpin(*it->second, changed);
            releaseIntrinsicSize(*it->second, changed);
            it = m_views.erase(it);
        } else {
            ++it;
        }
    }

    // Views go in ahead of the incoming constraints, so a conflict with a pinned frame shows up in
    // take, which leaves out the constraint and keeps the frame.
    for (auto [entry, parent] : views) {
        bool pinned
            = entry->view.lock().get() == &root || entry->view.lock()->translatesAutoresizingMaskIntoConstraints();
        if (pinned && !entry->pinned)
            pin(*entry, parent, changed);
        else if (!pinned && !entry->holdsIntrinsicSize)
            holdIntrinsicSize(*entry, changed);
    }
    for (auto& [slot, constraint] : incoming)
        take(*slot, constraint, changed);
    // The solver holds what it held after the last pass, so its solution and the frames written
    // from it are left alone.
    if (!changed)
        return false;

    m_solver.updateVariables();
    bool moved = false;
    for (View* view : order) {
        // These frames were the input of the solve, so they are not written back.
        if (view == &root || view->translatesAutoresizingMaskIntoConstraints())
            continue;
        auto& entry = *m_views.at(view);
        auto superview = view->superview();
        auto& parent = *m_views.at(superview.get());
        Point origin = superview->bounds().origin;
        // Goes back from root coordinates to the superview's bounds, the reverse of the pinning
        // step: a view solved at 110 in a parent at 100 with bounds origin 20 gets x = 30.
        Rect frame(tidy(entry.left.value() - parent.left.value() + origin.x),
            tidy(entry.top.value() - parent.top.value() + origin.y), tidy(entry.width.value()),
            tidy(entry.height.value()));
        if (!nearlyEqual(frame, view->frame())) {
            view->setFrame(frame);
            moved = true;
        }
    }
    return moved;
}

// Lists the constraints the solver turned down at their last attempt. Those left out for an item
// outside the tree are not among them, since they have no slot, and constraints that have died are
// skipped.
std::vector<std::shared_ptr<LayoutConstraint>> LayoutEngine::refusedConstraints() const
{
    std::vector<std::shared_ptr<LayoutConstraint>> refused;
    for (const auto& [key, entry] : m_constraints) {
        if (entry->refused) {
            if (auto constraint = entry->constraint.lock())
                refused.push_back(constraint);
        }
    }
    return refused;
}

} // namespace pf
