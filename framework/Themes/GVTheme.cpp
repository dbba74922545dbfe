/*
 * Registers the theme class with the runtime and copies a theme's colours, fonts and images onto
 * controls. The class initializer replaces the title font getter with one that fills its field on
 * the first read, and buttonTitleFont() goes through the runtime's method table so that it reaches
 * this getter. Toolbar buttons and bar items are styled from small structures of looks, which lets
 * the ordinary and the delete variants share one routine. Some stylize methods use fixed named
 * images instead of theme fields.
 */
#include "framework/Themes/GVTheme.h"

#include "framework/Utilities/GVPlatform.h"
#include "framework/Views/GVRadialProgressButton.h"
#include "framework/Views/GVToolbar.h"
#include "framework/Views/GVTopBar.h"
#include "platform/foundation/Exception.h"
#include "platform/foundation/Format.h"
#include "platform/runtime/ClassRegistry.h"
#include "platform/runtime/Copying.h"
#include "platform/runtime/MethodDispatch.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/Toolbar.h"

#include <cstring>
#include <mutex>

// Fills bits 16 to 23 of a control state. It is combined with an ordinary state, as in highlighted
// | mini, to address the look for a compact bar.
const uint64_t GVControlStateMiniBar = 0xFF0000;

namespace {

// How a font travels through the runtime: fonts are values, so a property of one holds a shared font object.
class GVThemeFontBox : public pf::Object, public pf::Copying {
public:
    explicit GVThemeFontBox(GVThemeFont font)
        : font(std::move(font))
    {
    }
    // Makes a new box around the same font object; the font itself is not duplicated.
    pf::ObjectRef copy() const override { return std::make_shared<GVThemeFontBox>(font); }
    pf::String className() const override { return "GVThemeFontBox"; }

    GVThemeFont font;
};

} // namespace

namespace pf {

template <> struct PropertyCoding<GVThemeFont> {
    static Value toValue(const GVThemeFont& font)
    {
        // A null font becomes an empty value, not a box holding null. The lazy getter relies on
        // this to recognise a field that has not been filled.
        return font ? Value(std::make_shared<GVThemeFontBox>(font)) : Value();
    }
    static GVThemeFont fromValue(const Value& value, const ClassRegistry&)
    {
        if (value.isNoneOrNull())
            return nullptr;
        auto box = value.objectAs<GVThemeFontBox>();
        // An object of another class is rejected here instead of passing for a missing font.
        if (!box)
            raiseInvalidPropertyValue(value, "a font");
        return box->font;
    }
};

} // namespace pf

namespace {

using FontCoding = pf::PropertyCoding<GVThemeFont>;

// One name for the property, its method and the dispatch in buttonTitleFont(); the three must
// agree, or the lookup misses the lazy getter.
constexpr const char* buttonTitleFontSelector = "buttonTitleFont";
constexpr uint64_t normal = pf::ControlStateNormal, highlighted = pf::ControlStateHighlighted,
                   disabled = pf::ControlStateDisabled, selected = pf::ControlStateSelected;
constexpr double lazyGetterEncodingCapacity = 128;
// What a lazy getter is: it answers an object and takes only the receiver and the selector.
constexpr const char* lazyGetterEncoding = "@16@0:8";

// A contract violation of the lazy accessor, as the assertion handler raises it: the reason, and where.
[[noreturn]] void lazyAccessorFailure(const pf::Class& receiving, const pf::String& reason, int line)
{
    pf::Dictionary where;
    where.set("operation", pf::Value(pf::String("installLazyAccessorForProperty:withHandler:")));
    where.set("class", pf::Value(receiving.name()));
    where.set("file", pf::Value(pf::String("GVTheme.cpp")));
    where.set("line", pf::Value(static_cast<long long>(line)));
    pf::Exception::raise(pf::InternalInconsistencyException, reason, where);
}

// How a property's attributes say its value is held. Of the three, only Copy changes what the lazy
// getter does.
enum class Ownership { Assign, Retain, Copy };

// Reads and writes of atomic lazily filled fields; the race of two first reads is settled by the last store.
std::mutex& atomicPropertyLock()
{
    // One mutex serves the atomic lazy properties of all objects. It is not recursive, so nothing
    // that may read such a property can run while it is held.
    static std::mutex lock;
    return lock;
}

pf::Color clearColor()
{
    return pf::Color::clear();
}

} // namespace

