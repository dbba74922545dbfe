/*
 * Keeps a set of linear equations and inequalities solved while constraints come and go and edited
 * values move, using an incremental simplex method. createRow() writes a constraint over the
 * current non-basic symbols, one symbol is solved out of the row and substituted everywhere, and
 * optimize() pivots to lower the weighted errors of optional constraints. suggestValue() merely
 * shifts constants and lets dualOptimize() repair rows that turned negative. Non-basic symbols
 * stand at 0, so a basic symbol's value is its row's constant. The solver writes values into the
 * variables only in updateVariables().
 */
#include "platform/layout/LinearSolver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace pf {

LinearVariable::LinearVariable(String name)
    : m_data(std::make_shared<Data>(Data { std::move(name), 0 }))
{
}

LinearConstraint::LinearConstraint(LinearExpression expression, LinearRelation relation, double priority)
{
    // NaN compares false with both limits and would pass through the clamp, so it is replaced
    // first.
    if (std::isnan(priority))
        priority = LinearPriorityRequired;
    priority = std::clamp(priority, 1.0, LinearPriorityRequired);
    m_data = std::make_shared<const Data>(Data { std::move(expression), relation, priority });
}

double LinearSolver::weightOfPriority(double priority)
{
    // Each 125 of priority multiplies the weight by ten: 250 gives 100 and 500 gives 10000. Errors
    // are traded by weight, so a miss of 1 at priority 250 costs as much as a miss of 10 at
    // priority 125.
    return std::pow(10.0, std::clamp(priority, 1.0, LinearPriorityRequired) / 125.0);
}

namespace {

    // Sums that cancel rarely reach exactly 0 in floating point; anything smaller than this counts
    // as 0.
    constexpr double epsilon = 1.0e-8;

    bool nearZero(double value)
    {
        return std::fabs(value) < epsilon;
    }

    // The unknowns of the tableau: the user's variables (external), the slacks of inequalities, the error terms of
    // optional constraints (kept at their least in the objective), and dummies standing for required equalities.
    enum class SymbolKind : uint8_t { Invalid, External, Slack, Error, Dummy };

    struct Symbol {
        uint32_t id { 0 };
        SymbolKind kind { SymbolKind::Invalid };
        bool isValid() const { return kind != SymbolKind::Invalid; }
        // Slacks and errors may take any value of at least 0, so they can leave and enter the basis.
        bool isRestricted() const { return kind == SymbolKind::Slack || kind == SymbolKind::Error; }
        // The id alone decides. An invalid symbol has id 0, which makeSymbol() does not hand out
        // until the counter wraps.
        friend bool operator==(Symbol a, Symbol b) { return a.id == b.id; }
    };

    // constant + sum of coefficient x symbol, its cells sorted by symbol id. Small: most rows of a layout name a
    // handful of symbols, so a sorted vector beats a map.
    class Row {
    public:
        explicit Row(double constant = 0)
            : m_constant(constant)
        {
        }

        double constant() const { return m_constant; }
        const std::vector<std::pair<Symbol, double>>& cells() const { return m_cells; }

        double add(double value) { return m_constant += value; }

        void insert(Symbol symbol, double coefficient = 1)
        {
            // Either the symbol's own cell or the place where it belongs, so inserting there keeps
            // the order the binary searches need. Cells that cancel out are erased, so a symbol
            // that no longer matters cannot be picked for a pivot.
            auto it = find(symbol);
            if (it != m_cells.end() && it->first == symbol) {
                it->second += coefficient;
                if (nearZero(it->second))
                    m_cells.erase(it);
                return;
            }
            if (!nearZero(coefficient))
                m_cells.insert(it, { symbol, coefficient });
        }

        // The other row must not be this one: the loop walks its cells while this row's vector
        // changes.
        void insert(const Row& other, double factor = 1)
        {
            m_constant += other.m_constant * factor;
            for (const auto& [symbol, coefficient] : other.m_cells)
                insert(symbol, coefficient * factor);
        }

