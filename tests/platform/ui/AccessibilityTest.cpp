/*
 * Checks the closed captioning setting, the accessibility methods of views and the record of
 * posted accessibility notices. The first fixture counts change notifications through an observer
 * that lives as long as the test, and its tests flip the setting through the testing hooks. The
 * second fixture registers the view classes first, because one of its tests looks up View by name
 * and replaces methods on it at run time. Settings, notices and replaced methods are shared by the
 * whole process, so both fixtures reset them in TearDown, and a new test that touches such state
 * needs the same.
 */
#include "platform/ui/Accessibility.h"

#include "platform/dispatch/Testing.h"
#include "platform/notifications/NotificationCenter.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/ui/Label.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

#include <gtest/gtest.h>

namespace {

class AccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handler captures the fixture by plain pointer, so the token has to be kept and
        // handed back before the fixture is destroyed.
        token = pf::NotificationCenter::defaultCenter()->addObserver(
            pf::AccessibilityClosedCaptioningStatusDidChangeNotification, nullptr, nullptr,
            [this](const pf::Notification&) { ++posted; });
    }
    void TearDown() override
    {
        pf::NotificationCenter::defaultCenter()->removeObserver(token);
        pf::testing::resetSharedInstances();
    }
    pf::NotificationCenter::Token token;
    int posted { 0 };
};

TEST_F(AccessibilityTest, ClosedCaptioningStartsOffAndEachChangeIsPostedOnce)
{
    EXPECT_FALSE(pf::isClosedCaptioningEnabled());
    struct Step {
        bool set;
        int postedAfter;
    };
    // The repeated values are the point: setting true twice leaves the count at 1, and setting
    // false twice leaves it at 2, so a set that changes nothing posts nothing.
    for (const Step& step : { Step { true, 1 }, Step { true, 1 }, Step { false, 2 }, Step { false, 2 } }) {
        pf::testing::setClosedCaptioningEnabled(step.set);
        EXPECT_EQ(pf::isClosedCaptioningEnabled(), step.set);
        EXPECT_EQ(posted, step.postedAfter) << "after setting " << step.set;
    }
}

TEST_F(AccessibilityTest, AResetTurnsTheSettingOffAgain)
{
    // The setting has to be turned on first, otherwise the check after the reset would pass on the
    // default alone.
    pf::testing::setClosedCaptioningEnabled(true);
    pf::testing::resetSharedInstances();
    EXPECT_FALSE(pf::isClosedCaptioningEnabled());
}

} // namespace

