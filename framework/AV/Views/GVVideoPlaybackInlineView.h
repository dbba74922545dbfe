#pragma once

#include "framework/AV/Views/GVKnockoutButton.h"
#include "platform/graphics/Image.h"
#include "platform/ui/BackdropView.h"
#include "platform/ui/View.h"

#include <memory>

// The small overlay laid over an inline video: two round frosted buttons in the lower right corner, picture in
// picture and full screen. Nothing is wired to the buttons here; whoever shows the view does that. Main thread only.
class GVVideoPlaybackInlineView : public pf::View {
public:
    GVVideoPlaybackInlineView() = default;

    // Each part is made on first use and can be replaced.
    const std::shared_ptr<pf::BackdropView>& pipBackdrop();
    void setPipBackdrop(std::shared_ptr<pf::BackdropView> backdrop) { m_pipBackdrop = std::move(backdrop); }
    const std::shared_ptr<GVKnockoutButton>& pipButton();
    void setPipButton(std::shared_ptr<GVKnockoutButton> button) { m_pipButton = std::move(button); }
    const std::shared_ptr<pf::BackdropView>& fullScreenBackdrop();
    void setFullScreenBackdrop(std::shared_ptr<pf::BackdropView> backdrop)
    {
        m_fullScreenBackdrop = std::move(backdrop);
    }
    const std::shared_ptr<GVKnockoutButton>& fullScreenButton();
    void setFullScreenButton(std::shared_ptr<GVKnockoutButton> button) { m_fullScreenButton = std::move(button); }

    // Places both backdrops in the lower right corner and adds them, on every pass.
    void layoutSubviews() override;

    // The image of that name among the resources of the bundle that holds this class (not the main bundle), else
    // the host artwork's stand-in of that name; null when neither has it.
    std::shared_ptr<pf::Image> _imageNamed(const pf::String& name) const;

    pf::String className() const override { return "GVVideoPlaybackInlineView"; }

private:
    std::shared_ptr<GVKnockoutButton> makeButton(const char* imageName) const;
    static std::shared_ptr<pf::BackdropView> makeBackdrop(const std::shared_ptr<GVKnockoutButton>&);

    std::shared_ptr<pf::BackdropView> m_pipBackdrop;
    std::shared_ptr<GVKnockoutButton> m_pipButton;
    std::shared_ptr<pf::BackdropView> m_fullScreenBackdrop;
    std::shared_ptr<GVKnockoutButton> m_fullScreenButton;
};