        void remove(Symbol symbol)
        {
            auto it = find(symbol);
            if (it != m_cells.end() && it->first == symbol)
                m_cells.erase(it);
        }

        double coefficientFor(Symbol symbol) const
        {
            auto it = std::lower_bound(m_cells.begin(), m_cells.end(), symbol.id,
                [](const std::pair<Symbol, double>& cell, uint32_t id) { return cell.first.id < id; });
            return it != m_cells.end() && it->first == symbol ? it->second : 0.0;
        }

        void reverseSign()
        {
            m_constant = -m_constant;
            for (auto& cell : m_cells)
                cell.second = -cell.second;
        }

        // From "0 = row" to "symbol = row'": the symbol must have a cell.
        void solveFor(Symbol symbol)
        {
            // Moving the symbol to the other side divides the rest by its negated coefficient: 0 =
            // 10 - 2e has the factor 0.5 and becomes e = 5.
            double factor = -1.0 / coefficientFor(symbol);
            remove(symbol);
            m_constant *= factor;
            for (auto& cell : m_cells)
                cell.second *= factor;
        }

        // From "lhs = row" to "rhs = row'".
        void solveFor(Symbol lhs, Symbol rhs)
        {
            // "s = 10 - 2e" is first written as 0 = 10 - 2e - s, then solved for e: e = 5 - 0.5s.
            // The left symbol must not have a cell in the row yet.
            insert(lhs, -1);
            solveFor(rhs);
        }

        // Replaces the symbol by what the row says it equals.
        void substitute(Symbol symbol, const Row& row)
        {
            auto it = find(symbol);
            if (it == m_cells.end() || !(it->first == symbol))
                return;
            // Saved before the erase ends the iterator. Putting x = 3 + s into 1 + 2x gives 7 +
            // 2s.
            double coefficient = it->second;
            m_cells.erase(it);
            insert(row, coefficient);
        }

    private:
        std::vector<std::pair<Symbol, double>>::iterator find(Symbol symbol)
        {
            return std::lower_bound(m_cells.begin(), m_cells.end(), symbol.id,
                [](const std::pair<Symbol, double>& cell, uint32_t id) { return cell.first.id < id; });
        }

        std::vector<std::pair<Symbol, double>> m_cells;
        double m_constant;
    };

    // What a constraint added to the tableau: its marker (slack, error or dummy) and, for optional ones, a second
    // error term.
    struct Tag {
        Symbol marker;
        // Stays invalid for required constraints, which have no error term.
        Symbol other;
    };

    struct EditInfo {
        Tag tag;
        LinearConstraint constraint;
        // The value suggested last; the next suggestion moves the rows by the difference from it.
        double constant;
    };

} // namespace

struct LinearSolver::Impl {
    // The basic rows, in a compact list with an index from symbol id to slot, so that a pass over every row is a
    // plain loop and removals do not leave holes.
    std::vector<std::pair<Symbol, Row>> rows;
    // Holds -1 for a symbol without a row, that is, a non-basic one.
    std::vector<int32_t> slotOfSymbol;
    // The stored handle keeps the variable's data alive, so the address used as the key cannot be
    // reused by another variable while it is filed here.
    std::unordered_map<const void*, std::pair<LinearVariable, Symbol>> variables;
    struct Entry {
        LinearConstraint constraint;
        Tag tag;
        uint64_t sequence;
    };
    std::unordered_map<const void*, Entry> constraints;
    uint64_t nextSequence { 0 };
    std::unordered_map<const void*, EditInfo> edits;
    // May hold stale entries: a symbol can have left the basis or recovered since it was noted.
    // dualOptimize() checks again before acting.
    std::vector<Symbol> infeasible;
    // Written over non-basic symbols like the rows, which is why each substitution must reach it
    // too; its coefficients steer both simplex passes.
    Row objective;
    // Set during phase one only, as a second objective that substitute() keeps in step with the
    // rows.
    std::unique_ptr<Row> artificial;
    uint32_t nextId { 1 };

