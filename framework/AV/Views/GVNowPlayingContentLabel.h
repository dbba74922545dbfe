#pragma once

#include "platform/graphics/TextFrame.h"
#include "platform/text/AttributedString.h"
#include "platform/ui/View.h"

#include <memory>
#include <optional>

// The text of the now-playing button: the localised "Now Playing" in the tint colour, right-aligned, laid out anew
// at every layout pass in the bounds, and set one point smaller in bold when it does not fit at its own size.
// Highlighted, the text is drawn at alpha 0.2. Main thread only.
class GVNowPlayingContentLabel : public pf::View {
public:
    static std::shared_ptr<GVNowPlayingContentLabel> create(const pf::Rect& frame = {});
    explicit GVNowPlayingContentLabel(const pf::Rect& frame = {});

    const pf::String& fullString() const { return m_fullString; }
    // The foreground colour and the shared paragraph style the text is drawn with now.
    pf::Attributes stringAttributes();

    bool isHighlighted() const { return m_highlighted; }
    void setHighlighted(bool);
    void tintColorDidChange() override;
    // Takes the attributes again and lays out and redraws at once.
    void update();

    // The text and its frame of the last layout pass; none before the first.
    const std::optional<pf::AttributedString>& framesetter() const { return m_framesetter; }
    const std::optional<pf::TextFrame>& textFrame() const { return m_frame; }

    void layoutSubviews() override;
    void drawRect(const pf::Rect&) override;
    pf::String className() const override { return "GVNowPlayingContentLabel"; }

private:
    void makeFrame(const pf::Font&);

    pf::String m_fullString;
    pf::Attributes m_stringAttributes;
    // The text layout works from the attributed text itself, so it stands for the framesetter.
    std::optional<pf::AttributedString> m_framesetter;
    std::optional<pf::TextFrame> m_frame;
    bool m_highlighted { false };
};
