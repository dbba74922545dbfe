#pragma once

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

#include <memory>
#include <vector>

// A one-line label that, when its text is wider than the space its edge insets leave, can scroll the text once
// from right to left as a seamless loop: a picture of the text twice, 40 points apart, whose visible part (the
// contents rectangle of an image view over the label) moves at 30 points per second after a 1.5 s pause. Every
// scrolling marquee label of one superview lasts as long as the widest of them and starts with the last one
// started. Nothing is redrawn while it scrolls. A change of text or of size ends a running scroll. Main thread only.
class GVMarqueeLabel : public pf::Label {
public:
    static constexpr const char* animationKey = "GVMarqueeLabelLayerContentOriginXAnimationKey";

    explicit GVMarqueeLabel(const pf::Rect& frame = {});
    static std::shared_ptr<GVMarqueeLabel> create(const pf::Rect& frame = {});

    // Whether the text is wider than the space for it, as last drawn; NO after a change of text, bounds or frame.
    bool needsAnimation() const { return m_needsAnimation; }
    // The scrolling picture while a scroll exists; null otherwise.
    const std::shared_ptr<pf::ImageView>& marquee() const { return m_marquee; }
    const pf::EdgeInsets& edgeInsets() const { return m_edgeInsets; }
    // Applies at the next drawing.
    void setEdgeInsets(const pf::EdgeInsets& insets) { m_edgeInsets = insets; }
    bool noDelay() const { return m_noDelay; }

    bool isRunning() const { return m_marquee != nullptr; }
    // Stops a running scroll, then starts one when asked and needed.
    void setRunning(bool);
    void runOnce() { setRunning(true); }
    // Every later scroll, this one included, starts without the pause.
    void runOnceWithoutDelay();

    // The line count stays 1; any other count is logged.
    void setNumberOfLines(int64_t) override;
    void setText(const pf::String&) override;
    void setBounds(const pf::Rect&) override;
    void setFrame(const pf::Rect&) override;
    void drawTextInRect(const pf::Rect&) override;

    // The text's size for the width on one line.
    pf::Size textSizeForWidth(float width);
    // The marquee labels of the superview (this one included) that need to scroll, in subview order.
    std::vector<std::shared_ptr<GVMarqueeLabel>> siblingMarqueeLabels();
    // The widest text among them; 0 without any.
    double maximumMarqueeTextWidth();
    void startMarquee();
    void startMarqueeIfNecessary();
    // Takes the picture away with its animations; with redisplay the label draws its own text again.
    void stopMarqueeWithRedisplay(bool redisplay);
    // Moves the scroll of every other running sibling to begin at the time.
    void coordinateBeginTimeForMarqueeAnimations(double beginTime);

    pf::String className() const override { return "GVMarqueeLabel"; }

private:
    double unboundedTextWidth();

    bool m_noDelay { false };
    bool m_needsAnimation { false };
    std::shared_ptr<pf::ImageView> m_marquee;
    pf::EdgeInsets m_edgeInsets;
};
