#include "framework/AV/NowPlaying/NowPlayingContentItem+GVAVPlayer.h"

namespace NowPlayingContentItem_GVAVPlayer {

void updateNowPlayingInfoIfNeeded(pf::NowPlayingContentItem& item, const pf::Dictionary& info)
{
    if (info.isEmpty())
        return;
    pf::Dictionary current = item.nowPlayingInfo();
    for (const auto& [key, value] : info) {
        const pf::Value* held = current.get(key);
        if (!held || *held != value) {
            item.setNowPlayingInfo(info);
            return;
        }
    }
}

} // namespace NowPlayingContentItem_GVAVPlayer
