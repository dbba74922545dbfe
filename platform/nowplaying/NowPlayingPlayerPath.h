#pragma once

#include "platform/nowplaying/NowPlayingClient.h"
#include "platform/nowplaying/NowPlayingOrigin.h"
#include "platform/nowplaying/NowPlayingPlayer.h"

#include <memory>

namespace pf {

// Where a command lands: an origin, an application (client) on it and a player of that application.
class NowPlayingPlayerPath : public Object {
public:
    static std::shared_ptr<NowPlayingPlayerPath> create(NowPlayingOriginRef, NowPlayingClientRef, NowPlayingPlayerRef);

    const NowPlayingOriginRef& origin() const { return m_origin; }
    void setOrigin(NowPlayingOriginRef origin) { m_origin = std::move(origin); }
    const NowPlayingClientRef& client() const { return m_client; }
    const NowPlayingPlayerRef& player() const { return m_player; }

    String className() const override { return "NowPlayingPlayerPath"; }

private:
    NowPlayingOriginRef m_origin;
    NowPlayingClientRef m_client;
    NowPlayingPlayerRef m_player;
};

using NowPlayingPlayerPathRef = std::shared_ptr<NowPlayingPlayerPath>;

} // namespace pf
