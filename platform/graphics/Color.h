#pragma once

#include "platform/foundation/String.h"

#include <memory>
#include <vector>

typedef struct _cairo cairo_t;

namespace pf {

class BitmapImage;

// A device grey, device RGB or pattern colour. Components are doubles as given (not clamped); equality is exact.
class Color {
public:
    enum class Space { Grey, RGB, Pattern };

    Color() = default; // opaque black, grey space
    static Color grey(double white, double alpha = 1);
    static Color rgb(double red, double green, double blue, double alpha = 1);
    // A repeating pattern of the bitmap; `scale` pixels per point. Tiles are anchored at the user-space origin and
    // come out upright in a top-left (flipped) context.
    static Color pattern(std::shared_ptr<const BitmapImage>, double scale);

    static Color black() { return grey(0); }
    static Color white() { return grey(1); }
    static Color clear() { return grey(0, 0); }
    static Color grayColor() { return grey(0.5); }
    static Color darkGrayColor() { return grey(1.0 / 3); }
    static Color lightGrayColor() { return grey(2.0 / 3); }
    static Color red() { return rgb(1, 0, 0); }
    static Color green() { return rgb(0, 1, 0); }
    static Color blue() { return rgb(0, 0, 1); }
    static Color yellow() { return rgb(1, 1, 0); }
    static Color orange() { return rgb(1, 0.5, 0); }

    Space space() const { return m_space; }
    // Grey: white, alpha. RGB: red, green, blue, alpha. Pattern: none.
    const std::vector<double>& components() const { return m_components; }
    size_t numberOfComponents() const { return m_components.size(); }
    double alpha() const;
    Color withAlpha(double) const;
    // Grey expands to equal red, green and blue; false for a pattern.
    bool getRed(double& red, double& green, double& blue, double& alpha) const;
    const std::shared_ptr<const BitmapImage>& patternBitmap() const { return m_pattern; }
    double patternScale() const { return m_patternScale; }

    // Makes this colour the cairo source, its alpha multiplied by `alpha`.
    void setAsSource(cairo_t*, double alpha = 1) const;

    String description() const;

    friend bool operator==(const Color&, const Color&);

private:
    Space m_space { Space::Grey };
    std::vector<double> m_components { 0, 1 };
    std::shared_ptr<const BitmapImage> m_pattern;
    double m_patternScale { 1 };
};

} // namespace pf
