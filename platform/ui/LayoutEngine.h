#pragma once

#include "platform/layout/LinearSolver.h"
#include "platform/ui/LayoutConstraint.h"

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace pf {

class View;

// Solves the constraints installed anywhere in one view tree and writes the frames they give. It lives with the top
// view of the tree and keeps its solver between passes, so a pass after a small change (a constant, one constraint,
// a resized container) costs that change, not a new solve.
//
// Every view that a constraint names takes part, with its ancestors up to the top: four unknowns each (left, top,
// width and height in the top view's bounds space). A view that translates its autoresizing mask, and the top view
// itself, is pinned to the frame it has; the others get their frames from the solution. A required constraint that
// cannot hold beside the others is left out and logged once, until it changes. Main thread only.
class LayoutEngine {
public:
    LayoutEngine();
    ~LayoutEngine();

    // The update pass and the solve for the tree that holds `view`, repeated while writing frames moves views that
    // are pinned to their frames (autoresizing). Nothing happens while no view of the process uses constraints.
    static void layOutTree(View& view);
    // Whether constraints changed anywhere since the last solve: a layout pass then solves again after each
    // layoutSubviews().
    static bool constraintsChangedSinceLastSolve();
    static void noteConstraintsChanged();

    // One pass over the tree whose top is `root`; answers whether the solution moved anything.
    bool solve(View& root);

    // What the last passes left out, for tests and logs.
    std::vector<std::shared_ptr<LayoutConstraint>> refusedConstraints() const;

private:
    struct ViewEntry;
    struct ConstraintEntry;

    ViewEntry& entryFor(View&);
    LinearExpression expressionFor(ViewEntry&, View&, LayoutAttribute) const;
    void pin(ViewEntry&, const ViewEntry* parent, bool& changed);
    void unpin(ViewEntry&, bool& changed);
    void holdIntrinsicSize(ViewEntry&, bool& changed);
    void releaseIntrinsicSize(ViewEntry&, bool& changed);
    void take(ConstraintEntry&, const std::shared_ptr<LayoutConstraint>&, bool& changed);

    LinearSolver m_solver;
    std::unordered_map<const View*, std::unique_ptr<ViewEntry>> m_views;
    std::unordered_map<const LayoutConstraint*, std::unique_ptr<ConstraintEntry>> m_constraints;
    // Constraints naming a view outside the tree, reported once per version.
    std::unordered_map<const LayoutConstraint*, std::pair<std::weak_ptr<LayoutConstraint>, uint64_t>> m_outsideTree;
    bool m_rightToLeft { false };
    uint64_t m_pass { 0 };
};

} // namespace pf
