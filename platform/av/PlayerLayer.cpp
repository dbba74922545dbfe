/*
 * Places a player's picture within the layer's bounds, paints a flat colour there, and tells
 * observers when readiness changes. The mutex guards the player, the readiness and the observer
 * list. Drawing holds it only while the player pointer is copied.
 */
#include "platform/av/PlayerLayer.h"

#include <algorithm>
#include <cairo.h>

namespace pf {

std::shared_ptr<PlayerLayer> PlayerLayer::create(std::shared_ptr<MediaPlayer> player)
{
    auto layer = std::make_shared<PlayerLayer>();
    layer->setPlayer(std::move(player));
    return layer;
}

std::shared_ptr<MediaPlayer> PlayerLayer::player() const
{
    std::lock_guard lock(m_mutex);
    return m_player;
}

void PlayerLayer::setPlayer(std::shared_ptr<MediaPlayer> player)
{
    std::lock_guard lock(m_mutex);
    m_player = std::move(player);
}

bool PlayerLayer::isReadyForDisplay() const
{
    std::lock_guard lock(m_mutex);
    return m_readyForDisplay;
}

void PlayerLayer::setReadyForDisplay(bool ready)
{
    std::vector<std::shared_ptr<Entry>> observers;
    bool old;
    {
        std::lock_guard lock(m_mutex);
        old = m_readyForDisplay;
        if (old == ready)
            return;
        m_readyForDisplay = ready;
        // Observers are called from this copy with the lock released, so they may call back into
        // the layer. One added during the round does not hear of this change.
        observers = m_observers;
    }
    for (const auto& entry : observers) {
        bool stillObserving;
        {
            // Looked up again before each call, so an observer that an earlier one removed is
            // skipped.
            std::lock_guard lock(m_mutex);
            stillObserving = std::find(m_observers.begin(), m_observers.end(), entry) != m_observers.end();
        }
        if (stillObserving)
            entry->observer(ready, old);
    }
}

PlayerLayer::ObserverToken PlayerLayer::addReadyObserver(ReadyObserver observer)
{
    auto entry = std::make_shared<Entry>(Entry { std::move(observer) });
    std::lock_guard lock(m_mutex);
    m_observers.push_back(entry);
    return entry;
}

void PlayerLayer::removeReadyObserver(const ObserverToken& token)
{
    std::lock_guard lock(m_mutex);
    std::erase_if(m_observers, [&](const auto& entry) { return entry == token; });
}

Rect PlayerLayer::videoRect() const
{
    auto player = this->player();
    auto item = player ? player->currentItem() : nullptr;
    if (!item)
        return Rect();
    auto [width, height] = item->presentationSize();
    Rect area = bounds();
    // Also keeps the divisions below from a zero width or height.
    if (width <= 0 || height <= 0 || area.size.width <= 0 || area.size.height <= 0)
        return Rect();
    if (m_gravity == VideoGravity::Resize)
        return area;
    double fit = std::min(area.size.width / width, area.size.height / height);
    // For a 200×100 picture in a 100×100 area the ratios are 0.5 and 1. Fit gives 100×50, moved
    // down by 25; fill gives 200×100, starting 50 left of the area.
    double fill = std::max(area.size.width / width, area.size.height / height);
    double scale = m_gravity == VideoGravity::ResizeAspect ? fit : fill;
    Size size(width * scale, height * scale);
    return Rect(area.origin.x + (area.size.width - size.width) / 2,
        area.origin.y + (area.size.height - size.height) / 2, size.width, size.height);
}

void PlayerLayer::drawDirectly(cairo_t* cr) const
{
    Rect picture = videoRect();
    if (picture.size.width <= 0 || picture.size.height <= 0)
        return;
    cairo_save(cr);
    cairo_rectangle(cr, bounds().origin.x, bounds().origin.y, bounds().size.width, bounds().size.height);
    // A filling picture can reach past the bounds, so it is cut there. Clipping also clears the
    // path, and the restore below lifts the clip for the caller.
    cairo_clip(cr);
    cairo_rectangle(cr, picture.origin.x, picture.origin.y, picture.size.width, picture.size.height);
    cairo_set_source_rgb(cr, 0.35, 0.38, 0.42);
    cairo_fill(cr);
    cairo_restore(cr);
}

} // namespace pf
