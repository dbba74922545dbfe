#pragma once

#include "platform/foundation/String.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Control.h"
#include "platform/ui/Label.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>

namespace pf {

enum class ButtonType : int64_t { Custom = 0, System = 1 };

// A control showing a background, an image and a title, each chosen by the control's state: the value set for
// exactly that state, else the one set for the normal state (titles, images, backgrounds, title colours and title
// shadow colours alike). The background fills backgroundRectForBounds; the image and the title sit side by side,
// centred together in contentRectForBounds (the bounds less the content insets), each then inset by its own edge
// insets. The title shows in titleLabel, a subview placed at the next layout; the background and the image are the
// button's own drawing. While highlighted, an image without a highlighted image of its own is drawn darker
// (adjustsImageWhenHighlighted), a glow shows at the centre (showsTouchWhenHighlighted), and the title's shadow
// offset is reversed (reversesTitleShadowWhenHighlighted). Main thread only.
class Button : public Control {
public:
    static std::shared_ptr<Button> buttonWithType(ButtonType);
    explicit Button(ButtonType = ButtonType::Custom);

    ButtonType buttonType() const { return m_type; }

    // Setting a null value forgets the state's own, so the normal one shows for it again.
    void setTitle(const String&, uint64_t state);
    String titleForState(uint64_t state) const;
    void setImage(std::shared_ptr<Image>, uint64_t state);
    std::shared_ptr<Image> imageForState(uint64_t state) const;
    virtual void setBackgroundImage(std::shared_ptr<Image>, uint64_t state);
    std::shared_ptr<Image> backgroundImageForState(uint64_t state) const;
    // White when no colour is set for the state or for normal.
    void setTitleColor(std::optional<Color>, uint64_t state);
    std::optional<Color> titleColorForState(uint64_t state) const;
    // None: no shadow.
    void setTitleShadowColor(std::optional<Color>, uint64_t state);
    std::optional<Color> titleShadowColorForState(uint64_t state) const;
    String currentTitle() const { return titleForState(state()); }
    std::shared_ptr<Image> currentImage() const { return imageForState(state()); }
    std::shared_ptr<Image> currentBackgroundImage() const { return backgroundImageForState(state()); }
    Color currentTitleColor() const;

    // The label that shows the current title, made on first access and placed at the next layout. Its font is the
    // system font at 15 points until changed; its text and colours follow the state.
    const std::shared_ptr<Label>& titleLabel();
    const Font& titleFont();
    void setTitleFont(const Font&);

    const EdgeInsets& contentEdgeInsets() const { return m_contentEdgeInsets; }
    void setContentEdgeInsets(const EdgeInsets&);
    const EdgeInsets& titleEdgeInsets() const { return m_titleEdgeInsets; }
    void setTitleEdgeInsets(const EdgeInsets&);
    const EdgeInsets& imageEdgeInsets() const { return m_imageEdgeInsets; }
    void setImageEdgeInsets(const EdgeInsets&);

    bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; } // true
    void setAdjustsImageWhenHighlighted(bool);
    bool showsTouchWhenHighlighted() const { return m_showsTouchWhenHighlighted; } // false
    virtual void setShowsTouchWhenHighlighted(bool);
    bool reversesTitleShadowWhenHighlighted() const { return m_reversesTitleShadowWhenHighlighted; } // false
    void setReversesTitleShadowWhenHighlighted(bool);

    // The bounds.
    virtual Rect backgroundRectForBounds(const Rect& bounds);
    // The bounds less the content insets.
    virtual Rect contentRectForBounds(const Rect& bounds);
    // The title's size (at most what the content rect leaves beside the image), centred with the image, inset by
    // the title insets; the zero rect without a title.
    virtual Rect titleRectForContentRect(const Rect& contentRect);
    // The image's size, centred with the title, inset by the image insets; the zero rect without an image.
    virtual Rect imageRectForContentRect(const Rect& contentRect);

    void setEnabled(bool) override;
    void setSelected(bool) override;
    void setHighlighted(bool) override;

    // The current image and title side by side, rounded up to whole points, plus the content insets; the given
    // size plays no part.
    Size sizeThatFits(Size) override;
    // What sizeThatFits answers.
    Size intrinsicContentSize() override { return sizeThatFits({ 0, 0 }); }
    void layoutSubviews() override;
    void drawRect(const Rect&) override;

    String className() const override { return "Button"; }

private:
    Size titleSize();
    void stateChanged();
    void updateTitleLabel();

    ButtonType m_type;
    std::map<uint64_t, String> m_titles;
    std::map<uint64_t, std::shared_ptr<Image>> m_images;
    std::map<uint64_t, std::shared_ptr<Image>> m_backgroundImages;
    std::map<uint64_t, Color> m_titleColors;
    std::map<uint64_t, Color> m_titleShadowColors;
    std::shared_ptr<Label> m_titleLabel;
    Font m_titleFont;
    EdgeInsets m_contentEdgeInsets;
    EdgeInsets m_titleEdgeInsets;
    EdgeInsets m_imageEdgeInsets;
    bool m_adjustsImageWhenHighlighted { true };
    bool m_showsTouchWhenHighlighted { false };
    bool m_reversesTitleShadowWhenHighlighted { false };
};

} // namespace pf
