/*
 * Feeds looks, colours, fonts and offsets into a theme through its setters, lets a stylize method
 * apply them to a control, and reads the control back per state and bar metrics. Images are
 * compared by identity, so each look is a separate object. The lazily filled button font is also
 * tested at registry level, where a getter is installed on a class from a property's attribute
 * string. Registrations and installed getters outlive a single test, so fixture classes are
 * registered once and installed handlers are dropped by a runtime reset. Device kind and release
 * are set before the theme is used, because results depend on them.
 */
#include "framework/Themes/GVTheme.h"
#include "framework/Views/GVRadialProgressButton.h"
#include "framework/Views/GVToolbar.h"
#include "platform/foundation/Exception.h"
#include "platform/graphics/ImageContext.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/Copying.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "tests/support/ScopedDeviceFacts.h"
#include "tests/support/ScopedImageManifest.h"

#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <vector>

namespace {

using pf::BarMetrics;
using pf::ToolbarPosition;

// Bits ORed onto a control state to name its mini-bar twin: state 1 becomes 0xFF0001. They do not
// overlap the low state bits 1, 2 and 4 used below.
constexpr uint64_t mini = 0xFF0000;

// A distinct image per look, so that which one landed where shows.
GVThemeImage look(double width)
{
    // The image has to be taken between begin and end, while the context is still open.
    pf::ImageContext::begin({ width, 4 }, false, 1);
    auto image = pf::ImageContext::image();
    pf::ImageContext::end();
    return image;
}

// The name returned here must equal the one given to registerClass, since isTheme and identifier
// are checked against that registration.
class GVDarkTheme : public GVTheme {
public:
    pf::String className() const override { return "GVDarkTheme"; }
};

// A class with one property of each kind the lazy accessor refuses, and two it accepts.
class LazyFixture : public pf::Object {
public:
    // One accessor pair and one field serve all the "Thing" properties except copiedThing. Those
    // properties differ only in the attribute strings given at registration, which is what the
    // installer judges them by.
    pf::ObjectRef thing() const { return m_thing; }
    void setThing(pf::ObjectRef thing) { m_thing = std::move(thing); }
    pf::ObjectRef copied() const { return m_copied; }
    void setCopied(pf::ObjectRef copied) { m_copied = std::move(copied); }
    pf::ObjectRef m_thing;
    pf::ObjectRef m_copied;
};

class CopyCounter : public pf::Object, public pf::Copying {
public:
    // Returns a fresh object rather than itself, so the stored value can be told from the
    // handler's. The counter is static and carries over between tests, so a test sets it to zero
    // before counting.
    pf::ObjectRef copy() const override
    {
        ++copies;
        return std::make_shared<CopyCounter>();
    }
    static inline int copies = 0;
};

// A popover-like target: the runtime knows its "templateName".
class TemplatedView : public pf::Object {
public:
    const pf::String& templateName() const { return m_templateName; }
    void setTemplateName(const pf::String& name) { m_templateName = name; }

private:
    pf::String m_templateName { "unchanged" };
};

void registerFixtures()
{
    // The flag is not cleared when a test resets the runtime, so these registrations are made once
    // per process and later tests rely on them still being there.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        // Called before the next registration, which names GVTheme as the superclass of
        // GVDarkTheme.
        GVTheme::themeClass();
        registry.registerClass<GVDarkTheme>("GVDarkTheme", "GVTheme");
        registry.registerClass<LazyFixture>("LazyFixture", "", [](pf::ClassBuilder<LazyFixture>& builder) {
            // Six keys get the same getter and setter. bareThing is given no attribute string
            // further down, which is the very case its error row needs.
            for (const char* key :
                { "readonlyThing", "weakThing", "unbackedThing", "misbackedThing", "bareThing", "atomicThing" })
                builder.property(key, &LazyFixture::thing, &LazyFixture::setThing);
            // The attribute strings follow the Objective-C runtime's property encoding: R is
            // readonly, W weak, & retained, C copied, N nonatomic, G a custom getter name and V
            // the backing ivar. So unbackedThing has no V part, misbackedThing names an ivar that
            // is not registered, and atomicThing lacks N. Only _thing and _copied exist as ivars.
            builder.property("copiedThing", &LazyFixture::copied, &LazyFixture::setCopied)
                .propertyAttributes("readonlyThing", "T@,R,N,V_thing")
                .propertyAttributes("weakThing", "T@,W,N,V_thing")
                .propertyAttributes("unbackedThing", "T@,&,N")
                .propertyAttributes("misbackedThing", "T@,&,N,V_nowhere")
                .propertyAttributes("atomicThing", "T@,&,V_thing")
                .propertyAttributes("copiedThing", "T@,C,N,GcopiedThingLazily,V_copied")
                .ivar("_thing", "@", &LazyFixture::m_thing)
                .ivar("_copied", "@", &LazyFixture::m_copied);
        });
        registry.registerClass<TemplatedView>("TemplatedView", "", [](pf::ClassBuilder<TemplatedView>& builder) {
            builder.property("templateName", &TemplatedView::templateName, &TemplatedView::setTemplateName);
        });
    });
}

class GVThemeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixture classes must be in the registry before a test looks them up by name or makes
        // a theme of a registered subclass.
        registerFixtures();
        device.phoneInPortrait();
    }
    ScopedDeviceFacts device;
    ScopedImageManifest manifest;
};

TEST_F(GVThemeTest, TheButtonTitleFontIsFilledLazilyKeptAndReplacedBySetValues)
{
    auto theme = GVTheme::create();
    // The first read fills the font, bold at 15 points. Later reads compare equal as pointers, so
    // the getter stores what it made instead of building a new font each time.
    auto first = theme->buttonTitleFont();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isBold());
    EXPECT_EQ(first->pointSize(), 15);
    EXPECT_EQ(theme->buttonTitleFont(), first) << "the same object on every later read";

    auto chosen = std::make_shared<const pf::Font>(pf::Font::systemFont(11));
    theme->setButtonTitleFont(chosen);
    EXPECT_EQ(theme->buttonTitleFont(), chosen);

    // Null puts the property back in its unfilled state, so the next read runs the default again
    // instead of returning null.
    theme->setButtonTitleFont(nullptr);
    auto refilled = theme->buttonTitleFont();
    ASSERT_TRUE(refilled);
    // The pointer first is still held here, so its address cannot have been reused and the
    // inequality really means a second font.
    EXPECT_NE(refilled, first) << "a new font after nil";
    EXPECT_EQ(refilled->pointSize(), 15);
}

TEST_F(GVThemeTest, TheLazyGetterIsInheritedByRegisteredAndUnregisteredSubclassesAndReachesKeyValueCoding)
{
    // This local class is never registered, so its lazy font can only come from what was installed
    // for GVTheme.
    class UnregisteredTheme : public GVTheme { };
    for (std::shared_ptr<GVTheme> theme : { std::shared_ptr<GVTheme>(GVTheme::create<GVDarkTheme>()),
             std::shared_ptr<GVTheme>(GVTheme::create<UnregisteredTheme>()) }) {
        auto font = theme->buttonTitleFont();
        ASSERT_TRUE(font) << theme->identifier();
        EXPECT_EQ(font->pointSize(), 15);
    }
    auto theme = GVTheme::create();
    EXPECT_FALSE(pf::ClassRegistry::shared().valueForKey(*theme, "buttonTitleFont").isNoneOrNull());
}

TEST_F(GVThemeTest, AResetRuntimeInstallsTheLazyGetterAgainOnTheNextFirstUse)
{
    // Clears the getter installed so far. Making a theme and reading its font must then install it
    // again, without any explicit call from the caller.
    pf::testing::resetRuntime();
    auto theme = GVTheme::create();
    EXPECT_TRUE(theme->buttonTitleFont());
}

TEST_F(GVThemeTest, InstallingALazyAccessorFailsWithTheMessageOfItsStepAndInstallsNothing)
{
    auto fixture = pf::ClassRegistry::shared().classNamed("LazyFixture");
    // Each row breaks one requirement, in the order lookup, attributes, readonly, weak, ivar name,
    // ivar existence. For misbackedThing the name _nowhere is parsed successfully and the failure
    // comes only when the class is searched for that ivar.
    struct Case {
        const char* property;
        const char* reason;
    } cases[] = {
        { "noSuchThing", "Invalid parameter not satisfying: prop != NULL" },
        { "bareThing", "Invalid parameter not satisfying: props != NULL" },
        { "readonlyThing", "Can't create lazy accessor for readonly property -readonlyThing" },
        { "weakThing", "Can't create lazy accessor for weak property -weakThing" },
        { "unbackedThing", "Lazy accessor for -unbackedThing requires a backing ivar" },
        { "misbackedThing", "Backing ivar _nowhere for lazy accessor -misbackedThing does not exist" },
    };
    for (const auto& c : cases) {
        try {
            // The handler would supply a perfectly usable object, so a refusal can only be about
            // the property. If no exception comes, the next line records the failure and the loop
            // goes on.
            GVTheme::installLazyAccessorForProperty(
                *fixture, c.property, [](pf::Object&) { return pf::Value(std::make_shared<pf::Object>()); });
            ADD_FAILURE() << c.property << " installed";
        } catch (const pf::Exception& exception) {
            EXPECT_EQ(exception.name(), pf::InternalInconsistencyException) << c.property;
            EXPECT_EQ(exception.reason(), c.reason);
            EXPECT_EQ(exception.userInfo()["class"].stringValue(), "LazyFixture");
        }
        // Checked after the throw: a refused install must leave no method of that name on the
        // class.
        EXPECT_FALSE(fixture->ownMethod(c.property)) << c.property;
    }
}

