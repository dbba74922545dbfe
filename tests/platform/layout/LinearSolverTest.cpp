/*
 * Checks a solver for linear constraints with priorities, first on small systems worked out by
 * hand and then on random ones. Constraints are built as an expression compared with zero and
 * added to a solver, which answers each call with a Result. Solutions reach the variables only
 * through updateVariables(), so each test calls it before reading values. Required constraints
 * must hold exactly or be refused when added, while optional ones are met as closely as the
 * stronger ones allow.
 */
#include "platform/layout/LinearSolver.h"

#include <cmath>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <vector>

namespace {

using pf::LinearConstraint;
using pf::LinearExpression;
using pf::LinearRelation;
using pf::LinearSolver;
using pf::LinearVariable;
using Result = LinearSolver::Result;

// These are constexpr because they also serve as case labels in the random test's switch.
constexpr auto Equal = LinearRelation::Equal;
constexpr auto AtMost = LinearRelation::LessThanOrEqual;
constexpr auto AtLeast = LinearRelation::GreaterThanOrEqual;

// "a == b + constant" and the like, as the tests write them.
LinearConstraint relate(const LinearExpression& a, LinearRelation relation, const LinearExpression& b,
    double priority = pf::LinearPriorityRequired)
{
    // Both sides are moved to the left, as the solver compares one expression with zero: x == 10
    // is held as x - 10 == 0. The sign of that difference matters when residuals are checked
    // later.
    return LinearConstraint(a - b, relation, priority);
}

LinearExpression expr(const LinearVariable& variable)
{
    return LinearExpression(variable);
}

TEST(LinearSolver, SolvesSmallSystemsAsWorkedByHand)
{
    struct Case {
        const char* name;
        // A function and not a ready list, because the constraints must refer to the variables
        // that the loop creates anew for each case.
        std::function<std::vector<LinearConstraint>(const LinearVariable& x, const LinearVariable& y)> build;
        double x;
        double y;
    };
    // A variable that no constraint mentions reads as 0, which is why the cases that use x alone
    // expect 0 for y.
    const Case cases[] = {
        { "a fixed value", [](auto& x, auto&) { return std::vector { relate(expr(x), Equal, 10) }; }, 10, 0 },
        { "an optional value inside required bounds",
            [](auto& x, auto&) {
                return std::vector { relate(expr(x), AtLeast, 10), relate(expr(x), AtMost, 20),
                    relate(expr(x), Equal, 15, 250) };
            },
            15, 0 },
        { "an optional value above the upper bound stops at it",
            [](auto& x, auto&) {
                // A wish that cannot be met is not dropped: it still pulls x as near to 30 as the
                // bound allows, which is 20 and not some other value from 10 to 20.
                return std::vector { relate(expr(x), AtLeast, 10), relate(expr(x), AtMost, 20),
                    relate(expr(x), Equal, 30, 250) };
            },
            20, 0 },
        { "two widths sharing a row of 300 with margins 10 and a gap of 8",
            // x: the first width, y: the second's left edge; the first starts at 10, the second ends at 290.
            [](auto& x, auto& y) {
                // The second edge is 10 + x + 8, so y = x + 18. Equal widths need 290 - y = x,
                // hence 272 = 2x, which gives x = 136 and y = 154.
                return std::vector { relate(expr(y), Equal, expr(x) + LinearExpression(18)),
                    relate(LinearExpression(290) - expr(y), Equal, expr(x)) };
            },
            136, 154 },
        { "a multiplier: y is half of x plus 4",
            [](auto& x, auto& y) {
                return std::vector { relate(expr(x), Equal, 40), relate(expr(y), Equal, expr(x) * 0.5 + 4) };
            },
            40, 24 },
        { "the higher optional priority wins",
            [](auto& x, auto&) {
                return std::vector { relate(expr(x), Equal, 0, 250), relate(expr(x), Equal, 100, 750) };
            },
            100, 0 },
        { "a required bound beats every optional one",
            [](auto& x, auto&) {
                return std::vector { relate(expr(x), Equal, 100, 999), relate(expr(x), AtMost, 50) };
            },
            50, 0 },
        { "priorities in order: 999 over 750 over 250",
            [](auto& x, auto& y) {
                // Each variable has its own contest: 750 beats 250 for x, and 999 beats 750 for y,
                // whatever the order in which they were added.
                return std::vector { relate(expr(x), Equal, 1, 250), relate(expr(x), Equal, 2, 750),
                    relate(expr(y), Equal, 3, 750), relate(expr(y), Equal, 4, 999) };
            },
            2, 4 },
        { "a priority that is not a number is required",
            [](auto& x, auto&) {
                // Were NaN read as any optional priority, the wish for 9 at 999 could win; a
                // result of 7 shows it counts as required.
                return std::vector { relate(expr(x), Equal, 7, NAN), relate(expr(x), Equal, 9, 999) };
            },
            7, 0 },
    };
    for (const auto& test : cases) {
        LinearSolver solver;
        LinearVariable x("x"), y("y");
        // An optional constraint is accepted as Done even when it contradicts others; only
        // required ones can be unsatisfiable.
        for (const auto& constraint : test.build(x, y))
            EXPECT_EQ(solver.addConstraint(constraint), Result::Done) << test.name;
        solver.updateVariables();
        EXPECT_NEAR(x.value(), test.x, 1e-6) << test.name;
        EXPECT_NEAR(y.value(), test.y, 1e-6) << test.name;
    }
}

TEST(LinearSolver, ARequiredConflictIsRefusedAndTheRestStillSolves)
{
    LinearSolver solver;
    LinearVariable x("x"), y("y"), z("z");
    ASSERT_EQ(solver.addConstraint(relate(expr(x), Equal, 10)), Result::Done);
    // Kept in a variable so that the solver can be asked about this very constraint after refusing
    // it.
    auto conflicting = relate(expr(x), Equal, 20);
    EXPECT_EQ(solver.addConstraint(conflicting), Result::Unsatisfiable);
    EXPECT_FALSE(solver.hasConstraint(conflicting));

    // Through inequalities, which takes the solver's other path to the refusal.
    ASSERT_EQ(solver.addConstraint(relate(expr(y), AtLeast, expr(x) + LinearExpression(5))), Result::Done);
    // With x at 10, y must be at least 15, so a limit of 12 cannot hold.
    EXPECT_EQ(solver.addConstraint(relate(expr(y), AtMost, 12)), Result::Unsatisfiable);
    // This works only if the refused limit left nothing behind: y can reach 40 and z then doubles
    // it to 80.
    ASSERT_EQ(solver.addConstraint(relate(expr(y), Equal, 40, 500)), Result::Done);
    ASSERT_EQ(solver.addConstraint(relate(expr(z), Equal, expr(y) * 2)), Result::Done);
    solver.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 10);
    EXPECT_DOUBLE_EQ(y.value(), 40);
    EXPECT_DOUBLE_EQ(z.value(), 80);
}