namespace {

using pf::Rect;

// A view reporting two elements instead of its subviews.
class Container : public pf::View {
public:
    int64_t builtInAccessibilityElementCount() const override { return 2; }
    pf::ObjectRef builtInAccessibilityElementAtIndex(int64_t index) const override
    {
        // An index outside 0 and 1 gives null, so a caller that runs past the count never reads
        // beyond the array.
        return index >= 0 && index < 2 ? elements[static_cast<size_t>(index)] : nullptr;
    }
    pf::ObjectRef elements[2];
};

class ViewDynamicAccessibilityTest : public ::testing::Test {
protected:
    void SetUp() override { pf::registerViewClasses(pf::ClassRegistry::shared()); }
    void TearDown() override
    {
        // Methods replaced on the shared View class would otherwise stay in place for the tests
        // that run later in the same process.
        pf::testing::resetRuntime();
        pf::testing::resetSharedInstances();
    }
};

TEST_F(ViewDynamicAccessibilityTest, OperationsInstalledOnTheViewClassReachEveryViewAndTheBuiltInStaysReachable)
{
    auto view = pf::View::create(Rect(0, 0, 10, 10));
    auto label = std::make_shared<pf::Label>();
    label->setText("shown");
    view->setAccessibilityTraits(pf::AccessibilityTraitButton);
    EXPECT_EQ(label->accessibilityLabel(), pf::String("shown")) << "a label speaks its text unless given a label";
    EXPECT_FALSE(view->accessibilityPerformEscape());

    auto type = pf::ClassRegistry::shared().classNamed("View");
    // Looked up before the replacement and captured by value below, so the new implementation can
    // call the old one. Looking it up by name inside the lambda would find the replacement itself.
    auto builtIn = type->lookUpMethod("accessibilityTraits");
    ASSERT_TRUE(builtIn);
    type->replaceMethod("accessibilityTraits",
        pf::makeImplementation([builtIn](pf::Object* receiver, const pf::Arguments& arguments) {
            // Adds a bit to whatever the old entry answers: the view set to Button answers Button
            // and Header, while the label, which set no traits, answers Header alone.
            uint64_t traits = (*builtIn->implementation)(receiver, arguments).uint64Value();
            return pf::Value(static_cast<unsigned long long>(traits | pf::AccessibilityTraitHeader));
        }),
        "Q@:");
    type->replaceMethod("accessibilityPerformEscape",
        pf::makeImplementation([](pf::Object*, const pf::Arguments&) { return pf::Value(true); }), "B@:");
    EXPECT_EQ(view->accessibilityTraits(), pf::AccessibilityTraitButton | pf::AccessibilityTraitHeader);
    EXPECT_EQ(label->accessibilityTraits(), uint64_t(pf::AccessibilityTraitHeader)) << "a label inherits the entry";
    EXPECT_TRUE(view->accessibilityPerformEscape());
    EXPECT_EQ(view->valueForKey("accessibilityTraits").uint64Value(),
        pf::AccessibilityTraitButton | pf::AccessibilityTraitHeader)
        << "reads by key hear the same answer";
}

TEST_F(ViewDynamicAccessibilityTest, ElementsAreFoundByIndexAndByHitTest)
{
    auto window = pf::Window::create(Rect(0, 0, 200, 200));
    auto container = std::make_shared<Container>();
    container->setFrame(Rect(20, 20, 100, 100));
    window->addSubview(container);
    auto first = pf::AccessibilityElement::create(container);
    // Accessibility frames are in window coordinates, while the hit test below takes points in the
    // container's own. The container sits at (20, 20), so (10, 10) becomes (30, 30), which lies in
    // both elements; (80, 10) becomes (100, 30), in the first only; (80, 80) becomes (100, 100),
    // below both.
    first->setAccessibilityFrame(Rect(20, 20, 100, 50));
    auto second = pf::View::create(Rect(0, 0, 50, 50));
    second->setAccessibilityFrame(Rect(20, 20, 50, 50));
    container->elements[0] = first;
    container->elements[1] = second;
    EXPECT_EQ(container->indexOfAccessibilityElement(second), 1);
    // A view that is not among the reported elements gives NotFound instead of an index.
    EXPECT_EQ(container->indexOfAccessibilityElement(pf::View::create()), static_cast<int64_t>(pf::NotFound));
    EXPECT_EQ(container->_accessibilityHitTest({ 10, 10 }, nullptr), second) << "the last element wins";
    EXPECT_EQ(container->_accessibilityHitTest({ 80, 10 }, nullptr), first);
    EXPECT_EQ(container->_accessibilityHitTest({ 80, 80 }, nullptr), nullptr);

    auto plain = pf::View::create(Rect(0, 0, 40, 40));
    auto inner = pf::View::create(Rect(10, 10, 10, 10));
    inner->setIsAccessibilityElement(true);
    plain->addSubview(inner);
    EXPECT_EQ(plain->_accessibilityHitTest({ 15, 15 }, nullptr), inner) << "without elements, the subviews";
    // The point is inside the plain view but outside its inner one, and the plain view was not
    // made an element, so nothing is hit.
    EXPECT_EQ(plain->_accessibilityHitTest({ 30, 30 }, nullptr), nullptr);
}

TEST_F(ViewDynamicAccessibilityTest, NoticesAreRecordedInOrderWithTheirArguments)
{
    // Starts from an empty record, so the count of two below covers just the two posts made here.
    pf::testing::resetAccessibilityNotices();
    pf::accessibilityPostNotification(pf::AccessibilityNotification::ScreenChanged);
    pf::accessibilityPostNotification(pf::AccessibilityNotification::Announcement, pf::Value("Moving"));
    auto notices = pf::testing::accessibilityNotices();
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].notification, pf::AccessibilityNotification::ScreenChanged);
    EXPECT_TRUE(notices[0].argument.isNone());
    EXPECT_EQ(notices[1].notification, pf::AccessibilityNotification::Announcement);
    EXPECT_EQ(notices[1].argument.stringValue(), pf::String("Moving"));
    pf::testing::resetSharedInstances();
    EXPECT_TRUE(pf::testing::accessibilityNotices().empty());
}

} // namespace