void registerThemeClass()
{
    static std::once_flag once;
    // Every themeClass() call comes through here, and so does every theme's constructor; call_once
    // makes the repeats harmless and lets concurrent first callers wait for the registration.
    std::call_once(once, [] {
        pf::ClassRegistry::shared().registerClass<GVTheme>("GVTheme", "", [](pf::ClassBuilder<GVTheme>& builder) {
            // The attribute string is what installLazyAccessorForProperty() parses, and its V
            // entry must name the ivar registered below it. The method given here reads the field
            // directly and stands only until the initializer replaces it.
            builder.property(buttonTitleFontSelector, &GVTheme::buttonTitleFont, &GVTheme::setButtonTitleFont)
                .propertyAttributes(buttonTitleFontSelector, "T@\"Font\",&,N,V_buttonTitleFont")
                .ivar("_buttonTitleFont", "@\"Font\"", &GVTheme::m_buttonTitleFont)
                .method(buttonTitleFontSelector, lazyGetterEncoding,
                    [](GVTheme& theme, const pf::Arguments&) { return FontCoding::toValue(theme.m_buttonTitleFont); })
                .initializer([](const pf::Class& initialized) {
                    // Subclasses run this hook too; the getter belongs on GVTheme alone.
                    if (&initialized != GVTheme::themeClass().get())
                        return;
                    // The handler ignores its receiver, so each theme starts from the same bold
                    // 15-point system font. The result lands in that theme's own field, and a font
                    // set before the first read keeps the handler from running.
                    GVTheme::installLazyAccessorForProperty(initialized, buttonTitleFontSelector, [](pf::Object&) {
                        return FontCoding::toValue(std::make_shared<const pf::Font>(pf::Font::boldSystemFont(15)));
                    });
                });
        });
    });
}

pf::ClassRef GVTheme::themeClass()
{
    // Registration comes first, so the lookup by name finds the class even on the very first call.
    registerThemeClass();
    return pf::ClassRegistry::shared().classNamed("GVTheme");
}

// Sets the look of a plain theme, then initialises GVTheme's class so that the lazy font getter
// can be in place before anyone reads the font.
GVTheme::GVTheme()
    : m_headerTextColor(pf::Color::darkGrayColor())
    , m_contentTextColor(pf::Color::black())
    , m_headerTextFontName("HelveticaNeue-Bold")
    , m_jumpTextFontName("HelveticaNeue")
    , m_toolbarButtonTitleShadowOffset { 0, -1 }
    , m_segmentedControlTextShadowOffset { 0, -1 }
    , m_tableViewCellSelectedColor(pf::Color::rgb(240.0 / 255, 232.0 / 255, 225.0 / 255, 1))
    , m_textHighlightType(0)
{
    // The receiver's own class is not known while the base constructs; create() initialises it afterwards.
    themeClass()->initializeIfNeeded();
}

// Belongs after construction: only a finished object shows its real class to the runtime. A class
// that the runtime does not know is skipped.
void GVTheme::initializeClass() const
{
    if (auto own = pf::ClassRegistry::shared().classOf(*this))
        own->initializeIfNeeded();
}

// The class name serves as the identifier, so isTheme() can ask about a class without having an
// instance of it.
pf::String GVTheme::identifier(const pf::Class& receiving)
{
    return receiving.name();
}

bool GVTheme::isTheme(const pf::Class& other) const
{
    return identifier() == identifier(other);
}

