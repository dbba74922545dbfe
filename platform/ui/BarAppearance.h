#pragma once

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

#include <optional>
#include <utility>

namespace pf {

// The text attributes that bar items and segmented controls take per control state. An attribute left empty
// keeps the control's own default.
struct TitleTextAttributes {
    std::optional<Font> font;
    std::optional<Color> textColor;
    std::optional<Color> textShadowColor;
    std::optional<Size> textShadowOffset;
};

// Bar metrics: the look for a bar of default height, or for the compact bar of a phone held in landscape.
enum class BarMetrics : int64_t { Default = 0, Compact = 1 };

// Where a toolbar sits: anywhere, at the bottom edge or at the top edge.
enum class ToolbarPosition : int64_t { Any = 0, Bottom = 1, Top = 2 };

// Where a navigation bar sits; its looks are kept per position.
enum class BarPosition : int64_t { Any = 0, Bottom = 1, Top = 2, TopAttached = 3 };

// Bars lower than this are compact: their items take the compact looks.
inline constexpr double compactBarHeightLimit = 44;

inline BarMetrics barMetricsForHeight(double height)
{
    return height < compactBarHeightLimit ? BarMetrics::Compact : BarMetrics::Default;
}

// Looks kept by key: a null look forgets the key's entry; a missing entry reads as null.
template <typename Map, typename Key> void storeLook(Map& looks, const Key& key, typename Map::mapped_type look)
{
    if (look)
        looks[key] = std::move(look);
    else
        looks.erase(key);
}

template <typename Map, typename Key> typename Map::mapped_type findLook(const Map& looks, const Key& key)
{
    auto found = looks.find(key);
    return found == looks.end() ? typename Map::mapped_type() : found->second;
}

} // namespace pf