TEST(LinearSolver, EditVariablesFollowSuggestedValues)
{
    LinearSolver solver;
    LinearVariable width("width"), left("left"), right("right");
    // Two halves of a width with a 10-point gap.
    solver.addConstraint(relate(expr(left) + expr(right) + LinearExpression(10), Equal, expr(width)));
    solver.addConstraint(relate(expr(left), Equal, expr(right)));
    // An edit variable needs a priority below required, otherwise a suggestion could contradict
    // the required constraints.
    ASSERT_EQ(solver.addEditVariable(width, 999), Result::Done);
    // The values go up and down, and 10 uses up the gap exactly: the halves are 100, 200, 0 and
    // 40.
    for (double value : { 210.0, 410.0, 10.0, 90.0 }) {
        ASSERT_EQ(solver.suggestValue(width, value), Result::Done);
        solver.updateVariables();
        EXPECT_NEAR(width.value(), value, 1e-9);
        EXPECT_NEAR(left.value(), (value - 10) / 2, 1e-9) << value;
    }
    // A required floor under the edit: the edit gives way.
    solver.addConstraint(relate(expr(left), AtLeast, 30));
    // A width of 20 would make each half 5. The floor of 30 is required and the edit is only 999,
    // so the width becomes 30 + 30 + 10 = 70.
    solver.suggestValue(width, 20);
    solver.updateVariables();
    EXPECT_NEAR(left.value(), 30, 1e-9);
    EXPECT_NEAR(width.value(), 70, 1e-9);

    // A second registration is refused even with a different priority.
    EXPECT_EQ(solver.addEditVariable(width, 500), Result::Duplicate);
    EXPECT_EQ(solver.addEditVariable(left, 1000), Result::RequiredEdit);
    // The refused call above did not make left an edit variable, so it takes no suggestion.
    EXPECT_EQ(solver.suggestValue(left, 3), Result::Unknown);
    EXPECT_EQ(solver.removeEditVariable(width), Result::Done);
    EXPECT_FALSE(solver.hasEditVariable(width));
}

TEST(LinearSolver, RemovingAConstraintLetsTheOthersDecide)
{
    LinearSolver solver;
    LinearVariable x("x");
    auto fixed = relate(expr(x), Equal, 10);
    solver.addConstraint(fixed);
    // The wish for 20 is accepted while the required 10 overrules it, and it stays in the solver,
    // ready to act once that constraint is gone.
    solver.addConstraint(relate(expr(x), Equal, 20, 500));
    solver.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 10);
    EXPECT_EQ(solver.addConstraint(fixed), Result::Duplicate);
    EXPECT_EQ(solver.removeConstraint(fixed), Result::Done);
    EXPECT_EQ(solver.removeConstraint(fixed), Result::Unknown);
    // Removing a constraint does not by itself change what the variables hold; the new solution
    // has to be written out again.
    solver.updateVariables();
    EXPECT_DOUBLE_EQ(x.value(), 20);
}