TEST_F(GVThemeTest, ALazyGetterCopiesUnderItsCustomNameAndAnAtomicOneStoresTheHandlersValue)
{
    auto fixture = pf::ClassRegistry::shared().classNamed("LazyFixture");
    int calls = 0;
    // The handler holds calls by reference. It stays reachable through the class after this call
    // returns, so the runtime is reset at the end of the test before calls goes away.
    GVTheme::installLazyAccessorForProperty(*fixture, "copiedThing", [&](pf::Object&) {
        ++calls;
        return pf::Value(std::make_shared<CopyCounter>());
    });
    GVTheme::installLazyAccessorForProperty(*fixture, "atomicThing", [&](pf::Object&) {
        ++calls;
        return pf::Value(std::make_shared<pf::Object>());
    });
    EXPECT_TRUE(fixture->ownMethod("copiedThingLazily"));
    EXPECT_FALSE(fixture->ownMethod("copiedThing")) << "the getter goes under the G name";

    auto object = std::make_shared<LazyFixture>();
    auto& registry = pf::ClassRegistry::shared();
    CopyCounter::copies = 0;
    // The first call runs the handler, copies its CopyCounter and stores the copy in m_copied. The
    // second finds the field filled and returns it, so copies stays at 1 and the handler is not
    // run again.
    auto copied = registry.perform(*object, "copiedThingLazily").objectValue();
    EXPECT_EQ(CopyCounter::copies, 1) << "a copy property stores a copy of the handler's value";
    EXPECT_EQ(object->m_copied, copied);
    EXPECT_EQ(registry.perform(*object, "copiedThingLazily").objectValue(), copied);

    // This property has no C attribute, so the handler's own object goes into m_thing. One handler
    // run here and one for copiedThing give the total of 2.
    auto atomic = registry.perform(*object, "atomicThing").objectValue();
    EXPECT_EQ(object->m_thing, atomic);
    EXPECT_EQ(registry.perform(*object, "atomicThing").objectValue(), atomic);
    EXPECT_EQ(calls, 2) << "each handler once";
    pf::testing::resetRuntime();
}

TEST_F(GVThemeTest, IsThemeMatchesExactClassesOnly)
{
    auto plain = GVTheme::create();
    auto dark = GVTheme::create<GVDarkTheme>();
    auto& registry = pf::ClassRegistry::shared();
    auto themeClass = registry.classNamed("GVTheme");
    auto darkClass = registry.classNamed("GVDarkTheme");
    // The comparison ignores inheritance in both directions: GVDarkTheme derives from GVTheme, yet
    // a dark theme answers false for the GVTheme class.
    EXPECT_TRUE(plain->isTheme(*themeClass));
    EXPECT_FALSE(plain->isTheme(*darkClass));
    EXPECT_TRUE(dark->isTheme(*darkClass));
    EXPECT_FALSE(dark->isTheme(*themeClass)) << "a subclass is not its superclass's theme";
    EXPECT_EQ(GVTheme::identifier(*darkClass), "GVDarkTheme");
    EXPECT_EQ(dark->identifier(), "GVDarkTheme");
}

TEST_F(GVThemeTest, InitGivesTheStatedStartingValues)
{
    auto theme = GVTheme::create();
    EXPECT_EQ(theme->headerTextColor(), pf::Color::darkGrayColor());
    EXPECT_EQ(theme->contentTextColor(), pf::Color::black());
    EXPECT_EQ(theme->headerTextFontName(), "HelveticaNeue-Bold");
    EXPECT_EQ(theme->jumpTextFontName(), "HelveticaNeue");
    // Toolbar and segmented control text start with a shadow offset of (0, -1), plain buttons with
    // (0, 0). Later tests lean on these values without setting them.
    EXPECT_EQ(theme->toolbarButtonTitleShadowOffset(), (pf::Size { 0, -1 }));
    EXPECT_EQ(theme->segmentedControlTextShadowOffset(), (pf::Size { 0, -1 }));
    EXPECT_EQ(theme->buttonTitleShadowOffset(), (pf::Size { 0, 0 }));
    EXPECT_EQ(theme->tableViewCellSelectedColor(), pf::Color::rgb(240.0 / 255, 232.0 / 255, 225.0 / 255));
    EXPECT_FALSE(theme->headerTextColorDimmed());
    EXPECT_FALSE(theme->toolbarBackground());
    EXPECT_TRUE(theme->popoverTemplateName().isNull());
}

