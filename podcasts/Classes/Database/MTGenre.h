#pragma once

#include "platform/foundation/Array.h"
#include "platform/foundation/Dictionary.h"
#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"

#include <memory>

// A store genre: a name, an identifier and the genre's child entries, which it carries without looking at them.
// A plain value object without locking. Its coded form is a keyed dictionary ("name", "identifier", "children").
class MTGenre : public pf::Object {
public:
    MTGenre() = default;

    const pf::String& name() const { return m_name; }
    void setName(const pf::String& name) { m_name = name; }
    const pf::String& identifier() const { return m_identifier; }
    void setIdentifier(const pf::String& identifier) { m_identifier = identifier; }
    // Shared, not copied, by copy().
    const std::shared_ptr<pf::Array>& children() const { return m_children; }
    void setChildren(std::shared_ptr<pf::Array> children) { m_children = std::move(children); }

    void encodeWithCoder(pf::Dictionary& coder) const;
    static std::shared_ptr<MTGenre> initWithCoder(const pf::Dictionary& coder);
    // A shallow copy: the same name, identifier and children array.
    std::shared_ptr<MTGenre> copy() const;

    pf::String className() const override { return "MTGenre"; }
    // "<address> name identifier"
    pf::String description() const override;

private:
    pf::String m_name;
    pf::String m_identifier;
    std::shared_ptr<pf::Array> m_children;
};
