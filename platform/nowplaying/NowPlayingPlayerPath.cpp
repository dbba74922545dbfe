/*
 * Joins origin, client and player into one path without checking them, so readers must expect null
 * in each place.
 */
#include "platform/nowplaying/NowPlayingPlayerPath.h"

namespace pf {

std::shared_ptr<NowPlayingPlayerPath> NowPlayingPlayerPath::create(
    NowPlayingOriginRef origin, NowPlayingClientRef client, NowPlayingPlayerRef player)
{
    auto path = std::make_shared<NowPlayingPlayerPath>();
    path->m_origin = std::move(origin);
    path->m_client = std::move(client);
    path->m_player = std::move(player);
    return path;
}

} // namespace pf
