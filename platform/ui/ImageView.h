#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace pf {

// Shows one image by the view's content mode. A plain image becomes the layer's contents (placed by the mode's
// gravity); an image with cap insets is drawn as nine slices over the bounds, and a template image is drawn as a
// mask filled with the tint colour (black without one). While highlighted it shows its highlighted image instead,
// when it has one.
class ImageView : public View {
public:
    explicit ImageView(std::shared_ptr<Image> image = nullptr);
    explicit ImageView(const Rect& frame);

    const std::shared_ptr<Image>& image() const { return m_image; }
    // Announced to observers of "image" (every setting, even of the same image). An image is no runtime object,
    // so the change carries no values: observers learn that it changed and read image() themselves.
    void setImage(std::shared_ptr<Image>);
    const std::shared_ptr<Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<Image>);
    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool);
    // The highlighted image while highlighted and there is one, else the image.
    const std::shared_ptr<Image>& displayedImage() const;

    // The image's size.
    Size sizeThatFits(Size) override;
    Size intrinsicContentSize() override;
    void drawRect(const Rect&) override;
    bool drawLayer(Layer&, GraphicsContext&) override;
    String className() const override { return "ImageView"; }

private:
    bool drawsImage() const;
    void updateContents();

    std::shared_ptr<Image> m_image;
    std::shared_ptr<Image> m_highlightedImage;
    bool m_highlighted { false };
};

} // namespace pf
