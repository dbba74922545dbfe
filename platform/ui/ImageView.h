#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

namespace pf {

// Shows one image by the view's content mode. A plain image becomes the layer's contents (placed by the mode's
// gravity); an image with cap insets is drawn as nine slices over the bounds, and a template image is drawn as a
// mask filled with the tint colour (black without one). It takes no touches unless told to: they go to what lies
// below it.
class ImageView : public View {
public:
    explicit ImageView(std::shared_ptr<Image> image = nullptr);
    explicit ImageView(const Rect& frame);

    const std::shared_ptr<Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<Image>);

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
};

} // namespace pf
