/*
 * Compares new now-playing information with what a content item already holds, so that unchanged
 * information causes no write.
 */
#include "framework/AV/NowPlaying/NowPlayingContentItem+GVAVPlayer.h"

namespace NowPlayingContentItem_GVAVPlayer {

void updateNowPlayingInfoIfNeeded(pf::NowPlayingContentItem& item, const pf::Dictionary& info)
{
    if (info.isEmpty())
        return;
    if (!item.nowPlayingInfoContains(info))
        item.setNowPlayingInfo(info);
}

} // namespace NowPlayingContentItem_GVAVPlayer
