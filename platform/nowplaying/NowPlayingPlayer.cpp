/*
 * Builds a player from its two strings and passes a null identifier through unchanged, without
 * substituting one.
 */
#include "platform/nowplaying/NowPlayingPlayer.h"

namespace pf {

std::shared_ptr<NowPlayingPlayer> NowPlayingPlayer::create(const String& identifier, const String& displayName)
{
    auto player = std::make_shared<NowPlayingPlayer>();
    player->m_identifier = identifier;
    player->m_displayName = displayName;
    return player;
}

} // namespace pf