// Systems that hold by construction: values are drawn first, and each constraint is true of them (equalities
// exactly, inequalities with room). Whatever the order of additions and removals, every required constraint the
// solver holds must be met by its solution.
TEST(LinearSolver, RandomFeasibleSystemsKeepEveryRequiredConstraint)
{
    // The fixed seed repeats the same systems on each run with a given standard library, so a
    // failing round can be reproduced.
    std::mt19937 random(20261228);
    for (int round = 0; round < 200; ++round) {
        const int count = 6;
        std::vector<LinearVariable> variables;
        std::vector<double> truth;
        for (int i = 0; i < count; ++i) {
            variables.emplace_back("v" + std::to_string(i));
            // Whole numbers keep the values computed from them exact, so an equality is not made
            // false by rounding.
            truth.push_back(std::uniform_int_distribution<int>(-50, 50)(random));
        }
        std::vector<LinearConstraint> constraints;
        for (int i = 0; i < 12; ++i) {
            // Both indices may pick the same variable, and the factor may be 0 or 1. The terms can
            // then cancel to a constant, as in x - x == 0, which the solver has to accept as well.
            int a = std::uniform_int_distribution<int>(0, count - 1)(random);
            int b = std::uniform_int_distribution<int>(0, count - 1)(random);
            double factor = std::uniform_int_distribution<int>(-2, 2)(random);
            LinearExpression expression = expr(variables[size_t(a)]) - expr(variables[size_t(b)]) * factor;
            // With values 10 and 3 and a factor of 2 this is 4. The inequalities then become at
            // least 1 or at most 7, and the equality is exactly 4.
            double value = truth[size_t(a)] - factor * truth[size_t(b)];
            // Only the last kind can be false for the drawn values. Its priorities run from 100 to
            // 900, below required, so it can never make the system unsatisfiable.
            int kind = std::uniform_int_distribution<int>(0, 3)(random);
            if (kind == 0)
                constraints.push_back(relate(expression, AtLeast, value - 3));
            else if (kind == 1)
                constraints.push_back(relate(expression, AtMost, value + 3));
            else if (kind == 2)
                constraints.push_back(relate(expression, Equal, value));
            else // an optional wish that may be false
                constraints.push_back(relate(expression, Equal, value + 7, 100 + 100 * (i % 9)));
        }
        LinearSolver solver;
        std::vector<LinearConstraint> held;
        for (const auto& constraint : constraints) {
            // The drawn values satisfy every required constraint at once, so a refusal here would
            // be wrong.
            ASSERT_EQ(solver.addConstraint(constraint), Result::Done) << "round " << round;
            held.push_back(constraint);
            if (std::uniform_int_distribution<int>(0, 4)(random) == 0) {
                // The list is never empty at this point because a constraint was just appended, so
                // the upper index cannot wrap around. The one just added may be the one removed.
                size_t victim = std::uniform_int_distribution<size_t>(0, held.size() - 1)(random);
                ASSERT_EQ(solver.removeConstraint(held[victim]), Result::Done);
                // The list must mirror the solver, or the checks below would demand constraints
                // that it no longer holds.
                held.erase(held.begin() + std::ptrdiff_t(victim));
            }
            solver.updateVariables();
            for (const auto& kept : held) {
                if (!kept.isRequired())
                    continue;
                // This is the left side minus the right at the solution: zero for an equality, not
                // negative for at least, not positive for at most.
                double residual = kept.expression().value();
                switch (kept.relation()) {
                case Equal:
                    EXPECT_NEAR(residual, 0, 1e-6) << "round " << round;
                    break;
                case AtLeast:
                    EXPECT_GE(residual, -1e-6) << "round " << round;
                    break;
                case AtMost:
                    EXPECT_LE(residual, 1e-6) << "round " << round;
                    break;
                }
            }
        }
    }
}

TEST(LinearSolver, PriorityWeightsGrowTenfoldEvery125Points)
{
    // The priorities are 125 apart, so the weights differ by a factor of ten.
    EXPECT_NEAR(LinearSolver::weightOfPriority(375) / LinearSolver::weightOfPriority(250), 10, 1e-9);
    EXPECT_EQ(LinearSolver::weightOfPriority(-5), LinearSolver::weightOfPriority(1));
    // Priorities are clamped at both ends: 4000 comes down to required, and 0 below comes up to 1.
    // The expression is a bare constant, as only the priority matters here.
    LinearConstraint clamped(LinearExpression(1), Equal, 4000);
    EXPECT_TRUE(clamped.isRequired());
    EXPECT_EQ(LinearConstraint(LinearExpression(1), Equal, 0).priority(), 1);
}

} // namespace