TEST_F(GVThemeTest, TheToolbarMiniSettersStoreNothingOnATablet)
{
    auto image = look(10);
    // The phone round comes first because the fixture starts on a phone and nothing switches back
    // after the tablet call.
    for (bool tablet : { false, true }) {
        if (tablet)
            device.tabletInLandscape();
        auto theme = GVTheme::create();
        theme->setToolbarBackgroundMini(image);
        theme->setToolbarBackgroundBottomMini(image);
        theme->setToolbarButtonBackgroundMini(image);
        theme->setToolbarButtonBackgroundPressedMini(image);
        theme->setToolbarButtonBackgroundDisabledMini(image);
        theme->setToolbarDeleteButtonBackgroundMini(image);
        theme->setSegmentedControlBackgroundMini(image);
        // Five of the toolbar mini setters drop the image on a tablet, so their getters stay null
        // there. The delete-button and segmented-control ones keep it on both devices.
        auto expected = tablet ? nullptr : image;
        EXPECT_EQ(theme->toolbarBackgroundMini(), expected) << tablet;
        EXPECT_EQ(theme->toolbarBackgroundBottomMini(), expected);
        EXPECT_EQ(theme->toolbarButtonBackgroundMini(), expected);
        EXPECT_EQ(theme->toolbarButtonBackgroundPressedMini(), expected);
        EXPECT_EQ(theme->toolbarButtonBackgroundDisabledMini(), expected);
        EXPECT_EQ(theme->toolbarDeleteButtonBackgroundMini(), image) << "an ordinary setter";
        EXPECT_EQ(theme->segmentedControlBackgroundMini(), image);
    }
}

// A button that reports the mini-bar bits, as a control in a mini bar does.
class MiniBarButton : public pf::Button {
public:
    // Adding the bits to the reported state makes lookups for the current state pick the mini
    // images, without a real bar around the button.
    uint64_t state() const override { return pf::Button::state() | (inMiniBar ? mini : 0); }
    bool inMiniBar = false;
};

struct ButtonLooks {
    // The widths 1 to 6 make the six images differ in size as well as identity, so a swapped
    // registration cannot pass unnoticed.
    GVThemeImage plain = look(1), plainMini = look(2), pressed = look(3), pressedMini = look(4), disabled = look(5),
                 disabledMini = look(6);
    pf::Color title = pf::Color::red(), titleDisabled = pf::Color::blue(), shadow = pf::Color::green();
};

