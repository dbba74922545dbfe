#pragma once

#include "platform/graphics/Color.h"

#include <vector>

namespace pf {

// Colours at locations from 0 to 1 (spread evenly when no locations are given).
class Gradient {
public:
    Gradient(std::vector<Color> colors, std::vector<double> locations = {});

    const std::vector<Color>& colors() const { return m_colors; }
    const std::vector<double>& locations() const { return m_locations; }

private:
    std::vector<Color> m_colors;
    std::vector<double> m_locations;
};

enum GradientDrawingOptions : uint32_t {
    GradientDrawsBeforeStartLocation = 1,
    GradientDrawsAfterEndLocation = 2,
};

} // namespace pf
