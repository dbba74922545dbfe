#pragma once

#include "platform/graphics/Font.h"
#include "platform/graphics/TextAttributes.h"
#include "platform/graphics/TextFrame.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextContainer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace pf {

// What a text view looks for in its text. Recorded only: nothing is detected or linked here.
enum DataDetectorTypes : uint64_t {
    DataDetectorTypeNone = 0,
    DataDetectorTypePhoneNumber = 1 << 0,
    DataDetectorTypeLink = 1 << 1,
    DataDetectorTypeAddress = 1 << 2,
    DataDetectorTypeCalendarEvent = 1 << 3,
};

// Scrollable, attributed text laid out in a text container: the bounds' width less the text-container inset, the
// container's padding at both ends of each line fragment, its line limit and its exclusion paths (see
// TextContainer). Lines run from the top of the inset; the alignment set here holds for every line. Characters
// without a font or a colour take the view's. Redrawn whenever the text, the container or the size change. Main
// thread only.
class TextView : public ScrollView {
public:
    using Alignment = TextAttributes::Alignment;

    explicit TextView(const Rect& frame = {});
    static std::shared_ptr<TextView> create(const Rect& frame = {});

    // The characters of the attributed text; null without text.
    String text() const;
    // Plain text in the view's font and colour; null clears the text.
    void setText(const String&);
    const std::optional<AttributedString>& attributedText() const { return m_attributedText; }
    void setAttributedText(const std::optional<AttributedString>&);
    const Font& font() const { return m_font; } // the system font at 12 points
    void setFont(const Font&);
    const Color& textColor() const { return m_textColor; } // black
    void setTextColor(const Color&);
    Alignment textAlignment() const { return m_alignment; } // natural
    void setTextAlignment(Alignment);
    bool isEditable() const { return m_editable; } // true
    void setEditable(bool editable) { m_editable = editable; }
    uint64_t dataDetectorTypes() const { return m_dataDetectorTypes; } // none
    void setDataDetectorTypes(uint64_t types) { m_dataDetectorTypes = types; }
    const EdgeInsets& textContainerInset() const { return m_textContainerInset; } // 8 at the top and the bottom
    void setTextContainerInset(const EdgeInsets&);
    TextContainer& textContainer() { return *m_textContainer; }
    const TextContainer& textContainer() const { return *m_textContainer; }

    // The width asked for (for an unbounded width, the widest line with its padding and the insets) and the height
    // of the laid-out lines with the insets; an empty text counts one line of the font.
    Size sizeThatFits(Size) override;
    void setFrame(const Rect&) override;
    void setBounds(const Rect&) override;
    void drawRect(const Rect&) override;
    String className() const override { return "TextView"; }

    struct PlacedLine {
        TextLine line;
        Point origin; // the left end of the baseline, from the top left of the bounds, y down
    };
    // The lines as laid out for a view of that width: wrapped around the exclusion paths, limited, the last cut.
    std::vector<PlacedLine> linesForWidth(double width) const;

private:
    AttributedString displayedText() const;
    void changed();

    std::optional<AttributedString> m_attributedText;
    Font m_font;
    Color m_textColor { Color::black() };
    Alignment m_alignment { Alignment::Natural };
    bool m_editable { true };
    uint64_t m_dataDetectorTypes { DataDetectorTypeNone };
    EdgeInsets m_textContainerInset { 8, 0, 8, 0 };
    std::shared_ptr<TextContainer> m_textContainer;
};

} // namespace pf