TEST_F(GVThemeTest, StylizeToolbarButtonRegistersEachStateWithItsMiniTwin)
{
    ButtonLooks looks;
    auto theme = GVTheme::create();
    theme->setToolbarButtonBackground(looks.plain);
    theme->setToolbarButtonBackgroundMini(looks.plainMini);
    theme->setToolbarButtonBackgroundPressed(looks.pressed);
    theme->setToolbarButtonBackgroundPressedMini(looks.pressedMini);
    theme->setToolbarButtonBackgroundDisabled(looks.disabled);
    theme->setToolbarButtonBackgroundDisabledMini(looks.disabledMini);
    theme->setToolbarButtonTitleColor(looks.title);
    theme->setToolbarButtonTitleColorDisabled(looks.titleDisabled);
    theme->setToolbarButtonTitleShadowColor(looks.shadow);
    theme->setToolbarButtonTitleFont(std::make_shared<const pf::Font>(pf::Font::boldSystemFont(12)));

    auto owner = std::make_shared<MiniBarButton>(); // a view lives in a shared owner
    auto& button = *owner;
    theme->stylizeToolbarButton(button);
    // State 4 shares the pressed look with state 1, but 5, which is both together, goes back to
    // the plain one. Each mini row must give the mini image of the same look. If 5 were not
    // registered for itself, it would have no pressed-or-plain choice of its own.
    struct Case {
        uint64_t state;
        GVThemeImage background;
    } cases[] = {
        { 0, looks.plain },
        { 0 | mini, looks.plainMini },
        { 1, looks.pressed },
        { 1 | mini, looks.pressedMini },
        { 4, looks.pressed },
        { 4 | mini, looks.pressedMini },
        { 5, looks.plain },
        { 5 | mini, looks.plainMini },
        { 2, looks.disabled },
        { 2 | mini, looks.disabledMini },
    };
    for (const auto& c : cases)
        EXPECT_EQ(button.backgroundImageForState(c.state), c.background) << std::hex << c.state;
    EXPECT_EQ(button.titleColorForState(0), looks.title);
    EXPECT_EQ(button.titleColorForState(1), looks.title);
    EXPECT_EQ(button.titleColorForState(2), looks.titleDisabled);
    EXPECT_EQ(button.titleColorForState(2 | mini), looks.titleDisabled);
    EXPECT_EQ(button.titleShadowColorForState(0), looks.shadow);
    // The theme's starting offset, which was not set in this test, is applied as well.
    EXPECT_EQ(button.titleLabel()->shadowOffset(), (pf::Size { 0, -1 }));
    EXPECT_EQ(button.titleFont().pointSize(), 12);

    // The three flags make the state 4 | 1 | 0xFF0000, that is 0xFF0005, so the live lookup has to
    // reach the last-but-one pair of the table above.
    button.inMiniBar = true;
    button.setSelected(true);
    button.setHighlighted(true);
    EXPECT_EQ(button.currentBackgroundImage(), looks.plainMini) << "selected and highlighted in a mini bar";
}

TEST_F(GVThemeTest, StylizeToolbarButtonKeepsTheButtonsFontAndShadowColourWhenTheThemeHasNone)
{
    auto theme = GVTheme::create();
    auto owner = std::make_shared<pf::Button>();
    auto& button = *owner;
    // Font, shadow colour and background are given recognisable values first, to show which of
    // them an empty theme overwrites. The first two survive a null in the theme, while the
    // background is passed on as null and so removed.
    button.setTitleFont(pf::Font::systemFont(9));
    button.setTitleShadowColor(pf::Color::red(), 0);
    button.setBackgroundImage(look(7), 0);
    theme->stylizeDeleteToolbarButton(button);
    EXPECT_EQ(button.titleFont().pointSize(), 9);
    EXPECT_EQ(button.titleShadowColorForState(0), pf::Color::red());
    EXPECT_FALSE(button.backgroundImageForState(0)) << "a nil look clears";
    EXPECT_EQ(button.titleLabel()->shadowOffset(), (pf::Size { 0, 0 })) << "the delete offset starts at (0, 0)";
}

// Records every background the theme hands to the bar.
class RecordingToolbar : public pf::Toolbar {
public:
    // The defaulted comparison covers image, position and metrics, so whole call lists can be
    // compared, order and length included.
    struct Call {
        GVThemeImage image;
        ToolbarPosition position;
        BarMetrics metrics;
        bool operator==(const Call&) const = default;
    };
    void setBackgroundImage(GVThemeImage image, ToolbarPosition position, BarMetrics metrics) override
    {
        calls.push_back({ image, position, metrics });
    }
    std::vector<Call> calls;
};

TEST_F(GVThemeTest, StylizeToolbarUsesPositionAnyWithoutABottomLookAndTopAndBottomWithOne)
{
    auto top = look(1), topMini = look(2), bottom = look(3), bottomMini = look(4);
    auto theme = GVTheme::create();
    theme->setToolbarBackground(top);
    theme->setToolbarBackgroundMini(topMini);
    // Only the mini bottom look is set at this point. The choice between one position and two
    // depends on the full-size bottom look, so the first bar still gets just two calls with
    // position Any.
    theme->setToolbarBackgroundBottomMini(bottomMini);
    using Call = RecordingToolbar::Call;

    RecordingToolbar plain;
    theme->stylizeToolbar(plain);
    EXPECT_EQ(plain.calls,
        (std::vector<Call> { { top, ToolbarPosition::Any, BarMetrics::Default },
            { topMini, ToolbarPosition::Any, BarMetrics::Compact } }))
        << "a bottom mini look alone is no bottom look";

    theme->setToolbarBackgroundBottom(bottom);
    // A fresh recorder keeps the two earlier calls out of the list. With a bottom look the theme
    // makes four calls: Top default, Top compact, Bottom default, Bottom compact.
    RecordingToolbar both;
    theme->stylizeToolbar(both);
    EXPECT_EQ(both.calls,
        (std::vector<Call> { { top, ToolbarPosition::Top, BarMetrics::Default },
            { topMini, ToolbarPosition::Top, BarMetrics::Compact },
            { bottom, ToolbarPosition::Bottom, BarMetrics::Default },
            { bottomMini, ToolbarPosition::Bottom, BarMetrics::Compact } }));

    // The same theme is applied to the project's own toolbar, whose four getters must hand back
    // the images for each position and size.
    auto bar = GVToolbar::create();
    theme->stylizeToolbar(*bar);
    EXPECT_EQ(bar->backgroundImage(), top);
    EXPECT_EQ(bar->miniBackgroundImage(), topMini);
    EXPECT_EQ(bar->backgroundImageBottom(), bottom);
    EXPECT_EQ(bar->miniBackgroundImageBottom(), bottomMini);
}