    Symbol makeSymbol(SymbolKind kind)
    {
        Symbol symbol { nextId++, kind };
        slotOfSymbol.push_back(-1);
        return symbol;
    }

    Row* rowFor(Symbol symbol)
    {
        // Ids start at 1 but the first symbol adds slot 0, so the newest id can lie just past the
        // end; it has no row then.
        if (symbol.id >= slotOfSymbol.size())
            return nullptr;
        int32_t slot = slotOfSymbol[symbol.id];
        return slot < 0 ? nullptr : &rows[size_t(slot)].second;
    }

    void putRow(Symbol symbol, Row row)
    {
        if (symbol.id >= slotOfSymbol.size())
            slotOfSymbol.resize(symbol.id + 1, -1);
        slotOfSymbol[symbol.id] = int32_t(rows.size());
        rows.emplace_back(symbol, std::move(row));
    }

    Row takeRow(Symbol symbol)
    {
        // The symbol must be basic, since the slot is used unchecked.
        int32_t slot = slotOfSymbol[symbol.id];
        Row row = std::move(rows[size_t(slot)].second);
        // The last row fills the hole and its slot entry follows. This moves rows about, so
        // pointers from rowFor() do not survive the call.
        if (size_t(slot) != rows.size() - 1) {
            rows[size_t(slot)] = std::move(rows.back());
            slotOfSymbol[rows[size_t(slot)].first.id] = slot;
        }
        rows.pop_back();
        slotOfSymbol[symbol.id] = -1;
        return row;
    }

    Symbol symbolFor(const LinearVariable& variable)
    {
        auto it = variables.find(variable.identity());
        if (it != variables.end())
            return it->second.second;
        Symbol symbol = makeSymbol(SymbolKind::External);
        variables.emplace(variable.identity(), std::make_pair(variable, symbol));
        return symbol;
    }

    Row createRow(const LinearConstraint& constraint, Tag& tag)
    {
        const auto& expression = constraint.expression();
        Row row(expression.constant());
        for (const auto& term : expression.terms()) {
            if (nearZero(term.coefficient))
                continue;
            Symbol symbol = symbolFor(term.variable);
            // A basic symbol must not appear inside a row, so what its own row says it equals is
            // put in its place.
            if (Row* basic = rowFor(symbol))
                row.insert(*basic, term.coefficient);
            else
                row.insert(symbol, term.coefficient);
        }
        bool required = constraint.isRequired();
        double weight = required ? 0 : weightOfPriority(constraint.priority());
        switch (constraint.relation()) {
        case LinearRelation::LessThanOrEqual:
        case LinearRelation::GreaterThanOrEqual: {
            // The slack takes up the room left: expression + slack = 0 for "at most", expression -
            // slack = 0 for "at least". The error of an optional constraint has the opposite sign
            // and so covers a violation, at the price of its weight.
            double sign = constraint.relation() == LinearRelation::LessThanOrEqual ? 1.0 : -1.0;
            Symbol slack = makeSymbol(SymbolKind::Slack);
            tag.marker = slack;
            row.insert(slack, sign);
            if (!required) {
                Symbol error = makeSymbol(SymbolKind::Error);
                tag.other = error;
                row.insert(error, -sign);
                objective.insert(error, weight);
            }
            break;
        }
        case LinearRelation::Equal:
            if (!required) {
                // The expression equals plus - minus. Both are at least 0, so a deviation to
                // either side costs the same.
                Symbol plus = makeSymbol(SymbolKind::Error);
                Symbol minus = makeSymbol(SymbolKind::Error);
                tag.marker = plus;
                tag.other = minus;
                row.insert(plus, -1);
                row.insert(minus, 1);
                objective.insert(plus, weight);
                objective.insert(minus, weight);
            } else {
                // Stays at 0 because it may not enter the basis, yet leaves its coefficients in
                // the rows, which is how removeConstraint() finds the constraint again.
                Symbol dummy = makeSymbol(SymbolKind::Dummy);
                tag.marker = dummy;
                row.insert(dummy);
            }
            break;
        }
        // Restricted basics need constants of at least 0. With x basic at 4, x - 10 <= 0 reads -6
        // + slack; reversed it is 6 - slack, and the slack can become basic at 6.
        if (row.constant() < 0)
            row.reverseSign();
        return row;
    }

