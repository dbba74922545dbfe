#pragma once

#include "platform/foundation/String.h"

#include <memory>
#include <vector>

namespace pf {

// An unknown of a linear system: a shared handle, so copies name the same unknown. The solver writes its value
// when asked to update; until then (or once the solver that knew it is gone) it keeps the last value written.
class LinearVariable {
public:
    explicit LinearVariable(String name = {});

    const String& name() const { return m_data->name; }
    double value() const { return m_data->value; }
    void setValue(double value) { m_data->value = value; }

    friend bool operator==(const LinearVariable& a, const LinearVariable& b) { return a.m_data == b.m_data; }
    // Stable for the variable's life: the key the solver files it under.
    const void* identity() const { return m_data.get(); }

private:
    struct Data {
        String name;
        double value { 0 };
    };
    std::shared_ptr<Data> m_data;
};

struct LinearTerm {
    LinearVariable variable;
    double coefficient { 1 };
};

// A sum of terms plus a constant. Terms naming one variable twice are fine: the solver adds them up.
class LinearExpression {
public:
    LinearExpression(double constant = 0)
        : m_constant(constant)
    {
    }
    LinearExpression(const LinearVariable& variable, double coefficient = 1, double constant = 0)
        : m_terms { { variable, coefficient } }
        , m_constant(constant)
    {
    }

    const std::vector<LinearTerm>& terms() const { return m_terms; }
    double constant() const { return m_constant; }
    void setConstant(double constant) { m_constant = constant; }

    LinearExpression& add(const LinearVariable& variable, double coefficient = 1)
    {
        m_terms.push_back({ variable, coefficient });
        return *this;
    }
    LinearExpression& add(const LinearExpression& other, double factor = 1)
    {
        for (const auto& term : other.m_terms)
            m_terms.push_back({ term.variable, term.coefficient * factor });
        m_constant += other.m_constant * factor;
        return *this;
    }
    // The value of the expression from its variables' current values.
    double value() const
    {
        double sum = m_constant;
        for (const auto& term : m_terms)
            sum += term.coefficient * term.variable.value();
        return sum;
    }

private:
    std::vector<LinearTerm> m_terms;
    double m_constant { 0 };
};

inline LinearExpression operator+(LinearExpression a, const LinearExpression& b)
{
    return a.add(b);
}
inline LinearExpression operator-(LinearExpression a, const LinearExpression& b)
{
    return a.add(b, -1);
}
inline LinearExpression operator*(LinearExpression a, double factor)
{
    LinearExpression scaled(0);
    return scaled.add(a, factor);
}
inline LinearExpression operator*(double factor, const LinearExpression& a)
{
    return a * factor;
}

// The relations of the layout system, with its numbers.
enum class LinearRelation : int64_t { LessThanOrEqual = -1, Equal = 0, GreaterThanOrEqual = 1 };

// The priorities of the layout system: 1000 is required; anything lower may be given up, the lower first.
constexpr double LinearPriorityRequired = 1000;

// "expression relation 0" at a priority. A shared handle: the solver knows a constraint by its identity, so the same
// handle is what removes it again.
class LinearConstraint {
public:
    LinearConstraint(LinearExpression expression, LinearRelation relation, double priority = LinearPriorityRequired);

    const LinearExpression& expression() const { return m_data->expression; }
    LinearRelation relation() const { return m_data->relation; }
    // Clamped into 1...1000; not a number reads as required.
    double priority() const { return m_data->priority; }
    bool isRequired() const { return m_data->priority >= LinearPriorityRequired; }

    friend bool operator==(const LinearConstraint& a, const LinearConstraint& b) { return a.m_data == b.m_data; }
    const void* identity() const { return m_data.get(); }

private:
    struct Data {
        LinearExpression expression;
        LinearRelation relation;
        double priority;
    };
    std::shared_ptr<const Data> m_data;
};

} // namespace pf
