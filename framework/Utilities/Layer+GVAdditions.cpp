/*
 * Freezes and restarts a layer's time, and searches its animations and layer tree. Speed 0 is
 * itself the paused mark, so repeated calls change nothing, and resume relies on the offset that
 * pause stored.
 */
#include "framework/Utilities/Layer+GVAdditions.h"
#include "platform/dispatch/Clock.h"

namespace Layer_GVAdditions {

bool isPaused(const pf::Layer& layer)
{
    return layer.speed() == 0;
}

void pause(pf::Layer& layer)
{
    if (isPaused(layer))
        return;
    // Taken before the speed changes, because the conversion depends on it.
    double now = layer.convertTimeFromLayer(pf::Clock::media(), nullptr);
    layer.setSpeed(0);
    layer.setTimeOffset(now);
}

void resume(pf::Layer& layer)
{
    if (!isPaused(layer))
        return;
    double pausedAt = layer.timeOffset();
    layer.setSpeed(1);
    layer.setTimeOffset(0);
    layer.setBeginTime(0);
    // The begin time must be 0 during this conversion. Paused at 10 with a converted clock of 25,
    // it becomes 15, so the layer continues from 10.
    layer.setBeginTime(layer.convertTimeFromLayer(pf::Clock::media(), nullptr) - pausedAt);
}

std::shared_ptr<pf::PropertyAnimation> animationForKeyPath(const pf::Layer& layer, const pf::String& keyPath)
{
    for (const auto& key : layer.animationKeys()) {
        auto animation = std::dynamic_pointer_cast<pf::PropertyAnimation>(layer.animationForKey(key));
        if (animation && animation->keyPath() == keyPath)
            return animation;
    }
    return nullptr;
}

std::vector<std::shared_ptr<pf::Layer>> allSublayers(const pf::Layer& layer)
{
    std::vector<std::shared_ptr<pf::Layer>> list;
    list.reserve(100);
    _addSublayersToArray(layer, list);
    return list;
}

void _addSublayersToArray(const pf::Layer& layer, std::vector<std::shared_ptr<pf::Layer>>& list)
{
    for (const auto& sublayer : layer.sublayers()) {
        list.push_back(sublayer);
        _addSublayersToArray(*sublayer, list);
        // A mask is not among the sublayers, so its subtree is walked separately.
        if (const auto& mask = sublayer->mask()) {
            list.push_back(mask);
            _addSublayersToArray(*mask, list);
        }
    }
}

void encodeTreeToFile(const pf::Layer&, const pf::String&)
{
}

} // namespace Layer_GVAdditions