// Gives null on a pad, so callers can offer a phone image without testing the device themselves.
GVThemeImage GVTheme::phoneOnly(GVThemeImage image)
{
    return isPad() ? nullptr : image;
}

// Asks the runtime for the font instead of reading the field, because the field may still be
// empty. On the first read of a registered theme, dispatch reaches the lazy getter, which makes
// the font, stores it and returns it boxed; fromValue() then unwraps it. Later reads take the same
// route and find the stored font.
GVThemeFont GVTheme::buttonTitleFont() const
{
    // The cast is needed because this const getter can write: the first read may fill the field.
    auto& self = const_cast<GVTheme&>(*this);
    auto& registry = pf::ClassRegistry::shared();
    // Reads the field as it is, without filling it, so this route can give null.
    auto builtIn = [&] { return FontCoding::toValue(m_buttonTitleFont); };
    pf::Value value;
    if (registry.classOf(self))
        value = pf::dispatchMethod(self, buttonTitleFontSelector, {}, builtIn);
    else if (auto method = themeClass()->lookUpMethod(buttonTitleFontSelector))
        // A subclass the runtime does not know still inherits what GVTheme's table holds.
        value = (*method->implementation)(&self, {});
    else
        value = builtIn();
    return FontCoding::fromValue(value, registry);
}

// Replaces a property's getter on the receiving class with one that calls the handler while the
// backing field is empty and keeps the result. The property must be registered with its attributes
// and an ivar, and must be neither readonly nor weak; a breach raises an exception before any
// method is replaced.
void GVTheme::installLazyAccessorForProperty(
    const pf::Class& receiving, const pf::String& property, LazyHandler handler)
{
    const pf::Class::Property* prop = receiving.propertyForKey(property);
    if (!prop)
        lazyAccessorFailure(receiving, "Invalid parameter not satisfying: prop != NULL", __LINE__);
    auto props = receiving.propertyAttributes(property);
    if (props.empty())
        lazyAccessorFailure(receiving, "Invalid parameter not satisfying: props != NULL", __LINE__);

    // Stands when the attributes contain neither & nor C.
    Ownership ownership = Ownership::Assign;
    pf::String getterName;
    pf::String ivarName;
    bool nonatomic = false;
    // For T@"Font",&,N,V_buttonTitleFont the loop skips T, takes & as Retain and N as nonatomic,
    // and gets "_buttonTitleFont" from V. No G entry appears, so getterName stays empty and the
    // property's own name is used.
    for (const auto& attribute : props) {
        switch (attribute.code) {
        case u'&':
            ownership = Ownership::Retain;
            break;
        case u'C':
            ownership = Ownership::Copy;
            break;
        case u'G':
            getterName = attribute.value;
            break;
        case u'N':
            nonatomic = true;
            break;
        case u'V':
            ivarName = attribute.value;
            break;
        case u'R':
            lazyAccessorFailure(
                receiving, pf::format("Can't create lazy accessor for readonly property -%@", property), __LINE__);
        // A weak field would not keep the new object alive, so the next read could find it empty
        // again.
        case u'W':
            lazyAccessorFailure(
                receiving, pf::format("Can't create lazy accessor for weak property -%@", property), __LINE__);
        default:
            break;
        }
    }
    // Without a backing field there is nowhere to keep the value between reads.
    if (ivarName.isEmpty())
        lazyAccessorFailure(receiving, pf::format("Lazy accessor for -%@ requires a backing ivar", property), __LINE__);
    const pf::Class::Ivar* ivar = receiving.ivarNamed(ivarName);
    if (!ivar)
        lazyAccessorFailure(receiving,
            pf::format("Backing ivar %s for lazy accessor -%@ does not exist", ivarName.utf8().c_str(), property),
            __LINE__);
    // The extra one counts the terminating zero: the seven characters of the encoding need 8 of
    // the 128 places.
    if (std::strlen(lazyGetterEncoding) + 1 > lazyGetterEncodingCapacity)
        lazyAccessorFailure(receiving, "Type encoding was unexpectedly large", __LINE__);

    // Copies of the two accessors go into the getter, which then does not depend on how long the
    // class keeps its ivar record.
    auto read = ivar->get;
    auto write = ivar->set;
    auto getter = [read, write, handler = std::move(handler), ownership, nonatomic](
                      pf::Object* receiver, const pf::Arguments&) -> pf::Value {
        if (!receiver)
            pf::Exception::raise(pf::InvalidArgumentException, "A lazy getter needs a receiver");
        // Nonatomic properties, such as the title font, skip the lock for both the read and the
        // store, so first reads from several threads are the caller's to order.
        pf::Value current;
        if (nonatomic)
            current = read(*receiver);
        else {
            std::lock_guard lock(atomicPropertyLock());
            current = read(*receiver);
        }
        // Whatever the field already holds wins, whether a setter or an earlier read put it there.
        if (!current.isNoneOrNull())
            return current;
        // Runs with the lock released, since a handler may read another atomic lazy property and
        // would deadlock on the shared mutex. In exchange, two threads that both find the field
        // empty may both run the handler.
        pf::Value made = handler(*receiver);
        if (ownership == Ownership::Copy) {
            // A value that holds no object, or one without the Copying interface, fails the cast
            // and is stored as it is.
            if (auto* copying = dynamic_cast<const pf::Copying*>(made.objectValue().get()))
                made = pf::Value(copying->copy());
        }
        if (nonatomic)
            write(*receiver, made, pf::ClassRegistry::shared());
        else {
            std::lock_guard lock(atomicPropertyLock());
            write(*receiver, made, pf::ClassRegistry::shared());
        }
        // If the handler gave nothing, the field stays empty and the next read calls the handler
        // again.
        return made;
    };
    // A G attribute names a getter that differs from the property, and the method must then be
    // installed under that name for callers to reach it.
    receiving.replaceMethod(
        getterName.isEmpty() ? property : getterName, pf::makeImplementation(std::move(getter)), lazyGetterEncoding);
}

