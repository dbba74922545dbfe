#pragma once

#include "platform/ui/Layer.h"

#include <memory>
#include <vector>

namespace Layer_GVAdditions {

// Paused means a speed of 0.
bool isPaused(const pf::Layer&);
// Stops the layer's time where the media clock is now; nothing when already paused.
void pause(pf::Layer&);
// Lets the layer's time run on from where it stopped; nothing when not paused.
void resume(pf::Layer&);
// The first property animation, in key order, of that key path; null when none.
std::shared_ptr<pf::PropertyAnimation> animationForKeyPath(const pf::Layer&, const pf::String& keyPath);
// Every layer below the receiver, depth first, each before its sublayers, a layer's mask after its subtree.
std::vector<std::shared_ptr<pf::Layer>> allSublayers(const pf::Layer&);
void _addSublayersToArray(const pf::Layer&, std::vector<std::shared_ptr<pf::Layer>>&);
// Does nothing.
void encodeTreeToFile(const pf::Layer&, const pf::String& path);

} // namespace Layer_GVAdditions
