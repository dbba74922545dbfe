#pragma once

#include "framework/AV/Views/GVNowPlayingContentLabel.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageView.h"

#include <memory>

// A system button that shows "Now Playing" followed by a forward chevron, flush right, both centred vertically; at
// least 60 points wide. Highlighted, the chevron and the text show at alpha 0.2. Main thread only.
class GVNowPlayingButton : public pf::Button {
public:
    static constexpr double minimumWidth = 60;
    // Between the text and the chevron.
    static constexpr double chevronGap = 5;

    // A button of the system type, its chevron and text in place and sized to fit.
    static std::shared_ptr<GVNowPlayingButton> create(const pf::Rect& frame = {});
    GVNowPlayingButton();

    const std::shared_ptr<GVNowPlayingContentLabel>& contentView() const { return m_contentView; }
    const std::shared_ptr<pf::ImageView>& chevron() const { return m_chevron; }
    double contentViewTopEdgeInset() const { return m_contentViewTopEdgeInset; }
    void setContentViewTopEdgeInset(double inset) { m_contentViewTopEdgeInset = inset; }
    double contentViewBottomEdgeInset() const { return m_contentViewBottomEdgeInset; }
    void setContentViewBottomEdgeInset(double inset) { m_contentViewBottomEdgeInset = inset; }

    pf::Size sizeThatFits(pf::Size) override;
    void layoutSubviews() override;
    void setHighlighted(bool) override;
    pf::String className() const override { return "GVNowPlayingButton"; }

private:
    void addContent();

    std::shared_ptr<GVNowPlayingContentLabel> m_contentView;
    std::shared_ptr<pf::ImageView> m_chevron;
    double m_contentViewTopEdgeInset { 2 };
    double m_contentViewBottomEdgeInset { 4 };
};