void GVTheme::stylizeButton(pf::Button& button)
{
    // Without a font the button keeps the one it has.
    if (auto font = buttonTitleFont())
        button.setTitleFont(*font);
    button.setTitleColor(m_buttonTitleColor, normal);
    // A press changes only the background; the title keeps its normal colour.
    button.setTitleColor(m_buttonTitleColor, highlighted);
    button.setTitleColor(m_buttonTitleColorDisabled, disabled);
    button.setTitleShadowColor(m_buttonTitleShadowColor, normal);
    button.titleLabel()->setShadowOffset(m_buttonTitleShadowOffset);
    button.setBackgroundImage(m_buttonBackground, normal);
    button.setBackgroundImage(m_buttonBackgroundPressed, highlighted);
    button.setBackgroundImage(m_buttonBackgroundDisabled, disabled);
}

namespace {

// The toolbar looks, handed to whichever background operation the bar has.
template <typename SetBackground> void applyToolbarLooks(const GVTheme& theme, SetBackground&& setBackground)
{
    bool hasBottomLook = theme.toolbarBackgroundBottom() != nullptr;
    // Without a bottom image the ordinary look is set for any position, so it also covers bars at
    // the bottom. With one, the ordinary look is limited to the top and the bottom gets its own
    // pair below.
    auto plain = hasBottomLook ? pf::ToolbarPosition::Top : pf::ToolbarPosition::Any;
    setBackground(theme.toolbarBackground(), plain, pf::BarMetrics::Default);
    setBackground(theme.toolbarBackgroundMini(), plain, pf::BarMetrics::Compact);
    // Stops here so that no null images are set for the bottom position.
    if (!hasBottomLook)
        return;
    setBackground(theme.toolbarBackgroundBottom(), pf::ToolbarPosition::Bottom, pf::BarMetrics::Default);
    setBackground(theme.toolbarBackgroundBottomMini(), pf::ToolbarPosition::Bottom, pf::BarMetrics::Compact);
}

} // namespace

