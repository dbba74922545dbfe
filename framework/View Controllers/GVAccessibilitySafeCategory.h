#pragma once

#include "platform/runtime/ClassRegistry.h"

// The base of the screen-reader decorations. A decoration N is a pair of registered classes: N_super, directly
// below this class, and N below N_super. N's own operations are copied onto a target class at installation; the
// target's previous implementations go to N_super, so that N's code reaches the target's earlier behaviour by
// calling its superclass's version (performSuper). N's class operation _initializeSafeCategory installs it.
// Main thread only.
class GVAccessibilitySafeCategory : public pf::Object {
public:
    static constexpr const char* className_ = "GVAccessibilitySafeCategory";

    // Registers this class with the registry (once per registry).
    static void registerClass(pf::ClassRegistry& = pf::ClassRegistry::shared());

    // Registers the decoration pair `name`_super and `name` for `T`, a class below GVAccessibilitySafeCategory:
    // `describe` adds N's operations, and N receives the class operation _initializeSafeCategory, which installs N
    // on the class named `targetName`.
    template <typename T>
    static void registerSafeCategory(pf::ClassRegistry& registry, const pf::String& name, const pf::String& targetName,
        void (*describe)(pf::ClassBuilder<T>&))
    {
        registerClass(registry);
        registry.registerClass<SuperHalf>(name + "_super", className_);
        registry.registerClass<T>(name, name + "_super", describe);
        addInitializer(registry, name, targetName);
    }

    // installCategoryOnClassNamed: sent to the decoration class. Copies the decoration's own instance operations,
    // then its own class operations but "load", onto the target; a target name that names no class installs nothing.
    static void installCategoryOnClassNamed(const pf::Class& category, const pf::String& targetName,
        const pf::ClassRegistry& = pf::ClassRegistry::shared());
    // _addCategoryMethod:toClass:isClass:. Puts one operation on the target (adding it, or replacing the target's
    // own), and gives the target's previous implementation to the decoration's superclass when that is a direct
    // child of this class and has none for the selector yet.
    static void addCategoryMethodToClass(
        const pf::Class& category, const pf::Method&, const pf::Class& target, bool isClass);

    // The decoration's superclass's version of the operation: the target's behaviour before installation. None
    // when there was none.
    static pf::Value performSuper(const pf::Class& category, const pf::String& selector, pf::Object* receiver,
        const pf::Arguments& = {}, pf::MethodSide = pf::MethodSide::Instance);

    pf::String className() const override { return className_; }

private:
    class SuperHalf;
    static void addInitializer(pf::ClassRegistry&, const pf::String& name, const pf::String& targetName);
};

// The N_super half: no state and no operations of its own until an installation gives it the prior ones.
class GVAccessibilitySafeCategory::SuperHalf : public GVAccessibilitySafeCategory { };
