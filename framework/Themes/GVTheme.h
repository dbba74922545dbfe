#pragma once

#include "platform/foundation/Object.h"
#include "platform/foundation/String.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Image.h"
#include "platform/runtime/Class.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace pf {
class BarButtonItem;
class Button;
class Slider;
class SegmentedControl;
class Switch;
class TableView;
class TableViewCell;
class Toolbar;
} // namespace pf
class GVRadialProgressButton;
class GVToolbar;
class GVTopBar;

// The control-state bits a platform leaves to applications. A look registered for (state | GVControlStateMiniBar)
// shows while a control in a mini bar reports these bits.
extern const uint64_t GVControlStateMiniBar;

using GVThemeFont = std::shared_ptr<const pf::Font>;
using GVThemeColor = std::optional<pf::Color>;
using GVThemeImage = std::shared_ptr<pf::Image>;

// One stored property of the theme: a getter, a setter that stores what `store` makes of the value, and its field.
#define GV_THEME_STORED_PROPERTY(Type, name, setter, store)                                                            \
public:                                                                                                                \
    const Type& name() const                                                                                           \
    {                                                                                                                  \
        return m_##name;                                                                                               \
    }                                                                                                                  \
    void setter(Type value)                                                                                            \
    {                                                                                                                  \
        m_##name = store(std::move(value));                                                                            \
    }                                                                                                                  \
                                                                                                                       \
private:                                                                                                               \
    Type m_##name {};

#define GV_THEME_PROPERTY(Type, name, setter) GV_THEME_STORED_PROPERTY(Type, name, setter, )
// A Mini look that a tablet never shows: its setter stores nothing there.
#define GV_THEME_PHONE_ONLY_PROPERTY(name, setter) GV_THEME_STORED_PROPERTY(GVThemeImage, name, setter, phoneOnly)

// The framework's appearance record: the colours, fonts, images, shadow offsets and alphas of one look, and the
// stylize operations that copy them into controls at the moment they are called. A theme observes nothing and
// tells no one of changes; nothing persists it. A nil value is handed on as nil (clearing that look) unless an
// operation says otherwise. Main thread only.
//
// The class registers with the runtime on first use and installs, once per process (again after
// pf::testing::resetRuntime), the lazy getter of buttonTitleFont.
class GVTheme : public pf::Object {
public:
    // A lazy accessor's handler: given the object read, the value to store.
    using LazyHandler = std::function<pf::Value(pf::Object&)>;

    GVTheme();
    // A theme of the class T (GVTheme or a subclass), after the class's first-use hook has run.
    template <typename T = GVTheme> static std::shared_ptr<T> create()
    {
        static_assert(std::is_base_of_v<GVTheme, T>);
        auto theme = std::make_shared<T>();
        theme->initializeClass();
        return theme;
    }

    // The name of the class (as the runtime knows it) and of the receiver's class.
    static pf::String identifier(const pf::Class&);
    pf::String identifier() const { return className(); }
    // By exact class name: an instance of a subclass is not a theme of its superclass.
    bool isTheme(const pf::Class&) const;
    // The runtime entry of GVTheme, registered on first use.
    static pf::ClassRef themeClass();

    // Puts a getter in place of the named declared property's on the receiving class that fills the property's
    // field from the handler the first time it is read while empty (copying or retaining the result as the
    // property does). Raises InternalInconsistencyException, and installs nothing, for a name no property has
    // ("Invalid parameter not satisfying: prop != NULL"), an unreadable attribute list ("props != NULL"), a
    // read-only or weak property, a property without a backing field, and a backing field the class does not have.
    static void installLazyAccessorForProperty(const pf::Class&, const pf::String& property, LazyHandler);

    GV_THEME_PROPERTY(GVThemeColor, headerTextColor, setHeaderTextColor)
    GV_THEME_PROPERTY(GVThemeColor, headerTextColorDimmed, setHeaderTextColorDimmed)
    GV_THEME_PROPERTY(GVThemeColor, contentBackgroundColor, setContentBackgroundColor)
    GV_THEME_PROPERTY(GVThemeColor, contentTextColor, setContentTextColor)
    GV_THEME_PROPERTY(GVThemeColor, pageCurlBackPageColor, setPageCurlBackPageColor)
    GV_THEME_PROPERTY(pf::String, headerTextFontName, setHeaderTextFontName)
    GV_THEME_PROPERTY(pf::String, jumpTextFontName, setJumpTextFontName)

public:
    // Lazy: the first read of an empty field stores and answers the bold system font of 15 points.
    GVThemeFont buttonTitleFont() const;
    void setButtonTitleFont(GVThemeFont font) { m_buttonTitleFont = std::move(font); }

private:
    GVThemeFont m_buttonTitleFont;