    // The symbol to make basic for a new row: an external one if any, else a restricted marker with a negative
    // coefficient (so it comes out positive).
    static Symbol chooseSubject(const Row& row, const Tag& tag)
    {
        // External variables may be negative, so one of them can become basic whatever its
        // coefficient's sign. A marker must come out at 0 or more, which the non-negative constant
        // and a negative coefficient ensure.
        for (const auto& [symbol, coefficient] : row.cells()) {
            if (symbol.kind == SymbolKind::External)
                return symbol;
        }
        if (tag.marker.isRestricted() && row.coefficientFor(tag.marker) < 0)
            return tag.marker;
        if (tag.other.isRestricted() && row.coefficientFor(tag.other) < 0)
            return tag.other;
        return {};
    }

    static bool allDummies(const Row& row)
    {
        return std::all_of(row.cells().begin(), row.cells().end(),
            [](const auto& cell) { return cell.first.kind == SymbolKind::Dummy; });
    }

    void substitute(Symbol symbol, const Row& row)
    {
        for (auto& [basic, basicRow] : rows) {
            basicRow.substitute(symbol, row);
            // External basics may go below 0; for the others it is a violation left to the dual
            // pass.
            if (basic.kind != SymbolKind::External && basicRow.constant() < 0)
                infeasible.push_back(basic);
        }
        objective.substitute(symbol, row);
        if (artificial)
            artificial->substitute(symbol, row);
    }

    // The entering symbol of the primal pass: a non-dummy with a negative coefficient in the objective.
    static Symbol enteringSymbol(const Row& objective)
    {
        // Raising a symbol with a negative coefficient from 0 lowers the objective; when there is
        // none, the pass is finished. Dummies are skipped since they have to stay at 0.
        for (const auto& [symbol, coefficient] : objective.cells()) {
            if (symbol.kind != SymbolKind::Dummy && coefficient < 0)
                return symbol;
        }
        return {};
    }

    // The row that limits the entering symbol most: the least ratio among restricted basics.
    Symbol leavingSymbol(Symbol entering)
    {
        double best = std::numeric_limits<double>::max();
        Symbol leaving;
        for (const auto& [basic, row] : rows) {
            if (basic.kind == SymbolKind::External)
                continue;
            double coefficient = row.coefficientFor(entering);
            if (coefficient < 0) {
                // How far the entering symbol can grow before this basic reaches 0: a row 10 - 2e
                // allows 5. Going beyond the least such limit would push a restricted symbol below
                // 0.
                double ratio = -row.constant() / coefficient;
                if (ratio < best) {
                    best = ratio;
                    leaving = basic;
                }
            }
        }
        return leaving;
    }

    void pivot(Symbol leaving, Symbol entering)
    {
        // Taken out first so that the substitution does not run over the row being solved.
        Row row = takeRow(leaving);
        row.solveFor(leaving, entering);
        substitute(entering, row);
        putRow(entering, std::move(row));
    }

    // The primal simplex pass over an objective. The objective is bounded below by 0 (a sum of weighted errors),
    // so a missing leaving row means the tableau is damaged: stop rather than loop.
    void optimize(const Row& target)
    {
        for (;;) {
            // target is the live objective or artificial row, which each pivot rewrites through
            // substitute(), so every round sees new coefficients.
            Symbol entering = enteringSymbol(target);
            if (!entering.isValid())
                return;
            Symbol leaving = leavingSymbol(entering);
            if (!leaving.isValid())
                return;
            pivot(leaving, entering);
        }
    }

