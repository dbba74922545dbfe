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

    // The first-use hook (Class::initializeIfNeeded).
    ClassBuilder& initializer(Class::Initializer hook)
    {
        m_class.m_initializer = std::move(hook);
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
            },
            {} });
        return *this;
    }

    template <typename Owner, typename Result>
    ClassBuilder& readonlyProperty(const String& key, Result (Owner::*getter)() const)
    {
        static_assert(std::is_base_of_v<Owner, T>);
        add({ key, makeGetter(getter), nullptr, {} });
        return *this;
    }

    // The attribute list of a declared property, as text: "T@\"String\",C,N,V_title". Each comma-separated
    // item is a code letter followed by its value.
    ClassBuilder& propertyAttributes(const String& key, const String& attributes)
    {
        for (auto& existing : m_class.m_properties) {
            if (existing.key == key) {
                existing.attributes = parseAttributes(attributes);
                return *this;
            }
        }
        Exception::raise(InvalidArgumentException, String("No property ") + key + " to describe");
    }

    // An instance variable through a data member of T (or of a base of T).
    template <typename Owner, typename Field>
    ClassBuilder& ivar(const String& name, const String& typeEncoding, Field Owner::*member)
    {
        static_assert(std::is_base_of_v<Owner, T>);
        using Coding = PropertyCoding<std::remove_cvref_t<Field>>;
        m_class.m_ivars.push_back({ name, typeEncoding,
            [member, name](const Object& object) { return Coding::toValue(constReceiver(object, name).*member); },
            [member, name](Object& object, const Value& value, const ClassRegistry& registry) {
                receiver(object, name).*member = Coding::fromValue(value, registry);
            },
            [member, name](Object& object) -> void* { return &(receiver(object, name).*member); } });
        return *this;
    }

    // A built-in instance operation: its body runs with the receiver as a T.
    ClassBuilder& method(
        const String& selector, const String& typeEncoding, std::function<Value(T&, const Arguments&)> body)
    {
        m_class.addBuiltInMethod(
            { selector,
                makeImplementation([body = std::move(body), selector](Object* object, const Arguments& arguments) {
                    if (!object)
                        Exception::raise(
                            InvalidArgumentException, String("An instance operation needs a receiver: ") + selector);
                    return body(receiver(*object, selector), arguments);
                }),
                typeEncoding },
            MethodSide::Instance);
        return *this;
    }

    // A built-in instance operation that may run with a receiver of another class (a decoration copied onto
    // other classes by the runtime): the body gets the receiver as it is.
    ClassBuilder& anyReceiverMethod(const String& selector, const String& typeEncoding, MethodBody body)
    {
        m_class.addBuiltInMethod({ selector, makeImplementation(std::move(body)), typeEncoding }, MethodSide::Instance);
        return *this;
    }

    // A built-in class operation.
    ClassBuilder& classMethod(
        const String& selector, const String& typeEncoding, std::function<Value(const Arguments&)> body)
    {
        m_class.addBuiltInMethod(
            { selector, makeImplementation([body = std::move(body)](Object*, const Arguments& arguments) {
                 return body(arguments);
             }),
                typeEncoding },
            MethodSide::Class);
        return *this;
    }

private:
    static std::vector<Class::PropertyAttribute> parseAttributes(const String& text)
    {
        std::vector<Class::PropertyAttribute> result;
        const std::u16string& chars = text.characters();
        size_t start = 0;
        while (start < chars.size()) {
            // Commas inside a quoted class name belong to it.
            size_t end = start;
            bool quoted = false;
            while (end < chars.size() && (quoted || chars[end] != u',')) {
                if (chars[end] == u'"')
                    quoted = !quoted;
                ++end;
            }
            if (end > start)
                result.push_back(
                    { chars[start], String(std::u16string_view(chars).substr(start + 1, end - start - 1)) });
            start = end + 1;
        }
        return result;
    }

    static const T& constReceiver(const Object& object, const String& key)
    {
        auto* typed = dynamic_cast<const T*>(&object);
        if (!typed)
            Exception::raise(InvalidArgumentException, String("object is not of the class of ") + key);
        return *typed;
    }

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