    GV_THEME_PROPERTY(pf::Size, buttonTitleShadowOffset, setButtonTitleShadowOffset)
    GV_THEME_PROPERTY(GVThemeColor, buttonTitleShadowColor, setButtonTitleShadowColor)
    GV_THEME_PROPERTY(GVThemeColor, buttonTitleColor, setButtonTitleColor)
    GV_THEME_PROPERTY(GVThemeColor, buttonTitleColorDisabled, setButtonTitleColorDisabled)
    GV_THEME_PROPERTY(GVThemeImage, buttonBackground, setButtonBackground)
    GV_THEME_PROPERTY(GVThemeImage, buttonBackgroundPressed, setButtonBackgroundPressed)
    GV_THEME_PROPERTY(GVThemeImage, buttonBackgroundDisabled, setButtonBackgroundDisabled)
    GV_THEME_PROPERTY(GVThemeImage, toolbarBackground, setToolbarBackground)
    GV_THEME_PROPERTY(GVThemeImage, toolbarBackgroundBottom, setToolbarBackgroundBottom)
    GV_THEME_PHONE_ONLY_PROPERTY(toolbarBackgroundMini, setToolbarBackgroundMini)
    GV_THEME_PHONE_ONLY_PROPERTY(toolbarBackgroundBottomMini, setToolbarBackgroundBottomMini)
    GV_THEME_PROPERTY(GVThemeFont, toolbarButtonTitleFont, setToolbarButtonTitleFont)
    GV_THEME_PROPERTY(pf::Size, toolbarButtonTitleShadowOffset, setToolbarButtonTitleShadowOffset)
    GV_THEME_PROPERTY(GVThemeColor, toolbarButtonTitleColor, setToolbarButtonTitleColor)
    GV_THEME_PROPERTY(GVThemeColor, toolbarButtonTitleColorDisabled, setToolbarButtonTitleColorDisabled)
    GV_THEME_PROPERTY(GVThemeColor, toolbarButtonTitleShadowColor, setToolbarButtonTitleShadowColor)
    GV_THEME_PROPERTY(GVThemeImage, toolbarButtonBackground, setToolbarButtonBackground)
    GV_THEME_PHONE_ONLY_PROPERTY(toolbarButtonBackgroundMini, setToolbarButtonBackgroundMini)
    GV_THEME_PROPERTY(GVThemeImage, toolbarButtonBackgroundPressed, setToolbarButtonBackgroundPressed)
    GV_THEME_PHONE_ONLY_PROPERTY(toolbarButtonBackgroundPressedMini, setToolbarButtonBackgroundPressedMini)
    GV_THEME_PROPERTY(GVThemeImage, toolbarButtonBackgroundDisabled, setToolbarButtonBackgroundDisabled)
    GV_THEME_PHONE_ONLY_PROPERTY(toolbarButtonBackgroundDisabledMini, setToolbarButtonBackgroundDisabledMini)
    GV_THEME_PROPERTY(GVThemeFont, toolbarDeleteButtonTitleFont, setToolbarDeleteButtonTitleFont)
    GV_THEME_PROPERTY(pf::Size, toolbarDeleteButtonTitleShadowOffset, setToolbarDeleteButtonTitleShadowOffset)
    GV_THEME_PROPERTY(GVThemeColor, toolbarDeleteButtonTitleColor, setToolbarDeleteButtonTitleColor)
    GV_THEME_PROPERTY(GVThemeColor, toolbarDeleteButtonTitleColorDisabled, setToolbarDeleteButtonTitleColorDisabled)
    GV_THEME_PROPERTY(GVThemeColor, toolbarDeleteButtonTitleShadowColor, setToolbarDeleteButtonTitleShadowColor)
    GV_THEME_PROPERTY(GVThemeImage, toolbarDeleteButtonBackground, setToolbarDeleteButtonBackground)
    GV_THEME_PROPERTY(GVThemeImage, toolbarDeleteButtonBackgroundMini, setToolbarDeleteButtonBackgroundMini)
    GV_THEME_PROPERTY(GVThemeImage, toolbarDeleteButtonBackgroundPressed, setToolbarDeleteButtonBackgroundPressed)
    GV_THEME_PROPERTY(
        GVThemeImage, toolbarDeleteButtonBackgroundPressedMini, setToolbarDeleteButtonBackgroundPressedMini)
    GV_THEME_PROPERTY(GVThemeImage, toolbarDeleteButtonBackgroundDisabled, setToolbarDeleteButtonBackgroundDisabled)
    GV_THEME_PROPERTY(
        GVThemeImage, toolbarDeleteButtonBackgroundDisabledMini, setToolbarDeleteButtonBackgroundDisabledMini)
    GV_THEME_PROPERTY(pf::String, popoverTemplateName, setPopoverTemplateName)
    GV_THEME_PROPERTY(pf::String, dictionaryBackgroundCSSColor, setDictionaryBackgroundCSSColor)
    GV_THEME_PROPERTY(pf::String, dictionaryForegroundCSSColor, setDictionaryForegroundCSSColor)
    GV_THEME_PROPERTY(pf::String, dictionaryPronunciationCSSColor, setDictionaryPronunciationCSSColor)
    GV_THEME_PROPERTY(GVThemeColor, dictionaryBackgroundColor, setDictionaryBackgroundColor)
    GV_THEME_PROPERTY(GVThemeColor, dictionaryForegroundColor, setDictionaryForegroundColor)
    GV_THEME_PROPERTY(pf::String, footnoteBackgroundCSSColor, setFootnoteBackgroundCSSColor)
    GV_THEME_PROPERTY(pf::String, footnoteForegroundCSSColor, setFootnoteForegroundCSSColor)
    GV_THEME_PROPERTY(GVThemeColor, footnoteBackgroundColor, setFootnoteBackgroundColor)
    GV_THEME_PROPERTY(GVThemeColor, footnoteForegroundColor, setFootnoteForegroundColor)
    GV_THEME_PROPERTY(GVThemeFont, segmentedControlFont, setSegmentedControlFont)
    GV_THEME_PROPERTY(GVThemeColor, segmentedControlTextColor, setSegmentedControlTextColor)
    GV_THEME_PROPERTY(GVThemeColor, segmentedControlTextShadowColor, setSegmentedControlTextShadowColor)
    GV_THEME_PROPERTY(pf::Size, segmentedControlTextShadowOffset, setSegmentedControlTextShadowOffset)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlBackground, setSegmentedControlBackground)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlBackgroundMini, setSegmentedControlBackgroundMini)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlBackgroundPressed, setSegmentedControlBackgroundPressed)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlBackgroundPressedMini, setSegmentedControlBackgroundPressedMini)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlDivider, setSegmentedControlDivider)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlDividerMini, setSegmentedControlDividerMini)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlDividerLeftPressed, setSegmentedControlDividerLeftPressed)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlDividerLeftPressedMini, setSegmentedControlDividerLeftPressedMini)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlDividerRightPressed, setSegmentedControlDividerRightPressed)
    GV_THEME_PROPERTY(GVThemeImage, segmentedControlDividerRightPressedMini, setSegmentedControlDividerRightPressedMini)
    GV_THEME_PROPERTY(GVThemeColor, switchOnTintColor, setSwitchOnTintColor)
    // 0 applies as 1.
    GV_THEME_PROPERTY(double, switchAlpha, setSwitchAlpha)
    GV_THEME_PROPERTY(GVThemeColor, tableViewCellSelectedColor, setTableViewCellSelectedColor)
    // 0 applies as 1.
    GV_THEME_PROPERTY(double, sliderAlpha, setSliderAlpha)
    GV_THEME_PROPERTY(int32_t, textHighlightType, setTextHighlightType)