    // The dual pass after constants moved: brings the infeasible restricted rows back to non-negative.
    void dualOptimize()
    {
        while (!infeasible.empty()) {
            Symbol leaving = infeasible.back();
            infeasible.pop_back();
            Row* row = rowFor(leaving);
            if (!row || row->constant() >= 0)
                continue;
            double best = std::numeric_limits<double>::max();
            Symbol entering;
            for (const auto& [symbol, coefficient] : row->cells()) {
                // Only a symbol with a positive coefficient can lift the negative constant by
                // growing from 0.
                if (coefficient > 0 && symbol.kind != SymbolKind::Dummy) {
                    // The least ratio keeps the objective's coefficients non-negative. For the row
                    // -2 + a + 2b and the objective 3a + 4b the ratios are 3 and 2, so b enters;
                    // letting a enter would leave b with -2.
                    double ratio = objective.coefficientFor(symbol) / coefficient;
                    if (ratio < best) {
                        best = ratio;
                        entering = symbol;
                    }
                }
            }
            if (!entering.isValid())
                continue;
            pivot(leaving, entering);
        }
    }

    // Phase one for a row with no natural subject: an artificial variable, minimised to 0 when the row can hold.
    bool addWithArtificialVariable(const Row& row)
    {
        // A slack by kind, so that it counts as restricted and leavingSymbol() may choose it.
        Symbol art = makeSymbol(SymbolKind::Slack);
        putRow(art, row);
        // A copy, since the same expression is both a row of the tableau and the quantity to
        // minimise. With x required to be 12, x <= 10 gives 2 + slack, which cannot fall below 2:
        // refused.
        artificial = std::make_unique<Row>(row);
        optimize(*artificial);
        bool success = nearZero(artificial->constant());
        artificial.reset();

        if (rowFor(art)) {
            Row basic = takeRow(art);
            // No symbols are left, so the row says nothing beyond its constant and can simply be
            // dropped.
            if (basic.cells().empty())
                return success;
            Symbol entering;
            for (const auto& [symbol, coefficient] : basic.cells()) {
                if (symbol.isRestricted()) {
                    entering = symbol;
                    break;
                }
            }
            if (!entering.isValid())
                return false;
            basic.solveFor(art, entering);
            substitute(entering, basic);
            putRow(entering, std::move(basic));
        }
        // Once non-basic, the artificial symbol stands at 0, so deleting its cells changes no
        // value and keeps it from entering again.
        for (auto& [basic, basicRow] : rows)
            basicRow.remove(art);
        objective.remove(art);
        return success;
    }

    // Undoes the constraint's share of the objective.
    void removeMarkerEffects(Symbol marker, double weight)
    {
        // A basic error is present in the objective as its row's expression, not as a cell of its
        // own, so that expression is what has to be subtracted.
        if (Row* row = rowFor(marker))
            objective.insert(*row, -weight);
        else
            objective.insert(marker, -weight);
    }

    // The row to pivot a non-basic marker into, so that its constraint's row can be dropped.
    Symbol markerLeavingSymbol(Symbol marker)
    {
        // Restricted rows with a negative coefficient come first, at the least ratio, then those
        // with a positive one. The least ratio keeps the other rows of the same kind from going
        // negative. An external row serves only when no restricted row names the marker.
        double firstRatio = std::numeric_limits<double>::max();
        double secondRatio = firstRatio;
        Symbol first, second, third;
        for (const auto& [basic, row] : rows) {
            double coefficient = row.coefficientFor(marker);
            if (coefficient == 0)
                continue;
            if (basic.kind == SymbolKind::External) {
                third = basic;
            } else if (coefficient < 0) {
                double ratio = -row.constant() / coefficient;
                if (ratio < firstRatio) {
                    firstRatio = ratio;
                    first = basic;
                }
            } else {
                double ratio = row.constant() / coefficient;
                if (ratio < secondRatio) {
                    secondRatio = ratio;
                    second = basic;
                }
            }
        }
        return first.isValid() ? first : second.isValid() ? second : third;
    }
};

LinearSolver::LinearSolver()
    : m_impl(std::make_unique<Impl>())
{
}

LinearSolver::~LinearSolver() = default;