TEST_F(GVThemeTest, StylizeBarButtonItemSetsTextAttributesAndBackgroundsPerStateAndMetrics)
{
    ButtonLooks looks;
    auto theme = GVTheme::create();
    theme->setToolbarDeleteButtonTitleColor(looks.title);
    theme->setToolbarDeleteButtonTitleColorDisabled(looks.titleDisabled);
    // Differs from the delete offset's starting value of (0, 0), so the text attributes must carry
    // the value set here.
    theme->setToolbarDeleteButtonTitleShadowOffset({ 0, 1 });
    theme->setToolbarDeleteButtonBackground(looks.plain);
    theme->setToolbarDeleteButtonBackgroundMini(looks.plainMini);
    theme->setToolbarDeleteButtonBackgroundPressed(looks.pressed);
    theme->setToolbarDeleteButtonBackgroundPressedMini(looks.pressedMini);
    auto item = pf::BarButtonItem::create("Delete");
    theme->stylizeBarButtonItemDelete(*item);
    // States 0 and 1 carry the same title colour and shadow offset, and state 2 takes the disabled
    // colour. The background is split further by metrics, where Compact receives the mini image.
    for (uint64_t state : { 0, 1 }) {
        auto attributes = item->titleTextAttributesForState(state);
        ASSERT_TRUE(attributes);
        EXPECT_EQ(attributes->textColor, looks.title);
        EXPECT_EQ(attributes->textShadowOffset, (pf::Size { 0, 1 }));
    }
    EXPECT_EQ(item->titleTextAttributesForState(2)->textColor, looks.titleDisabled);
    EXPECT_EQ(item->ownBackgroundImage(0, BarMetrics::Default), looks.plain);
    EXPECT_EQ(item->ownBackgroundImage(0, BarMetrics::Compact), looks.plainMini);
    EXPECT_EQ(item->ownBackgroundImage(1, BarMetrics::Default), looks.pressed);
    EXPECT_EQ(item->ownBackgroundImage(1, BarMetrics::Compact), looks.pressedMini);
}

TEST_F(GVThemeTest, TheRedAndBlueItemLooksAreTheNamedImagesWithCapsOfFive)
{
    auto theme = GVTheme::create();
    // A member pointer lets one loop check both methods, which differ here only in the base of the
    // image names.
    struct Case {
        void (GVTheme::*stylize)(pf::BarButtonItem&);
        const char* base;
    } cases[] = { { &GVTheme::stylizeBarButtonItemRed, "nav-button-delete" },
        { &GVTheme::stylizeBarButtonItemBlue, "nav-button-done" } };
    for (const auto& c : cases) {
        auto item = pf::BarButtonItem::create("Go");
        ((*theme).*c.stylize)(*item);
        // Names are built from the base, then "-press" for state 1, then "-Handra-Landscape" for
        // Compact. For the red item in state 1 and Compact that is
        // nav-button-delete-press-Handra-Landscape.
        std::string base = c.base;
        struct Slot {
            uint64_t state;
            BarMetrics metrics;
            std::string name;
        } slots[] = { { 0, BarMetrics::Default, base }, { 0, BarMetrics::Compact, base + "-Handra-Landscape" },
            { 1, BarMetrics::Default, base + "-press" }, { 1, BarMetrics::Compact, base + "-press-Handra-Landscape" } };
        for (const auto& slot : slots) {
            auto image = item->ownBackgroundImage(slot.state, slot.metrics);
            auto named = pf::Image::named(pf::String(slot.name));
            // Stops before either pointer is used if an image is missing. The item's image is then
            // matched to the named one by size, and its caps are checked on their own.
            ASSERT_TRUE(image && named) << slot.name;
            EXPECT_EQ(image->size(), named->size()) << slot.name;
            EXPECT_EQ(image->leftCapWidth(), 5) << slot.name;
            EXPECT_EQ(image->topCapHeight(), 5) << slot.name;
        }
    }
}