void GVTheme::stylizeToolbar(pf::Toolbar& toolbar)
{
    // The lambda binds the shared routine to this bar type's own setter; the GVTopBar overload
    // does the same for its type.
    applyToolbarLooks(*this, [&](const GVThemeImage& image, pf::ToolbarPosition position, pf::BarMetrics metrics) {
        toolbar.setBackgroundImage(image, position, metrics);
    });
}

void GVTheme::stylizeToolbar(GVTopBar& bar)
{
    applyToolbarLooks(*this, [&](const GVThemeImage& image, pf::ToolbarPosition position, pf::BarMetrics metrics) {
        bar.setBackgroundImage(image, position, metrics);
    });
}

void GVTheme::stylizeToolbar(GVToolbar& toolbar)
{
    // The cast selects the GVTopBar overload. Without it the call would pick this very overload
    // again and never end.
    stylizeToolbar(static_cast<GVTopBar&>(toolbar));
}

// Filled by position from brace lists. Many neighbours have the same type, so a changed order here
// still compiles but swaps looks unless both callers change with it.
struct GVTheme::ToolbarButtonLooks {
    GVThemeFont titleFont;
    pf::Size titleShadowOffset;
    GVThemeColor titleColor;
    GVThemeColor titleColorDisabled;
    GVThemeColor titleShadowColor;
    GVThemeImage background;
    GVThemeImage backgroundMini;
    GVThemeImage backgroundPressed;
    GVThemeImage backgroundPressedMini;
    GVThemeImage backgroundDisabled;
    GVThemeImage backgroundDisabledMini;
};

void GVTheme::stylizeToolbarButton(pf::Button& button, const ToolbarButtonLooks& looks)
{
    // States with this bit take the mini images, and those without it take the full-size ones, so
    // one button carries both sets.
    const uint64_t mini = GVControlStateMiniBar;
    if (looks.titleFont)
        button.setTitleFont(*looks.titleFont);
    // An absent shadow colour leaves the button's own in place, whereas the title colours below
    // are passed on even when absent.
    if (looks.titleShadowColor)
        button.setTitleShadowColor(looks.titleShadowColor, normal);
    button.titleLabel()->setShadowOffset(looks.titleShadowOffset);
    button.setTitleColor(looks.titleColor, normal);
    button.setTitleColor(looks.titleColor, highlighted);
    button.setBackgroundImage(looks.background, normal);
    button.setBackgroundImage(looks.backgroundMini, normal | mini);
    button.setBackgroundImage(looks.backgroundPressed, highlighted);
    button.setBackgroundImage(looks.backgroundPressedMini, highlighted | mini);
    // A selected button rests in the pressed look. Pressing it then shows the plain background, so
    // the touch still makes a visible difference.
    button.setBackgroundImage(looks.backgroundPressed, selected);
    button.setBackgroundImage(looks.backgroundPressedMini, selected | mini);
    button.setBackgroundImage(looks.background, highlighted | selected);
    button.setBackgroundImage(looks.backgroundMini, highlighted | selected | mini);
    // The disabled colour is also set for the mini state, next to the mini background that belongs
    // to it.
    button.setTitleColor(looks.titleColorDisabled, disabled);
    button.setTitleColor(looks.titleColorDisabled, disabled | mini);
    button.setBackgroundImage(looks.backgroundDisabled, disabled);
    button.setBackgroundImage(looks.backgroundDisabledMini, disabled | mini);
}