LinearSolver::Result LinearSolver::addConstraint(const LinearConstraint& constraint)
{
    auto& impl = *m_impl;
    if (impl.constraints.count(constraint.identity()))
        return Result::Duplicate;

    Tag tag;
    Row row = impl.createRow(constraint, tag);
    Symbol subject = Impl::chooseSubject(row, tag);
    if (!subject.isValid() && Impl::allDummies(row)) {
        // Only required equalities give rows of dummies, and they add nothing to the objective: nothing to undo.
        if (!nearZero(row.constant()))
            return Result::Unsatisfiable;
        // A repeated equality, such as x = 5 twice, cancels to 0 and is kept with its dummy basic,
        // so it can be removed separately. x = 5 followed by x = 7 leaves a constant of 2 and is
        // refused above.
        subject = tag.marker;
    }
    if (!subject.isValid()) {
        if (!impl.addWithArtificialVariable(row)) {
            // Phase one leaves the refused row's traces in the tableau: solve the constraints that were there
            // again, from scratch. They held together before, so this cannot fail; refusals are rare.
            rebuild();
            // rebuild() has replaced the Impl that impl refers to, so the reference must not be
            // used from here on.
            return Result::Unsatisfiable;
        }
    } else {
        // Solved before the substitution, so the other rows receive the subject's value over
        // non-basic symbols; only then does it join them as a basic row.
        row.solveFor(subject);
        impl.substitute(subject, row);
        impl.putRow(subject, std::move(row));
    }
    impl.constraints.emplace(constraint.identity(), Impl::Entry { constraint, tag, impl.nextSequence++ });
    impl.optimize(impl.objective);
    return Result::Done;
}

void LinearSolver::rebuild()
{
    // Copies, because the old Impl is destroyed below. Copied handles share their data, so each
    // constraint keeps its identity.
    std::vector<Impl::Entry> entries;
    for (const auto& [identity, entry] : m_impl->constraints)
        entries.push_back(entry);
    // The map has no useful order; adding in the order of arrival replays the steps that led to
    // the earlier solution.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.sequence < b.sequence; });
    std::vector<std::pair<LinearConstraint, double>> edits;
    for (const auto& [identity, info] : m_impl->edits)
        edits.emplace_back(info.constraint, info.constant);

    m_impl = std::make_unique<Impl>();
    for (const auto& entry : entries)
        addConstraint(entry.constraint);
    for (const auto& [constraint, constant] : edits) {
        const auto& variable = constraint.expression().terms().front().variable;
        auto entry = m_impl->constraints.find(constraint.identity());
        if (entry == m_impl->constraints.end())
            continue;
        // Edit constraints were replayed with the others as "variable = 0", so the constant starts
        // at 0 and the suggestion below applies the full value.
        m_impl->edits.emplace(variable.identity(), EditInfo { entry->second.tag, constraint, 0 });
        suggestValue(variable, constant);
    }
}

LinearSolver::Result LinearSolver::removeConstraint(const LinearConstraint& constraint)
{
    auto& impl = *m_impl;
    auto it = impl.constraints.find(constraint.identity());
    if (it == impl.constraints.end())
        return Result::Unknown;
    Tag tag = it->second.tag;
    impl.constraints.erase(it);

    // The objective's share goes first, while the markers' rows are still in the tableau for
    // removeMarkerEffects() to read. Required constraints have no share.
    if (!constraint.isRequired()) {
        double weight = weightOfPriority(constraint.priority());
        if (tag.marker.kind == SymbolKind::Error)
            impl.removeMarkerEffects(tag.marker, weight);
        if (tag.other.kind == SymbolKind::Error)
            impl.removeMarkerEffects(tag.other, weight);
    }
    if (impl.rowFor(tag.marker)) {
        impl.takeRow(tag.marker);
    } else {
        Symbol leaving = impl.markerLeavingSymbol(tag.marker);
        if (leaving.isValid()) {
            // The marker is solved for and substituted away, but its row is not put back: that
            // drops the constraint. A marker that no row names leaves nothing to take out.
            Row row = impl.takeRow(leaving);
            row.solveFor(leaving, tag.marker);
            impl.substitute(tag.marker, row);
        }
    }
    impl.optimize(impl.objective);
    return Result::Done;
}

