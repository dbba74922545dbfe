#pragma once

#include "platform/av/NowPlayingInfoCenter.h"
#include "platform/foundation/Dictionary.h"

namespace NowPlayingContentItem_GVAVPlayer {

// Replaces the item's now-playing information with the dictionary, whole, only when one of its values differs from
// what the item holds (a missing value differs); an empty dictionary, or one that matches, writes nothing.
void updateNowPlayingInfoIfNeeded(pf::NowPlayingContentItem&, const pf::Dictionary&);

} // namespace NowPlayingContentItem_GVAVPlayer
