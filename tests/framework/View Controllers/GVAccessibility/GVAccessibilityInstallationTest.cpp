// Installation touches process-wide state (the install flag and the shared class tables), so it runs in a process
// of its own.

#include "framework/View Controllers/GVAccessibilitySafeCategory.h"
#include "framework/View Controllers/GVAccessibilitySupport.h"

#include <gtest/gtest.h>

using pf::Arguments;
using pf::String;
using pf::Value;

namespace {

// The decorated classes: a base with two operations and a subclass that declares one of them itself.
class Control : public pf::Object {
public:
    std::string log;
};
class FancyControl : public Control { };

void describeControl(pf::ClassBuilder<Control>& builder)
{
    builder.method("accessibilityLabel", "@@:", [](Control&, const Arguments&) { return Value("plain label"); })
        .method("accessibilityHint", "@@:", [](Control&, const Arguments&) { return Value("plain hint"); })
        .classMethod("layerClass", "#@:", [](const Arguments&) { return Value("Layer"); });
}

void describeFancy(pf::ClassBuilder<FancyControl>& builder)
{
    builder.method("accessibilityLabel", "@@:", [](FancyControl&, const Arguments&) { return Value("fancy label"); });
}

// Which categories ran their initialiser, in order.
std::vector<std::string>& installed()
{
    static std::vector<std::string> names;
    return names;
}

// One decoration class per name, each a type of its own. Its initialiser notes its name, then installs as every
// decoration's does; its one class operation lands on the target.
template <int N> class Category : public GVAccessibilitySafeCategory {
};

template <int N> void describeCategory(pf::ClassBuilder<Category<N>>& builder)
{
    const std::string name = GVAccessibilitySafeCategoryNames()[N].utf8();
    builder
        .classMethod("_initializeSafeCategory", "v#:",
            [name](const Arguments&) {
                installed().push_back(name);
                GVAccessibilitySafeCategory::installCategoryOnClassNamed(
                    *pf::ClassRegistry::shared().classNamed(String(name)), "GVInstallTestTarget");
                return Value();
            })
        .classMethod("installedBy", "@#:", [name](const Arguments&) { return Value(name); });
}

template <int... N> void registerRecorders(std::integer_sequence<int, N...>)
{
    auto& registry = pf::ClassRegistry::shared();
    (GVAccessibilitySafeCategory::registerSafeCategory<Category<N>>(
         registry, GVAccessibilitySafeCategoryNames()[N], "GVInstallTestTarget", &describeCategory<N>),
        ...);
}

// The decoration of Control: a label that adds to the previous one, a hint of its own and a new operation.
class ControlAccessibility : public GVAccessibilitySafeCategory { };

const pf::Class& controlCategory()
{
    return *pf::ClassRegistry::shared().classNamed("GVTestControlAccessibility");
}

void describeControlAccessibility(pf::ClassBuilder<ControlAccessibility>& builder)
{
    builder
        .anyReceiverMethod("accessibilityLabel", "@@:",
            [](pf::Object* self, const Arguments&) {
                // Runs with the target's instance as the receiver.
                EXPECT_TRUE(dynamic_cast<Control*>(self));
                Value prior = GVAccessibilitySafeCategory::performSuper(controlCategory(), "accessibilityLabel", self);
                return Value(String("decorated ") + prior.stringValue());
            })
        .anyReceiverMethod("accessibilityTraits", "Q@:", [](pf::Object*, const Arguments&) { return Value(8); })
        .classMethod("layerClass", "#@:",
            [](const Arguments&) {
                return Value(String("decorated ")
                    + GVAccessibilitySafeCategory::performSuper(
                        controlCategory(), "layerClass", nullptr, {}, pf::MethodSide::Class)
                          .stringValue());
            })
        .classMethod("load", "v#:", [](const Arguments&) { return Value("never copied"); });
}

} // namespace

