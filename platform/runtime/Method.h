#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"

#include <functional>
#include <memory>
#include <vector>

namespace pf {

using Arguments = std::vector<Value>;
// An operation's body: the receiver (null on the class side) and the arguments after it; the result, or none.
using MethodBody = std::function<Value(Object* receiver, const Arguments&)>;
// Shared and immutable, so that an implementation can be handed from one table to another and compared.
using Implementation = std::shared_ptr<const MethodBody>;

inline Implementation makeImplementation(MethodBody body)
{
    return std::make_shared<const MethodBody>(std::move(body));
}

enum class MethodSide { Instance, Class };

// One entry of a class's method table: a selector ("setTitle:" style), its implementation and type encoding
// ("v@:@": result, receiver, selector, then each argument).
struct Method {
    String selector;
    Implementation implementation;
    String typeEncoding;

    // The number of arguments after the receiver and the selector, from the encoding.
    size_t argumentCount() const;
    // The encoding of argument `index` (0 is the first after the selector); null when there is none.
    String argumentType(size_t index) const;
};

// The elements of a type encoding: the result, then receiver, selector and each argument. An object type may carry
// its class in quotes (@"String"); digits (frame offsets) and qualifiers (r, n, N, o, O, R, V) are dropped.
std::vector<String> splitTypeEncoding(const String&);

} // namespace pf