TEST_F(GVThemeTest, StylizeSegmentedControlWaitsForRelease5AndSetsOnlyTheNonNilLooksButThePressedDividers)
{
    auto existing = look(9), leftPressedBefore = look(8), background = look(1), pressed = look(2);
    // Each control starts with two dividers of its own, for left states 0 and 4, so that keeping
    // and clearing can be told apart. It is built anew for each release, because the first one
    // must show that nothing was applied.
    auto prepare = [&] {
        auto control = pf::SegmentedControl::create({ "A", "B" });
        control->setDividerImage(existing, 0, 0, BarMetrics::Default);
        control->setDividerImage(leftPressedBefore, 4, 0, BarMetrics::Default);
        return control;
    };
    auto theme = GVTheme::create();
    theme->setSegmentedControlBackground(background);
    theme->setSegmentedControlBackgroundPressed(pressed);
    theme->setSegmentedControlTextColor(pf::Color::red());

    device.phoneInPortrait("4.3");
    auto early = prepare();
    theme->stylizeSegmentedControl(*early);
    EXPECT_FALSE(early->backgroundImageForState(0, BarMetrics::Default)) << "nothing before 5.0";
    EXPECT_FALSE(early->titleTextAttributesForState(0));

    device.phoneInPortrait("5.0");
    auto control = prepare();
    theme->stylizeSegmentedControl(*control);
    EXPECT_EQ(control->backgroundImageForState(0, BarMetrics::Default), background);
    // State 2 shows the normal background, as the theme was given no disabled look for it.
    EXPECT_EQ(control->backgroundImageForState(2, BarMetrics::Default), background);
    EXPECT_EQ(control->backgroundImageForState(4, BarMetrics::Default), pressed);
    EXPECT_EQ(control->dividerImageForLeftSegmentState(0, 0, BarMetrics::Default), existing)
        << "a nil divider leaves the control's";
    // The theme has no dividers at all. The normal one is skipped when null, so existing stays,
    // but the left-pressed null is passed on and removes leftPressedBefore. The lookup for state 4
    // then falls back to the entry for state 0.
    EXPECT_EQ(control->dividerImageForLeftSegmentState(4, 0, BarMetrics::Default), existing)
        << "a nil left-pressed divider clears that look (the normal one shows)";
    auto attributes = control->titleTextAttributesForState(0);
    ASSERT_TRUE(attributes);
    EXPECT_EQ(attributes->textColor, pf::Color::red());
    EXPECT_EQ(attributes->textShadowOffset, (pf::Size { 0, -1 }));
    EXPECT_FALSE(attributes->font);
}

TEST_F(GVThemeTest, SwitchAndSliderAlphaZeroAppliesAsOneAndOldReleasesRasterise)
{
    // An alpha of 0, which is what an unset number reads as, applies as fully opaque, while 0.5
    // and 0.25 pass through unchanged. Rasterising is on for release 4.3 and off for 7.0.
    struct Case {
        double alpha;
        const char* release;
        double expected;
        bool rasterised;
    } cases[] = { { 0, "7.0", 1, false }, { 0.5, "7.0", 0.5, false }, { 0.25, "4.3", 0.25, true } };
    for (const auto& c : cases) {
        // The release is set anew for each row before the theme and the controls are made, since
        // the rasterise choice depends on it.
        device.phoneInPortrait(c.release);
        auto theme = GVTheme::create();
        theme->setSwitchAlpha(c.alpha);
        theme->setSliderAlpha(c.alpha);
        theme->setSwitchOnTintColor(pf::Color::orange());
        pf::Switch control;
        pf::Slider slider;
        theme->stylizeSwitch(control);
        theme->stylizeSlider(slider);
        EXPECT_DOUBLE_EQ(control.alpha(), c.expected) << c.alpha;
        EXPECT_DOUBLE_EQ(slider.alpha(), c.expected) << c.alpha;
        EXPECT_EQ(control.onTintColor(), pf::Color::orange());
        EXPECT_EQ(control.layer().shouldRasterize(), c.rasterised) << c.release;
        EXPECT_EQ(slider.layer().shouldRasterize(), c.rasterised) << c.release;
    }
}