TEST(GVAccessibilityInstallation, NothingChangesWithTheFlagOffAndAllSeventeenInstallInOrderWithIt)
{
    auto& registry = pf::ClassRegistry::shared();
    registry.registerClass<Control>("GVInstallTestTarget", "");
    registerRecorders(std::make_integer_sequence<int, 17>());
    ASSERT_EQ(GVAccessibilitySafeCategoryNames().size(), 17u);
    auto target = registry.classNamed("GVInstallTestTarget");

    GVAccessibilitySetShouldInstallCategories(false);
    GVAccessibilityInitialize();
    EXPECT_TRUE(installed().empty());
    EXPECT_FALSE(target->respondsToSelector("installedBy", pf::MethodSide::Class));

    GVAccessibilitySetShouldInstallCategories(true);
    GVAccessibilityInitialize();
    std::vector<std::string> expected;
    for (const auto& name : GVAccessibilitySafeCategoryNames())
        expected.push_back(name.utf8());
    EXPECT_EQ(installed(), expected);
    // Each installation replaced the target's class operation: the last one installed is the one that stays, and
    // the initialiser was copied like any other class operation.
    EXPECT_EQ(registry.performClassMethod(*target, "installedBy"), Value("GVRadialProgressButtonAccessibility"));
    EXPECT_TRUE(target->ownMethod("_initializeSafeCategory", pf::MethodSide::Class));

    // Names that name no class install nothing and report nothing.
    GVAccessibilityInstallSafeCategory("GVNoSuchCategory");
}

TEST(GVAccessibilityInstallation, DecorationsReachThePriorBehaviourDeclaredOrInherited)
{
    auto& registry = pf::ClassRegistry::shared();
    registry.registerClass<Control>("GVTestControl", "", &describeControl);
    registry.registerClass<FancyControl>("GVTestFancyControl", "GVTestControl", &describeFancy);
    GVAccessibilitySafeCategory::registerSafeCategory<ControlAccessibility>(
        registry, "GVTestControlAccessibility", "GVTestFancyControl", &describeControlAccessibility);

    auto fancy = std::make_shared<FancyControl>();
    auto plain = std::make_shared<Control>();
    auto fancyClass = registry.classNamed("GVTestFancyControl");
    GVAccessibilityInstallSafeCategory("GVTestControlAccessibility");

    // Declared by the target itself: replaced, and the prior one reachable through the superclass.
    EXPECT_EQ(registry.perform(*fancy, "accessibilityLabel"), Value("decorated fancy label"));
    // Not declared anywhere before: simply added.
    EXPECT_EQ(registry.perform(*fancy, "accessibilityTraits"), Value(8));
    // Inherited by the target: the decoration is added on the target and the inherited one stays on the base.
    EXPECT_EQ(registry.perform(*plain, "accessibilityLabel"), Value("plain label"));
    EXPECT_EQ(registry.performClassMethod(*fancyClass, "layerClass"), Value("decorated Layer"));
    EXPECT_FALSE(fancyClass->ownMethod("load", pf::MethodSide::Class));
    // The target's instances, existing ones included, run the decoration.
    EXPECT_TRUE(fancyClass->ownMethod("accessibilityTraits"));

    // A second installation keeps the prior implementations of the first.
    GVAccessibilityInstallSafeCategory("GVTestControlAccessibility");
    EXPECT_EQ(registry.perform(*fancy, "accessibilityLabel"), Value("decorated fancy label"));
    EXPECT_EQ(registry.performClassMethod(*fancyClass, "layerClass"), Value("decorated Layer"));
}

TEST(GVAccessibilityInstallation, ACategoryNotDirectlyBelowTheBaseKeepsNoPriorImplementations)
{
    auto& registry = pf::ClassRegistry::shared();
    registry.registerClass<Control>("GVTestLoneControl", "", &describeControl);
    // Registered straight below the base class: its superclass is the base itself, not an N_super.
    class Lone : public GVAccessibilitySafeCategory { };
    GVAccessibilitySafeCategory::registerClass(registry);
    registry.registerClass<Lone>(
        "GVTestLoneAccessibility", GVAccessibilitySafeCategory::className_, +[](pf::ClassBuilder<Lone>& builder) {
            builder.anyReceiverMethod(
                "accessibilityHint", "@@:", [](pf::Object*, const Arguments&) { return Value("lone hint"); });
        });
    auto lone = registry.classNamed("GVTestLoneAccessibility");
    GVAccessibilitySafeCategory::installCategoryOnClassNamed(*lone, "GVTestLoneControl");
    auto control = std::make_shared<Control>();
    EXPECT_EQ(registry.perform(*control, "accessibilityHint"), Value("lone hint"));
    EXPECT_FALSE(registry.classNamed(GVAccessibilitySafeCategory::className_)->ownMethod("accessibilityHint"));
    // An unknown target installs nothing.
    GVAccessibilitySafeCategory::installCategoryOnClassNamed(*lone, "GVNoSuchTarget");
}
