#pragma once

#include "platform/graphics/Color.h"
#include "platform/ui/View.h"

#include <optional>

namespace pf {

// A spinner of twelve spokes that fade round the circle. While animating it turns once a second on the clock (layer
// animation "spin"); stopped, it hides itself unless told not to. Main thread only.
class ActivityIndicatorView : public View {
public:
    enum class Style { WhiteLarge = 0, White = 1, Gray = 2 };

    explicit ActivityIndicatorView(Style = Style::White);
    static std::shared_ptr<ActivityIndicatorView> create(Style style = Style::White)
    {
        return std::make_shared<ActivityIndicatorView>(style);
    }

    Style style() const { return m_style; }
    // Also resizes the view to the style's size, keeping its centre.
    void setStyle(Style);
    // The spokes' colour: the one set, else white for the white styles and grey for Gray.
    Color color() const;
    void setColor(std::optional<Color>);

    void startAnimating();
    void stopAnimating();
    bool isAnimating() const { return m_animating; }
    bool hidesWhenStopped() const { return m_hidesWhenStopped; }
    void setHidesWhenStopped(bool);

    // 37 points square for WhiteLarge, 20 for the others.
    static Size sizeForStyle(Style);
    Size intrinsicContentSize() override { return sizeForStyle(m_style); }
    Size sizeThatFits(Size) override { return sizeForStyle(m_style); }
    void drawRect(const Rect&) override;
    Value valueForKey(const String& key) const override;
    String className() const override { return "ActivityIndicatorView"; }

private:
    Style m_style;
    std::optional<Color> m_color;
    bool m_animating { false };
    bool m_hidesWhenStopped { true };
};

} // namespace pf