public:
    // The title font (when there is one), title colours and shadow, and backgrounds per state.
    void stylizeButton(pf::Button&);
    // The toolbar looks through the bar's position background operation: at top and bottom when the theme has a
    // bottom look, else at position any.
    void stylizeToolbar(pf::Toolbar&);
    void stylizeToolbar(GVTopBar&);
    void stylizeToolbar(GVToolbar&);
    // The toolbar-button looks per state, with the mini looks under GVControlStateMiniBar; a button both selected
    // and highlighted shows the plain background.
    void stylizeToolbarButton(pf::Button&);
    // The same with the delete-button looks.
    void stylizeDeleteToolbarButton(pf::Button&);
    void stylizeBarButtonItem(pf::BarButtonItem&);
    void stylizeBarButtonItemDelete(pf::BarButtonItem&);
    // The application's red and blue item looks, stretchable with caps of 5; no theme value is read.
    void stylizeBarButtonItemRed(pf::BarButtonItem&);
    void stylizeBarButtonItemBlue(pf::BarButtonItem&);
    // Sets the "templateName" of a popover view (any class that the runtime knows with that key) to
    // popoverTemplateName. A target without the key raises, as key-value coding does.
    void stylizePopover(pf::Object&);
    // Nothing before release 5.0.
    void stylizeSegmentedControl(pf::SegmentedControl&);
    void stylizeSwitch(pf::Switch&);
    void stylizeSlider(pf::Slider&);
    void stylizeTableViewCell(pf::TableViewCell&);
    // The grey download-progress looks; no theme value is read.
    void stylizeRadialProgressButton(GVRadialProgressButton&);
    // Hooks that do nothing.
    void stylizeToolbarButtonEditing(pf::Button&) { }
    void stylizeTableView(pf::TableView&) { }

    pf::String className() const override { return "GVTheme"; }

protected:
    // Runs the first-use hooks of the receiver's class (and so of GVTheme).
    void initializeClass() const;

private:
    struct ToolbarButtonLooks;
    void stylizeToolbarButton(pf::Button&, const ToolbarButtonLooks&);
    struct BarButtonItemLooks;
    void stylizeBarButtonItem(pf::BarButtonItem&, const BarButtonItemLooks&);
    static GVThemeImage phoneOnly(GVThemeImage);
    friend void registerThemeClass();
};

#undef GV_THEME_PROPERTY
#undef GV_THEME_PHONE_ONLY_PROPERTY
#undef GV_THEME_STORED_PROPERTY