void GVTheme::stylizeToolbarButton(pf::Button& button)
{
    // The order must follow ToolbarButtonLooks: font, shadow offset, three colours, then the
    // backgrounds in pairs of full size and mini.
    stylizeToolbarButton(button,
        { m_toolbarButtonTitleFont, m_toolbarButtonTitleShadowOffset, m_toolbarButtonTitleColor,
            m_toolbarButtonTitleColorDisabled, m_toolbarButtonTitleShadowColor, m_toolbarButtonBackground,
            m_toolbarButtonBackgroundMini, m_toolbarButtonBackgroundPressed, m_toolbarButtonBackgroundPressedMini,
            m_toolbarButtonBackgroundDisabled, m_toolbarButtonBackgroundDisabledMini });
}

void GVTheme::stylizeDeleteToolbarButton(pf::Button& button)
{
    // The same order as in stylizeToolbarButton(), but each value comes from the delete fields,
    // which are set independently of the ordinary ones.
    stylizeToolbarButton(button,
        { m_toolbarDeleteButtonTitleFont, m_toolbarDeleteButtonTitleShadowOffset, m_toolbarDeleteButtonTitleColor,
            m_toolbarDeleteButtonTitleColorDisabled, m_toolbarDeleteButtonTitleShadowColor,
            m_toolbarDeleteButtonBackground, m_toolbarDeleteButtonBackgroundMini,
            m_toolbarDeleteButtonBackgroundPressed, m_toolbarDeleteButtonBackgroundPressedMini,
            m_toolbarDeleteButtonBackgroundDisabled, m_toolbarDeleteButtonBackgroundDisabledMini });
}

// A smaller set than ToolbarButtonLooks, also filled by position. It has no font, shadow colour or
// disabled background, so bar items get none of these from the theme.
struct GVTheme::BarButtonItemLooks {
    GVThemeColor titleColor;
    GVThemeColor titleColorDisabled;
    pf::Size titleShadowOffset;
    GVThemeImage background;
    GVThemeImage backgroundMini;
    GVThemeImage backgroundPressed;
    GVThemeImage backgroundPressedMini;
};

void GVTheme::stylizeBarButtonItem(pf::BarButtonItem& item, const BarButtonItemLooks& looks)
{
    // The four places are font, text colour, shadow colour and shadow offset; the empty ones leave
    // font and shadow colour unspecified.
    pf::TitleTextAttributes enabled { std::nullopt, looks.titleColor, std::nullopt, looks.titleShadowOffset };
    item.setTitleTextAttributes(enabled, normal);
    item.setTitleTextAttributes(enabled, highlighted);
    item.setTitleTextAttributes(
        pf::TitleTextAttributes { std::nullopt, looks.titleColorDisabled, std::nullopt, looks.titleShadowOffset },
        disabled);
    item.setBackgroundImage(looks.background, normal, pf::BarMetrics::Default);
    // Bar items take the bar's size as a separate metrics argument, so the mini images go under
    // Compact and GVControlStateMiniBar is not used.
    item.setBackgroundImage(looks.backgroundMini, normal, pf::BarMetrics::Compact);
    item.setBackgroundImage(looks.backgroundPressed, highlighted, pf::BarMetrics::Default);
    item.setBackgroundImage(looks.backgroundPressedMini, highlighted, pf::BarMetrics::Compact);
}

void GVTheme::stylizeBarButtonItem(pf::BarButtonItem& item)
{
    // Draws on the toolbar button fields, so a bar item and a toolbar button of one theme match.
    stylizeBarButtonItem(item,
        { m_toolbarButtonTitleColor, m_toolbarButtonTitleColorDisabled, m_toolbarButtonTitleShadowOffset,
            m_toolbarButtonBackground, m_toolbarButtonBackgroundMini, m_toolbarButtonBackgroundPressed,
            m_toolbarButtonBackgroundPressedMini });
}