bool LinearSolver::hasConstraint(const LinearConstraint& constraint) const
{
    return m_impl->constraints.count(constraint.identity());
}

LinearSolver::Result LinearSolver::addEditVariable(const LinearVariable& variable, double priority)
{
    auto& impl = *m_impl;
    if (impl.edits.count(variable.identity()))
        return Result::Duplicate;
    // NaN would be read as required by the constraint, and a required edit has no error terms for
    // suggestValue() to shift.
    if (std::isnan(priority) || priority >= LinearPriorityRequired)
        return Result::RequiredEdit;
    // Until a value is suggested, the edit pulls the variable towards 0 at its priority.
    LinearConstraint constraint(LinearExpression(variable), LinearRelation::Equal, priority);
    Result result = addConstraint(constraint);
    if (result != Result::Done)
        return result;
    Tag tag = impl.constraints.at(constraint.identity()).tag;
    impl.edits.emplace(variable.identity(), EditInfo { tag, constraint, 0 });
    return Result::Done;
}

LinearSolver::Result LinearSolver::removeEditVariable(const LinearVariable& variable)
{
    auto& impl = *m_impl;
    auto it = impl.edits.find(variable.identity());
    if (it == impl.edits.end())
        return Result::Unknown;
    // A copy of the handle, since erasing the entry ends the one stored there.
    LinearConstraint constraint = it->second.constraint;
    impl.edits.erase(it);
    return removeConstraint(constraint);
}

bool LinearSolver::hasEditVariable(const LinearVariable& variable) const
{
    return m_impl->edits.count(variable.identity());
}

LinearSolver::Result LinearSolver::suggestValue(const LinearVariable& variable, double value)
{
    auto& impl = *m_impl;
    auto it = impl.edits.find(variable.identity());
    if (it == impl.edits.end())
        return Result::Unknown;
    // Infinity or NaN would spoil the row constants for good, so such a value is passed over and
    // the last finite one stays in force.
    if (!std::isfinite(value))
        return Result::Done;
    EditInfo& info = it->second;
    double delta = value - info.constant;
    info.constant = value;

    // A basic plus error equals variable minus target, so its constant falls as the target rises;
    // the minus error moves the other way.
    if (Row* row = impl.rowFor(info.tag.marker)) {
        if (row->add(-delta) < 0)
            impl.infeasible.push_back(info.tag.marker);
    } else if (Row* row = impl.rowFor(info.tag.other)) {
        if (row->add(delta) < 0)
            impl.infeasible.push_back(info.tag.other);
    } else {
        // With both errors non-basic the target is met, and rows depending on it hold plus with
        // the coefficient to scale by. For a lone edit x = plus - minus, suggesting 100 adds 100 ×
        // 1 to x.
        for (auto& [basic, basicRow] : impl.rows) {
            double coefficient = basicRow.coefficientFor(info.tag.marker);
            if (coefficient != 0 && basicRow.add(delta * coefficient) < 0 && basic.kind != SymbolKind::External)
                impl.infeasible.push_back(basic);
        }
    }
    // Shifting constants leaves the objective's coefficients alone, so the dual pass is enough
    // here and no optimize() is needed.
    impl.dualOptimize();
    return Result::Done;
}

void LinearSolver::updateVariables()
{
    for (auto& [identity, entry] : m_impl->variables) {
        // A variable without a row is non-basic and therefore 0.
        Row* row = m_impl->rowFor(entry.second);
        double value = row ? row->constant() : 0.0;
        // Round away the solver's noise so equal layouts give equal frames.
        if (nearZero(value))
            value = 0;
        entry.first.setValue(value);
    }
}

void LinearSolver::reset()
{
    // Drops constraints, edits and known variables together; the variables' handles keep the
    // values written last.
    m_impl = std::make_unique<Impl>();
}

} // namespace pf
