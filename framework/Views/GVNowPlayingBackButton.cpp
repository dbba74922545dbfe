/*
 * Hands out ready-made back buttons. The public call registers the class first, then goes through
 * the runtime's class table when methods can be installed there, and otherwise builds the button
 * directly. Both ways end in the same builder unless the table's entry has been replaced.
 */
#include "framework/Views/GVNowPlayingBackButton.h"

#include "platform/fs/Bundle.h"
#include "platform/runtime/ClassRegistry.h"

#include <mutex>

namespace {

// Kept once loaded; a name the bundle cannot find yet is asked for again next time.
const std::shared_ptr<pf::Image>& stretchedBackground(std::shared_ptr<pf::Image>& slot, const char* name)
{
    if (!slot) {
        if (auto image = pf::Image::named(name))
            slot = image->stretchable(13, 0);
    }
    return slot;
}

} // namespace

void GVNowPlayingBackButton::registerClass()
{
    // Repeated calls register once. The platform's view classes go first, because the superclass
    // Button is named in the registration.
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = pf::ClassRegistry::shared();
        pf::registerViewClasses(registry);
        registry.registerClass<GVNowPlayingBackButton>(
            "GVNowPlayingBackButton", "Button", [](pf::ClassBuilder<GVNowPlayingBackButton>& builder) {
                // Calls the builder and not button(), which would look this operation up again and
                // never return.
                builder.classMethod("button", "@#:", [](const pf::Arguments&) { return pf::Value(builtInButton()); });
            });
    });
}

std::shared_ptr<GVNowPlayingBackButton> GVNowPlayingBackButton::button()
{
    registerClass();
    // Through the class's table, so that a decoration of the class operation sees every button made.
    if (pf::methodsInstalledAtRunTime()) {
        auto type = pf::ClassRegistry::shared().classNamed("GVNowPlayingBackButton");
        if (type && type->respondsToSelector("button", pf::MethodSide::Class))
            return pf::ClassRegistry::shared().performClassMethod(*type, "button").objectAs<GVNowPlayingBackButton>();
    }
    return builtInButton();
}

std::shared_ptr<GVNowPlayingBackButton> GVNowPlayingBackButton::builtInButton()
{
    // Shared by the buttons of the whole process; a slot still empty gives the button a null
    // background.
    static std::shared_ptr<pf::Image> normalBackground;
    static std::shared_ptr<pf::Image> pressedBackground;
    auto button = std::make_shared<GVNowPlayingBackButton>();
    // The pressed background marks the highlight, so the arrow itself is not dimmed as well.
    button->setAdjustsImageWhenHighlighted(false);
    button->setImage(pf::Image::named("NavigationBarBackArrow.png"), pf::ControlStateNormal);
    button->setBackgroundImage(
        stretchedBackground(normalBackground, "NavigationBarBlackOpaqueBack.png"), pf::ControlStateNormal);
    button->setBackgroundImage(
        stretchedBackground(pressedBackground, "NavigationBarBlackBackPressed.png"), pf::ControlStateHighlighted);
    button->setFrame(pf::Rect(0, 0, 42, 44));
    button->setImageEdgeInsets({ 0, 1, 0, 0 });
    button->setAccessibilityLabel(pf::Bundle::mainBundle()->localizedString("Back", "", pf::String()));
    return button;
}

pf::Rect GVNowPlayingBackButton::backgroundRectForBounds(const pf::Rect& bounds)
{
    // Affects the background alone: in the 44 high frame it is 30 high, starting at 7, while the
    // button keeps its full height for touches.
    return bounds.insetBy(0, 7);
}