TEST_F(GVThemeTest, StylizeTableViewCellUsesTheLazyFontAndGivesABackgroundViewOnlyWithAButtonBackground)
{
    auto theme = GVTheme::create();
    theme->setButtonTitleColor(pf::Color::blue());
    theme->setButtonTitleShadowOffset({ 1, 2 });
    auto cell = pf::TableViewCell::create("cell");
    cell->setFrame(pf::Rect(0, 0, 320, 44));
    theme->stylizeTableViewCell(*cell);
    // No button font was set, so the cell receives the lazy default of bold 15 points.
    EXPECT_EQ(cell->textLabel()->font().pointSize(), 15);
    EXPECT_TRUE(cell->textLabel()->font().isBold());
    EXPECT_EQ(cell->textLabel()->textColor(), pf::Color::blue());
    EXPECT_EQ(cell->textLabel()->shadowOffset(), (pf::Size { 1, 2 }));
    EXPECT_FALSE(cell->backgroundView());

    auto background = look(30);
    theme->setButtonBackground(background);
    // The same cell is styled a second time. Only now does the theme have a button background, so
    // only now does a background view appear, sized to the cell's 320 by 44 frame.
    theme->stylizeTableViewCell(*cell);
    auto view = std::dynamic_pointer_cast<pf::ImageView>(cell->backgroundView());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->image(), background);
    EXPECT_EQ(cell->subviews().front(), view) << "behind the rest of the cell";
    EXPECT_EQ(view->frame(), pf::Rect(0, 0, 320, 44));
    // The label has to be see-through, or its own fill would cover part of the image behind it.
    EXPECT_EQ(cell->textLabel()->backgroundColor(), pf::Color::clear());
}

TEST_F(GVThemeTest, StylizeButtonSetsItsLooksPerState)
{
    ButtonLooks looks;
    auto theme = GVTheme::create();
    theme->setButtonTitleColor(looks.title);
    theme->setButtonTitleColorDisabled(looks.titleDisabled);
    theme->setButtonTitleShadowColor(looks.shadow);
    theme->setButtonBackground(looks.plain);
    theme->setButtonBackgroundPressed(looks.pressed);
    theme->setButtonBackgroundDisabled(looks.disabled);
    auto owner = std::make_shared<pf::Button>();
    auto& button = *owner;
    theme->stylizeButton(button);
    // Reading the font through the lazy getter is what gives 15 points here, as the test sets
    // none.
    EXPECT_EQ(button.titleFont().pointSize(), 15);
    EXPECT_EQ(button.titleColorForState(1), looks.title);
    EXPECT_EQ(button.titleColorForState(2), looks.titleDisabled);
    EXPECT_EQ(button.titleShadowColorForState(0), looks.shadow);
    EXPECT_EQ(button.backgroundImageForState(1), looks.pressed);
    EXPECT_EQ(button.backgroundImageForState(2), looks.disabled);
}

TEST_F(GVThemeTest, StylizePopoverAndTheRadialButtonSetTheirFixedLooks)
{
    auto theme = GVTheme::create();
    auto popover = std::make_shared<TemplatedView>();
    theme->setPopoverTemplateName("Dark");
    // The popover is passed as a plain object and the template name is set by key, so a target
    // needs no particular base class, only a registered "templateName".
    theme->stylizePopover(*popover);
    EXPECT_EQ(popover->templateName(), "Dark");
    // A bare object has no such key, so the call throws instead of ignoring the popover.
    pf::Object unknown;
    EXPECT_THROW(theme->stylizePopover(unknown), pf::Exception) << "a target without the key";

    auto button = GVRadialProgressButton::create(pf::Rect(0, 0, 30, 30));
    theme->stylizeRadialProgressButton(*button);
    EXPECT_EQ(button->backgroundImageForState(0)->size(), (pf::Size { 30, 30 }));
    EXPECT_TRUE(button->imageForState(4));
    // A state without an image of its own would show the normal one, so the inequality proves that
    // state 4 was given a separate image.
    EXPECT_NE(button->imageForState(4), button->imageForState(0));
    // These greys are fixed in the stylize method and not taken from the theme's setters. In
    // fractions, 122 / 255 is about 0.48 and 194 / 255 about 0.76, so the selected progress is the
    // lighter of the two.
    EXPECT_EQ(button->progressColor(), pf::Color::grey(122.0 / 255));
    EXPECT_EQ(button->emptyProgressColor(), pf::Color::grey(1));
    EXPECT_EQ(button->selectedProgressColor(), pf::Color::grey(194.0 / 255));
    EXPECT_TRUE(button->adjustsImageWhenHighlighted());
}

} // namespace
