/*
 * Carries decorations onto their target classes at run time. The initializer stored on each
 * category finds both classes by name and starts the installation, which hands over one operation
 * at a time; the implementation each one displaces is kept on the category's superclass, where
 * performSuper finds it later.
 */
#include "framework/View Controllers/GVAccessibilitySafeCategory.h"

void GVAccessibilitySafeCategory::registerClass(pf::ClassRegistry& registry)
{
    // Each registerSafeCategory call comes through here, so the class may already be registered.
    if (!registry.classNamed(className_))
        registry.registerClass<GVAccessibilitySafeCategory>(className_, "");
}

void GVAccessibilitySafeCategory::addInitializer(
    pf::ClassRegistry& registry, const pf::String& name, const pf::String& targetName)
{
    auto category = registry.classNamed(name);
    // The registry is captured by reference and has to outlive the category; the two names are
    // copied.
    category->addMethod("_initializeSafeCategory",
        pf::makeImplementation([&registry, name, targetName](pf::Object*, const pf::Arguments&) {
            if (auto self = registry.classNamed(name))
                installCategoryOnClassNamed(*self, targetName, registry);
            return pf::Value();
        }),
        "v#:", pf::MethodSide::Class);
}

void GVAccessibilitySafeCategory::installCategoryOnClassNamed(
    const pf::Class& category, const pf::String& targetName, const pf::ClassRegistry& registry)
{
    auto target = registry.classNamed(targetName);
    if (!target)
        return;
    for (const auto& method : category.methodList(pf::MethodSide::Instance))
        addCategoryMethodToClass(category, method, *target, false);
    for (const auto& method : category.methodList(pf::MethodSide::Class)) {
        if (method.selector != "load")
            addCategoryMethodToClass(category, method, *target, true);
    }
}

void GVAccessibilitySafeCategory::addCategoryMethodToClass(
    const pf::Class& category, const pf::Method& method, const pf::Class& target, bool isClass)
{
    auto side = isClass ? pf::MethodSide::Class : pf::MethodSide::Instance;
    // This lookup has to precede the change to the target, or it would find the decoration's own
    // operation. It also finds inherited implementations, which addMethod then shadows on the
    // target without altering the parent class.
    auto prior = target.lookUpMethod(method.selector, side);
    if (target.ownMethod(method.selector, side))
        target.replaceMethod(method.selector, method.implementation, method.typeEncoding, side);
    else
        target.addMethod(method.selector, method.implementation, method.typeEncoding, side);
    if (!prior)
        return;
    auto superHalf = category.superclass();
    if (!superHalf)
        return;
    // Without the N, N_super, base shape the operation stays installed but its predecessor is not
    // kept, so a class that other categories may share receives nothing.
    auto base = superHalf->superclass();
    if (!base || base->name() != className_)
        return;
    // A second installation finds the first prior implementation there and keeps it.
    superHalf->addMethod(method.selector, prior->implementation, prior->typeEncoding, side);
}

pf::Value GVAccessibilitySafeCategory::performSuper(const pf::Class& category, const pf::String& selector,
    pf::Object* receiver, const pf::Arguments& arguments, pf::MethodSide side)
{
    // The search starts above the category. Starting at the category itself would find the calling
    // operation again and recurse without end.
    auto superHalf = category.superclass();
    auto method = superHalf ? superHalf->lookUpMethod(selector, side) : std::nullopt;
    if (!method)
        return {};
    return (*method->implementation)(receiver, arguments);
}
