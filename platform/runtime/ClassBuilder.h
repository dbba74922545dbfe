#pragma once

#include "platform/runtime/Class.h"
#include "platform/runtime/PropertyCoding.h"

#include <type_traits>

namespace pf {

// Fills in a class while it registers: its adopted protocols and its properties by key, each from a getter and
// (unless read-only) a setter of T or of one of its bases.
template <typename T> class ClassBuilder {
public:
    explicit ClassBuilder(Class& target)
        : m_class(target)
    {
    }

    ClassBuilder& conformsTo(const String& protocol)
    {
        m_class.m_protocols.push_back(protocol);
        return *this;
    }

    template <typename GetterOwner, typename Result, typename SetterOwner, typename Parameter>
    ClassBuilder& property(
        const String& key, Result (GetterOwner::*getter)() const, void (SetterOwner::*setter)(Parameter))
    {
        static_assert(std::is_base_of_v<GetterOwner, T> && std::is_base_of_v<SetterOwner, T>);
        using Coding = PropertyCoding<std::remove_cvref_t<Parameter>>;
        add({ key, makeGetter(getter),
            [setter, key](Object& object, const Value& value, const ClassRegistry& registry) {
                (receiver(object, key).*setter)(Coding::fromValue(value, registry));
            } });
        return *this;
    }

    template <typename Owner, typename Result>
    ClassBuilder& readonlyProperty(const String& key, Result (Owner::*getter)() const)
    {
        static_assert(std::is_base_of_v<Owner, T>);
        add({ key, makeGetter(getter), nullptr });
        return *this;
    }

private:
    template <typename Owner, typename Result> static Class::Getter makeGetter(Result (Owner::*getter)() const)
    {
        using Coding = PropertyCoding<std::remove_cvref_t<Result>>;
        return [getter](const Object& object) {
            auto* typed = dynamic_cast<const T*>(&object);
            if (!typed)
                Exception::raise(InvalidArgumentException, "object is not of the property's class");
            return Coding::toValue((typed->*getter)());
        };
    }

    static T& receiver(Object& object, const String& key)
    {
        auto* typed = dynamic_cast<T*>(&object);
        if (!typed)
            Exception::raise(InvalidArgumentException, String("object is not of the class of the property ") + key);
        return *typed;
    }

    void add(Class::Property property)
    {
        for (auto& existing : m_class.m_properties) {
            if (existing.key == property.key) {
                existing = std::move(property);
                return;
            }
        }
        m_class.m_properties.push_back(std::move(property));
    }

    Class& m_class;
};

} // namespace pf