void GVTheme::stylizeBarButtonItemDelete(pf::BarButtonItem& item)
{
    stylizeBarButtonItem(item,
        { m_toolbarDeleteButtonTitleColor, m_toolbarDeleteButtonTitleColorDisabled,
            m_toolbarDeleteButtonTitleShadowOffset, m_toolbarDeleteButtonBackground,
            m_toolbarDeleteButtonBackgroundMini, m_toolbarDeleteButtonBackgroundPressed,
            m_toolbarDeleteButtonBackgroundPressedMini });
}

namespace {

GVThemeImage capped(const char* name)
{
    // The caps of 5 keep the corners undistorted while the middle stretches. A name without an
    // image gives null.
    auto image = pf::Image::named(name);
    return image ? image->stretchable(5, 5) : nullptr;
}

// A family of named item backgrounds: the base name, "-press", and each with "-Handra-Landscape" for compact bars.
void applyNamedItemLooks(pf::BarButtonItem& item, const std::string& base)
{
    // With the base "nav-button-done", a highlighted item on a compact bar gets
    // "nav-button-done-press-Handra-Landscape". The suffix order is part of the image names, so
    // "-press" must come first.
    item.setBackgroundImage(capped(base.c_str()), normal, pf::BarMetrics::Default);
    item.setBackgroundImage(capped((base + "-Handra-Landscape").c_str()), normal, pf::BarMetrics::Compact);
    item.setBackgroundImage(capped((base + "-press").c_str()), highlighted, pf::BarMetrics::Default);
    item.setBackgroundImage(capped((base + "-press-Handra-Landscape").c_str()), highlighted, pf::BarMetrics::Compact);
}

} // namespace

void GVTheme::stylizeBarButtonItemRed(pf::BarButtonItem& item)
{
    // The base name fixes the look, so this item is the same in every theme that does not override
    // the method or its images.
    applyNamedItemLooks(item, "nav-button-delete");
}

void GVTheme::stylizeBarButtonItemBlue(pf::BarButtonItem& item)
{
    applyNamedItemLooks(item, "nav-button-done");
}

void GVTheme::stylizePopover(pf::Object& popover)
{
    // Set by key because the popover is known here only as a pf::Object. A null template name is
    // sent as an empty value, which replaces a name left by an earlier theme.
    pf::ClassRegistry::shared().setValueForKey(
        popover, m_popoverTemplateName.isNull() ? pf::Value() : pf::Value(m_popoverTemplateName), "templateName");
}

void GVTheme::stylizeSegmentedControl(pf::SegmentedControl& control)
{
    // On releases before 5 the control is left entirely as it was.
    if (!isRel0500OrLater())
        return;
    using pf::BarMetrics;
    // Each guarded image is set only when the theme has it, so a missing one leaves the control's
    // current look. Normal and disabled share one image.
    if (m_segmentedControlBackground) {
        control.setBackgroundImage(m_segmentedControlBackground, normal, BarMetrics::Default);
        control.setBackgroundImage(m_segmentedControlBackground, disabled, BarMetrics::Default);
    }
    if (m_segmentedControlBackgroundMini) {
        control.setBackgroundImage(m_segmentedControlBackgroundMini, normal, BarMetrics::Compact);
        control.setBackgroundImage(m_segmentedControlBackgroundMini, disabled, BarMetrics::Compact);
    }
    if (m_segmentedControlBackgroundPressed)
        control.setBackgroundImage(m_segmentedControlBackgroundPressed, selected, BarMetrics::Default);
    if (m_segmentedControlBackgroundPressedMini)
        control.setBackgroundImage(m_segmentedControlBackgroundPressedMini, selected, BarMetrics::Compact);
    if (m_segmentedControlDivider) {
        control.setDividerImage(m_segmentedControlDivider, normal, normal, BarMetrics::Default);
        control.setDividerImage(m_segmentedControlDivider, disabled, disabled, BarMetrics::Default);
    }
    if (m_segmentedControlDividerMini) {
        control.setDividerImage(m_segmentedControlDividerMini, normal, normal, BarMetrics::Compact);
        control.setDividerImage(m_segmentedControlDividerMini, disabled, disabled, BarMetrics::Compact);
    }
    // The first state belongs to the segment left of the divider and the second to the one on its
    // right. LeftPressed therefore goes with selected, normal, and RightPressed with normal,
    // selected.
    control.setDividerImage(m_segmentedControlDividerLeftPressed, selected, normal, BarMetrics::Default);
    control.setDividerImage(m_segmentedControlDividerLeftPressedMini, selected, normal, BarMetrics::Compact);
    control.setDividerImage(m_segmentedControlDividerRightPressed, normal, selected, BarMetrics::Default);
    control.setDividerImage(m_segmentedControlDividerRightPressedMini, normal, selected, BarMetrics::Compact);
    control.setTitleTextAttributes(
        pf::TitleTextAttributes {
            m_segmentedControlFont ? std::optional<pf::Font>(*m_segmentedControlFont) : std::nullopt,
            m_segmentedControlTextColor, m_segmentedControlTextShadowColor, m_segmentedControlTextShadowOffset },
        normal);
    // Clears any title offset on the two outer segments, for both bar sizes.
    for (auto segment : { pf::SegmentedControlSegment::Left, pf::SegmentedControlSegment::Right }) {
        for (auto metrics : { BarMetrics::Default, BarMetrics::Compact })
            control.setContentPositionAdjustment({ 0, 0 }, segment, metrics);
    }
}

