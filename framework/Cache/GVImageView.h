/*
 * Shares ownership of one image with its caller: setImage() only stores the pointer, null empties
 * the view, and drawRect() paints whatever is held at that moment.
 */
#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/View.h"

// A view that draws one image over its bounds.
class GVImageView : public pf::View {
public:
    explicit GVImageView(const pf::Rect& frame = {});
    ~GVImageView() override;

    const std::shared_ptr<pf::Image>& image() const { return m_image; }
    void setImage(std::shared_ptr<pf::Image> image) { m_image = std::move(image); }

    void drawRect(const pf::Rect&) override;
    pf::String className() const override { return "GVImageView"; }

private:
    std::shared_ptr<pf::Image> m_image;
};
