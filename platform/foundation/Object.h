#pragma once

#include <memory>

namespace pf {

class String;

// The root of every reference-counted platform and system class.
class Object : public std::enable_shared_from_this<Object> {
public:
    Object() = default;
    Object(const Object&) = default;
    Object& operator=(const Object&) = default;
    virtual ~Object();

    virtual String className() const;
    // Defaults to "<ClassName: 0x...>".
    virtual String description() const;
};

using ObjectRef = std::shared_ptr<Object>;

} // namespace pf
