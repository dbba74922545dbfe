#pragma once

#include "platform/graphics/Image.h"
#include "platform/ui/Button.h"

#include <memory>

// A button whose backgrounds keep their left and right caps unscaled at any width: each state's background is
// rebuilt at the current width (left cap, middle, right cap) from the source image given for that state, whenever
// the width or the left or right cap inset changes. Cap insets of zero turn the rebuilding off. A rebuild that
// cannot be made (caps wider than the button) leaves the state with its source image. Main thread only.
class GVCroppedBackgroundButton : public pf::Button {
public:
    // initWithFrame: the button, then the shared setup.
    static std::shared_ptr<GVCroppedBackgroundButton> create(const pf::Rect& frame = {});
    GVCroppedBackgroundButton();

    const pf::EdgeInsets& capInsets() const { return m_capInsets; }
    // Only a change of the left or the right inset stores the insets and rebuilds.
    void setCapInsets(const pf::EdgeInsets&);
    const std::shared_ptr<pf::Image>& normalImage() const { return m_normalImage; }
    void setNormalImage(std::shared_ptr<pf::Image> image) { m_normalImage = std::move(image); }
    const std::shared_ptr<pf::Image>& highlightedImage() const { return m_highlightedImage; }
    void setHighlightedImage(std::shared_ptr<pf::Image> image) { m_highlightedImage = std::move(image); }
    const std::shared_ptr<pf::Image>& disabledImage() const { return m_disabledImage; }
    void setDisabledImage(std::shared_ptr<pf::Image> image) { m_disabledImage = std::move(image); }
    const std::shared_ptr<pf::Image>& selectedImage() const { return m_selectedImage; }
    void setSelectedImage(std::shared_ptr<pf::Image> image) { m_selectedImage = std::move(image); }

    // States 0, 1, 2 and 4 keep the image as their source; every state gets it rebuilt at the current width.
    void setBackgroundImage(std::shared_ptr<pf::Image>, uint64_t state) override;
    void setFrame(const pf::Rect&) override;
    void setBounds(const pf::Rect&) override;

    // The image rebuilt at the bounds' width with the left and right insets (whole points) as its caps; null when
    // the caps do not fit.
    virtual std::shared_ptr<pf::Image> imageForSelfWidth(const std::shared_ptr<pf::Image>&);
    // Takes the button's current backgrounds as the sources (a state answering the normal one has none of its
    // own), then rebuilds.
    void sharedInit();

    pf::String className() const override { return "GVCroppedBackgroundButton"; }

private:
    void resizeImages();
    void setRebuiltBackground(const std::shared_ptr<pf::Image>& source, uint64_t state);

    pf::EdgeInsets m_capInsets;
    std::shared_ptr<pf::Image> m_normalImage;
    std::shared_ptr<pf::Image> m_highlightedImage;
    std::shared_ptr<pf::Image> m_disabledImage;
    std::shared_ptr<pf::Image> m_selectedImage;
};
