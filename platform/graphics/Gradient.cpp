/*
 * Pairs colours with locations, so that both lists end up equally long.
 */
#include "platform/graphics/Gradient.h"

namespace pf {

Gradient::Gradient(std::vector<Color> colors, std::vector<double> locations)
    : m_colors(std::move(colors))
    , m_locations(std::move(locations))
{
    // Mismatched locations are dropped: three colours get 0, 0.5 and 1.
    if (m_locations.size() != m_colors.size()) {
        m_locations.clear();
        size_t count = m_colors.size();
        for (size_t i = 0; i < count; ++i)
            m_locations.push_back(count > 1 ? static_cast<double>(i) / static_cast<double>(count - 1) : 0);
    }
}

} // namespace pf
