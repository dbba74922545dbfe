#pragma once

#include "platform/foundation/String.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"

#include <cstdint>
#include <map>
#include <memory>

namespace pf {

enum class ButtonType : int64_t { Custom = 0, System = 1 };

// A control showing an image and a title, each chosen by the control's state: the value set for exactly that state,
// else the one set for the normal state. The image comes first and the title after it, the two centred together in
// the bounds. Main thread only.
class Button : public Control {
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType);
    explicit Button(ButtonType = ButtonType::Custom);

    ButtonType buttonType() const { return m_type; }

    // Setting a null title or image forgets the state's own, so the normal one shows for it again.
    void setTitle(const String&, uint64_t state);
    String titleForState(uint64_t state) const;
    void setImage(std::shared_ptr<Image>, uint64_t state);
    std::shared_ptr<Image> imageForState(uint64_t state) const;
    String currentTitle() const { return titleForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }

    const Font& titleFont() const { return m_titleFont; } // the system font at 15 points
    void setTitleFont(const Font&);

    // The current image and title side by side, rounded up to whole points; the given size plays no part.
    Size sizeThatFits(Size) override;
    void drawRect(const Rect&) override;

    String className() const override { return "Button"; }

private:
    Size titleSize() const;

    ButtonType m_type;
    std::map<uint64_t, String> m_titles;
    std::map<uint64_t, std::shared_ptr<Image>> m_images;
    Font m_titleFont;
};

} // namespace pf
