#pragma once

#include "platform/layout/LinearExpression.h"

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace pf {

// An incremental simplex solver for the linear equalities and inequalities of a layout. Required constraints
// (priority 1000) hold exactly or are refused; the others are met as far as the required ones allow, minimising the
// sum of their errors weighted by priority. A priority's weight grows tenfold every 125 points, so one constraint
// outweighs up to nine others 125 points below it.
//
// Constraints and edit variables are added and removed one at a time; each change re-solves from the last solution
// (a constraint's change costs a few pivots, a suggested value of an edit variable a dual pass over the rows that
// mention it). Variables get their values only in updateVariables(). One thread at a time.
class LinearSolver {
public:
    enum class Result {
        Done,
        // The constraint or edit variable is already there.
        Duplicate,
        // A required constraint that cannot hold beside the required ones already there; nothing changed.
        Unsatisfiable,
        // Not known to this solver.
        Unknown,
        // An edit variable must be optional.
        RequiredEdit,
    };

    LinearSolver();
    ~LinearSolver();
    LinearSolver(const LinearSolver&) = delete;
    LinearSolver& operator=(const LinearSolver&) = delete;

    Result addConstraint(const LinearConstraint&);
    Result removeConstraint(const LinearConstraint&);
    bool hasConstraint(const LinearConstraint&) const;

    // An edit variable takes suggested values at its (optional) priority, as an equality whose constant moves.
    Result addEditVariable(const LinearVariable&, double priority);
    Result removeEditVariable(const LinearVariable&);
    bool hasEditVariable(const LinearVariable&) const;
    Result suggestValue(const LinearVariable&, double value);

    // Writes every variable that any constraint names.
    void updateVariables();

    // Forgets every constraint, edit and variable.
    void reset();

    // The weight of an optional priority in the objective.
    static double weightOfPriority(double priority);

private:
    void rebuild();

    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace pf