void GVTheme::stylizeSwitch(pf::Switch& control)
{
    control.setOnTintColor(m_switchOnTintColor);
    // An alpha of 0 means that the theme set none and gives 1. A theme therefore can't hide the
    // switch this way; 0.5 is used as it is.
    control.setAlpha(m_switchAlpha == 0 ? 1 : m_switchAlpha);
    if (!isRel0500OrLater())
        control.layer().setShouldRasterize(true);
}

void GVTheme::stylizeSlider(pf::Slider& slider)
{
    // The same rule as for the switch: 0 counts as not set and gives an opaque slider.
    slider.setAlpha(m_sliderAlpha == 0 ? 1 : m_sliderAlpha);
    if (!isRel0500OrLater())
        slider.layer().setShouldRasterize(true);
}

void GVTheme::stylizeTableViewCell(pf::TableViewCell& cell)
{
    auto label = cell.textLabel();
    label->setFont(*buttonTitleFont());
    // A label always has a colour; none gives it the platform's default black.
    label->setTextColor(m_buttonTitleColor.value_or(pf::Color::black()));
    label->setShadowOffset(m_buttonTitleShadowOffset);
    label->setShadowColor(m_buttonTitleShadowColor);
    // Without a button background the cell keeps its own background view, and its label keeps its
    // background colour.
    if (m_buttonBackground) {
        cell.setBackgroundView(std::make_shared<pf::ImageView>(m_buttonBackground));
        // The label lies over the image, so an opaque label would cover part of it.
        label->setBackgroundColor(clearColor());
    }
}

void GVTheme::stylizeRadialProgressButton(GVRadialProgressButton& button)
{
    // Uses fixed images and greys, not theme fields. The selected state stands for paused: it
    // swaps the pause image for the paused one and the progress colour from 122/255, about 0.48,
    // to the lighter 194/255, about 0.76.
    button.setBackgroundImage(pf::Image::named("download-progress-well-gray"), normal);
    button.setImage(pf::Image::named("download-progress-button-pause-gray"), normal);
    button.setImage(pf::Image::named("download-progress-button-paused-gray"), selected);
    button.setProgressColor(pf::Color::grey(122.0 / 255, 1));
    button.setEmptyProgressColor(pf::Color::grey(1, 1));
    button.setSelectedProgressColor(pf::Color::grey(194.0 / 255, 1));
    button.setAdjustsImageWhenHighlighted(true);
}
